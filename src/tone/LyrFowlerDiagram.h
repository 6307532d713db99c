#pragma once

#include "tone/FowlerSettings.h"
#include "tone/LyrStaticFowlerDiagram.h"

#include <array>
#include <cstdint>
#include <functional>

namespace lyr {

class Audiometer;

/// The Fowler diagram that runs a loudness balance: the examiner sets the
/// reference level on one ear and moves the comparison level of the other
/// ear until both tones sound equally loud, then stores the pair; the
/// reference rises by 10 dB and the next pair is balanced. In audiometer
/// terms the comparison ear is the signal channel and the reference ear the
/// masking channel (channel 0 the right ear).
///
/// This class holds the rules; the widget around it turns pointer and key
/// events into its calls and confines the pointer while a comparison runs.
/// Levels the program sets are set in dB and never pass through pixels: only
/// real pointer moves are rounded to the level step. Both tones are switched
/// on only while both levels are within the automatic limit, so no tone
/// above it ever sounds, not even for a moment.
///
/// Main thread only: it drives the audiometer and is told nothing by it.
class LyrFowlerDiagram : public LyrStaticFowlerDiagram
{
public:
    enum class Presentation : uint8_t { Automatic = 0, Held = 1 };
    // What a control key asks of the widget, which knows the pointer.
    enum class KeyRequest : uint8_t { None, Done, ClickAtPointer, EndAtPointer };

    LyrFowlerDiagram();
    ~LyrFowlerDiagram() override;

    void setAudiometer(Audiometer *audiometer) { m_audiometer = audiometer; }
    Audiometer *audiometer() const { return m_audiometer; }

    // Thresholds of both ears at the test frequency; 255 = unknown.
    void setThresholds(int right, int left) { m_thresholds = {right, left}; }
    std::array<int, 2> thresholds() const { return m_thresholds; }
    void setMaxAutomaticLevel(int level) { m_maxAutomaticLevel = level; }
    int maxAutomaticLevel() const { return m_maxAutomaticLevel; }
    void setSignalLevelStep(int step) { m_signalLevelStep = step; }
    int signalLevelStep() const { return m_signalLevelStep; }
    void setMaskingLevelStep(int step) { m_maskingLevelStep = step; }
    int maskingLevelStep() const { return m_maskingLevelStep; }
    void setKeys(const FowlerKeys &keys) { m_keys = keys; }
    const FowlerKeys &keys() const { return m_keys; }

    // 1 while a comparison runs in this diagram.
    int capture() const { return m_capture; }
    bool tonesOn() const { return m_tonesOn; }
    Presentation presentation() const { return m_presentation; }

    // Called after every change of the capture state, the new state already
    // set: the widget confines or frees the pointer, the window supplies the
    // thresholds of the test frequency.
    std::function<void()> onCaptureChange;
    // The picture changed.
    std::function<void()> onRepaint;

    void setCapture(int capture);
    // Both outputs on or off.
    void setTones(bool on);
    // Silences both tones while either level is above the limit, and presents
    // them again once both are within it.
    void checkAutoLimit();

    // --- the examiner's actions ---------------------------------------------
    // A click into the plot while idle: a comparison starts with the given
    // ear (0 right, 1 left) as the comparison ear. Both ears start at their
    // thresholds + 10 dB after the threshold pair was stored (unknown
    // thresholds: 0 dB, nothing stored); the tones stay off until the first
    // pointer move.
    void startComparison(int comparisonEar);
    // A click into the plot during a comparison: the pair is stored and the
    // reference raised by 10 dB, with the tones off.
    void storeAndRaise();
    // The right button: the comparison ends (not while talking over).
    bool endComparison();
    // The pointer at a level of the comparison ear, rounded to the level step.
    void pointerLevel(int level);
    // Sets the comparison level exactly, as if the pointer had gone there.
    void moveTo(int level);
    // The middle button held down presents the tones the limit holds back, or
    // silences them; its release undoes that.
    void middlePress();
    void middleRelease();
    // A control key (a stored key code); only during a comparison.
    KeyRequest keyAction(uint16_t key);
    void storePair();
    void deletePair();
    // The window or the workstation went to the background, the link failed
    // or the window closes: no tone may go on sounding and the pointer is
    // free again.
    void abandon();

    // Rounds a level from a pointer position in the margins to a label.
    static int highlightOf(int level);

    void drawAll(QPainter &painter) override;
    void drawGrid(QPainter &painter) override;

private:
    bool withinLimit() const;
    void repaint();

    Audiometer *m_audiometer = nullptr;
    std::array<int, 2> m_thresholds = {255, 255};
    int m_maxAutomaticLevel = FowlerSettings::kMinAutomaticLevel;
    int m_signalLevelStep = 1;
    int m_maskingLevelStep = 5;
    FowlerKeys m_keys;
    int m_capture = 0;
    bool m_tonesOn = false;
    Presentation m_presentation = Presentation::Automatic;
    // While a comparison is being set up, the level changes present nothing.
    bool m_starting = false;
};

} // namespace lyr
