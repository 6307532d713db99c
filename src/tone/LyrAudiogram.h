#pragma once

#include "tone/AudiogramRules.h"
#include "tone/LyrStaticAudiogram.h"

#include <QPoint>
#include <array>
#include <cstdint>
#include <optional>

namespace lyr {

class Audiometer;

/// The audiogram diagram an examiner measures on: the display diagram of one
/// ear plus the test procedure. Pointing into it chooses frequency and level
/// and the audiometer follows at once; clicks activate the ear, lock the
/// frequency and present the tone, and store the threshold. The diagram whose
/// channel carries the test tone is the signal ear; its partner (the other
/// ear's diagram) is the masking ear, whose channel carries the masking noise
/// at the level of the masking mode and which records the masking level used.
///
/// It works on values: a pixel from the control around it becomes frequency
/// and level once, and moveTo() takes values directly, so frequencies between
/// the grid points (tinnitus) never pass through a pixel. The pointer is kept
/// here as a logical position, confined to the plot while the ear is active,
/// whatever the window system lets the control do with the real one.
///
/// Main thread only; it drives the audiometer model directly. Errors of the
/// model (EAudiometer) leave through the input operations; the sequences that
/// end an activation finish every step and release the pointer first.
class LyrAudiogram : public LyrStaticAudiogram
{
public:
    enum Role : uint8_t { NoRole = 0, SignalRole = 1, MaskingRole = 2, BothRoles = 3 };
    enum ToneState : uint8_t { ToneOff = 0, ToneWaiting = 1, TonePresenting = 2 };
    enum Capture : uint8_t { CaptureFree = 0, CaptureTracking = 1, CaptureLevel = 2 };
    // The control keys in the order the settings keep them.
    enum ControlKey : uint8_t {
        SignalLevelMinus,
        SignalLevelPlus,
        FrequencyMinus,
        FrequencyPlus,
        ActivateKey,
        InterruptKey,
        DeactivateKey,
        MaskingLevelMinus,
        MaskingLevelPlus,
        ControlKeyCount
    };
    using ControlKeys = std::array<uint16_t, ControlKeyCount>;
    static constexpr int kDeleteKey = 0x2E; // the virtual-key code of Delete

    // What the diagram asks of the control that shows it.
    class Host
    {
    public:
        virtual ~Host() = default;
        // Paint again soon; never synchronously.
        virtual void requestRepaint() = 0;
        // Capture moved from `from` to `to`: hold the pointer for the diagram
        // (and hide it) from 1 on, give it back at 0.
        virtual void captureChanged(uint8_t from, uint8_t to) = 0;
        // The diagram placed its logical pointer (moveTo, a swap of the
        // ears): the visible pointer may follow where the platform allows.
        virtual void pointerPlaced(QPoint pixel) = 0;
    };

    // What the control should do after a button press.
    enum class Press : uint8_t { Done, Ignored, ShowMenu };

    explicit LyrAudiogram(uint8_t side = 0);
    ~LyrAudiogram() override;

    void setHost(Host *host) { m_host = host; }
    void setPartner(LyrAudiogram *partner) { m_partner = partner; }
    LyrAudiogram *partner() const { return m_partner; }

    // --- settings ---------------------------------------------------------------
    void setAudiometer(Audiometer *audiometer) { m_audiometer = audiometer; }
    Audiometer *audiometer() const { return m_audiometer; }
    // Snap to the frequency points in every mode but the tinnitus match.
    void setTestMode(AudiogramTestMode mode);
    AudiogramTestMode testMode() const { return m_testMode; }
    void setSignalMode(SignalMode mode);
    SignalMode signalModeSetting() const { return m_signalModeSetting; }
    SignalMode effectiveSignalMode() const { return m_effectiveSignalMode; }
    void setMaskingMode(MaskingMode mode);
    MaskingMode maskingMode() const { return m_maskingMode; }
    void setHearingAid(bool on) { m_hearingAid = on; }
    bool hearingAid() const { return m_hearingAid; }
    // Marks or unmarks possible cross-hearing at every storage frequency.
    void setVoiceOverDetection(bool on);
    bool voiceOverDetection() const { return m_voiceOverDetection; }
    void setMaxAutomaticLevel(int level) { m_maxAutomaticLevel = level; }
    int maxAutomaticLevel() const { return m_maxAutomaticLevel; }
    void setSignalLevelStep(int step) { m_signalLevelStep = step; }
    int signalLevelStep() const { return m_signalLevelStep; }
    void setMaskingLevelStep(int step) { m_maskingLevelStep = step; }
    int maskingLevelStep() const { return m_maskingLevelStep; }
    void setControlKeys(const ControlKeys &keys) { m_controlKeys = keys; }
    const ControlKeys &controlKeys() const { return m_controlKeys; }
    void setUse30dBStepDown(bool on) { m_use30dBStepDown = on; }
    void setFirstClickActivation(bool on) { m_firstClickActivation = on; }
    void setFirstClickDeactivation(bool on) { m_firstClickDeactivation = on; }
    bool use30dBStepDown() const { return m_use30dBStepDown; }
    bool firstClickActivation() const { return m_firstClickActivation; }
    bool firstClickDeactivation() const { return m_firstClickDeactivation; }

    // --- state --------------------------------------------------------------------
    // Roles; with none left the channel returns to 0 dB and the reference
    // frequency.
    void activate(uint8_t roles);
    uint8_t roles() const { return m_roles; }
    // 0 and 1 switch the channel off; 2 switches it on, except a masking
    // channel without masking, which is switched off.
    void setToneState(uint8_t state);
    uint8_t toneState() const { return m_toneState; }
    // 1 makes this channel the signal channel (the audiometer swaps the
    // channels when it is not).
    void setCapture(uint8_t capture);
    uint8_t capture() const { return m_capture; }
    // The ear is being tested: it has the signal role and its channel is the
    // signal channel.
    bool isActiveSignalEar() const;
    bool talkOver() const;

    // Ends an activation of either diagram of the pair: pointer released,
    // tones off, both channels back to 0 dB and the reference frequency, the
    // partner's test mode back. Every step runs even when one fails.
    void deactivatePair();

    // --- input --------------------------------------------------------------------
    // The pointer moved to a pixel of the diagram (from outside it too while
    // the pointer is held). Tracks frequency and level while captured.
    void pointerMoved(QPoint pixel);
    void pointerLeft();
    QPoint pointer() const { return m_pointer; }
    bool pointerInside() const { return m_pointerInside; }
    Press leftButtonDown(QPoint pixel);
    Press rightButtonDown(QPoint pixel);
    void middleButton(bool down);
    // A key by its virtual-key code; true when it was used.
    bool keyAction(int virtualKey, bool autoRepeat = false);
    // Turns of the wheel in notches, forward positive: the masking level
    // goes down one step per notch forward.
    void wheelNotches(int notches);
    // Points at (frequency, level), limited to the axes, as a pointer move
    // with the frequency free would. Only for the active signal ear.
    void moveTo(int frequency, int level);

    // --- results --------------------------------------------------------------------
    bool addResult(uint8_t kind, int level, int frequency, uint8_t flags = 0);
    bool removeResult(uint8_t kind, int frequency);
    // The kind a result of this diagram gets now; 0 when none can be stored.
    uint8_t markerKind() const;
    // Sets or clears the mark of possible cross-hearing on this ear's air- and
    // bone-conduction result at the frequency.
    void checkCrossHearing(int frequency);

    // --- masking ----------------------------------------------------------------------
    // The level the masking channel gets for a signal level at a frequency.
    int maskingLevelFor(int level, int frequency) const;
    int calculatedMaskingLevel(int level, int frequency) const;
    int maskingDistance() const { return m_maskingDistance; }
    int calculatedOffset() const { return m_calculatedOffset; }

    // The talk-over level shown on the level axis (initially 50 dB).
    int talkOverLevel() const { return highlightLevel(); }
    // Red while talk-over is on, green otherwise.
    QColor highlightColour() const override;

protected:
    LyrAudiogram(std::unique_ptr<AudiogramProperties> properties, MarkerListKind listKind,
                 uint8_t side);
    void drawCursor(QPainter &painter) override;

private:
    int channel() const { return side(); }
    void repaint();
    void repaintBoth();
    QPoint confined(QPoint pixel);
    bool inPlot(QPoint pixel) const;
    void trackPointer();
    void track(int frequency, int level, bool frequencyFree);
    void followMasking();
    void setMaskingChannelLevel(int level);
    void applyCutOff();
    void storeResult();
    void deleteResult();
    void leftClick();
    void rightClick();
    void endActivation();
    void talkOverLabelClick(QPoint pixel);
    void stepFrequency(int direction);
    int nextFrequency(int frequency, int direction) const;
    void changeMaskingLevel(int step);
    bool crossHearingMarked(int frequency) const;
    Marker *preferredMarker(int unmaskedList, int maskedList, int frequency);
    void clearCrossHearingMarks();

    Host *m_host = nullptr;
    Audiometer *m_audiometer = nullptr;
    LyrAudiogram *m_partner = nullptr;
    SignalMode m_signalModeSetting = SignalMode::Automatic;
    SignalMode m_effectiveSignalMode = SignalMode::Automatic;
    uint8_t m_toneState = ToneOff;
    uint8_t m_roles = NoRole;
    uint8_t m_capture = CaptureFree;
    MaskingMode m_maskingMode = MaskingMode::None;
    int m_maskingDistance = 0;
    int m_calculatedOffset = 0;
    int m_maxAutomaticLevel = 50;
    int m_signalLevelStep = 1;
    int m_maskingLevelStep = 5;
    ControlKeys m_controlKeys{};
    bool m_voiceOverDetection = false;
    bool m_hearingAid = false;
    AudiogramTestMode m_testMode = AudiogramTestMode::Audiogram;
    bool m_use30dBStepDown = false;
    bool m_firstClickActivation = false;
    bool m_firstClickDeactivation = false;
    QPoint m_pointer;
    bool m_pointerInside = false;
};

// The high-frequency variant: 4 to 16 kHz, reference frequency 8 kHz.
class LyrHiAudiogram : public LyrAudiogram
{
public:
    explicit LyrHiAudiogram(uint8_t side = 0);
};

} // namespace lyr
