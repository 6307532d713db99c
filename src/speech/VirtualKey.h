#pragma once

#include <QString>
#include <Qt>

namespace lyr {

// Keyboard shortcuts of the diagrams are stored as virtual-key codes of the
// keyboard of old (letters 0x41.., digits 0x30.., keypad digits 0x60..,
// F1 0x70.., arrows 0x25..0x28, Delete 0x2E, the German punctuation keys as
// their OEM codes), 0 meaning "not assigned". A shortcut is a single key:
// with Ctrl, Alt or Shift held a key is no shortcut.
inline constexpr int kNoVirtualKey = -1;
inline constexpr int kVkDelete = 0x2E;

// The code of a key as Qt reports it; kNoVirtualKey for a key without one or
// with a modifier held. Never 0, which stands for "not assigned".
int virtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);
// The Qt key (and whether it is on the keypad) of a code; Qt::Key_unknown
// for codes without one.
int qtKeyOfVirtualKey(int vk, bool *keypad = nullptr);
// What the key is called on a German keyboard ("A", "F5", "Entf"), empty for 0.
QString virtualKeyName(int vk);

} // namespace lyr
