/*
 * Runs the fixed-frequency Bekesy test window: six recording diagrams in a sideways-scrolling
 * area, the state and frequency/masking boxes and four function keys, laid out by
 * fixedBekesyFormLayout on each resize. A scheme, read from the registry when an audiometer
 * arrives or picked in the scheme menu, sets transducers, signal types and sweep options. The
 * diagrams report sweep-state changes, which stateChange turns into enabled or disabled controls,
 * and mic-level changes, which micLevelChange copies to the other five. stopTest halts the sweep
 * and switches both outputs off on Stop, automatic end, deactivation, destruction, a new exam and
 * a scheme chosen from the menu.
 */
#include "FixedBekesyForm.h"

#include "link/ui/AudiometerStateGroupBox.h"
#include "link/ui/LevelFrequencySelectionGroupBox.h"
#include "platform/Assert.h"
#include "platform/Rounding.h"
#include "platform/ui/Guarded.h"
#include "print/FixedBekesyExamPrinter.h"
#include "records/Exam.h"
#include "settings/Configuration.h"
#include "tone/FixedBekesyDiagramWidget.h"
#include "tone/FixedBekesySignalScheme.h"
#include "tone/FixedBekesySignalSchemeForm.h"
#include "tone/SchemeMenu.h"
#include "tone/SignalSchemeRegistry.h"
#include "tone/TestFormParts.h"

#include <QAction>
#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace lyr {

namespace {

// Widens the audiometer's frequency table into the list type the frequency box takes, keeping its
// order.
QList<int32_t> tableFrequencies()
{
    QList<int32_t> values;
    for (uint16_t f : AudiometerFrequencies)
        values.append(f);
    return values;
}

} // namespace

FixedBekesyFormLayout fixedBekesyFormLayout(int width, int height)
{
    FixedBekesyFormLayout layout;
    // Worked case: width 800, height 416 gives x = 20, a bevel 100 high, a scroll box 316 high,
    // diagrams 310 by 270, pitch max(800 - 310 - 33, 318) = 457, diagram lefts 15, 472, 929, 1386,
    // 1843, 2300, content width 2626, state box (16, 10, 380, 80) and a frequency box from 406,
    // 377 wide.
    const double x = (height - 16) / 20.0;
    const int bevelHeight = roundHalfEven(5 * x);
    layout.bevel = QRect(0, 0, width, bevelHeight);
    layout.scrollBox = QRect(0, bevelHeight, width, std::max(0, height - bevelHeight));
    const int w = roundHalfEven(15.5 * x);
    // The second diagram ends at the right edge of the view; in a narrow
    // window the diagrams keep 8 pixels apart rather than overlap.
    const double pitch = std::max(width - 15.5 * x - 33, w + 8.0);
    const int h = roundHalfEven(13.5 * x);
    for (int i = 0; i < 6; ++i)
        layout.diagram[size_t(i)] = QRect(roundHalfEven(15 + i * pitch), 8, w, h);
    // The content reaches 16 pixels past the last diagram, which is the width the horizontal
    // scroll bar scrolls over.
    layout.contentWidth = layout.diagram[5].x() + w + 16;
    const int boxTop = roundHalfEven(0.5 * x);
    const int boxHeight = roundHalfEven(4 * x);
    layout.stateBox = QRect(16, boxTop, roundHalfEven(19 * x), boxHeight);
    const int left = roundHalfEven(19.5 * x + 16);
    layout.frequencyBox = QRect(left, boxTop, width - 17 - left, boxHeight);
    return layout;
}

FixedBekesyForm::FixedBekesyForm(QWidget *owner)
    : AudioForm(owner)
    , m_exam(std::make_unique<FixedBekesyExam>())
{
    setObjectName(QStringLiteral("FixedBekesyForm"));
    setWindowTitle(QStringLiteral("Festfrequenz-Békésy"));
    setFocusPolicy(Qt::StrongFocus);

    m_bevel = testForm::createBevel(this);
    m_stateBox = new AudiometerStateGroupBox(this);
    m_stateBox->setObjectName(QStringLiteral("AudiometerStateGroupBox"));
    m_frequencyBox = new LevelFrequencySelectionGroupBox(this);
    m_frequencyBox->setObjectName(QStringLiteral("LevelFrequencySelectionGroupBox"));
    m_frequencyBox->setTitle(QStringLiteral(" Frequenz / Vertäubungspegel"));
    m_frequencyBox->setFrequencies(tableFrequencies());
    connect(m_frequencyBox, &LevelFrequencySelectionGroupBox::change, this,
            [this] { runGuarded(this, [&] { frequencyChange(); }); });
    connect(m_frequencyBox, &LevelFrequencySelectionGroupBox::levelChange, this,
            [this] { runGuarded(this, [&] { levelChange(); }); });

    m_scrollBox = new QScrollArea(this);
    m_scrollBox->setObjectName(QStringLiteral("ScrollBox"));
    m_scrollBox->setFrameShape(QFrame::NoFrame);
    m_scrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_content = new QWidget;
    m_scrollBox->setWidget(m_content);
    // Each diagram's state change drives the form's controls, its automatic end stops the test,
    // and its mic-level change is spread to the other five together with the diagram it came from.
    for (int i = 0; i < 6; ++i) {
        auto *diagram = new FixedBekesyDiagramWidget(m_content);
        diagram->setObjectName(QStringLiteral("FixedBekesyDiagram%1").arg(i));
        connect(diagram, &FixedBekesyDiagramWidget::stateChanged, this,
                [this] { runGuarded(this, [&] { stateChange(); }); });
        connect(diagram, &FixedBekesyDiagramWidget::automaticEnd, this,
                [this] { runGuarded(this, [&] { stopTest(); }); });
        connect(diagram, &FixedBekesyDiagramWidget::micLevelChanged, this,
                [this, diagram] { micLevelChange(diagram); });
        m_diagrams[size_t(i)] = diagram;
    }
    createSpeedButtons();
}

FixedBekesyForm::~FixedBekesyForm()
{
    // Closing the window ends a running test so that neither output stays on.
    runGuarded(nullptr, [&] { stopTest(); });
}

// --- the operations of a test window ------------------------------------------------

void FixedBekesyForm::setAudiometer(Audiometer *audiometer)
{
    setAudiometerField(audiometer);
    // The diagrams get the audiometer even when it is null, so they drop an earlier one; the rest
    // of the setup needs a device.
    for (FixedBekesyDiagramWidget *diagram : m_diagrams)
        diagram->diagram().setAudiometer(audiometer);
    if (!audiometer)
        return;
    audiometer->attach(m_stateBox->observer());
    // Table mode, reset and the level limits -10 .. 110 come first; the stored scheme is applied
    // after them so its settings are the last written, and the F6 caption then shows the signal
    // side.
    audiometer->setMode(BasicAudiometer::ModeTable);
    audiometer->reset();
    audiometer->setLevelLimits(-10, 110);
    applyCurrentScheme();
    showChannel();
}

void FixedBekesyForm::attachSchemeButton(QToolButton *button)
{
    // The menu is made once, on the first call; later calls only refresh the equipped phones and
    // attach it to the given button.
    if (!m_schemeMenu) {
        m_schemeMenu = new SchemeMenu(
            [] { return std::make_unique<FixedBekesySignalSchemeRegistry>(); },
            [] { return std::make_unique<FixedBekesySignalScheme>(); },
            [](QWidget *parent) { return std::make_unique<FixedBekesySignalSchemeForm>(parent); },
            [this](const SignalScheme &scheme) {
                // Only a Bekesy scheme can be applied; any other kind is asserted and ignored. The
                // running test is stopped before the new settings reach the audiometer.
                const auto *bekesy = dynamic_cast<const FixedBekesySignalScheme *>(&scheme);
                LYR_ASSERT(bekesy, return );
                stopTest();
                applyScheme(*bekesy);
            },
            this);
    }
    m_schemeMenu->setEquippedPhones(equippedPhones());
    // A click on the button stops a running test before the dialog opens.
    if (button)
        connect(button, &QToolButton::clicked, this,
                [this] { runGuarded(this, [&] { stopTest(); }); });
    m_schemeMenu->attachTo(button);
}

void FixedBekesyForm::attachTestModeButton(QToolButton *) {}

ExamClass FixedBekesyForm::examClass() const
{
    return &newExamOf<FixedBekesyExam>;
}

uint8_t FixedBekesyForm::examType() const
{
    return etFixedBekesy;
}

void FixedBekesyForm::showExam(Exam *exam)
{
    // A measurement still running would write into the exam shown now.
    stopTest();
    // The form keeps its own copy; a null exam shows a fresh, empty exam.
    auto own = std::make_unique<FixedBekesyExam>();
    if (exam)
        own->assign(*exam);
    m_exam = std::move(own);
    setExamNumber(m_exam->ID);
    setExamDate(m_exam->Creation);
    FixedBekesyRecord record;
    try {
        record = m_exam->getData();
    } catch (...) {
        for (FixedBekesyDiagramWidget *diagram : m_diagrams)
            diagram->diagram().setData({});
        repaintDiagrams();
        throw;
    }
    // Showing data clears Modified: an exam shown and stored untouched is
    // not written again.
    for (int d = 0; d < 6; ++d)
        m_diagrams[size_t(d)]->diagram().setData(record.Diagrams[size_t(d)]);
    repaintDiagrams();
}

void FixedBekesyForm::storeExam(Exam &exam)
{
    auto *target = dynamic_cast<FixedBekesyExam *>(&exam);
    LYR_ASSERT(target, return );
    // The form's exam supplies the other fields first; data, number, date and the Modified flag
    // are then written over them.
    exam.assign(*m_exam);
    FixedBekesyRecord record;
    bool modified = false;
    for (FixedBekesyDiagramWidget *widget : m_diagrams) {
        const LyrFixedBekesyDiagram &diagram = widget->diagram();
        modified = modified || diagram.modified();
        // Only diagrams with a frequency are stored, packed to the front: data in diagrams 0 and 3
        // becomes record.Diagrams[0] and [1] with Count 2. Modified is ORed in, so an exam already
        // marked stays marked.
        if (diagram.frequency() != 0)
            record.Diagrams[size_t(record.Count++)] = diagram.data();
    }
    target->setData(record);
    exam.ID = examNumber();
    exam.Creation = examDate();
    exam.Modified = exam.Modified || modified;
}

ExamPrinterPtr FixedBekesyForm::createExamPrinter()
{
    ExamPrinterPtr printer = makeExamPrinter<FixedBekesyExamPrinter>();
    printer->setVisible(FixedBekesyExamPrinter::kContinuousOption, true);
    printer->setVisible(FixedBekesyExamPrinter::kPulsedOption, true);
    // The comparison option shows only when the first diagram shows a comparison.
    printer->setVisible(FixedBekesyExamPrinter::kComparisonOption,
                        m_diagrams[0]->diagram().comparisonVisible());
    return printer;
}

void FixedBekesyForm::showComparisonExam(Exam *) {}

void FixedBekesyForm::setExamLists(ExamList *, ExamList *) {}

void FixedBekesyForm::applyConfiguration(const Configuration &configuration)
{
    // The menu, if already made, gets the phones too; one made later gets them in
    // attachSchemeButton.
    setEquippedPhones(configuration.EquippedPhones);
    if (m_schemeMenu)
        m_schemeMenu->setEquippedPhones(configuration.EquippedPhones);
    testForm::applyMicrophoneVU(audiometer(), configuration);
}

void FixedBekesyForm::formDeactivate(QObject *)
{
    stopTest();
}

// --- schemes ---------------------------------------------------------------------

void FixedBekesyForm::applyScheme(const FixedBekesySignalScheme &scheme)
{
    // Talk-over is switched off through the same routine as the F5 key, so it is undone before the
    // transducers change.
    if (m_actMicro->isChecked()) {
        m_actMicro->setChecked(false);
        actMicroExecute(false);
    }
    // Both values are kept even without an audiometer; stateChange reads the masking mode when a
    // sweep starts.
    m_signalChange = scheme.signalChange;
    m_maskingMode = scheme.maskingMode;
    Audiometer *a = audiometer();
    if (!a)
        return;
    const int signal = a->signalChannel();
    const int masking = a->maskingChannel();
    // Both channels use the scheme's earphone; the signal channel gets a sine, the masking channel
    // stNarrowBand34 held continuous.
    a->setTransducer(signal, scheme.signalPhone);
    a->setTransducer(masking, scheme.signalPhone);
    a->setSignalType(signal, stSine);
    a->setSignalType(masking, stNarrowBand34);
    a->setToneMode(signal, scheme.toneMode);
    a->setToneMode(masking, tmContinuous);
    a->setFMDeviation(0);
    // A signal change other than slow or fast leaves the sweep rate as it was.
    if (scheme.signalChange == FixedBekesySignalScheme::scSlow)
        a->setSweepRate(0.25);
    else if (scheme.signalChange == FixedBekesySignalScheme::scFast)
        a->setSweepRate(0.5);
    // Only the masking-follows bit is touched; the other sweep options keep their values.
    const int options = a->sweepOptions() & ~Audiometer::kMaskingFollowsSignal;
    a->setSweepOptions(scheme.maskingMode == FixedBekesySignalScheme::mmFollowing
                           ? options | Audiometer::kMaskingFollowsSignal
                           : options);
    // The frequency box offers the signal channel's range; its level range comes from the masking
    // channel and is left alone when the device reports kNotAvailable.
    m_frequencyBox->setFrequencyRange(a->lowestFrequency(signal), a->highestFrequency(signal));
    const int maxLevel = a->maxLevel(masking);
    if (maxLevel != kNotAvailable)
        m_frequencyBox->setLevelRange(a->minLevel(masking), maxLevel);
}

void FixedBekesyForm::applyCurrentScheme()
{
    const FixedBekesySignalSchemeRegistry registry;
    const QString name = registry.readCurrentName();
    FixedBekesySignalScheme scheme;
    // With no current scheme name, or one that cannot be read, the audiometer keeps its present
    // settings.
    if (name.isEmpty() || !registry.readScheme(name, scheme))
        return;
    applyScheme(scheme);
}

// --- the test ------------------------------------------------------------------------

void FixedBekesyForm::stopTest()
{
    if (Audiometer *a = audiometer()) {
        a->setSweepState(0);
        a->setOutput(0, false);
        a->setOutput(1, false);
    }
    m_frequencyBox->setEnabled(true);
    m_actPause->setChecked(false);
    m_actPause->setEnabled(false);
    m_actStop->setEnabled(false);
    m_actChannel->setEnabled(true);
    m_actMicro->setEnabled(true);
    // Resetting m_lastState makes the next state 1 count as a start in stateChange, and a state-0
    // report after this returns at once.
    m_lastState = 0;
}

void FixedBekesyForm::stateChange()
{
    Audiometer *a = audiometer();
    if (!a)
        return;
    // The controls change with the state, not with every sample.
    const int state = a->sweepState();
    if (state == m_lastState)
        return;
    // Only a step from 0 to 1 locks the controls and applies the masking mode: mmNone switches the
    // masking output off, mmFixed sets the boxed level, and any other mode leaves masking to the
    // sweep options from applyScheme. A step from 2 back to 1 only records the state, so Stop and
    // Pause stay enabled.
    if (state == 1 && m_lastState == 0) {
        m_frequencyBox->setEnabled(false);
        if (m_maskingMode == FixedBekesySignalScheme::mmNone)
            a->setOutput(a->maskingChannel(), false);
        else if (m_maskingMode == FixedBekesySignalScheme::mmFixed)
            a->setLevel(a->maskingChannel(), m_frequencyBox->level());
        m_actMicro->setEnabled(false);
        m_actChannel->setEnabled(false);
        m_actStop->setEnabled(true);
        m_actPause->setEnabled(true);
    } else if (state == 0) {
        m_frequencyBox->setEnabled(true);
        m_actMicro->setEnabled(true);
        m_actChannel->setEnabled(true);
        m_actStop->setEnabled(false);
        m_actPause->setEnabled(false);
    }
    m_lastState = state;
}

void FixedBekesyForm::frequencyChange()
{
    Audiometer *a = audiometer();
    if (!a)
        return;
    const int f = m_frequencyBox->frequency();
    a->setFrequency(a->signalChannel(), f);
    a->setFrequency(a->maskingChannel(), f);
}

void FixedBekesyForm::levelChange()
{
    if (Audiometer *a = audiometer())
        a->setLevel(a->maskingChannel(), m_frequencyBox->level());
}

void FixedBekesyForm::micLevelChange(FixedBekesyDiagramWidget *source)
{
    // Setting another diagram's level may raise its micLevelChanged again; the flag keeps that
    // nested call from spreading the level a second time.
    if (m_syncingMicLevel)
        return;
    m_syncingMicLevel = true;
    for (FixedBekesyDiagramWidget *diagram : m_diagrams) {
        if (diagram != source)
            diagram->diagram().setMicLevel(source->diagram().micLevel());
    }
    m_syncingMicLevel = false;
}

// --- the function keys ---------------------------------------------------------------

void FixedBekesyForm::createSpeedButtons()
{
    // Micro and Pause are the two entries marked true, and their slots take the triggered state as
    // on or down.
    const testForm::SpeedRow keys = testForm::createSpeedRow(
        this, {{"actMicro", "Mikro F5", "sbtnMicro", "|schaltet das Mikrofon", Qt::Key_F5, true},
               {"actChannel", "Rechts F6", "sbtnChannel", "|legt die Signalseite fest", Qt::Key_F6,
                false},
               {"actStop", "Stop F7", "sbtnStop", "|beendet den Test", Qt::Key_F7, false},
               {"actPause", "Pause F8", "sbtnPause", "|unterbricht den Test", Qt::Key_F8, true}});
    m_bottomPanel = keys.panel;
    m_actMicro = keys.actions[0];
    m_actChannel = keys.actions[1];
    m_actStop = keys.actions[2];
    m_actPause = keys.actions[3];
    for (size_t i = 0; i < m_speedButtons.size(); ++i)
        m_speedButtons[i] = keys.buttons[i];
    // Stop and Pause start disabled; stateChange enables them once a sweep begins.
    m_actStop->setEnabled(false);
    m_actPause->setEnabled(false);
    connect(m_actMicro, &QAction::triggered, this,
            [this](bool on) { runGuarded(this, [&] { actMicroExecute(on); }); });
    connect(m_actChannel, &QAction::triggered, this,
            [this] { runGuarded(this, [&] { actChannelExecute(); }); });
    connect(m_actStop, &QAction::triggered, this,
            [this] { runGuarded(this, [&] { stopTest(); }); });
    connect(m_actPause, &QAction::triggered, this,
            [this](bool down) { runGuarded(this, [&] { actPauseExecute(down); }); });
}

void FixedBekesyForm::actMicroExecute(bool on)
{
    // All diagrams share one microphone level through micLevelChange, so the first stands for them
    // all.
    testForm::switchTalkOver(audiometer(), on, m_diagrams[0]->diagram().micLevel(),
                             m_talkOverState);
    repaintDiagrams();
}

void FixedBekesyForm::actChannelExecute()
{
    Audiometer *a = audiometer();
    if (!a)
        return;
    // Channels 0 and 1 swap: 1 - 0 = 1 and 1 - 1 = 0.
    a->setSignalChannel(1 - a->signalChannel());
    showChannel();
}

void FixedBekesyForm::showChannel()
{
    // Channel 1 reads as left; any other channel, or no audiometer, reads as right.
    const bool left = audiometer() && audiometer()->signalChannel() == 1;
    m_actChannel->setText(left ? QStringLiteral("Links F6") : QStringLiteral("Rechts F6"));
}

void FixedBekesyForm::actPauseExecute(bool down)
{
    Audiometer *a = audiometer();
    if (!a)
        return;
    // Down sets sweep state 2 and up returns to 1; the microphone key is enabled only while
    // paused.
    a->setSweepState(down ? 2 : 1);
    m_actMicro->setEnabled(down);
}

void FixedBekesyForm::repaintDiagrams()
{
    for (FixedBekesyDiagramWidget *diagram : m_diagrams)
        diagram->update();
}

// --- layout --------------------------------------------------------------------------

void FixedBekesyForm::resizeEvent(QResizeEvent *event)
{
    AudioForm::resizeEvent(event);
    layoutParts();
}

void FixedBekesyForm::layoutParts()
{
    const int w = width();
    // The bottom key row takes the last kBottomPanelHeight pixels; the layout gets the rest, never
    // less than zero.
    const int h = qMax(0, height() - kBottomPanelHeight);
    m_bottomPanel->setGeometry(0, h, w, kBottomPanelHeight);
    const FixedBekesyFormLayout layout = fixedBekesyFormLayout(w, h);
    m_bevel->setGeometry(layout.bevel);
    m_scrollBox->setGeometry(layout.scrollBox);
    // The content is made shorter by the horizontal scroll bar's height, so when that bar appears
    // the diagrams still fit above it and no vertical scrolling is needed.
    const int contentHeight = std::max(
        0, layout.scrollBox.height() - m_scrollBox->horizontalScrollBar()->sizeHint().height());
    m_content->resize(layout.contentWidth, contentHeight);
    for (int i = 0; i < 6; ++i)
        m_diagrams[size_t(i)]->setGeometry(layout.diagram[size_t(i)]);
    m_stateBox->setGeometry(layout.stateBox);
    m_frequencyBox->setGeometry(layout.frequencyBox);
}

} // namespace lyr
