#pragma once

#include "link/Audiometer.h"
#include "tone/AudioForm.h"

#include <QRect>
#include <array>
#include <memory>

class QAction;
class QFrame;
class QScrollArea;
class QToolButton;

namespace lyr {

class AudiometerStateGroupBox;
class FixedBekesyDiagramWidget;
class FixedBekesyExam;
class FixedBekesySignalScheme;
class LevelFrequencySelectionGroupBox;
class SchemeMenu;

// Where the parts of the Bekesy window go, from its client size without the
// bottom row: x = (height - 16) / 20; a top bevel 5x high with the state box
// and the frequency box, below it a scroll box with six diagrams 15.5x wide
// and 13.5x high, the second one ending at the right edge of the view (but
// never nearer than 8 pixels to the first).
struct FixedBekesyFormLayout
{
    QRect bevel;
    QRect scrollBox;
    std::array<QRect, 6> diagram; // in the scroll box's content
    int contentWidth = 0;
    QRect stateBox;
    QRect frequencyBox;
};
FixedBekesyFormLayout fixedBekesyFormLayout(int width, int height);

/// The fixed-frequency Bekesy test window (exam type 5): six diagrams, one
/// per test frequency, in a box that scrolls sideways, the state of both
/// channels, the box of frequency and masking level, and the keys "Mikro F5",
/// "Rechts F6"/"Links F6" (the ear under test), "Stop F7" and "Pause F8". A
/// click into a diagram starts the level sweep there; the patient steers it
/// with the button. 120 s after the trace's first turn, on "Stop F7", when
/// the window goes to the background or closes, and when another scheme is
/// chosen, the test stops with both outputs off.
///
/// Main thread only; the recording diagram takes the sweep steps over from
/// the sweep thread itself.
class FixedBekesyForm : public AudioForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit FixedBekesyForm(QWidget *owner = nullptr);
    ~FixedBekesyForm() override;

    void setAudiometer(Audiometer *audiometer) override;
    void attachSchemeButton(QToolButton *button) override;
    void attachTestModeButton(QToolButton *button) override;
    ExamClass examClass() const override;
    uint8_t examType() const override;
    void showExam(Exam *exam) override;
    void storeExam(Exam &exam) override;
    ExamPrinterPtr createExamPrinter() override;
    void showComparisonExam(Exam *exam) override;
    void setExamLists(ExamList *current, ExamList *comparison) override;
    void applyConfiguration(const Configuration &configuration) override;

    void formDeactivate(QObject *sender) override;

    void applyScheme(const FixedBekesySignalScheme &scheme);
    // Ends a running or paused test: sweep stopped, both outputs off.
    void stopTest();

    // --- parts, for tests and pictures ---------------------------------------
    FixedBekesyDiagramWidget *diagram(int i) const { return m_diagrams[size_t(i)]; }
    AudiometerStateGroupBox *stateBox() const { return m_stateBox; }
    LevelFrequencySelectionGroupBox *frequencyBox() const { return m_frequencyBox; }
    QScrollArea *scrollBox() const { return m_scrollBox; }
    QAction *actMicro() const { return m_actMicro; }
    QAction *actChannel() const { return m_actChannel; }
    QAction *actStop() const { return m_actStop; }
    QAction *actPause() const { return m_actPause; }
    QToolButton *speedButton(int i) const { return m_speedButtons[size_t(i)]; }
    SchemeMenu *schemeMenu() const { return m_schemeMenu; }
    int maskingMode() const { return m_maskingMode; }

    static constexpr int kBottomPanelHeight = 24;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void createSpeedButtons();
    void layoutParts();
    void applyCurrentScheme();
    void frequencyChange();
    void levelChange();
    void stateChange();
    void micLevelChange(FixedBekesyDiagramWidget *source);
    void actMicroExecute(bool on);
    void actChannelExecute();
    void actPauseExecute(bool down);
    void showChannel();
    void repaintDiagrams();

    QFrame *m_bevel = nullptr;
    QScrollArea *m_scrollBox = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_bottomPanel = nullptr;
    std::array<FixedBekesyDiagramWidget *, 6> m_diagrams{};
    AudiometerStateGroupBox *m_stateBox = nullptr;
    LevelFrequencySelectionGroupBox *m_frequencyBox = nullptr;
    std::array<QToolButton *, 4> m_speedButtons{};
    QAction *m_actMicro = nullptr;
    QAction *m_actChannel = nullptr;
    QAction *m_actStop = nullptr;
    QAction *m_actPause = nullptr;
    SchemeMenu *m_schemeMenu = nullptr;
    std::unique_ptr<FixedBekesyExam> m_exam;
    uint8_t m_signalChange = 0;
    uint8_t m_maskingMode = 0;
    int m_lastState = 0; // the sweep state the controls show
    AudiometerState m_talkOverState;
    bool m_syncingMicLevel = false;
};

} // namespace lyr
