/*
 * Translates between Qt key codes and the virtual-key codes stored for the speech shortcuts, and
 * names those codes for display. Letters, digits, keypad digits and function keys follow fixed
 * offsets, and other keys go through two lookup tables. The keypad table is checked first, so the
 * same Qt key maps to a different code when the keypad modifier is set. virtualKeyName builds on
 * qtKeyOfVirtualKey.
 */
#include "VirtualKey.h"

#include <QKeySequence>

namespace lyr {

namespace {

struct KeyCode
{
    int qt;
    int vk;
};

// Keys with a code of their own; letters, digits and function keys follow
// a rule.
constexpr KeyCode kNamedKeys[] = {
    {Qt::Key_Backspace, 0x08},
    {Qt::Key_Tab, 0x09},
    {Qt::Key_Return, 0x0D},
    {Qt::Key_Enter, 0x0D},
    {Qt::Key_Pause, 0x13},
    {Qt::Key_Escape, 0x1B},
    {Qt::Key_Space, 0x20},
    {Qt::Key_PageUp, 0x21},
    {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},
    {Qt::Key_Home, 0x24},
    {Qt::Key_Left, 0x25},
    {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28},
    {Qt::Key_Insert, 0x2D},
    {Qt::Key_Delete, 0x2E},
    // The punctuation keys of a German keyboard.
    {Qt::Key_Udiaeresis, 0xBA},
    {Qt::Key_Plus, 0xBB},
    {Qt::Key_Comma, 0xBC},
    {Qt::Key_Minus, 0xBD},
    {Qt::Key_Period, 0xBE},
    {Qt::Key_NumberSign, 0xBF},
    {Qt::Key_Odiaeresis, 0xC0},
    {Qt::Key_ssharp, 0xDB},
    {Qt::Key_AsciiCircum, 0xDC},
    {Qt::Key_Dead_Circumflex, 0xDC},
    {Qt::Key_acute, 0xDD},
    {Qt::Key_Dead_Acute, 0xDD},
    {Qt::Key_Adiaeresis, 0xDE},
    {Qt::Key_Less, 0xE2},
};

// Keys of the keypad besides its digits.
constexpr KeyCode kKeypadKeys[] = {
    {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B},   {Qt::Key_Minus, 0x6D},
    {Qt::Key_Comma, 0x6E},    {Qt::Key_Period, 0x6E}, {Qt::Key_Slash, 0x6F},
};

} // namespace

int virtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Any of Ctrl, Alt, Shift or Meta rejects the key, while the keypad modifier alone is allowed.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier))
        return kNoVirtualKey;
    const bool keypad = modifiers & Qt::KeypadModifier;
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return keypad ? 0x60 + (qtKey - Qt::Key_0) : 0x30 + (qtKey - Qt::Key_0);
    if (keypad) {
        // Keypad keys are checked before letters and named keys, so keypad plus gives 0x6B while
        // the main plus key gives 0xBB.
        for (const KeyCode &k : kKeypadKeys)
            if (k.qt == qtKey)
                return k.vk;
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 0x41 + (qtKey - Qt::Key_A);
    // For example, F3 gives 0x70 + 2 = 0x72.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0x70 + (qtKey - Qt::Key_F1);
    // Qt keys that share a code map to it alike, so Return and Enter both give 0x0D.
    for (const KeyCode &k : kNamedKeys)
        if (k.qt == qtKey)
            return k.vk;
    return kNoVirtualKey;
}

int qtKeyOfVirtualKey(int vk, bool *keypad)
{
    if (keypad)
        *keypad = false;
    // Digit ranges are decided before the tables, so these codes never reach the keypad lookup.
    if (vk >= 0x30 && vk <= 0x39)
        return Qt::Key_0 + (vk - 0x30);
    if (vk >= 0x60 && vk <= 0x69) {
        if (keypad)
            *keypad = true;
        return Qt::Key_0 + (vk - 0x60);
    }
    // For a code listed twice, the first entry wins, so 0x6E returns Key_Comma.
    for (const KeyCode &k : kKeypadKeys) {
        if (k.vk == vk) {
            if (keypad)
                *keypad = true;
            return k.qt;
        }
    }
    if (vk >= 0x41 && vk <= 0x5A)
        return Qt::Key_A + (vk - 0x41);
    if (vk >= 0x70 && vk <= 0x87)
        return Qt::Key_F1 + (vk - 0x70);
    // The first match also wins here: 0x0D gives Key_Return, and 0xDC gives Key_AsciiCircum.
    for (const KeyCode &k : kNamedKeys)
        if (k.vk == vk)
            return k.qt;
    return Qt::Key_unknown;
}

QString virtualKeyName(int vk)
{
    // Both 0 (not assigned) and kNoVirtualKey give an empty name.
    if (vk <= 0)
        return QString();
    bool keypad = false;
    const int key = qtKeyOfVirtualKey(vk, &keypad);
    if (key == Qt::Key_unknown)
        return QStringLiteral("#%1").arg(vk);
    switch (key) {
    case Qt::Key_Delete:
        return QStringLiteral("Entf");
    case Qt::Key_Insert:
        return QStringLiteral("Einfg");
    case Qt::Key_Left:
        return QStringLiteral("Links");
    case Qt::Key_Right:
        return QStringLiteral("Rechts");
    case Qt::Key_Up:
        return QStringLiteral("Oben");
    case Qt::Key_Down:
        return QStringLiteral("Unten");
    case Qt::Key_PageUp:
        return QStringLiteral("Bild auf");
    case Qt::Key_PageDown:
        return QStringLiteral("Bild ab");
    case Qt::Key_Home:
        return QStringLiteral("Pos1");
    case Qt::Key_End:
        return QStringLiteral("Ende");
    case Qt::Key_Space:
        return QStringLiteral("Leer");
    case Qt::Key_Return:
        return QStringLiteral("Eingabe");
    default:
        break;
    }
    // Other keys take Qt's native name, prefixed with "Num " for keypad codes.
    const QString name = QKeySequence(key).toString(QKeySequence::NativeText);
    return keypad ? QStringLiteral("Num ") + name : name;
}

} // namespace lyr
