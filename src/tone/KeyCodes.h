#pragma once

#include <QKeySequence>
#include <QString>
#include <cstdint>

class QKeyEvent;

// Keys as the settings store keeps them: the virtual-key code of the key in
// the low byte and the modifier flags above it (Shift 0x2000, Ctrl 0x4000,
// Alt 0x8000), 0 for none. Ctrl+S is 0x4053, F9 0x0078, Shift+F2 0x2071, the
// keypad's + 0x006B, the left arrow 0x0025.
//
// Qt's key numbers are not these codes (the period is 0x2E in Qt and the
// Delete key's code here, "%" is 0x25 in Qt and the left arrow's code here),
// so every key event goes through virtualKeyOf before it is compared with a
// stored key, and every stored key through keySequenceOf before Qt shows it.
namespace lyr::keycodes {

enum ShortcutFlag : uint16_t {
    scShift = 0x2000,
    scCtrl = 0x4000,
    scAlt = 0x8000,
};
inline constexpr uint16_t kKeyMask = 0x00FF;

// The virtual-key code of a key: the physical key when the event carries a
// native scan code (so Shift+5 is the 5 key), else from the Qt key and the
// keypad flag. 0 for a key without a code (a shifted symbol of a synthetic
// event, a dead key, a modifier alone).
int virtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode = 0);
int virtualKeyOf(const QKeyEvent &event);

// The stored word of a key event: its code with the flags of Shift, Ctrl and
// Alt held; 0 when the key has no code.
uint16_t shortcutWordOf(const QKeyEvent &event);
uint16_t shortcutWordOf(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode = 0);

// The Qt key sequence that shows a stored word (its text in a dialog, the
// shortcut of an action): one key; empty for 0 or an unknown code.
QKeySequence keySequenceOf(uint16_t word);
// Its text as menus show it ("Ctrl+S", "F9"); empty for none.
QString shortcutText(uint16_t word);

// What a field that records one key does with a key pressed in it: a
// modifier alone does nothing; Tab, Escape and Return without Shift, Ctrl or
// Alt stay the dialog's (focus, Cancel, OK); Backspace and Delete alone
// clear the field; every other key is recorded.
enum class KeyUse : uint8_t { Nothing, Dialog, Clear, Record };
KeyUse recordingUseOf(int qtKey, Qt::KeyboardModifiers modifiers);

} // namespace lyr::keycodes
