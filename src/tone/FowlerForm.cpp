/*
 * Runs the Fowler test window: five diagram widgets, an audiometer state box, a frequency box and
 * a microphone key, laid out in proportion to the window height. Audiogram thresholds from the
 * current exam list are read into a table per slot and ear. When a diagram starts a comparison, it
 * gets the thresholds of the selected frequency's slot, and the frequency box stays locked until
 * that capture ends. Exams are copied into an owned FowlerExam and loaded per diagram from one
 * data block; storing packs the diagrams that hold pairs to the front. A scheme sets both channels
 * to the same earphone with alternating sine tones.
 */
#include "FowlerForm.h"

#include "link/ui/AudiometerStateGroupBox.h"
#include "link/ui/FrequencySelectionGroupBox.h"
#include "platform/Assert.h"
#include "platform/Rounding.h"
#include "platform/ui/Guarded.h"
#include "print/FowlerExamPrinter.h"
#include "records/Exam.h"
#include "records/ExamList.h"
#include "settings/Configuration.h"
#include "tone/FowlerDiagramWidget.h"
#include "tone/FowlerPropertiesForm.h"
#include "tone/FowlerSignalScheme.h"
#include "tone/FowlerSignalSchemeForm.h"
#include "tone/Marker.h"
#include "tone/SchemeMenu.h"
#include "tone/SignalSchemeRegistry.h"
#include "tone/TestFormParts.h"
#include "tone/VirtualKey.h"

#include <QAction>
#include <QFrame>
#include <QKeyEvent>
#include <QToolButton>

namespace lyr {

namespace {

// Marks a slot and ear that have no usable threshold.
constexpr int kUnknown = 255;

// The box's range for a channel's lowest and highest frequency, which need
// not be among the box's own.
std::pair<int, int> boxRange(const QList<int32_t> &values, int low, int high)
{
    // Needs a non-empty list. Example: with the box values, low 200 and high 9000 give from 250
    // (the first value at or above 200) and to 8000 (the last at or below 9000); when no value
    // qualifies, the list's own end stays.
    int from = values.front(), to = values.back();
    for (int32_t v : values) {
        if (v >= low) {
            from = v;
            break;
        }
    }
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
        if (*it <= high) {
            to = *it;
            break;
        }
    }
    return {from, to};
}

} // namespace

FowlerFormLayout fowlerFormLayout(int width, int height)
{
    FowlerFormLayout layout;
    // Sizes are in units of a twentieth of the height. Example: height 400 gives u 20 and diagrams
    // 110 by 280 at y 100; width 700 then gives a gap of (700 - 550 - 32) / 4 = 29.
    const double u = height / 20.0;
    const int w = roundHalfEven(5.5 * u);
    const int h = roundHalfEven(14 * u);
    const int top = roundHalfEven(5 * u);
    // A margin of 16 pixels on each side of the five diagrams, with four equal gaps between them.
    const int gap = (width - 5 * w - 32) / 4;
    for (int i = 0; i < 5; ++i)
        layout.diagram[size_t(i)] = QRect(16 + i * (w + gap), top, w, h);
    const int boxTop = roundHalfEven(0.5 * u);
    const int boxHeight = roundHalfEven(4 * u);
    const int stateWidth = roundHalfEven(19 * u);
    layout.stateBox = QRect(16, boxTop, stateWidth, boxHeight);
    // The frequency box starts half a unit right of the state box and ends 17 pixels before the
    // right edge.
    const int left = 16 + stateWidth + roundHalfEven(0.5 * u);
    layout.frequencyBox = QRect(left, boxTop, width - left - 17, boxHeight);
    return layout;
}

FowlerThresholds fowlerThresholds(const QByteArray &block)
{
    FowlerThresholds table;
    for (auto &entry : table)
        entry = {kUnknown, kUnknown};
    // An empty or short block leaves every entry unknown.
    if (block.size() < kAudiogramBlockSize)
        return table;
    // Masked air conduction (list 1) before air conduction (list 0).
    for (int slot = 0; slot < audiogram::kSlotCount; ++slot) {
        for (int ear = 0; ear < 2; ++ear) {
            for (int list : {1, 0}) {
                const audiogram::MarkerEntry e =
                    audiogram::readEntry(block, audiogram::entryOffset(ear, list, slot));
                // An entry of type 0, or one marked no response, is passed over and the next list
                // is tried; the first other entry sets this ear's threshold for the slot.
                if (e.type != 0 && !(e.flags & mfNoResponse)) {
                    table[size_t(slot)][size_t(ear)] = e.level;
                    break;
                }
            }
        }
    }
    return table;
}

const QList<int32_t> &FowlerForm::boxFrequencies()
{
    // A function-local static, so the reference returned stays valid for the whole run.
    static const QList<int32_t> values = {125,  250,  500,  750,  1000,  1500,  2000,
                                          3000, 4000, 6000, 8000, 10000, 12500, 16000};
    return values;
}

FowlerForm::FowlerForm(QWidget *owner)
    : AudioForm(owner)
    , m_thresholds(fowlerThresholds({}))
    , m_exam(std::make_unique<FowlerExam>())
{
    setObjectName(QStringLiteral("FowlerForm"));
    setWindowTitle(QStringLiteral("Fowler"));
    setFocusPolicy(Qt::StrongFocus);

    m_bevel = testForm::createBevel(this);
    m_stateBox = new AudiometerStateGroupBox(this);
    m_stateBox->setObjectName(QStringLiteral("AudiometerStateGroupBox"));
    m_frequencyBox = new FrequencySelectionGroupBox(this);
    m_frequencyBox->setObjectName(QStringLiteral("FrequencySelectionGroupBox"));
    m_frequencyBox->setTitle(QStringLiteral(" Frequenz "));
    m_frequencyBox->setFrequencies(boxFrequencies());
    connect(m_frequencyBox, &FrequencySelectionGroupBox::change, this,
            [this] { runGuarded(this, [&] { frequencyChange(); }); });

    for (int i = 0; i < 5; ++i) {
        auto *diagram = new FowlerDiagramWidget(this);
        diagram->setObjectName(QStringLiteral("FowlerDiagram%1").arg(i));
        connect(diagram, &FowlerDiagramWidget::captureChanged, this,
                [this, diagram] { captureChange(diagram); });
        connect(diagram, &FowlerDiagramWidget::marginClicked, this,
                [this](int level) { runGuarded(this, [&] { marginClick(level); }); });
        // Each widget is made a child of the form, so Qt deletes it with the form.
        m_diagrams[size_t(i)] = diagram;
    }

    const testForm::SpeedRow keys = testForm::createSpeedRow(
        this,
        {{"actMicro", "Mikro (F5)", "sbtnMicro", "|schaltet das Mikrofon", Qt::Key_F5, true}});
    m_bottomPanel = keys.panel;
    m_actMicro = keys.actions[0];
    m_sbtnMicro = keys.buttons[0];
    connect(m_actMicro, &QAction::triggered, this,
            [this](bool on) { runGuarded(this, [&] { actMicroExecute(on); }); });

    // Settings are read before the first apply, so every diagram starts with the stored maximum
    // automatic level and keys.
    m_settings = FowlerSettings::read();
    applySettings();
}

FowlerForm::~FowlerForm()
{
    // Running comparisons are abandoned while the diagrams still exist; runGuarded gets no window
    // here.
    runGuarded(nullptr, [&] { abandonComparisons(); });
}

// --- the operations of a test window ------------------------------------------------

void FowlerForm::setAudiometer(Audiometer *audiometer)
{
    // Every diagram gets the new audiometer, or null, before the early return, so none keeps the
    // previous one.
    setAudiometerField(audiometer);
    for (FowlerDiagramWidget *diagram : m_diagrams)
        diagram->diagram().setAudiometer(audiometer);
    if (!audiometer)
        return;
    audiometer->attach(m_stateBox->observer());
    // Table mode and a reset come first; then the stored current scheme sets transducers, tones
    // and the frequency range.
    audiometer->setMode(BasicAudiometer::ModeTable);
    audiometer->reset();
    applyCurrentScheme();
}

void FowlerForm::attachSchemeButton(QToolButton *button)
{
    // The menu is made once and kept for later buttons; only its equipped phones and the button it
    // is attached to change.
    if (!m_schemeMenu) {
        m_schemeMenu = new SchemeMenu(
            [] { return std::make_unique<FowlerSignalSchemeRegistry>(); },
            [] { return std::make_unique<FowlerSignalScheme>(); },
            [](QWidget *parent) { return std::make_unique<FowlerSignalSchemeForm>(parent); },
            [this](const SignalScheme &scheme) {
                const auto *fowler = dynamic_cast<const FowlerSignalScheme *>(&scheme);
                // A scheme of another class is not applied.
                LYR_ASSERT(fowler, return );
                applyScheme(*fowler);
            },
            this);
    }
    m_schemeMenu->setEquippedPhones(equippedPhones());
    m_schemeMenu->attachTo(button);
}

void FowlerForm::attachTestModeButton(QToolButton *button)
{
    if (!button)
        return;
    // Any menu the button still has is deleted later, and a click now opens the properties dialog
    // instead.
    if (QMenu *old = button->menu())
        old->deleteLater();
    button->setMenu(nullptr);
    button->setPopupMode(QToolButton::DelayedPopup);
    connect(button, &QToolButton::clicked, this,
            [this] { runGuarded(this, [&] { openProperties(); }); });
    button->setEnabled(true);
}

ExamClass FowlerForm::examClass() const
{
    return &newExamOf<FowlerExam>;
}

uint8_t FowlerForm::examType() const
{
    return etFowler;
}

void FowlerForm::showExam(Exam *exam)
{
    // Running comparisons end before the diagrams are reloaded.
    abandonComparisons();
    auto own = std::make_unique<FowlerExam>();
    // A null exam leaves the fresh, empty FowlerExam.
    if (exam)
        own->assign(*exam);
    m_exam = std::move(own);
    setExamNumber(m_exam->ID);
    setExamDate(m_exam->Creation);
    QByteArray block(kFowlerBlockSize, '\0');
    // When getData throws, the diagrams are emptied and repainted first so that none shows the
    // previous exam, and the error then goes on to the caller.
    try {
        block = m_exam->getData();
    } catch (...) {
        // Nothing made up for a record that cannot be read: empty diagrams.
        for (int d = 0; d < fowler::kDiagramCount; ++d)
            m_diagrams[size_t(d)]->diagram().loadEntry(QByteArray(kFowlerBlockSize, '\0'), d);
        repaintDiagrams();
        throw;
    }
    for (int d = 0; d < fowler::kDiagramCount; ++d)
        m_diagrams[size_t(d)]->diagram().loadEntry(block, d);
    repaintDiagrams();
}

void FowlerForm::storeExam(Exam &exam)
{
    auto *target = dynamic_cast<FowlerExam *>(&exam);
    LYR_ASSERT(target, return );
    // The form's exam is copied into the target first; the data block, ID, creation and modified
    // flag then overwrite what it set.
    exam.assign(*m_exam);
    // Diagrams with pairs, packed to the front.
    QByteArray block(kFowlerBlockSize, '\0');
    int count = 0;
    bool changed = false;
    // Example: pairs only in diagrams 0 and 3 are stored as entries 0 and 1 with count 2. Diagrams
    // without pairs are left out, but their changes still set the modified flag.
    for (FowlerDiagramWidget *widget : m_diagrams) {
        const LyrFowlerDiagram &diagram = widget->diagram();
        changed = changed || diagram.changed();
        if (diagram.markers().pairCount() > 0)
            diagram.storeEntry(block, count++);
    }
    // The number of stored diagrams goes into the first four bytes of the block.
    writeInt32(block, 0, count);
    target->setData(block);
    exam.ID = examNumber();
    exam.Creation = examDate();
    // A record that was already modified stays modified.
    exam.Modified = exam.Modified || changed;
}

ExamPrinterPtr FowlerForm::createExamPrinter()
{
    ExamPrinterPtr printer = makeExamPrinter<FowlerExamPrinter>();
    printer->setVisible(FowlerExamPrinter::kAirConductionOption, true);
    // Whether the comparison is visible is taken from the first diagram only.
    printer->setVisible(FowlerExamPrinter::kComparisonOption,
                        m_diagrams[0]->diagram().comparisonVisible());
    return printer;
}

// This window shows no comparison exam.
void FowlerForm::showComparisonExam(Exam *) {}

void FowlerForm::setExamLists(ExamList *current, ExamList *)
{
    // Reset first, so that a list without an audiogram exam, or one whose data throws a LyrError,
    // leaves every threshold unknown.
    m_thresholds = fowlerThresholds({});
    auto *audiogram =
        current ? dynamic_cast<AudiogramExam *>(current->findByType(etAudiogram)) : nullptr;
    if (!audiogram)
        return;
    try {
        m_thresholds = fowlerThresholds(audiogram->getData());
    } catch (const LyrError &error) {
        // The test then starts at 0 dB, as without thresholds.
        qWarning("Fowler: no thresholds from the audiogram exam: %s", qPrintable(error.message()));
    }
}

void FowlerForm::applyConfiguration(const Configuration &configuration)
{
    for (FowlerDiagramWidget *diagram : m_diagrams) {
        diagram->diagram().setSignalLevelStep(configuration.SignalLevelStep);
        diagram->diagram().setMaskingLevelStep(configuration.MaskingLevelStep);
    }
    setEquippedPhones(configuration.EquippedPhones);
    if (m_schemeMenu)
        m_schemeMenu->setEquippedPhones(configuration.EquippedPhones);
    testForm::applyMicrophoneVU(audiometer(), configuration);
}

void FowlerForm::formDeactivate(QObject *)
{
    abandonComparisons();
}

// --- schemes and settings ---------------------------------------------------------------

void FowlerForm::applyScheme(const FowlerSignalScheme &scheme)
{
    // Talk-over is switched off through the same path as the key before the channels are set up.
    if (m_actMicro->isChecked()) {
        m_actMicro->setChecked(false);
        actMicroExecute(false);
    }
    Audiometer *a = audiometer();
    if (!a)
        return;
    const int signal = a->signalChannel();
    const int masking = a->maskingChannel();
    // Both channels get the scheme's earphone and a sine signal, and frequency modulation is
    // switched off.
    a->setTransducer(signal, scheme.signalPhone);
    a->setTransducer(masking, scheme.signalPhone);
    a->setSignalType(signal, stSine);
    a->setSignalType(masking, stSine);
    // The tones alternate between the ears.
    a->setToneMode(masking, tmGlobal1);
    a->setToneMode(signal, tmGlobal1);
    a->setFMDeviation(0);
    // The box offers only what the signal channel can play, narrowed to its own values.
    const auto [from, to] =
        boxRange(boxFrequencies(), a->lowestFrequency(signal), a->highestFrequency(signal));
    m_frequencyBox->setFrequencyRange(from, to);
}

void FowlerForm::applyCurrentScheme()
{
    const FowlerSignalSchemeRegistry registry;
    const QString name = registry.readCurrentName();
    FowlerSignalScheme scheme;
    // Without a current name or a readable scheme, the audiometer keeps its state.
    if (name.isEmpty() || !registry.readScheme(name, scheme))
        return;
    applyScheme(scheme);
}

void FowlerForm::applySettings()
{
    for (FowlerDiagramWidget *diagram : m_diagrams) {
        diagram->diagram().setMaxAutomaticLevel(m_settings.maxAutomaticLevel);
        diagram->diagram().setKeys(m_settings.keys);
    }
}

void FowlerForm::openProperties()
{
    FowlerPropertiesForm dialog(m_settings, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_settings = dialog.settings();
    // Accepted settings are written and then applied to all five diagrams.
    m_settings.write();
    applySettings();
}

// --- events --------------------------------------------------------------------------

void FowlerForm::frequencyChange()
{
    Audiometer *a = audiometer();
    if (!a)
        return;
    const int f = m_frequencyBox->frequency();
    a->setFrequency(a->signalChannel(), f);
    a->setFrequency(a->maskingChannel(), f);
}

void FowlerForm::captureChange(FowlerDiagramWidget *diagram)
{
    if (diagram->diagram().capture() == 1) {
        // A frequency without an audiogram slot gives a negative slot, and the diagram then gets
        // no thresholds from here.
        const int slot = audiogram::slotOfFrequency(m_frequencyBox->frequency());
        if (slot >= 0) {
            const std::array<int, 2> &t = m_thresholds[size_t(slot)];
            diagram->diagram().setThresholds(t[0], t[1]);
        }
        // The frequency cannot change while this diagram compares.
        m_frequencyBox->setEnabled(false);
    } else {
        m_frequencyBox->setEnabled(true);
    }
    // Focus goes back to the form so that control keys reach keyPressEvent.
    setFocus();
}

void FowlerForm::marginClick(int level)
{
    // One highlight for all five diagrams, and talk-over at that level.
    const int highlight = LyrFowlerDiagram::highlightOf(level);
    for (FowlerDiagramWidget *diagram : m_diagrams) {
        if (diagram->diagram().setHighlightLevel(highlight))
            diagram->update();
    }
    if (Audiometer *a = audiometer())
        a->setTalkOverLevel(m_diagrams[0]->diagram().highlightLevel());
}

void FowlerForm::actMicroExecute(bool on)
{
    testForm::switchTalkOver(audiometer(), on, m_diagrams[0]->diagram().highlightLevel(),
                             m_talkOverState);
    // All diagrams are repainted, since each may show the talk-over state.
    repaintDiagrams();
}

void FowlerForm::keyPressEvent(QKeyEvent *event)
{
    // A key that is not a control key goes to the base class; each control key is offered to all
    // five diagrams in order.
    const std::optional<uint16_t> key = controlKeyOf(*event);
    if (!key) {
        AudioForm::keyPressEvent(event);
        return;
    }
    runGuarded(this, [&] {
        for (FowlerDiagramWidget *diagram : m_diagrams)
            diagram->keyAction(*key);
    });
}

void FowlerForm::abandonComparisons()
{
    for (FowlerDiagramWidget *diagram : m_diagrams)
        diagram->diagram().abandon();
}

void FowlerForm::repaintDiagrams()
{
    for (FowlerDiagramWidget *diagram : m_diagrams)
        diagram->update();
}

// --- layout --------------------------------------------------------------------------

void FowlerForm::resizeEvent(QResizeEvent *event)
{
    AudioForm::resizeEvent(event);
    layoutParts();
}

void FowlerForm::layoutParts()
{
    const int w = width();
    // The bottom panel has a fixed height. The rest, never negative, holds the bevel and the parts
    // placed by fowlerFormLayout.
    const int h = qMax(0, height() - kBottomPanelHeight);
    m_bevel->setGeometry(0, 0, w, h);
    m_bottomPanel->setGeometry(0, h, w, kBottomPanelHeight);
    const FowlerFormLayout layout = fowlerFormLayout(w, h);
    for (int i = 0; i < 5; ++i)
        m_diagrams[size_t(i)]->setGeometry(layout.diagram[size_t(i)]);
    m_stateBox->setGeometry(layout.stateBox);
    m_frequencyBox->setGeometry(layout.frequencyBox);
}

} // namespace lyr
