#include "KeyCodes.h"

#include <QKeyEvent>

namespace lyr::keycodes {

namespace {

struct KeyCode
{
    int qtKey;
    int vk;
};

// Keys with a name. Where two Qt keys share a code, the first one is the
// one a stored code shows as.
constexpr KeyCode kNamedKeys[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},      {Qt::Key_Backtab, 0x09},
    {Qt::Key_Clear, 0x0C},     {Qt::Key_Return, 0x0D},   {Qt::Key_Enter, 0x0D},
    {Qt::Key_Pause, 0x13},     {Qt::Key_CapsLock, 0x14}, {Qt::Key_Escape, 0x1B},
    {Qt::Key_Space, 0x20},     {Qt::Key_PageUp, 0x21},   {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},       {Qt::Key_Home, 0x24},     {Qt::Key_Left, 0x25},
    {Qt::Key_Up, 0x26},        {Qt::Key_Right, 0x27},    {Qt::Key_Down, 0x28},
    {Qt::Key_Select, 0x29},    {Qt::Key_Print, 0x2C},    {Qt::Key_Insert, 0x2D},
    {Qt::Key_Delete, 0x2E},    {Qt::Key_Help, 0x2F},     {Qt::Key_Menu, 0x5D},
    {Qt::Key_Sleep, 0x5F},     {Qt::Key_NumLock, 0x90},  {Qt::Key_ScrollLock, 0x91},
};

// The keypad, as Qt reports it with the keypad flag: digits and operators
// with Num Lock on, the navigation keys with Num Lock off.
constexpr KeyCode kKeypadKeys[] = {
    {Qt::Key_0, 0x60},     {Qt::Key_1, 0x61},        {Qt::Key_2, 0x62},
    {Qt::Key_3, 0x63},     {Qt::Key_4, 0x64},        {Qt::Key_5, 0x65},
    {Qt::Key_6, 0x66},     {Qt::Key_7, 0x67},        {Qt::Key_8, 0x68},
    {Qt::Key_9, 0x69},     {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B},
    {Qt::Key_Minus, 0x6D}, {Qt::Key_Period, 0x6E},   {Qt::Key_Comma, 0x6E},
    {Qt::Key_Slash, 0x6F}, {Qt::Key_Enter, 0x0D},    {Qt::Key_Home, 0x24},
    {Qt::Key_End, 0x23},   {Qt::Key_PageUp, 0x21},   {Qt::Key_PageDown, 0x22},
    {Qt::Key_Left, 0x25},  {Qt::Key_Up, 0x26},       {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28},  {Qt::Key_Insert, 0x2D},   {Qt::Key_Delete, 0x2E},
    {Qt::Key_Clear, 0x0C},
};

// The keys of the German layout that carry punctuation and umlauts, as Qt
// names them unshifted. A shifted symbol ("%" on the 5 key) has no code
// here: without the physical key it cannot be told from the key it names
// ("%" is Qt's code of the left arrow).
constexpr KeyCode kLayoutKeys[] = {
    {Qt::Key_Plus, 0xBB},
    {Qt::Key_Comma, 0xBC},
    {Qt::Key_Minus, 0xBD},
    {Qt::Key_Period, 0xBE},
    {Qt::Key_NumberSign, 0xBF},
    {Qt::Key_Udiaeresis, 0xBA},
    {Qt::Key_Odiaeresis, 0xC0},
    {Qt::Key_Adiaeresis, 0xDE},
    {Qt::Key_ssharp, 0xDB},
    {Qt::Key_acute, 0xDD},
    {Qt::Key_Dead_Acute, 0xDD},
    {Qt::Key_AsciiCircum, 0xDC},
    {Qt::Key_Dead_Circumflex, 0xDC},
    {Qt::Key_Less, 0xE2},
};

// Physical keys of the main block by their Linux input code (the native scan
// code less 8), for keys whose Qt key depends on Shift: the digit row and the
// punctuation keys of the German layout.
constexpr KeyCode kScanCodes[] = {
    {2, 0x31},  {3, 0x32},  {4, 0x33},  {5, 0x34},  {6, 0x35},  {7, 0x36},  {8, 0x37},  {9, 0x38},
    {10, 0x39}, {11, 0x30}, {12, 0xDB}, {13, 0xDD}, {26, 0xBA}, {27, 0xBB}, {39, 0xC0}, {40, 0xDE},
    {41, 0xDC}, {43, 0xBF}, {51, 0xBC}, {52, 0xBE}, {53, 0xBD}, {86, 0xE2},
};

template <size_t N> int lookUp(const KeyCode (&table)[N], int key)
{
    for (const KeyCode &k : table)
        if (k.qtKey == key)
            return k.vk;
    return 0;
}

template <size_t N> int reverseLookUp(const KeyCode (&table)[N], int vk)
{
    for (const KeyCode &k : table)
        if (k.vk == vk)
            return k.qtKey;
    return 0;
}

} // namespace

int virtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode)
{
    if (modifiers & Qt::KeypadModifier) {
        if (const int vk = lookUp(kKeypadKeys, qtKey))
            return vk;
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 0x41 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0x70 + (qtKey - Qt::Key_F1);
    if (const int vk = lookUp(kNamedKeys, qtKey))
        return vk;
    if (nativeScanCode > 8) {
        if (const int vk = lookUp(kScanCodes, int(nativeScanCode) - 8))
            return vk;
    }
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 0x30 + (qtKey - Qt::Key_0);
    return lookUp(kLayoutKeys, qtKey);
}

int virtualKeyOf(const QKeyEvent &event)
{
    return virtualKeyOf(event.key(), event.modifiers(), event.nativeScanCode());
}

uint16_t shortcutWordOf(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode)
{
    const int vk = virtualKeyOf(qtKey, modifiers, nativeScanCode);
    if (vk == 0)
        return 0;
    uint16_t word = uint16_t(vk);
    if (modifiers & Qt::ShiftModifier)
        word |= scShift;
    if (modifiers & Qt::ControlModifier)
        word |= scCtrl;
    if (modifiers & Qt::AltModifier)
        word |= scAlt;
    return word;
}

uint16_t shortcutWordOf(const QKeyEvent &event)
{
    return shortcutWordOf(event.key(), event.modifiers(), event.nativeScanCode());
}

QKeySequence keySequenceOf(uint16_t word)
{
    const int vk = word & kKeyMask;
    Qt::KeyboardModifiers modifiers;
    int key = 0;
    if (vk >= 0x41 && vk <= 0x5A)
        key = Qt::Key_A + (vk - 0x41);
    else if (vk >= 0x30 && vk <= 0x39)
        key = Qt::Key_0 + (vk - 0x30);
    else if (vk >= 0x70 && vk <= 0x87)
        key = Qt::Key_F1 + (vk - 0x70);
    else if ((key = reverseLookUp(kNamedKeys, vk)) == 0) {
        if (vk >= 0x60 && vk <= 0x6F && (key = reverseLookUp(kKeypadKeys, vk)) != 0)
            modifiers |= Qt::KeypadModifier;
        else
            key = reverseLookUp(kLayoutKeys, vk);
    }
    if (key == 0)
        return QKeySequence();
    if (word & scShift)
        modifiers |= Qt::ShiftModifier;
    if (word & scCtrl)
        modifiers |= Qt::ControlModifier;
    if (word & scAlt)
        modifiers |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(key)));
}

QString shortcutText(uint16_t word)
{
    return keySequenceOf(word).toString(QKeySequence::NativeText);
}

KeyUse recordingUseOf(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const bool plain = !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    switch (qtKey) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_unknown:
        return KeyUse::Nothing;
    case Qt::Key_Backtab:
        return KeyUse::Dialog;
    case Qt::Key_Tab:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return plain ? KeyUse::Dialog : KeyUse::Record;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return plain ? KeyUse::Clear : KeyUse::Record;
    default:
        return KeyUse::Record;
    }
}

} // namespace lyr::keycodes
