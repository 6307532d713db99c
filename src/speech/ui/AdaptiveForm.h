#pragma once

#include "link/Audiometer.h"
#include "speech/AdaptiveSignalScheme.h"
#include "tone/AudioForm.h"

#include <array>
#include <memory>
#include <vector>

class QFrame;
class QToolButton;

namespace lyr {

class AdaptiveDiagram;
class AdaptiveDiagramWidget;
class AdaptiveExam;
class CDIndexEntry;
class CDIndexForm;
class CDIndexTransport;
class SchemeMenu;
class SpeechChannelStateBox;

/// The adaptive sentence test window: the speech reception threshold is
/// tracked with the sentences of the list shown in the CD window. The CD
/// window pauses after every sentence; the examiner types the number of words
/// the patient repeated (a digit key of the main keyboard), the speech level
/// moves by the sentence's step for that number, and the next sentence
/// follows. The levels are recorded in the track of the measuring condition
/// the scheme chooses; its result is the mean of the later levels, against
/// noise as a signal-to-noise ratio. Three diagrams show the six conditions:
/// binaural, monaural (in quiet) and interaural.
///
/// One digit counts per sentence. Storing (also for printing and export)
/// copies the tracks and leaves the running measurement alone; the copy of a
/// condition whose list is not finished is empty. Main thread only.
class AdaptiveForm : public AudioForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit AdaptiveForm(QWidget *owner = nullptr);
    ~AdaptiveForm() override;

    void setAudiometer(Audiometer *audiometer) override;
    void attachSchemeButton(QToolButton *button) override;
    void attachTestModeButton(QToolButton *button) override;
    ExamClass examClass() const override;
    uint8_t examType() const override { return 11; }
    void showExam(Exam *exam) override;
    void storeExam(Exam &exam) override;
    ExamPrinterPtr createExamPrinter() override;
    void showComparisonExam(Exam *exam) override;
    void setExamLists(ExamList *current, ExamList *comparison) override;
    void applyConfiguration(const Configuration &configuration) override;

    void applyScheme(const AdaptiveSignalScheme &scheme);
    void applyCurrentScheme();
    // A digit key k: the score of the sentence started last. False when it
    // was not taken (no sentence, a digit beyond its table, already scored).
    bool scoreSentence(int k);
    // A key of the window or the CD window; true when it was a score.
    bool scoreKey(int qtKey, Qt::KeyboardModifiers modifiers);

    // --- parts, for tests and pictures -----------------------------------------
    AdaptiveDiagramWidget *binauralDiagram() const { return m_binaural; }
    AdaptiveDiagramWidget *interauralDiagram() const { return m_interaural; }
    AdaptiveDiagramWidget *monauralDiagram() const { return m_monaural; }
    // The diagram of the condition measured, or null.
    AdaptiveDiagram *currentDiagram() const { return m_current; }
    SpeechChannelStateBox *stateBox(int channel) const { return m_stateBoxes[size_t(channel & 1)]; }
    CDIndexForm *cdWindow() const { return m_cdWindow; }
    CDIndexTransport &transport() const;
    QToolButton *microButton() const { return m_sbtnMicro; }
    SchemeMenu *schemeMenu() const { return m_schemeMenu; }
    const AdaptiveSignalScheme &scheme() const { return m_scheme; }
    bool cdDigital() const { return m_cdDigital; }
    const std::vector<int32_t> &stepTable() const { return m_stepTable; }

    static constexpr int kBottomPanelHeight = 24;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void selectDiagram(AdaptiveDiagram *diagram);
    void applyInputGains(const Configuration &configuration);
    void itemStarted(const CDIndexEntry *entry);
    void itemEnded();
    void trackChanged();
    void layoutParts();
    void repaintDiagrams();
    bool measuring() const;

    std::unique_ptr<AdaptiveExam> m_exam;
    QFrame *m_bevel = nullptr;
    QWidget *m_bottomPanel = nullptr;
    QToolButton *m_sbtnMicro = nullptr;
    std::array<SpeechChannelStateBox *, 2> m_stateBoxes{};
    AdaptiveDiagramWidget *m_binaural = nullptr;
    AdaptiveDiagramWidget *m_interaural = nullptr;
    AdaptiveDiagramWidget *m_monaural = nullptr;
    AdaptiveDiagram *m_current = nullptr;
    CDIndexForm *m_cdWindow = nullptr;
    SchemeMenu *m_schemeMenu = nullptr;

    AdaptiveSignalScheme m_scheme;
    bool m_cdDigital = true;
    bool m_signalFromCD = false;
    bool m_maskingFromCD = false;
    int32_t m_maskingLevel = 60;
    int32_t m_startLevel = 60;
    int32_t m_wordsPerItem = 0;
    uint8_t m_adaptiveTestType = 0;
    std::vector<int32_t> m_stepTable;
    AudiometerState m_talkOverState;
    bool m_audiometerTaken = false;
};

} // namespace lyr
