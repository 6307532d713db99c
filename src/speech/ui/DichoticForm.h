#pragma once

#include "link/Audiometer.h"
#include "speech/AdaptiveSignalScheme.h"
#include "speech/DichoticDiagram.h"
#include "tone/AudioForm.h"

#include <QWidget>
#include <array>
#include <memory>

class QFrame;
class QPushButton;
class QToolButton;

namespace lyr {

class CDIndexControl;
class CDIndexTransport;
class DichoticExam;
class SchemeMenu;
class SpeechChannelStateBox;

// One ear's dichotic diagram on screen.
class LyrDichoticDiagram : public QWidget
{
    Q_OBJECT
public:
    explicit LyrDichoticDiagram(uint8_t ear, QWidget *parent = nullptr);
    LyrStaticDichoticDiagram &diagram() { return m_diagram; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LyrStaticDichoticDiagram m_diagram;
};

// Where the parts of the dichotic window go in its bevel (u = height / 20).
struct DichoticFormLayout
{
    QRect cdControl;
    std::array<QRect, 2> diagram;  // right ear, left ear
    std::array<QRect, 2> stateBox; // right ear, left ear
    // Per ear: "-10%", "-5dB", "+5dB", "+10%".
    std::array<std::array<QRect, 4>, 2> buttons;
};
DichoticFormLayout dichoticFormLayout(int w, int h);

/// The dichotic test window: the lists of the dichotic CD play through the
/// embedded CD control, the CD's right channel to one ear and its left channel
/// to the other, each item shown as its two halves. The ears' outputs come on
/// when an item starts and go off when the list stops; "-5dB" and "+5dB" set
/// each ear's level. The window keeps no results: its exam is never stored.
class DichoticForm : public AudioForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit DichoticForm(QWidget *owner = nullptr);
    ~DichoticForm() override;

    void setAudiometer(Audiometer *audiometer) override;
    void attachSchemeButton(QToolButton *button) override;
    void attachTestModeButton(QToolButton *button) override;
    ExamClass examClass() const override;
    uint8_t examType() const override { return 10; }
    void showExam(Exam *exam) override;
    void storeExam(Exam &exam) override;
    ExamPrinterPtr createExamPrinter() override;
    void showComparisonExam(Exam *exam) override;
    void setExamLists(ExamList *current, ExamList *comparison) override;
    void applyConfiguration(const Configuration &configuration) override;

    void applyScheme(const DichoticSignalScheme &scheme);
    void applyCurrentScheme();
    // The level an ear's channel starts with when the window takes the device.
    static constexpr int kStartLevel = 50;

    // --- parts, for tests --------------------------------------------------------
    CDIndexControl *cdControl() const { return m_cdControl; }
    CDIndexTransport &transport() const;
    LyrDichoticDiagram *diagram(int ear) const { return m_diagrams[size_t(ear & 1)]; }
    SpeechChannelStateBox *stateBox(int ear) const { return m_stateBoxes[size_t(ear & 1)]; }
    // Per ear: "-10%", "-5dB", "+5dB", "+10%".
    QPushButton *button(int ear, int which) const
    {
        return m_buttons[size_t(ear & 1)][size_t(which)];
    }
    QToolButton *microButton() const { return m_sbtnMicro; }
    SchemeMenu *schemeMenu() const { return m_schemeMenu; }

    static constexpr int kBottomPanelHeight = 24;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void stepLevel(int ear, int dB);
    void outputs(bool on);

    std::unique_ptr<DichoticExam> m_exam;
    QFrame *m_bevel = nullptr;
    QWidget *m_bottomPanel = nullptr;
    QToolButton *m_sbtnMicro = nullptr;
    CDIndexControl *m_cdControl = nullptr;
    std::array<LyrDichoticDiagram *, 2> m_diagrams{};
    std::array<SpeechChannelStateBox *, 2> m_stateBoxes{};
    std::array<std::array<QPushButton *, 4>, 2> m_buttons{};
    SchemeMenu *m_schemeMenu = nullptr;
    DichoticSignalScheme m_scheme;
    bool m_cdDigital = true;
    AudiometerState m_talkOverState;
};

} // namespace lyr
