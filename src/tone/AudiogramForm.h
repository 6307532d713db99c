#pragma once

#include "link/Audiometer.h"
#include "tone/AudioForm.h"
#include "tone/AudiogramRules.h"
#include "tone/AudiogramSettings.h"
#include "tone/SignalScheme.h"
#include "tone/ToolTestForm.h"

#include <QElapsedTimer>
#include <QPointer>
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
class LyrAudiogram;
class LyrAudiogramWidget;
class PatButtonPanel;
class SchemeMenu;
class SisiTestTable;
class WeberRinneTableWidget;

// Where the parts of the audiogram window go, from the size of the area above
// the function-key row: u = height / 20, squares of 14u for the diagrams.
struct AudiogramFormLayout
{
    std::array<QRect, 2> diagram;  // right ear (channel 0) left, left ear right
    std::array<QRect, 2> panel;    // patient-button lamps beside the diagrams
    std::array<QRect, 2> stateBox; // channel-state boxes below
    std::array<QRect, 2> sisiTable; // SISI/Lüscher results above the diagrams
    QRect weberRinneTable;          // centred at the top
};
AudiogramFormLayout audiogramFormLayout(int width, int height);

/// The pure-tone audiogram window, the one the workstation starts with: the
/// measuring diagrams of the right ear (left half) and the left ear (right
/// half), a patient-button lamp beside each, a box with the state of each
/// channel below, and the function keys. The examiner measures on the
/// diagrams with pointer, keys and wheel; the window routes keys and wheel to
/// them, switches the test modes, applies the audiogram signal schemes and
/// the audiogram settings (read from the store when the window is made,
/// edited with the properties dialog on the main window's "Test" button), and
/// hands its exam with every result to the main window's bookkeeping.
///
/// Main thread only. It drives the audiometer through the model; the
/// diagrams' observers and the state boxes follow the model.
class AudiogramForm : public AudioForm
{
    Q_OBJECT
public:
    // Makes the diagram of one ear (0 right, 1 left).
    using DiagramClass = LyrAudiogramWidget *(*)(uint8_t side, QWidget *parent);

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
    // The window's function keys (F5 to F8, fixed) first, then the keys of
    // the audiogram settings. A held key triggers once.
    bool isShortCut(QKeyEvent *event) override;

    // Applies a scheme to the audiometer and the diagrams.
    void applyScheme(const AudiogramSignalScheme &scheme);
    const AudiogramSignalScheme &scheme() const { return m_scheme; }

    // The audiogram settings as applied, and applying others (the
    // properties dialog's OK writes them to the store first).
    const AudiogramSettings &settings() const { return m_settings; }
    void applySettings(const AudiogramSettings &settings);
    // Opens the properties dialog, as a click on the "Test" button does.
    void editProperties();

    AudiogramTestMode testMode() const { return m_testMode; }

    // The supplementary tests, each in a tool window of its own; at most one
    // is open.
    enum class ToolTest { None, WeberRinne, Sisi, Luescher };
    void openToolTest(ToolTest test);
    ToolTestForm *toolWindow() const { return m_toolWindow; }
    ToolTest toolTest() const { return m_toolWindow ? m_toolTest : ToolTest::None; }
    // The thresholds of both ears at the SISI frequencies (4, 6 and 8 kHz in
    // the high-frequency window).
    std::vector<TestDefault> testDefaults() const;
    SisiTestTable *sisiTable(int ear) const { return m_sisiTables[ear & 1]; }
    WeberRinneTableWidget *weberRinneTable() const { return m_weberRinneTable; }

    // --- parts, for the main window's tests and pictures ------------------------
    LyrAudiogramWidget *diagram(int side) const { return m_diagrams[side & 1]; }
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
    // The actions of the audiogram settings' keys, in the settings' order:
    // swap, cross-hearing, presentation, the four masking modes, PM, FM.
    enum ShortcutAction {
        saSwapChannels,
        saVoiceOver,
        saSignalMode,
        saNoMasking,
        saManualMasking,
        saDistancedMasking,
        saCalculatedMasking,
        saTogglePM,
        saToggleFM,
        kShortcutActionCount
    };
    QAction *shortcutAction(int index) const { return m_shortcutActions[size_t(index)]; }
    SchemeMenu *schemeMenu() const { return m_schemeMenu; }
    AudiogramExam *exam() const { return m_exam.get(); }
    int signalLevelStep() const { return m_signalLevelStep; }
    int maskingLevelStep() const { return m_maskingLevelStep; }

    static constexpr int kBottomPanelHeight = 24;

protected:
    AudiogramForm(DiagramClass diagramClass, QWidget *owner);
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // AudiogramFormActions.cpp
    void createMenus();
    void createSpeedButtons();
    void createShortcutActions();
    void selectTestMode(AudiogramTestMode mode);
    void markerVisibilityClick();
    void actMicroExecute(bool on);
    void endTalkOver();
    void actUncertainExecute();
    void actNoAnswerExecute();
    void actAC1BoostExecute(bool on);
    void actSwapChannelsExecute();
    void actTogglePMExecute();
    void actToggleFMExecute();
    void setMaskingModeOfBoth(MaskingMode mode);
    void addSpecialResult(uint8_t flags);
    void syncBoostButton();
    // AudiogramFormTools.cpp
    void createResultTables();
    void closeToolWindow();
    // AudiogramFormInput.cpp
    void releasePointers();
    void guarded(const std::function<void()> &handler);
    void showError(const std::exception &error);
    // AudiogramForm.cpp
    void layoutParts();
    void applyCurrentScheme();
    void repaintDiagrams();
    LyrAudiogram &audiogram(int side) const;
    LyrAudiogram *activeSignalEar() const;
    bool anyRole() const;

    DiagramClass m_diagramClass;
    QFrame *m_bevel = nullptr;
    QWidget *m_bottomPanel = nullptr;
    std::array<LyrAudiogramWidget *, 2> m_diagrams{};
    std::array<PatButtonPanel *, 2> m_panels{};
    std::array<AudiometerChannelStateGroupBox *, 2> m_stateBoxes{};
    std::array<QToolButton *, 4> m_speedButtons{};
    QAction *m_actMicro = nullptr;
    QAction *m_actUncertain = nullptr;
    QAction *m_actNoAnswer = nullptr;
    QAction *m_actAC1Boost = nullptr;
    std::array<QAction *, kShortcutActionCount> m_shortcutActions{};
    QMenu *m_pmTestMode = nullptr;
    std::array<QAction *, 6> m_testModeItems{}; // by AudiogramTestMode, 5 unused
    QMenu *m_pmMarkerVisibility = nullptr;
    SchemeMenu *m_schemeMenu = nullptr;
    std::array<QAction *, 3> m_toolItems{}; // Weber/Rinne, SISI, Lüscher
    std::array<SisiTestTable *, 2> m_sisiTables{};
    WeberRinneTableWidget *m_weberRinneTable = nullptr;
    QPointer<ToolTestForm> m_toolWindow;
    ToolTest m_toolTest = ToolTest::None;

    std::unique_ptr<AudiogramExam> m_exam;
    AudiogramSignalScheme m_scheme;
    bool m_hasScheme = false;
    SignalMode m_signalMode = SignalMode::Automatic; // the scheme's presentation
    AudiogramSettings m_settings;
    AudiogramTestMode m_testMode = AudiogramTestMode::Audiogram;
    int m_signalLevelStep = 5;
    int m_maskingLevelStep = 5;
    AudiometerState m_talkOverState;
    int m_wheelAngle = 0;            // eighths of a degree not yet turned into notches
    QElapsedTimer m_sinceKeyHandled; // repeats queued behind a slow key are dropped
    bool m_showingError = false;
};

} // namespace lyr
