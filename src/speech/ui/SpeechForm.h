#pragma once

#include "link/Audiometer.h"
#include "speech/CDData.h"
#include "speech/SpeechHotkeys.h"
#include "speech/SpeechSignalScheme.h"
#include "tone/AudioForm.h"

#include <QRect>
#include <array>
#include <memory>

class QAction;
class QFrame;
class QMenu;
class QToolButton;

namespace lyr {

class CDIndexForm;
class CDIndexTransport;
class LyrStaticAudiogramWidget;
class MaskingTableWidget;
class SchemeMenu;
class SpeechAudiogramWidget;
class SpeechChannelStateBox;
class SpeechExam;
class VisibilityMenu;
class WeberRinneTableWidget;

// Where the parts of the speech window go in the area above the button row:
// u = height / 20, diagrams of 8u by 16u at the sides.
struct SpeechFormLayout
{
    std::array<QRect, 2> diagram;   // right ear (channel 0) left, left ear right
    std::array<QRect, 2> stateBox;  // below them
    std::array<QRect, 2> audiogram; // the small pure-tone audiograms, in the middle
    QRect weberRinne;               // top middle
    QRect maskingTable;             // below it
};
SpeechFormLayout speechFormLayout(int width, int height);

// The pre-selector source of a CD channel: the digital CD input (1, 2) or the
// external one (3, 4); 0 for none or both.
Preselector cdSource(CDChannel channel, bool cdDigital);

/// The speech test window (Freiburg, Mainz, Göttingen, Marburg): a speech
/// audiogram per ear, their channels' state, the patient's latest pure-tone
/// audiograms with the Weber/Rinne findings, the masking table, and the CD
/// window with the lists of the test's CD. The subclasses differ only in the
/// exam they produce and the CD they play.
///
/// The scheme decides the transducers, where speech and masking come from
/// (with "CD ROM" the pre-selectors follow the channels of the list shown),
/// the masking mode and the monitor. Results are stored by the main window
/// through storeExam.
class SpeechForm : public AudioForm
{
    Q_OBJECT
public:
    ~SpeechForm() override;

    void setAudiometer(Audiometer *audiometer) override;
    void attachSchemeButton(QToolButton *button) override;
    void attachTestModeButton(QToolButton *button) override;
    ExamClass examClass() const override { return m_examClass; }
    uint8_t examType() const override;
    void showExam(Exam *exam) override;
    void storeExam(Exam &exam) override;
    ExamPrinterPtr createExamPrinter() override;
    void showComparisonExam(Exam *exam) override;
    void setExamLists(ExamList *current, ExamList *comparison) override;
    void applyConfiguration(const Configuration &configuration) override;

    // The index of the test's CD (the caller owns it).
    std::unique_ptr<CDData> cdData() const;

    void applyScheme(const SpeechSignalScheme &scheme);
    const SpeechSignalScheme &scheme() const { return m_scheme; }
    void setMaskingMode(int mode);
    // Takes the control keys for both diagrams.
    void setHotkeys(const SpeechHotkeys &keys);
    // A key for the diagrams (the window's and the CD window's keys);
    // answers whether one of them used it.
    bool diagramKey(int qtKey, Qt::KeyboardModifiers modifiers);

    // --- parts, for tests and pictures -----------------------------------------
    SpeechAudiogramWidget *diagram(int ear) const { return m_diagrams[size_t(ear & 1)]; }
    SpeechChannelStateBox *stateBox(int ear) const { return m_stateBoxes[size_t(ear & 1)]; }
    LyrStaticAudiogramWidget *audiogram(int ear) const { return m_audiograms[size_t(ear & 1)]; }
    WeberRinneTableWidget *weberRinneTable() const { return m_weberRinne; }
    MaskingTableWidget *maskingTable() const { return m_maskingTable; }
    CDIndexForm *cdWindow() const { return m_cdWindow; }
    CDIndexTransport &transport() const;
    QToolButton *microButton() const { return m_sbtnMicro; }
    QToolButton *discomfortButton() const { return m_sbtnDiscomfort; }
    VisibilityMenu *visibilityMenu() const { return m_pmVisibility; }
    SchemeMenu *schemeMenu() const { return m_schemeMenu; }
    SpeechExam *exam() const { return m_exam.get(); }
    bool cdDigital() const { return m_cdDigital; }

    static constexpr int kBottomPanelHeight = 24;

protected:
    SpeechForm(ExamClass examClass, QWidget *owner);
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    void createMenus();
    void createButtons();
    void layoutParts();
    void trackChanged();
    void applyCurrentScheme();
    void applyInputGains(const Configuration &configuration);
    void microClick(bool down);
    void discomfortClick(bool down);
    void openProperties();
    void refreshMaskingTable();
    void repaintDiagrams();
    void guarded(const std::function<void()> &handler);

    ExamClass m_examClass;
    std::unique_ptr<SpeechExam> m_exam;
    QFrame *m_bevel = nullptr;
    QWidget *m_bottomPanel = nullptr;
    std::array<SpeechAudiogramWidget *, 2> m_diagrams{};
    std::array<SpeechChannelStateBox *, 2> m_stateBoxes{};
    std::array<LyrStaticAudiogramWidget *, 2> m_audiograms{};
    WeberRinneTableWidget *m_weberRinne = nullptr;
    MaskingTableWidget *m_maskingTable = nullptr;
    CDIndexForm *m_cdWindow = nullptr;
    QToolButton *m_sbtnMicro = nullptr;
    QToolButton *m_sbtnDiscomfort = nullptr;
    VisibilityMenu *m_pmVisibility = nullptr;
    SchemeMenu *m_schemeMenu = nullptr;
    QToolButton *m_testButton = nullptr;
    QMetaObject::Connection m_testButtonClick;

    SpeechSignalScheme m_scheme;
    bool m_signalFromCD = false;
    bool m_maskingFromCD = false;
    bool m_cdDigital = true;
    int m_maskingMode = 0;
    AudiometerState m_talkOverState;
    bool m_audiometerTaken = false;
};

// The four speech tests.
class FreiburgForm : public SpeechForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit FreiburgForm(QWidget *owner = nullptr);
};

class MarburgForm : public SpeechForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit MarburgForm(QWidget *owner = nullptr);
};

class MainzForm : public SpeechForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit MainzForm(QWidget *owner = nullptr);
};

class GoettingenForm : public SpeechForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit GoettingenForm(QWidget *owner = nullptr);
};

} // namespace lyr
