/*
 * Translates Qt key presses into the stored control-key codes and back into display names. Digits,
 * letters and F-keys are computed from their contiguous Qt ranges; every other key is looked up in
 * two tables, the keypad table only when the keypad modifier is set, so one Qt key can yield two
 * different codes. controlKeyName walks the same tables in the same order, so a code shared by
 * several rows gets the name of the first row found.
 */
#include "VirtualKey.h"

#include <QKeyEvent>

namespace lyr {

namespace {

// One table row: the Qt key, the stored code it maps to and its UTF-8 display name; several rows
// may share one code.
struct NamedKey
{
    int qtKey;
    uint16_t code;
    const char *name;
};

// Keys whose code does not depend on the keypad.
constexpr NamedKey kKeys[] = {
    {Qt::Key_Backspace, 0x08, "Rücktaste"},
    {Qt::Key_Tab, 0x09, "Tab"},
    {Qt::Key_Return, 0x0D, "Eingabe"},
    {Qt::Key_Enter, 0x0D, "Eingabe"},
    {Qt::Key_Pause, 0x13, "Pause"},
    {Qt::Key_Escape, 0x1B, "Esc"},
    {Qt::Key_Space, 0x20, "Leertaste"},
    {Qt::Key_PageUp, 0x21, "Bild auf"},
    {Qt::Key_PageDown, 0x22, "Bild ab"},
    {Qt::Key_End, 0x23, "Ende"},
    {Qt::Key_Home, 0x24, "Pos1"},
    {Qt::Key_Left, 0x25, "Links"},
    {Qt::Key_Up, 0x26, "Oben"},
    {Qt::Key_Right, 0x27, "Rechts"},
    {Qt::Key_Down, 0x28, "Unten"},
    {Qt::Key_Insert, 0x2D, "Einfg"},
    {Qt::Key_Delete, kVirtualKeyDelete, "Entf"},
    // The punctuation keys of the German layout.
    {Qt::Key_Udiaeresis, 0xBA, "Ü"},
    {Qt::Key_Plus, 0xBB, "+"},
    {Qt::Key_Comma, 0xBC, ","},
    {Qt::Key_Minus, 0xBD, "-"},
    {Qt::Key_Period, 0xBE, "."},
    {Qt::Key_NumberSign, 0xBF, "#"},
    {Qt::Key_Odiaeresis, 0xC0, "Ö"},
    {Qt::Key_ssharp, 0xDB, "ß"},
    {Qt::Key_Dead_Circumflex, 0xDC, "^"},
    {Qt::Key_AsciiCircum, 0xDC, "^"},
    {Qt::Key_Dead_Acute, 0xDD, "´"},
    {Qt::Key_acute, 0xDD, "´"},
    {Qt::Key_Adiaeresis, 0xDE, "Ä"},
    {Qt::Key_Less, 0xE2, "<"},
};

// The operator keys of the keypad.
constexpr NamedKey kKeypadKeys[] = {
    {Qt::Key_Asterisk, 0x6A, "Num *"}, {Qt::Key_Plus, 0x6B, "Num +"},
    {Qt::Key_Minus, 0x6D, "Num -"},    {Qt::Key_Comma, 0x6E, "Num ,"},
    {Qt::Key_Period, 0x6E, "Num ,"},   {Qt::Key_Slash, 0x6F, "Num /"},
};

// Any of these makes a press a chord; the keypad modifier is not among them, so keypad keys still
// map to codes.
constexpr Qt::KeyboardModifiers kChordModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

std::optional<uint16_t> controlKeyOf(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Checked before any lookup, so Shift+A yields no code at all rather than 0x41.
    if (modifiers & kChordModifiers)
        return std::nullopt;
    const bool keypad = modifiers & Qt::KeypadModifier;
    // The keypad flag picks the digit base: Key_7 gives 0x37, the same key on the keypad 0x67.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return uint16_t((keypad ? 0x60 : 0x30) + (qtKey - Qt::Key_0));
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return uint16_t(0x41 + (qtKey - Qt::Key_A));
    // F1 to F24 are contiguous in Qt: Key_F5 gives 0x70 + 4 = 0x74.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return uint16_t(0x70 + (qtKey - Qt::Key_F1));
    // Tried first because Plus, Minus, Comma and Period also appear in kKeys with their main-block
    // codes: keypad Plus gives 0x6B, the main-block Plus 0xBB.
    if (keypad) {
        for (const NamedKey &k : kKeypadKeys) {
            if (k.qtKey == qtKey)
                return k.code;
        }
    }
    // The arrows and the block above them keep their codes on the keypad.
    for (const NamedKey &k : kKeys) {
        if (k.qtKey == qtKey)
            return k.code;
    }
    return std::nullopt;
}

std::optional<uint16_t> controlKeyOf(const QKeyEvent &event)
{
    return controlKeyOf(event.key(), event.modifiers());
}

QString controlKeyName(uint16_t code)
{
    // The stored "no key" shows as an empty field.
    if (code == 0)
        return {};
    if ((code >= 0x30 && code <= 0x39) || (code >= 0x41 && code <= 0x5A))
        return QString(QChar(code));
    // Example: 0x64 shows as "Num 4".
    if (code >= 0x60 && code <= 0x69)
        return QStringLiteral("Num %1").arg(code - 0x60);
    if (code >= 0x70 && code <= 0x87)
        return QStringLiteral("F%1").arg(code - 0x70 + 1);
    // Keypad table first, so 0x6E, shared by keypad Comma and Period, is named "Num ,".
    for (const NamedKey &k : kKeypadKeys) {
        if (k.code == code)
            return QString::fromUtf8(k.name);
    }
    for (const NamedKey &k : kKeys) {
        if (k.code == code)
            return QString::fromUtf8(k.name);
    }
    // A code in no range and no table still gets a name, with the code written in decimal.
    return QStringLiteral("Taste %1").arg(code);
}

} // namespace lyr
