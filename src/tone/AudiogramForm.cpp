#include "AudiogramForm.h"

#include "link/ui/PatButtonPanel.h"
#include "platform/Assert.h"
#include "platform/LyrError.h"
#include "platform/Rounding.h"
#include "print/AudiogramExamPrinter.h"
#include "records/Exam.h"
#include "settings/Configuration.h"
#include "tone/AudiogramSignalSchemeForm.h"
#include "tone/AudiometerChannelStateGroupBox.h"
#include "tone/LyrStaticAudiogramWidget.h"
#include "tone/SchemeMenu.h"
#include "tone/SignalSchemeRegistry.h"

#include <QAction>
#include <QActionGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QToolButton>

namespace lyr {

namespace {

LyrStaticAudiogramWidget *makeAudiogram(uint8_t side, QWidget *parent)
{
    return new LyrStaticAudiogramWidget(side, parent);
}

// The marker kinds behind each item of the visibility menu, as bits of a
// diagram's visibility set.
struct VisibilityItem
{
    const char *caption;
    uint32_t bits;
};
constexpr VisibilityItem kVisibilityItems[] = {
    {"Luftleitung", 0x00003},
    {"Knochenleitung", 0x0000C},
    {"Vertäubung Luftleitung", 0x00010},
    {"Vertäubung Knochenleitung", 0x00020},
    {"Freifeld Monaural", 0x003C0},
    {"Freifeld Binaural", 0x00C00},
    {"Langenbeck", 0x03000},
    {"Unbehaglichkeit", 0x04000},
    {"Tinnitus", 0x18000},
};

} // namespace

AudiogramFormLayout audiogramFormLayout(int w, int h)
{
    AudiogramFormLayout layout;
    const double u = h / 20.0;
    const int top = roundHalfEven(3.5 * u);
    const int half = roundHalfEven(w / 2.0);
    const int panelWidth = roundHalfEven(u);
    // A window wider than 4:3 would leave the lamps no room; the diagrams
    // then give way, so that a lamp is never narrower than kMinLampWidth.
    constexpr int kMinLampWidth = 10;
    const int side = qBound(0, roundHalfEven(14 * u), half - 16 - 8 - kMinLampWidth - 8);

    layout.diagram[0] = QRect(16, top, side, side);
    layout.diagram[1] = QRect(w - side - 16, top, side, side);

    // The lamps stand beside their diagrams, at most up to 8 pixels before
    // the middle of the window.
    const int rightLeft = layout.diagram[0].x() + side + 8;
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
        m_diagrams[side] = m_diagramClass(side, this);
        m_diagrams[side]->setObjectName(side == 0 ? QStringLiteral("RightDiagram")
                                                  : QStringLiteral("LeftDiagram"));
        m_diagrams[side]->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_diagrams[side], &QWidget::customContextMenuRequested, this,
                [this, side](const QPoint &at) {
                    m_pmMarkerVisibility->popup(m_diagrams[side]->mapToGlobal(at));
                });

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
    createMenus();
    createSpeedButtons();
}

AudiogramForm::~AudiogramForm()
{
    guarded([&] { formDeactivate(this); });
}

// --- the operations of a test window ------------------------------------------------

void AudiogramForm::setAudiometer(Audiometer *audiometer)
{
    setAudiometerField(audiometer);
    if (!audiometer)
        return;
    for (int side = 0; side < 2; ++side) {
        audiometer->attach(m_stateBoxes[side]->observer());
        audiometer->attach(m_panels[side]->observer());
    }
    audiometer->setMode(BasicAudiometer::ModeTable);
    audiometer->reset();
    applyCurrentScheme();
}

void AudiogramForm::attachSchemeButton(QToolButton *button)
{
    if (!m_schemeMenu) {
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
    m_schemeMenu->setEquippedPhones(equippedPhones());
    m_schemeMenu->attachTo(button);
}

void AudiogramForm::attachTestModeButton(QToolButton *button)
{
    if (!button)
        return;
    if (QMenu *old = button->menu(); old && old != m_pmTestMode)
        old->deleteLater();
    button->setMenu(m_pmTestMode);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    // A click opens the audiogram settings, which this build does not have
    // yet; the test modes are in the menu.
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
    auto own = std::make_unique<AudiogramExam>();
    if (exam)
        own->assign(*exam);
    m_exam = std::move(own);
    setExamNumber(m_exam->ID);
    setExamDate(m_exam->Creation);
    QByteArray block;
    try {
        block = m_exam->getData();
    } catch (...) {
        // Nothing made up for a record that cannot be read: empty diagrams.
        for (LyrStaticAudiogramWidget *diagram : m_diagrams)
            diagram->diagram().clearMarkers();
        repaintDiagrams();
        throw;
    }
    for (LyrStaticAudiogramWidget *diagram : m_diagrams)
        diagram->diagram().loadExamBlock(block);
    repaintDiagrams();
    miStandardClick();
}

void AudiogramForm::storeExam(Exam &exam)
{
    auto *target = dynamic_cast<AudiogramExam *>(&exam);
    LYR_ASSERT(target, return );
    exam.assign(*m_exam);
    QByteArray block = m_exam->getData();
    exam.ID = examNumber();
    exam.Creation = examDate();
    for (LyrStaticAudiogramWidget *diagram : m_diagrams)
        diagram->diagram().storeExamBlock(block);
    target->setData(block);
    exam.Modified = m_diagrams[0]->diagram().markers().changed() ||
                    m_diagrams[1]->diagram().markers().changed();
}

ExamPrinterPtr AudiogramForm::createExamPrinter()
{
    const LyrStaticAudiogram &shown = m_diagrams[0]->diagram();
    ExamPrinterPtr printer = shown.markerListClass() == MarkerListKind::HiAudiogram
                                 ? makeExamPrinter<HiAudiogramExamPrinter>()
                                 : makeExamPrinter<AudiogramExamPrinter>();
    audiogramPrint::setOptions(*printer, shown.visibility(), shown.comparisonVisible());
    return printer;
}

void AudiogramForm::showComparisonExam(Exam *exam)
{
    auto *comparison = dynamic_cast<AudiogramExam *>(exam);
    if (comparison) {
        const QByteArray block = comparison->getData();
        for (LyrStaticAudiogramWidget *diagram : m_diagrams)
            diagram->diagram().loadComparison(block);
        setComparisonExamNumber(comparison->ID);
    } else {
        for (LyrStaticAudiogramWidget *diagram : m_diagrams)
            diagram->diagram().clearComparison();
        setComparisonExamNumber(0);
    }
    repaintDiagrams();
}

void AudiogramForm::setExamLists(ExamList *, ExamList *) {}

void AudiogramForm::applyConfiguration(const Configuration &configuration)
{
    m_signalLevelStep = configuration.SignalLevelStep;
    m_maskingLevelStep = configuration.MaskingLevelStep;
    setEquippedPhones(configuration.EquippedPhones);
    if (m_schemeMenu)
        m_schemeMenu->setEquippedPhones(configuration.EquippedPhones);
    // The microphone's calibration, for talk-over.
    if (Audiometer *a = audiometer())
        a->setVUTable(psMicrophone, uint32_t(configuration.VUValues[3][0]) |
                                        uint32_t(configuration.VUValues[3][1]) << 16);
}

void AudiogramForm::formActivate(QObject *) {}

void AudiogramForm::formDeactivate(QObject *)
{
    // No signal goes on sounding while the workstation is in the background:
    // the diagrams here only show results, so they present nothing.
    repaintDiagrams();
}

// --- schemes ---------------------------------------------------------------------

void AudiogramForm::applyScheme(const AudiogramSignalScheme &scheme)
{
    m_scheme = scheme;
    m_hasScheme = true;
    if (m_actMicro->isChecked()) {
        m_actMicro->setChecked(false);
        actMicroExecute(false);
    }
    if (Audiometer *a = audiometer()) {
        const int signal = a->signalChannel();
        const int masking = a->maskingChannel();
        a->setTransducer(signal, scheme.signalPhone);
        a->setTransducer(masking, scheme.maskingPhone);
        a->setSignalType(signal, scheme.signalType);
        a->setSignalType(masking, scheme.maskingSignalType);
        a->setToneMode(signal, scheme.pmFrequency);
        a->setFMDeviation(scheme.fmDeviation);
        a->setFMRate(scheme.fmFrequency);
    }
    m_signalMode = scheme.signalMode;
    m_actAC1Boost->setEnabled(scheme.signalPhone == tdAC1 || scheme.maskingPhone == tdAC1);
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

// --- menus and function keys --------------------------------------------------------

void AudiogramForm::createMenus()
{
    m_pmTestMode = new QMenu(this);
    m_pmTestMode->setObjectName(QStringLiteral("pmTestMode"));
    auto *modes = new QActionGroup(m_pmTestMode);
    modes->setExclusive(true);
    const auto mode = [&](const QString &name, const QString &caption) {
        QAction *item = m_pmTestMode->addAction(caption);
        item->setObjectName(name);
        item->setCheckable(true);
        modes->addAction(item);
        // The other modes measure on the live diagrams of the test procedure.
        item->setEnabled(false);
        return item;
    };
    m_miStandard = mode(QStringLiteral("miStandard"), QStringLiteral("Ton&audiometrie"));
    m_miStandard->setEnabled(true);
    m_miStandard->setChecked(true);
    connect(m_miStandard, &QAction::triggered, this,
            [this] { guarded([&] { miStandardClick(); }); });
    mode(QStringLiteral("miUncomfortableLevel"), QStringLiteral("&Unbehaglichkeitsschwelle"));
    mode(QStringLiteral("miLangenbeck"), QStringLiteral("&Langenbeck"));
    mode(QStringLiteral("miTinnitusMatch"), QStringLiteral("Tinnitus&bestimmung"));
    mode(QStringLiteral("miTinnitusMasking"), QStringLiteral("&Tinnitusverdeckung"));
    m_pmTestMode->addSeparator();
    mode(QStringLiteral("miWeberRinne"), QStringLiteral("&Weber+Rinne"));
    m_pmTestMode->addSeparator();
    mode(QStringLiteral("miSISI"), QStringLiteral("&SISI"));
    mode(QStringLiteral("miLuescher"), QStringLiteral("&Lüscher"));
    m_pmTestMode->addSeparator();
    // There are no automatic tests.
    mode(QStringLiteral("miAutoAscending"), QStringLiteral("automatisch &ansteigend"));
    mode(QStringLiteral("miAutoBracketing"), QStringLiteral("automatische &eingabelnd"));

    m_pmMarkerVisibility = new QMenu(this);
    m_pmMarkerVisibility->setObjectName(QStringLiteral("pmMarkerVisibility"));
    for (const VisibilityItem &item : kVisibilityItems) {
        QAction *action = m_pmMarkerVisibility->addAction(QString::fromUtf8(item.caption));
        action->setCheckable(true);
        action->setChecked(true);
        action->setData(item.bits);
        connect(action, &QAction::triggered, this, &AudiogramForm::markerVisibilityClick);
    }
    m_pmMarkerVisibility->addSeparator();
    QAction *comparison = m_pmMarkerVisibility->addAction(QStringLiteral("Vergleichsdaten"));
    comparison->setObjectName(QStringLiteral("miComparisonVisible"));
    comparison->setCheckable(true);
    comparison->setChecked(true);
    connect(comparison, &QAction::triggered, this, &AudiogramForm::markerVisibilityClick);
}

void AudiogramForm::createSpeedButtons()
{
    m_bottomPanel = new QWidget(this);
    m_bottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    auto *row = new QHBoxLayout(m_bottomPanel);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);

    struct Key
    {
        QAction **action;
        const char *name, *actionCaption, *buttonName, *buttonCaption, *hint;
        Qt::Key key;
        bool toggle;
    };
    const Key keys[4] = {
        {&m_actMicro, "actMicro", "Mikro", "sbtnMicro", "Mikro F5", "|schaltet das Mikrofon",
         Qt::Key_F5, true},
        {&m_actUncertain, "actUncertain", "Unsicher", "sbtnUncertain", "Unsicher F6",
         "|setzt Marker für unsichere Schwelle", Qt::Key_F6, false},
        {&m_actNoAnswer, "actNoAnswer", "keine Antwort", "sbtnNoAnswer", "keine Antwort F7",
         "|setzt einen Marker für keine Antwort", Qt::Key_F7, false},
        {&m_actAC1Boost, "actAC1Boost", "+ 20 dB", "sbtnAC1Boost", "+ 20 dB F8", "", Qt::Key_F8,
         true},
    };
    for (int i = 0; i < 4; ++i) {
        const Key &k = keys[i];
        // The window's own shortcuts: the main window offers it every key the
        // scheme menu did not take.
        auto *action = new QAction(QString::fromUtf8(k.actionCaption), this);
        action->setObjectName(QLatin1String(k.name));
        action->setIconText(QString::fromUtf8(k.buttonCaption));
        action->setStatusTip(QString::fromUtf8(k.hint).section(QLatin1Char('|'), 1));
        action->setShortcut(QKeySequence(k.key));
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setCheckable(k.toggle);
        *k.action = action;

        auto *button = new QToolButton(m_bottomPanel);
        button->setObjectName(QLatin1String(k.buttonName));
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(qMax(96, button->sizeHint().width()), 22);
        row->addWidget(button);
        m_speedButtons[i] = button;
    }
    row->addStretch();

    // Marking uncertain thresholds and missing answers needs the measuring
    // diagrams of the test procedure.
    m_actUncertain->setEnabled(false);
    m_actNoAnswer->setEnabled(false);
    m_actAC1Boost->setEnabled(false);
    connect(m_actMicro, &QAction::triggered, this,
            [this](bool on) { guarded([&] { actMicroExecute(on); }); });
    connect(m_actAC1Boost, &QAction::triggered, this,
            [this](bool on) { guarded([&] { actAC1BoostExecute(on); }); });
}

void AudiogramForm::miStandardClick()
{
    m_miStandard->setChecked(true);
    if (Audiometer *a = audiometer())
        a->setMode(BasicAudiometer::ModeTable);
    applyCurrentScheme();
}

void AudiogramForm::markerVisibilityClick()
{
    uint32_t visibility = 0;
    const QList<QAction *> items = m_pmMarkerVisibility->actions();
    for (QAction *item : items) {
        if (item->isCheckable() && item->isChecked() && item->data().isValid())
            visibility |= item->data().toUInt();
    }
    const bool comparison = items.constLast()->isChecked();
    for (LyrStaticAudiogramWidget *diagram : m_diagrams) {
        diagram->diagram().setVisibility(visibility);
        diagram->diagram().setComparisonVisible(comparison);
    }
    repaintDiagrams();
}

void AudiogramForm::actMicroExecute(bool on)
{
    Audiometer *a = audiometer();
    if (!a)
        return;
    if (on) {
        // No ear is under test on these diagrams: talk at the level the
        // right diagram marks.
        a->setTalkOverLevel(m_talkOverLevel);
        a->setTalkOver(true, m_talkOverState);
    } else if (a->talkOver()) {
        a->setTalkOver(false, m_talkOverState);
    }
    repaintDiagrams();
}

void AudiogramForm::actAC1BoostExecute(bool on)
{
    if (Audiometer *a = audiometer())
        a->setBoost(on);
    repaintDiagrams();
}

void AudiogramForm::repaintDiagrams()
{
    for (LyrStaticAudiogramWidget *diagram : m_diagrams)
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
    const int h = qMax(0, height() - kBottomPanelHeight);
    m_bevel->setGeometry(0, 0, w, h);
    m_bottomPanel->setGeometry(0, h, w, kBottomPanelHeight);
    const AudiogramFormLayout layout = audiogramFormLayout(w, h);
    for (int side = 0; side < 2; ++side) {
        m_diagrams[side]->setGeometry(layout.diagram[side]);
        m_panels[side]->setGeometry(layout.panel[side]);
        m_stateBoxes[side]->setGeometry(layout.stateBox[side]);
    }
}

void AudiogramForm::guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        const auto *lyrError = dynamic_cast<const LyrError *>(&error);
        const QString text = lyrError ? lyrError->message() : QString::fromLocal8Bit(error.what());
        qWarning("%s: %s", lyrError ? lyrError->className() : "exception", qPrintable(text));
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Computeraudiometriesystem"), text,
                        QMessageBox::Ok, isVisible() ? this : nullptr);
        box.exec();
    }
}

} // namespace lyr
