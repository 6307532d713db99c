// The stored codes of control keys: which key press is which key, and that a
// key with a modifier or without a code is no key at all.

#include "tone/VirtualKey.h"

#include <gtest/gtest.h>

namespace lyr {
namespace {

// Each row goes through controlKeyOf and, where it yields a code, that code goes back through
// controlKeyName to the German key label. Presses with a modifier or without a mapped key must
// yield no code.
TEST(VirtualKey, KeysOfTheGermanKeyboardGiveTheirCodes)
{
    // One table row. The name is only compared when a code is expected, so rows without a code
    // carry an empty name.
    struct Case
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        // An empty optional is compared as such by EXPECT_EQ, so a function returning 0 instead of
        // no value fails the row.
        std::optional<uint16_t> code;
        const char *name;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // The keypad flag alone does not make a chord. It moves Key_0 from 0x30 to 0x60 and Key_Plus
    // from 0xBB to 0x6B, but together with Shift it yields no code.
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
    const Case cases[] = {
        {Qt::Key_A, none, 0x41, "A"},
        {Qt::Key_Z, none, 0x5A, "Z"},
        {Qt::Key_0, none, 0x30, "0"},
        {Qt::Key_9, none, 0x39, "9"},
        {Qt::Key_0, keypad, 0x60, "Num 0"},
        {Qt::Key_7, keypad, 0x67, "Num 7"},
        {Qt::Key_F1, none, 0x70, "F1"},
        {Qt::Key_F12, none, 0x7B, "F12"},
        {Qt::Key_Left, none, 0x25, "Links"},
        {Qt::Key_Up, none, 0x26, "Oben"},
        {Qt::Key_Right, none, 0x27, "Rechts"},
        {Qt::Key_Down, none, 0x28, "Unten"},
        {Qt::Key_Down, keypad, 0x28, "Unten"}, // the keypad's arrows are arrows
        {Qt::Key_Delete, none, 0x2E, "Entf"},
        {Qt::Key_Insert, none, 0x2D, "Einfg"},
        {Qt::Key_Home, none, 0x24, "Pos1"},
        {Qt::Key_PageUp, none, 0x21, "Bild auf"},
        {Qt::Key_Space, none, 0x20, "Leertaste"},
        {Qt::Key_Plus, keypad, 0x6B, "Num +"},
        {Qt::Key_Minus, keypad, 0x6D, "Num -"},
        {Qt::Key_Asterisk, keypad, 0x6A, "Num *"},
        {Qt::Key_Slash, keypad, 0x6F, "Num /"},
        {Qt::Key_Comma, keypad, 0x6E, "Num ,"},
        {Qt::Key_Udiaeresis, none, 0xBA, "Ü"},
        {Qt::Key_Plus, none, 0xBB, "+"},
        {Qt::Key_Comma, none, 0xBC, ","},
        {Qt::Key_Minus, none, 0xBD, "-"},
        {Qt::Key_Period, none, 0xBE, "."},
        {Qt::Key_NumberSign, none, 0xBF, "#"},
        {Qt::Key_Odiaeresis, none, 0xC0, "Ö"},
        {Qt::Key_ssharp, none, 0xDB, "ß"},
        {Qt::Key_Dead_Circumflex, none, 0xDC, "^"},
        {Qt::Key_Dead_Acute, none, 0xDD, "´"},
        {Qt::Key_Adiaeresis, none, 0xDE, "Ä"},
        {Qt::Key_Less, none, 0xE2, "<"},
        // Chords are no control keys.
        {Qt::Key_A, Qt::ShiftModifier, std::nullopt, ""},
        {Qt::Key_F5, Qt::ControlModifier, std::nullopt, ""},
        {Qt::Key_Down, Qt::AltModifier, std::nullopt, ""},
        {Qt::Key_1, Qt::MetaModifier, std::nullopt, ""},
        {Qt::Key_2, Qt::ShiftModifier | Qt::KeypadModifier, std::nullopt, ""},
        // Keys without a code are no key, never 0.
        {Qt::Key_Shift, none, std::nullopt, ""},
        {Qt::Key_unknown, none, std::nullopt, ""},
        {Qt::Key_VolumeUp, none, std::nullopt, ""},
        {0, none, std::nullopt, ""},
    };
    for (const Case &c : cases) {
        // All rows share one loop, so the trace names the failing row. The key is printed in hex,
        // where Qt::Key_A shows as 41, matching its code 0x41, and the modifiers as one integer.
        SCOPED_TRACE(testing::Message() << std::hex << c.key << " " << int(c.modifiers));
        EXPECT_EQ(controlKeyOf(c.key, c.modifiers), c.code);
        if (c.code) {
            EXPECT_EQ(controlKeyName(*c.code), QString::fromUtf8(c.name));
        }
    }
    // Code 0 has no name, while a code without a label gets a generic one with its number, as 0x07
    // gives "Taste 7".
    EXPECT_EQ(controlKeyName(0), QString());
    EXPECT_EQ(controlKeyName(0x07), QStringLiteral("Taste 7"));
}

} // namespace
} // namespace lyr
