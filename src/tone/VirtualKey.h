#pragma once

#include <QString>
#include <Qt>
#include <cstdint>
#include <optional>

class QKeyEvent;

namespace lyr {

/// The control keys of the test windows are stored as the key codes of the
/// German PC keyboard the settings were made on (letters 0x41..0x5A, digits
/// 0x30..0x39, keypad digits 0x60..0x69, F1 0x70 ..., arrows 0x25..0x28,
/// Delete 0x2E, the punctuation keys ü + # ö ä ß ´ ^ < , - . at their
/// keyboard codes). A stored 0 means "no key".
///
/// A control key is a single key: pressed together with Shift, Ctrl, Alt or
/// Meta it is no control key at all, and a key without a code is "no key",
/// never 0, so that it cannot match a control key that was never set.
std::optional<uint16_t> controlKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);
std::optional<uint16_t> controlKeyOf(const QKeyEvent &event);

// The key's name as the settings dialogs show it ("A", "F5", "Entf",
// "Num 4", "Ü"); empty for 0.
QString controlKeyName(uint16_t code);

// The code of the Delete key, which deletes a stored result.
inline constexpr uint16_t kVirtualKeyDelete = 0x2E;

} // namespace lyr
