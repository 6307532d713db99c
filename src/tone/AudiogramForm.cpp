/*
 * Implements the audiogram test window: two diagrams, side 0 for the right ear and side 1 for the
 * left, each with a lamp panel and a channel state box, a SISI table per side and one Weber/Rinne
 * table. The window keeps a private copy of the exam; showExam loads one data block from it into
 * every part, and storeExam has every part write into a block that goes into the target exam.
 * Schemes chosen in the scheme menu or read from the registry are pushed to the audiometer's
 * signal and masking channels and to both diagrams. Every resize recomputes the geometry through
 * audiogramFormLayout.
 */
#include "AudiogramForm.h"

#include "link/ui/PatButtonPanel.h"
#include "platform/Assert.h"
#include "platform/LyrError.h"
#include "platform/Rounding.h"
#include "platform/SettingsStore.h"
#include "print/AudiogramExamPrinter.h"
#include "records/Exam.h"
#include "settings/Configuration.h"
#include "tone/AudiogramSignalSchemeForm.h"
#include "tone/AudiometerChannelStateGroupBox.h"
#include "tone/LyrAudiogramWidget.h"
#include "tone/SchemeMenu.h"
#include "tone/SignalSchemeRegistry.h"
#include "tone/SisiTestTable.h"
#include "tone/WeberRinneTableWidget.h"

#include <QFrame>
#include <QMenu>
#include <QToolButton>
#include <algorithm>

namespace lyr {

namespace {

LyrAudiogramWidget *makeAudiogram(uint8_t side, QWidget *parent)
{
    return new LyrAudiogramWidget(side, parent);
}

} // namespace

AudiogramFormLayout audiogramFormLayout(int w, int h)
{
    AudiogramFormLayout layout;
    // Everything scales with u, a twentieth of the height: for w=800 and h=400, u=20, the diagrams
    // are 280 square at y=70, the lamps 20 wide beside them and the state boxes start at y=356.
    const double u = h / 20.0;
    const int top = roundHalfEven(3.5 * u);
    const int half = roundHalfEven(w / 2.0);
    const int panelWidth = roundHalfEven(u);
    // A window wider than 4:3 would leave the lamps no room; the diagrams
    // then give way, so that a lamp is never narrower than kMinLampWidth.
    constexpr int kMinLampWidth = 10;
    // The upper bound is half the width less the 16 margin, two 8-pixel gaps and the smallest
    // lamp: for w=800 and h=600 the 420 asked for shrinks to 358, leaving exactly 10 for each
    // lamp.
    const int side = qBound(0, roundHalfEven(14 * u), half - 16 - 8 - kMinLampWidth - 8);

    layout.diagram[0] = QRect(16, top, side, side);
    layout.diagram[1] = QRect(w - side - 16, top, side, side);

    // The lamps stand beside their diagrams, at most up to 8 pixels before
    // the middle of the window.
    const int rightLeft = layout.diagram[0].x() + side + 8;
    // A lamp takes u pixels but never crosses the point 8 pixels before the middle; it gets zero
    // width when no room is left.
    const int rightWidth = qBound(0, panelWidth, half - 8 - rightLeft);
    layout.panel[0] = QRect(rightLeft, top, rightWidth, side);
    const int leftRight = layout.diagram[1].x() - 8;
    const int leftWidth = qBound(0, panelWidth, leftRight - (half + 8));
    layout.panel[1] = QRect(leftRight - leftWidth, top, leftWidth, side);

    const int boxWidth = half - 16;
    const int boxTop = roundHalfEven(18 * u) - 4;
    const int boxHeight = roundHalfEven(2 * u);
    layout.stateBox[0] = QRect(8, boxTop, boxWidth, boxHeight);
    layout.stateBox[1] = QRect(w - boxWidth - 8, boxTop, boxWidth, boxHeight);
    const int tableWidth = roundHalfEven(13 * u);
    const int tableHeight = roundHalfEven(2.5 * u);
    layout.sisiTable[0] = QRect(16, 8, tableWidth, tableHeight);
    layout.sisiTable[1] = QRect(w - tableWidth - 16, 8, tableWidth, tableHeight);
    // The Weber/Rinne table is centred on the middle, 3.2u wide.
    layout.weberRinneTable = QRect(roundHalfEven(w / 2.0 - 1.6 * u), 8, roundHalfEven(3.2 * u),
                                   tableHeight);
    return layout;
}

AudiogramForm::AudiogramForm(QWidget *owner)
    : AudiogramForm(&makeAudiogram, owner)
{}

AudiogramForm::AudiogramForm(DiagramClass diagramClass, QWidget *owner)
    : AudioForm(owner)
    , m_diagramClass(diagramClass)
    , m_exam(std::make_unique<AudiogramExam>())
{
    setObjectName(QStringLiteral("AudiogramForm"));
    setWindowTitle(QStringLiteral("Audiogramm"));
    setFocusPolicy(Qt::StrongFocus);

    m_bevel = new QFrame(this);
    m_bevel->setObjectName(QStringLiteral("Bevel1"));
    m_bevel->setFrameShape(QFrame::Box);
    m_bevel->setFrameShadow(QFrame::Sunken);

    const QString captions[2] = {QStringLiteral(" Rechtes Ohr "), QStringLiteral(" Linkes Ohr ")};
    for (uint8_t side = 0; side < 2; ++side) {
        // Side 0 is the right ear and side 1 the left, as the object names and captions show.
        m_diagrams[side] = m_diagramClass(side, this);
        m_diagrams[side]->setObjectName(side == 0 ? QStringLiteral("RightDiagram")
                                                  : QStringLiteral("LeftDiagram"));
        connect(m_diagrams[side], &LyrAudiogramWidget::menuRequested, this,
                [this](const QPoint &at) { m_pmMarkerVisibility->popup(at); });
        m_diagrams[side]->setErrorHandler(
            [this](const std::exception &error) { showError(error); });

        m_panels[side] = new PatButtonPanel(this);
        m_panels[side]->setObjectName(side == 0 ? QStringLiteral("RightPatButton")
                                                : QStringLiteral("LeftPatButton"));
        m_panels[side]->setChannel(side);
        m_panels[side]->setObserver(std::make_unique<PatButtonObserver>(m_panels[side]));

        m_stateBoxes[side] = new AudiometerChannelStateGroupBox(side, this);
        m_stateBoxes[side]->setObjectName(side == 0 ? QStringLiteral("RightChannelState")
                                                    : QStringLiteral("LeftChannelState"));
        m_stateBoxes[side]->setTitle(captions[side]);
    }
    // Partners are set only once both diagrams exist.
    m_diagrams[0]->setPartner(m_diagrams[1]);
    m_diagrams[1]->setPartner(m_diagrams[0]);
    for (LyrAudiogramWidget *diagram : m_diagrams) {
        // These are the members' default steps; applyConfiguration replaces them later.
        diagram->audiogram().setSignalLevelStep(m_signalLevelStep);
        diagram->audiogram().setMaskingLevelStep(m_maskingLevelStep);
    }
    createResultTables();
    createMenus();
    createSpeedButtons();
    createShortcutActions();

    // The settings count from the start: without them applied, keys and
    // shortcuts would do nothing until the dialog had been used once.
    AudiogramSettings stored;
    Registry registry;
    readAudiogramSettings(registry, stored);
    applySettings(stored);
}

AudiogramForm::~AudiogramForm()
{
    // Each step is caught on its own, since a destructor must not throw and deactivation should
    // still run when closing the tool window fails.
    try {
        closeToolWindow();
    } catch (const std::exception &error) {
        qWarning("Closing the tool window failed: %s", error.what());
    }
    try {
        formDeactivate(this);
    } catch (const std::exception &error) {
        qWarning("Deactivating the audiogram window failed: %s", error.what());
    }
}

LyrAudiogram &AudiogramForm::audiogram(int side) const
{
    // side & 1 maps any index onto the two diagrams: 2 gives the right ear, 3 the left.
    return m_diagrams[side & 1]->audiogram();
}

LyrAudiogram *AudiogramForm::activeSignalEar() const
{
    // The right ear is checked first; the result is null when neither ear is the active signal
    // ear.
    for (LyrAudiogramWidget *diagram : m_diagrams)
        if (diagram->audiogram().isActiveSignalEar())
            return &diagram->audiogram();
    return nullptr;
}

bool AudiogramForm::anyRole() const
{
    return audiogram(0).roles() != LyrAudiogram::NoRole ||
           audiogram(1).roles() != LyrAudiogram::NoRole;
}

// --- the operations of a test window ------------------------------------------------

void AudiogramForm::setAudiometer(Audiometer *audiometer)
{
    setAudiometerField(audiometer);
    // The diagrams get the pointer even when it is null, before the early return.
    for (LyrAudiogramWidget *diagram : m_diagrams)
        diagram->setAudiometer(audiometer);
    if (!audiometer)
        return;
    for (int side = 0; side < 2; ++side) {
        audiometer->attach(m_stateBoxes[side]->observer());
        audiometer->attach(m_panels[side]->observer());
    }
    // Table mode and the reset come before any scheme, so the scheme is applied to freshly reset
    // channels.
    audiometer->setMode(BasicAudiometer::ModeTable);
    audiometer->reset();
    if (m_toolWindow) {
        // A supplementary test goes on in its window, on the device as it is
        // now.
        applyCurrentScheme();
        m_toolWindow->setAudiometer(audiometer);
        return;
    }
    // The test mode in force goes on, with its audiometer mode (free
    // frequencies for the tinnitus match) and the current scheme.
    selectTestMode(m_testMode);
}

void AudiogramForm::attachSchemeButton(QToolButton *button)
{
    if (!m_schemeMenu) {
        // Made on the first attach and reused on later ones; its callbacks make a registry, an
        // empty scheme and the scheme dialog, and apply a chosen scheme.
        m_schemeMenu = new SchemeMenu(
            [] { return std::make_unique<AudiogramSignalSchemeRegistry>(); },
            [] { return std::make_unique<AudiogramSignalScheme>(); },
            [](QWidget *parent) { return std::make_unique<AudiogramSignalSchemeForm>(parent); },
            [this](const SignalScheme &scheme) {
                const auto *audiogram = dynamic_cast<const AudiogramSignalScheme *>(&scheme);
                LYR_ASSERT(audiogram, return );
                applyScheme(*audiogram);
            },
            this);
    }
    // Refreshed on every attach, since applyConfiguration may have changed the equipped phones.
    m_schemeMenu->setEquippedPhones(equippedPhones());
    m_schemeMenu->attachTo(button);
}

void AudiogramForm::attachTestModeButton(QToolButton *button)
{
    if (!button)
        return;
    // A menu another window left on the button is deleted later, not at once, and ours is kept.
    if (QMenu *old = button->menu(); old && old != m_pmTestMode)
        old->deleteLater();
    button->setMenu(m_pmTestMode);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    // A plain click opens the properties dialog; the arrow part opens the test-mode menu.
    connect(button, &QToolButton::clicked, this, [this] { guarded([&] { editProperties(); }); });
    button->setEnabled(true);
}

ExamClass AudiogramForm::examClass() const
{
    return &newExamOf<AudiogramExam>;
}

uint8_t AudiogramForm::examType() const
{
    return etAudiogram;
}

void AudiogramForm::showExam(Exam *exam)
{
    // The caller's exam is only read; ID and creation time come from the copy.
    auto own = std::make_unique<AudiogramExam>();
    if (exam)
        own->assign(*exam);
    m_exam = std::move(own);
    setExamNumber(m_exam->ID);
    setExamDate(m_exam->Creation);
    QByteArray block;
    // When the data cannot be read, every part is emptied and the error goes on to the caller,
    // with exam number and date already those of the new exam.
    try {
        block = m_exam->getData();
    } catch (...) {
        // Nothing made up for a record that cannot be read: empty diagrams.
        for (LyrAudiogramWidget *diagram : m_diagrams)
            diagram->diagram().clearMarkers();
        for (SisiTestTable *table : m_sisiTables)
            table->loadBlock(QByteArray());
        m_weberRinneTable->clear();
        repaintDiagrams();
        throw;
    }
    for (LyrAudiogramWidget *diagram : m_diagrams)
        diagram->diagram().loadExamBlock(block);
    for (SisiTestTable *table : m_sisiTables)
        table->loadBlock(block);
    m_weberRinneTable->loadBlock(block);
    // The marks of possible cross-hearing are not stored: each ear's check
    // reads the other ear, so both are loaded first.
    for (LyrAudiogramWidget *diagram : m_diagrams)
        diagram->audiogram().setVoiceOverDetection(diagram->audiogram().voiceOverDetection());
    repaintDiagrams();
    // Every shown exam starts in audiogram mode.
    selectTestMode(AudiogramTestMode::Audiogram);
}

void AudiogramForm::storeExam(Exam &exam)
{
    auto *target = dynamic_cast<AudiogramExam *>(&exam);
    LYR_ASSERT(target, return );
    // Copying first and setting ID and Creation afterwards keeps the window's numbers whatever the
    // copy brought.
    exam.assign(*m_exam);
    QByteArray block = m_exam->getData();
    exam.ID = examNumber();
    exam.Creation = examDate();
    // Diagrams, SISI tables and the Weber/Rinne table write into the same block in turn before it
    // goes into the target.
    for (LyrAudiogramWidget *diagram : m_diagrams)
        diagram->diagram().storeExamBlock(block);
    for (SisiTestTable *table : m_sisiTables)
        table->storeBlock(block);
    m_weberRinneTable->storeBlock(block);
    target->setData(block);
    // Modified when any of the five parts reports a change.
    exam.Modified = m_diagrams[0]->diagram().markers().changed() ||
                    m_diagrams[1]->diagram().markers().changed() || m_sisiTables[0]->changed() ||
                    m_sisiTables[1]->changed() || m_weberRinneTable->changed();
}

ExamPrinterPtr AudiogramForm::createExamPrinter()
{
    const LyrStaticAudiogram &shown = m_diagrams[0]->diagram();
    // Printer kind, visibility and comparison flag all come from the right-ear diagram.
    ExamPrinterPtr printer = shown.markerListClass() == MarkerListKind::HiAudiogram
                                 ? makeExamPrinter<HiAudiogramExamPrinter>()
                                 : makeExamPrinter<AudiogramExamPrinter>();
    audiogramPrint::setOptions(*printer, shown.visibility(), shown.comparisonVisible());
    return printer;
}

void AudiogramForm::showComparisonExam(Exam *exam)
{
    // A null exam and an exam of another class both give null here and clear the comparison.
    auto *comparison = dynamic_cast<AudiogramExam *>(exam);
    if (comparison) {
        const QByteArray block = comparison->getData();
        for (LyrAudiogramWidget *diagram : m_diagrams)
            diagram->diagram().loadComparison(block);
        setComparisonExamNumber(comparison->ID);
    } else {
        for (LyrAudiogramWidget *diagram : m_diagrams)
            diagram->diagram().clearComparison();
        setComparisonExamNumber(0);
    }
    repaintDiagrams();
}

void AudiogramForm::setExamLists(ExamList *, ExamList *) {}

void AudiogramForm::applyConfiguration(const Configuration &configuration)
{
    // Kept in members as well, so later diagram setups use the new steps.
    m_signalLevelStep = configuration.SignalLevelStep;
    m_maskingLevelStep = configuration.MaskingLevelStep;
    for (LyrAudiogramWidget *diagram : m_diagrams) {
        diagram->audiogram().setSignalLevelStep(m_signalLevelStep);
        diagram->audiogram().setMaskingLevelStep(m_maskingLevelStep);
    }
    setEquippedPhones(configuration.EquippedPhones);
    if (m_schemeMenu)
        m_schemeMenu->setEquippedPhones(configuration.EquippedPhones);
    // The microphone's calibration, for talk-over.
    if (Audiometer *a = audiometer())
        a->setVUTable(psMicrophone, uint32_t(configuration.VUValues[3][0]) |
                                        uint32_t(configuration.VUValues[3][1]) << 16);
}

// --- schemes ---------------------------------------------------------------------

void AudiogramForm::applyScheme(const AudiogramSignalScheme &scheme)
{
    m_scheme = scheme;
    m_hasScheme = true;
    // Talk-over ends before the channels are switched.
    endTalkOver();
    if (Audiometer *a = audiometer()) {
        const int signal = a->signalChannel();
        const int masking = a->maskingChannel();
        a->setTransducer(signal, scheme.signalPhone);
        a->setTransducer(masking, scheme.maskingPhone);
        a->setSignalType(signal, scheme.signalType);
        a->setSignalType(masking, scheme.maskingSignalType);
    }
    // Any nonzero signalMode means manual.
    m_signalMode = scheme.signalMode != 0 ? SignalMode::Manual : SignalMode::Automatic;
    for (LyrAudiogramWidget *diagram : m_diagrams) {
        LyrAudiogram &d = diagram->audiogram();
        d.setSignalMode(m_signalMode);
        // Masking modes above 3 are capped, so 5 becomes 3.
        d.setMaskingMode(MaskingMode(std::min<int>(scheme.maskingMode, 3)));
        d.setHearingAid(scheme.hearingAid != 0);
    }
    if (Audiometer *a = audiometer()) {
        a->setToneMode(a->signalChannel(), scheme.pmFrequency);
        a->setFMDeviation(scheme.fmDeviation);
        a->setFMRate(scheme.fmFrequency);
    }
    // The boost action is available only when either channel uses tdAC1.
    m_actAC1Boost->setEnabled(scheme.signalPhone == tdAC1 || scheme.maskingPhone == tdAC1);
    syncBoostButton();
    repaintDiagrams();
}

void AudiogramForm::applyCurrentScheme()
{
    const AudiogramSignalSchemeRegistry registry;
    const QString name = registry.readCurrentName();
    // A current name whose scheme was deleted applies nothing: an all-zero
    // scheme would switch transducers and signals off.
    AudiogramSignalScheme scheme;
    if (name.isEmpty() || !registry.readScheme(name, scheme))
        return;
    applyScheme(scheme);
}

void AudiogramForm::repaintDiagrams()
{
    for (LyrAudiogramWidget *diagram : m_diagrams)
        diagram->update();
}

// --- layout --------------------------------------------------------------------------

void AudiogramForm::resizeEvent(QResizeEvent *event)
{
    AudioForm::resizeEvent(event);
    layoutParts();
}

void AudiogramForm::layoutParts()
{
    const int w = width();
    // The bottom panel keeps its fixed height; the rest, never negative, goes to the bevel and the
    // computed layout.
    const int h = qMax(0, height() - kBottomPanelHeight);
    m_bevel->setGeometry(0, 0, w, h);
    m_bottomPanel->setGeometry(0, h, w, kBottomPanelHeight);
    const AudiogramFormLayout layout = audiogramFormLayout(w, h);
    for (int side = 0; side < 2; ++side) {
        m_diagrams[side]->setGeometry(layout.diagram[side]);
        m_panels[side]->setGeometry(layout.panel[side]);
        m_stateBoxes[side]->setGeometry(layout.stateBox[side]);
        m_sisiTables[side]->setGeometry(layout.sisiTable[side]);
    }
    m_weberRinneTable->setGeometry(layout.weberRinneTable);
}

} // namespace lyr
