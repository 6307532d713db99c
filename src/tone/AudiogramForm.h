#pragma once

#include "link/Audiometer.h"
#include "tone/AudioForm.h"
#include "tone/SignalScheme.h"

#include <QRect>
#include <array>
#include <memory>

class QAction;
class QFrame;
class QMenu;
class QToolButton;

namespace lyr {

class AudiogramExam;
class AudiometerChannelStateGroupBox;
class LyrStaticAudiogramWidget;
class PatButtonPanel;
class SchemeMenu;

// Where the parts of the audiogram window go, from the size of the area above
// the function-key row: u = height / 20, squares of 14u for the diagrams.
struct AudiogramFormLayout
{
    std::array<QRect, 2> diagram;  // right ear (channel 0) left, left ear right
    std::array<QRect, 2> panel;    // patient-button lamps beside the diagrams
    std::array<QRect, 2> stateBox; // channel-state boxes below
};
AudiogramFormLayout audiogramFormLayout(int width, int height);

/// The pure-tone audiogram window, the one the workstation starts with: the
/// diagrams of the right ear (left half) and the left ear (right half), a
/// patient-button lamp beside each, a box with the state of each channel
/// below, and the function keys. It shows and stores audiogram exams, offers
/// the audiogram signal schemes on the main window's scheme button, and
/// applies them to the audiometer.
class AudiogramForm : public AudioForm
{
    Q_OBJECT
public:
    // Makes the diagram of one ear (0 right, 1 left).
    using DiagramClass = LyrStaticAudiogramWidget *(*)(uint8_t side, QWidget *parent);

    Q_INVOKABLE explicit AudiogramForm(QWidget *owner = nullptr);
    ~AudiogramForm() override;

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
    /// 12. The class the window makes its two diagrams of.
    DiagramClass diagramClass() const { return m_diagramClass; }

    void formActivate(QObject *sender) override;
    void formDeactivate(QObject *sender) override;

    // Applies a scheme to the audiometer and the diagrams.
    void applyScheme(const AudiogramSignalScheme &scheme);
    const AudiogramSignalScheme &scheme() const { return m_scheme; }

    // --- parts, for the main window's tests and pictures ------------------------
    LyrStaticAudiogramWidget *diagram(int side) const { return m_diagrams[side & 1]; }
    PatButtonPanel *patButtonPanel(int side) const { return m_panels[side & 1]; }
    AudiometerChannelStateGroupBox *channelStateBox(int side) const
    {
        return m_stateBoxes[side & 1];
    }
    QMenu *pmTestMode() const { return m_pmTestMode; }
    QMenu *pmMarkerVisibility() const { return m_pmMarkerVisibility; }
    QToolButton *speedButton(int i) const { return m_speedButtons[i]; }
    QAction *actMicro() const { return m_actMicro; }
    QAction *actUncertain() const { return m_actUncertain; }
    QAction *actNoAnswer() const { return m_actNoAnswer; }
    QAction *actAC1Boost() const { return m_actAC1Boost; }
    SchemeMenu *schemeMenu() const { return m_schemeMenu; }
    AudiogramExam *exam() const { return m_exam.get(); }
    int signalLevelStep() const { return m_signalLevelStep; }
    int maskingLevelStep() const { return m_maskingLevelStep; }

    static constexpr int kBottomPanelHeight = 24;

protected:
    AudiogramForm(DiagramClass diagramClass, QWidget *owner);
    void resizeEvent(QResizeEvent *event) override;

private:
    void createMenus();
    void createSpeedButtons();
    void layoutParts();
    void miStandardClick();
    void markerVisibilityClick();
    void actMicroExecute(bool on);
    void actAC1BoostExecute(bool on);
    void applyCurrentScheme();
    void repaintDiagrams();
    void guarded(const std::function<void()> &handler);

    DiagramClass m_diagramClass;
    QFrame *m_bevel = nullptr;
    QWidget *m_bottomPanel = nullptr;
    std::array<LyrStaticAudiogramWidget *, 2> m_diagrams{};
    std::array<PatButtonPanel *, 2> m_panels{};
    std::array<AudiometerChannelStateGroupBox *, 2> m_stateBoxes{};
    std::array<QToolButton *, 4> m_speedButtons{};
    QAction *m_actMicro = nullptr;
    QAction *m_actUncertain = nullptr;
    QAction *m_actNoAnswer = nullptr;
    QAction *m_actAC1Boost = nullptr;
    QMenu *m_pmTestMode = nullptr;
    QAction *m_miStandard = nullptr;
    QMenu *m_pmMarkerVisibility = nullptr;
    SchemeMenu *m_schemeMenu = nullptr;

    std::unique_ptr<AudiogramExam> m_exam;
    AudiogramSignalScheme m_scheme;
    bool m_hasScheme = false;
    uint8_t m_signalMode = 0;
    int m_signalLevelStep = 5;
    int m_maskingLevelStep = 5;
    // Level of talk-over while no ear is under test.
    int m_talkOverLevel = 50;
    AudiometerState m_talkOverState;
};

} // namespace lyr
