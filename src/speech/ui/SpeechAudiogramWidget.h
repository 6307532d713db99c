#pragma once

#include "speech/SpeechAudiogram.h"
#include "speech/SpeechHotkeys.h"

#include <QWidget>
#include <functional>

namespace lyr {

class Audiometer;
class CDIndexTransport;

/// The interactive speech audiogram of one ear in the speech window.
///
/// A click or drag in the plot chooses this ear for the speech (the model
/// swaps the channels' roles when the ear was masked) and its speech level;
/// the output is off while the level moves and comes on when the button is
/// let go. Keys credit or withdraw an item (the CD control marks it, the
/// result at the current level is recorded or replaced), move the speech or
/// the masking level, and delete results. In competing-noise mode every
/// credit records a pair of a speech and a noise result. In discomfort mode
/// a level set records the ear's uncomfortable level instead.
///
/// Level changes the program makes never go through pixels: the target is
/// computed in dB and then rounded to the level step and limited as a
/// pointer's level would be.
class SpeechAudiogramWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SpeechAudiogramWidget(uint8_t ear, QWidget *parent = nullptr);

    LyrStaticSpeechAudiogram &diagram() { return m_diagram; }
    const LyrStaticSpeechAudiogram &diagram() const { return m_diagram; }
    SpeechResults &results() { return m_diagram.results(); }
    uint8_t ear() const { return m_diagram.ear(); }

    void setAudiometer(Audiometer *audiometer) { m_audiometer = audiometer; }
    void setPartner(SpeechAudiogramWidget *partner) { m_partner = partner; }
    void setTransport(CDIndexTransport *transport) { m_transport = transport; }
    void setHotkeys(const SpeechHotkeys &keys) { m_keys = keys; }
    const SpeechHotkeys &hotkeys() const { return m_keys; }

    int percent() const { return m_percent; }
    void setPercent(int percent);
    int percentStep() const { return m_percentStep; }
    void setPercentStep(int step) { m_percentStep = step; }
    int levelStep() const { return m_levelStep; }
    void setLevelStep(int step) { m_levelStep = step; }
    int maskingStep() const { return m_maskingStep; }
    void setMaskingStep(int step) { m_maskingStep = step; }
    bool discomfortMode() const { return m_discomfortMode; }
    void setDiscomfortMode(bool on) { m_discomfortMode = on; }
    // Bit 0: the speech cursor; bit 1: the masking cross.
    int displayFlags() const { return m_displayFlags; }
    void setDisplayFlags(int flags);
    bool cursorLit() const { return m_cursorLit; }
    // The material of the list shown, for the kind of new results.
    void setTestType(CDTestType type) { m_testType = type; }
    // Whether the speech output is being set by a drag right now.
    bool dragging() const { return m_dragging; }

    // A key pressed in the window or the CD window; answers whether this
    // diagram used it.
    bool handleKey(int virtualKey);

    // The microphone level marked on the scale (talk-over on: red).
    void showMicrophone(bool on);

    // Where the pointer of a level lies in the plot, and back.
    int yOfLevel(int level) const;
    QPoint plotPoint(int percent, int level) const;

Q_SIGNALS:
    // A result or the uncomfortable level changed (for the masking table).
    void resultsChanged();
    // The examiner asks for the visibility menu here (global position).
    void visibilityMenuRequested(const QPoint &globalPosition);
    // A new microphone level was set on the scale.
    void micLevelChosen(int level);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void guarded(const std::function<void()> &handler);
    void pointerPressed(QMouseEvent *event);
    bool microphoneOn() const;
    bool isSpeechEar() const;
    // The press handling of a click at a level; false when it stopped early
    // (microphone on, or competing noise holding the speech level).
    bool press(std::optional<int> level, bool holdLevelInNoiseField);
    void release();
    void setLevel(int level);
    void changeSpeechLevel(int delta);
    void changeMaskingLevel(int delta);
    void credit(int change);
    void recordNoisePair();
    void deleteNoisePair();
    void deleteResult();
    void drawCursor(QPainter &painter);
    int speechKind() const;
    SpeechMarker newMarker(int kind, int level, int maskingLevel) const;

    LyrStaticSpeechAudiogram m_diagram;
    Audiometer *m_audiometer = nullptr;
    SpeechAudiogramWidget *m_partner = nullptr;
    CDIndexTransport *m_transport = nullptr;
    SpeechHotkeys m_keys;
    int m_percent = 0;
    int m_percentStep = 5;
    int m_levelStep = 1;
    int m_maskingStep = 1;
    bool m_discomfortMode = false;
    int m_displayFlags = 0;
    bool m_cursorLit = false;
    bool m_dragging = false;
    CDTestType m_testType = CDTestType::ttNone;
};

} // namespace lyr
