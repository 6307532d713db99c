#pragma once

#include "link/Audiometer.h"
#include "tone/AudioForm.h"
#include "tone/FowlerSettings.h"

#include <QRect>
#include <array>
#include <memory>

class QAction;
class QFrame;
class QToolButton;

namespace lyr {

class AudiometerStateGroupBox;
class FowlerDiagramWidget;
class FowlerExam;
class FowlerSignalScheme;
class FrequencySelectionGroupBox;
class SchemeMenu;

// Where the parts of the Fowler window go, from the size of the area above
// the bottom row: u = height / 20; five diagrams 5.5u wide and 14u high
// spread evenly, the state box and the frequency box above them.
struct FowlerFormLayout
{
    std::array<QRect, 5> diagram;
    QRect stateBox;
    QRect frequencyBox;
};
FowlerFormLayout fowlerFormLayout(int width, int height);

// The thresholds of both ears at the 18 storage frequencies of an audiogram
// (125 Hz .. 16 kHz): masked air conduction where measured, else air
// conduction, else 255 (unknown). "No response" is no threshold.
using FowlerThresholds = std::array<std::array<int, 2>, 18>;
FowlerThresholds fowlerThresholds(const QByteArray &audiogramBlock);

/// The Fowler test window (exam type 2): five balance diagrams, one per
/// test frequency, the state of both channels, the frequency box and the
/// talk-over key "Mikro (F5)". A comparison starts at the thresholds of the
/// patient's current audiogram exam. The window passes every key to its
/// diagrams; the one running a comparison takes the control keys of the
/// Fowler properties ("Test" button). While a comparison runs, the frequency
/// cannot change.
///
/// Main thread only. When the window or the workstation goes to the
/// background, when the link fails or the window closes, a running
/// comparison ends with both tones off and the pointer free.
class FowlerForm : public AudioForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit FowlerForm(QWidget *owner = nullptr);
    ~FowlerForm() override;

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

    void applyScheme(const FowlerSignalScheme &scheme);
    // Opens the Fowler properties; on OK the settings are stored and given
    // to the diagrams.
    void openProperties();

    // --- parts, for tests and pictures ---------------------------------------
    FowlerDiagramWidget *diagram(int i) const { return m_diagrams[size_t(i)]; }
    AudiometerStateGroupBox *stateBox() const { return m_stateBox; }
    FrequencySelectionGroupBox *frequencyBox() const { return m_frequencyBox; }
    QToolButton *sbtnMicro() const { return m_sbtnMicro; }
    QAction *actMicro() const { return m_actMicro; }
    SchemeMenu *schemeMenu() const { return m_schemeMenu; }
    const FowlerSettings &settings() const { return m_settings; }
    const FowlerThresholds &thresholds() const { return m_thresholds; }

    static constexpr int kBottomPanelHeight = 24;
    // The frequencies of the frequency box.
    static const QList<int32_t> &boxFrequencies();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void layoutParts();
    void applySettings();
    void applyCurrentScheme();
    void frequencyChange();
    void captureChange(FowlerDiagramWidget *diagram);
    void marginClick(int level);
    void actMicroExecute(bool on);
    void abandonComparisons();
    void repaintDiagrams();

    QFrame *m_bevel = nullptr;
    QWidget *m_bottomPanel = nullptr;
    std::array<FowlerDiagramWidget *, 5> m_diagrams{};
    AudiometerStateGroupBox *m_stateBox = nullptr;
    FrequencySelectionGroupBox *m_frequencyBox = nullptr;
    QToolButton *m_sbtnMicro = nullptr;
    QAction *m_actMicro = nullptr;
    SchemeMenu *m_schemeMenu = nullptr;
    FowlerSettings m_settings;
    FowlerThresholds m_thresholds;
    std::unique_ptr<FowlerExam> m_exam;
    AudiometerState m_talkOverState;
};

} // namespace lyr
