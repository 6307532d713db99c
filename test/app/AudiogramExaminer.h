#pragma once

// Mouse events go in at the window, as the window system delivers them, so
// that a diagram's hold on the pointer routes them as it would for a user.
#define QTEST_QPA_MOUSE_HANDLING

#include <QPoint>
#include <optional>

namespace lyr {
class AudiogramForm;
}

namespace lyr::test {

// An examiner at an audiogram window that lives in the workstation: the
// pointer, its buttons and the keyboard only, at positions from the
// diagrams' geometry; the patient's answers are read from the lamps beside
// the diagrams. The scheme (manual presentation by the middle button) and
// the masking mode are chosen by their keys before a measurement.
class AudiogramExaminer
{
public:
    explicit AudiogramExaminer(AudiogramForm *form);

    // The pixel of (frequency, level) in an ear's diagram.
    QPoint at(int side, int frequency, int level) const;

    // The ascending method at one frequency of an ear: from 40 dB up in 20 dB
    // steps until heard, then 10 down after every answer and 5 up after
    // every silence; the lowest level answered twice on the way up is stored
    // with a click. No answer at the transducer's maximum stores a
    // no-response with F7. The level found, or none.
    std::optional<int> measure(int side, int frequency);
    // Lets go of both diagrams (right clicks), as between measurements.
    void rest();
    // A key as typed on the focused widget (the workstation routes it).
    void key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    int presentations() const { return m_presentations; }

private:
    enum class Hold { Free, Tracking, Locked };

    void move(int side, QPoint p);
    void click(int side, Qt::MouseButton button, QPoint p);
    void rest(int side);
    void lockOn(int side, int frequency, int level);
    // Points at a level and answers the level the channel gives (less at
    // the transducer's maximum), once the device has it.
    int pointAt(int side, int frequency, int level);
    bool present(int side, int frequency, int level);
    bool lamp(int side) const;

    AudiogramForm *m_form;
    Hold m_hold[2] = {Hold::Free, Hold::Free};
    int m_lockedAt[2] = {0, 0};
    QPoint m_pointer[2];
    int m_presentations = 0;
};

} // namespace lyr::test
