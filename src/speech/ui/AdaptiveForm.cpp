/*
 * Runs the adaptive sentence test. It owns three diagram widgets, two channel state boxes and the
 * CD index window, whose transport plays one sentence per item and then pauses. A scheme, taken
 * from the registry or the scheme menu, goes through applyScheme: it routes the audiometer, picks
 * the diagram for the condition and calls selectDiagram, which arms that diagram with the list's
 * limits and the start levels. While measuring, itemStarted loads the sentence's step table and a
 * digit key reaches scoreSentence, which moves the signal level, records it in the current diagram
 * and resumes play; itemEnded resumes instead when the score came early. storeExam copies the
 * diagrams' tracks back into an exam.
 */
#include "AdaptiveForm.h"

#include "AdaptiveDiagramWidget.h"
#include "AdaptiveSignalSchemeForm.h"
#include "CDIndexControl.h"
#include "CDIndexForm.h"
#include "SpeechChannelStateBox.h"
#include "SpeechForm.h"
#include "SpeechWindowParts.h"
#include "platform/Assert.h"
#include "platform/LyrError.h"
#include "platform/SettingsStore.h"
#include "platform/ui/Guarded.h"
#include "print/AdaptiveExamPrinter.h"
#include "records/Exam.h"
#include "settings/Configuration.h"
#include "speech/AdaptiveDiagram.h"
#include "speech/AdaptiveExamRender.h"
#include "speech/CDIndexLoader.h"
#include "speech/VirtualKey.h"
#include "tone/SchemeMenu.h"
#include "tone/SignalSchemeRegistry.h"

#include <QFrame>
#include <QKeyEvent>
#include <QToolButton>

namespace lyr {

namespace {

// Name of the built-in sentence index, used both for the CD window and as the fallback index for
// the input gains.
const QString kOlsa = QStringLiteral("CD_OLSA");

} // namespace

AdaptiveForm::AdaptiveForm(QWidget *owner)
    : AudioForm(owner)
    , m_exam(std::make_unique<AdaptiveExam>())
{
    setObjectName(QStringLiteral("AdaptiveForm"));
    setWindowTitle(QStringLiteral("Adaptiver Test"));
    resize(558, 380);
    setFocusPolicy(Qt::StrongFocus);

    m_bevel = new QFrame(this);
    m_bevel->setObjectName(QStringLiteral("Bevel1"));
    m_bevel->setFrameShape(QFrame::Box);
    m_bevel->setFrameShadow(QFrame::Sunken);
    m_bottomPanel = new QWidget(this);
    m_bottomPanel->setObjectName(QStringLiteral("Panel1"));
    m_sbtnMicro = createMicroButton(m_bottomPanel);
    // The button's checked state arrives as down, so pressing switches talk-over on and releasing
    // switches it off; m_talkOverState is the same object that applyScheme and the destructor hand
    // on.
    connect(m_sbtnMicro, &QToolButton::clicked, this, [this](bool down) {
        runGuarded(this, [&] {
            if (Audiometer *a = audiometer())
                setTalkOver(*a, down, m_talkOverState);
        });
    });

    m_binaural = new AdaptiveDiagramWidget(std::make_unique<LyrAdaptiveBILDDiagram>(), this);
    m_binaural->setObjectName(QStringLiteral("BILDDiagram"));
    m_monaural = new AdaptiveDiagramWidget(std::make_unique<LyrAdaptiveMonauralDiagram>(), this);
    m_monaural->setObjectName(QStringLiteral("MonauralDiagram"));
    m_interaural = new AdaptiveDiagramWidget(std::make_unique<LyrAdaptiveILDDiagram>(), this);
    m_interaural->setObjectName(QStringLiteral("ILDDiagram"));
    // Channel 0 is captioned as the right ear and channel 1 as the left.
    const QString captions[2] = {QStringLiteral(" Rechtes Ohr "), QStringLiteral(" Linkes Ohr ")};
    for (uint8_t channel = 0; channel < 2; ++channel) {
        m_stateBoxes[channel] = new SpeechChannelStateBox(channel, this);
        m_stateBoxes[channel]->setTitle(captions[channel]);
    }

    m_cdWindow = new CDIndexForm(this);
    // Digits typed while the CD window has focus score exactly as in this window; the handler
    // tells the CD window whether the key was used.
    m_cdWindow->setKeyHandler([this](QKeyEvent *event) {
        bool used = false;
        runGuarded(this, [&] { used = scoreKey(event->key(), event->modifiers()); });
        return used;
    });
    CDIndexTransport &t = transport();
    // Pausing after each item gives the examiner time to score a sentence; scoreSentence and
    // itemEnded start the next one with resumePlay.
    t.setStopAfterEachItem(true);
    connect(&t, &CDIndexTransport::itemStarted, this,
            [this](const CDIndexEntry *entry) { runGuarded(this, [&] { itemStarted(entry); }); });
    connect(&t, &CDIndexTransport::itemEnded, this,
            [this] { runGuarded(this, [&] { itemEnded(); }); });
    connect(&t, &CDIndexTransport::trackChanged, this,
            [this] { runGuarded(this, [&] { trackChanged(); }); });
    try {
        m_cdWindow->setCDData(GetCDIndex(kOlsa));
    } catch (const LyrError &error) {
        // A replacement index that cannot be read: the window works without
        // lists.
        qWarning("%s", error.what());
    }
}

AdaptiveForm::~AdaptiveForm()
{
    // Both channels are silenced through the talk-over state before any part of the window is
    // destroyed.
    runGuarded(this, [&] {
        if (Audiometer *a = audiometer())
            silenceChannels(*a, m_talkOverState);
    });
    // The CD window goes first: its control stops the CD for everyone.
    delete m_cdWindow;
    m_cdWindow = nullptr;
}

CDIndexTransport &AdaptiveForm::transport() const
{
    return m_cdWindow->control()->transport();
}

ExamClass AdaptiveForm::examClass() const
{
    // Returns the factory that makes an empty AdaptiveExam, not an exam object.
    return &newExamOf<AdaptiveExam>;
}

// --- the operations of a test window --------------------------------------------------

void AdaptiveForm::setAudiometer(Audiometer *audiometer)
{
    setAudiometerField(audiometer);
    // Null unlinks: the field is cleared and nothing else is set up.
    if (!audiometer)
        return;
    for (SpeechChannelStateBox *box : m_stateBoxes)
        audiometer->attach(box->observer());
    audiometer->setMode(BasicAudiometer::ModeTable);
    audiometer->reset();
    audiometer->setSignalType(0, stPreSelect);
    audiometer->setSignalType(1, stPreSelect);
    // The first time the configuration applies the scheme; after the link was
    // lost and taken again the device starts from its reset, and the
    // examiner must not go on scoring sentences that nobody hears.
    if (m_audiometerTaken)
        applyCurrentScheme();
    // Set after the check, so the first link never reapplies the scheme here and every later link
    // does.
    m_audiometerTaken = true;
}

void AdaptiveForm::attachSchemeButton(QToolButton *button)
{
    if (!m_schemeMenu) {
        // The menu is built once and reused for every button; its last callback casts the chosen
        // scheme back to AdaptiveSignalScheme and applies it, and gives up on a scheme of another
        // kind.
        m_schemeMenu = new SchemeMenu(
            [] { return std::make_unique<AdaptiveSignalSchemeRegistry>(); },
            [] { return std::make_unique<AdaptiveSignalScheme>(); },
            [](QWidget *parent) { return std::make_unique<AdaptiveSignalSchemeForm>(parent); },
            [this](const SignalScheme &scheme) {
                const auto *adaptive = dynamic_cast<const AdaptiveSignalScheme *>(&scheme);
                LYR_ASSERT(adaptive, return );
                applyScheme(*adaptive);
            },
            this);
    }
    // The current equipment is passed again each time a button is attached.
    m_schemeMenu->setEquippedPhones(equippedPhones());
    m_schemeMenu->attachTo(button);
}

void AdaptiveForm::attachTestModeButton(QToolButton *button)
{
    // This window has no test modes, so the button stays disabled.
    if (button)
        button->setEnabled(false);
}

void AdaptiveForm::showExam(Exam *exam)
{
    // A fresh copy is owned here; a null or non-adaptive exam yields a default AdaptiveExam.
    auto own = std::make_unique<AdaptiveExam>();
    if (auto *adaptive = dynamic_cast<AdaptiveExam *>(exam))
        own->assign(*adaptive);
    m_exam = std::move(own);
    setExamNumber(m_exam->ID);
    setExamDate(m_exam->Creation);
    // The casts rely on each widget having been built with the matching diagram class in the
    // constructor.
    showAdaptiveExam(*m_exam, static_cast<LyrAdaptiveBILDDiagram &>(m_binaural->diagram()),
                     static_cast<LyrAdaptiveILDDiagram &>(m_interaural->diagram()),
                     static_cast<LyrAdaptiveMonauralDiagram &>(m_monaural->diagram()));
    transport().resetScores();
    // Rearms the diagram in use with the restored tracks; with none chosen yet it only deactivates
    // all three.
    selectDiagram(m_current);
    repaintDiagrams();
}

void AdaptiveForm::storeExam(Exam &exam)
{
    auto *target = dynamic_cast<AdaptiveExam *>(&exam);
    // An exam of another kind is left untouched.
    LYR_ASSERT(target, return );
    exam.assign(*m_exam);
    exam.ID = examNumber();
    exam.Creation = examDate();
    // Where each of the six conditions is kept on screen.
    const std::array<std::pair<AdaptiveDiagram *, int>, 6> places = {{
        {&m_monaural->diagram(), 0},
        {&m_interaural->diagram(), 1},
        {&m_interaural->diagram(), 2},
        {&m_interaural->diagram(), 3},
        {&m_binaural->diagram(), 4},
        {&m_binaural->diagram(), 5},
    }};
    // Starts from the exam's own flag, so a modified exam stays modified even when no track
    // changed.
    bool modified = exam.Modified;
    for (int i = 0; i < kAdaptiveTrackCount; ++i) {
        // Slots 2 and 3 are read from the interaural diagram, the copy that selectDiagram pushes
        // to the binaural one.
        const auto [diagram, slot] = places[size_t(i)];
        const AdaptiveTestData *live = diagram->track(slot);
        LYR_ASSERT(live, continue);
        AdaptiveTestData &copy = target->track(i);
        copy.assign(*live);
        // The list still being measured counts only once it is finished: its
        // copy is empty, while the measurement goes on.
        if (diagram == m_current && diagram->active() && slot == diagram->activeTrack() &&
            !live->Finished)
            copy.reset();
        modified = modified || live->Modified;
    }
    exam.Modified = modified;
}

ExamPrinterPtr AdaptiveForm::createExamPrinter()
{
    return makeExamPrinter<AdaptiveExamPrinter>();
}

void AdaptiveForm::showComparisonExam(Exam *) {}

void AdaptiveForm::setExamLists(ExamList *, ExamList *) {}

void AdaptiveForm::applyConfiguration(const Configuration &configuration)
{
    setEquippedPhones(configuration.EquippedPhones);
    if (m_schemeMenu)
        m_schemeMenu->setEquippedPhones(configuration.EquippedPhones);
    // Stored before applyInputGains and applyCurrentScheme, which both read it when choosing the
    // CD source.
    m_cdDigital = configuration.UseCDDigital;
    applyInputGains(configuration);
    applyCurrentScheme();
}

void AdaptiveForm::applyInputGains(const Configuration &c)
{
    Audiometer *a = audiometer();
    if (!a)
        return;
    // A test index of the service engineer may supply the CD's gains.
    DefaultedRegistry registry;
    QString file;
    // The key is read only when it opens; a missing value gives an empty name and skips the file.
    if (registry.openKey(kRegistryRoot, true))
        file = registry.readStringDef(QStringLiteral("DBGAdaptiveCDX"), QString());
    std::unique_ptr<CDData> index;
    if (!file.isEmpty()) {
        try {
            index = GetCDIndexFromFile(file);
        } catch (const LyrError &error) {
            qWarning("DBGAdaptiveCDX: %s", error.what());
        }
    }
    // Without a readable override the built-in index is used; if that fails too, a null index is
    // passed on.
    if (!index) {
        try {
            index = GetCDIndex(kOlsa);
        } catch (const LyrError &error) {
            qWarning("%s", error.what());
        }
    }
    lyr::applyInputGains(*a, c, index.get(), m_cdDigital);
}

// --- schemes, conditions and tracks -------------------------------------------------------

void AdaptiveForm::applyCurrentScheme()
{
    if (!audiometer())
        return;
    const AdaptiveSignalSchemeRegistry registry;
    AdaptiveSignalScheme scheme;
    const QString name = registry.readCurrentName();
    // An empty current name leaves the scheme at its defaults.
    if (!name.isEmpty())
        registry.readScheme(name, scheme);
    applyScheme(scheme);
}

void AdaptiveForm::applyScheme(const AdaptiveSignalScheme &scheme)
{
    // Kept even without a device, so scheme() reports what was chosen.
    m_scheme = scheme;
    Audiometer *a = audiometer();
    if (!a)
        return;
    // Talk-over is switched off and its button released, so button and device agree before the
    // routing changes.
    if (m_sbtnMicro->isChecked()) {
        m_sbtnMicro->setChecked(false);
        setTalkOver(*a, false, m_talkOverState);
    }
    const int signal = a->signalChannel();
    const int masking = a->maskingChannel();
    a->setTransducer(signal, Transducer(scheme.signalPhone));
    a->setTransducer(masking, Transducer(scheme.maskingPhone));
    // Only the CD-ROM code routes from the CD drive, through the transport's current channel and
    // the digital setting; every other source code maps directly to a preselector.
    m_signalFromCD = scheme.signalSource == psCDROMRight;
    a->setPreselector(signal, m_signalFromCD ? cdSource(transport().currentChannel(), m_cdDigital)
                                             : Preselector(scheme.signalSource));
    m_maskingFromCD = scheme.maskingSource == psCDROMRight;
    a->setPreselector(masking, m_maskingFromCD
                                   ? cdSource(transport().currentSecondChannel(), m_cdDigital)
                                   : Preselector(scheme.maskingSource));
    m_adaptiveTestType = scheme.adaptiveTestType;
    m_maskingLevel = scheme.maskingLevel;
    m_startLevel = scheme.startLevel;
    const uint8_t type = scheme.adaptiveTestType;
    // The ear first, then the mixing: changing the ear takes the mixing along
    // with its role, so mixing set before would land on the other ear.
    if (type < kAdaptiveTestTypeCount) {
        // Example: atILDMinus90 puts the signal on channel 0, atBILDPlus90 on channel 1; the other
        // conditions use the scheme's side, where side 3 gives channel 1 through the & 1.
        const int ear = type == atILDMinus90 || type == atBILDMinus90 ? 0
                        : type == atILDPlus90 || type == atBILDPlus90 ? 1
                                                                      : scheme.side & 1;
        a->setSignalChannel(ear);
    }
    // Mixing is cleared on both channels; only atILD0 mixes, and only on the side's channel.
    a->setMixed(0, false);
    a->setMixed(1, false);
    if (type == atILD0)
        a->setMixed(scheme.side & 1, true);

    AdaptiveDiagram *chosen = nullptr;
    bool maskingOn = true;
    switch (type) {
    case atQuiet:
        chosen = &m_monaural->diagram();
        // In quiet the monaural diagram is used and the masking output stays off.
        maskingOn = false;
        break;
    case atILD0:
    case atILDMinus90:
    case atILDPlus90:
        chosen = &m_interaural->diagram();
        break;
    case atBILDMinus90:
    case atBILDPlus90:
        chosen = &m_binaural->diagram();
        break;
    default:
        // A condition this window does not know: routed, but nothing measured.
        transport().resetScores();
        repaintDiagrams();
        return;
    }
    // Outputs are switched only for known conditions; the default branch returns before reaching
    // this.
    a->setOutput(a->signalChannel(), true);
    a->setOutput(a->maskingChannel(), maskingOn);
    selectDiagram(chosen);
    transport().resetScores();
    repaintDiagrams();
}

void AdaptiveForm::selectDiagram(AdaptiveDiagram *diagram)
{
    AdaptiveDiagram &binaural = m_binaural->diagram();
    AdaptiveDiagram &interaural = m_interaural->diagram();
    binaural.setActive(false);
    interaural.setActive(false);
    m_monaural->diagram().setActive(false);
    // Slots 2 and 3 of the binaural diagram are refreshed from the interaural diagram before any
    // diagram is armed; storeExam reads those slots from the interaural one.
    for (int i = 2; i <= 3; ++i)
        binaural.setTrack(i, *interaural.track(i));
    // A restarted condition takes scores only once its first sentence has
    // started.
    m_stepTable.clear();
    // Zero words and an empty table make scoreSentence reject every digit until itemStarted loads
    // a table.
    m_wordsPerItem = 0;
    if (diagram) {
        // The condition code is used as the track slot, the same slot order storeExam reads.
        diagram->setActiveTrack(m_adaptiveTestType);
        diagram->setActive(true);
        diagram->setNoiseLevel(m_maskingLevel);
        const CDTrack *list = transport().currentTrack();
        // Without a current list the progress and record limits fall back to zero.
        diagram->setProgressStart(list ? list->progressStart : 0);
        diagram->setProgressTarget(list ? list->progressTarget : 0);
        diagram->setRecordLimit(list ? list->recordLimit : 0);
        diagram->setScored(false);
        // A null diagram leaves m_current as it was.
        m_current = diagram;
    }
    if (Audiometer *a = audiometer()) {
        // Each selection restarts the levels: the signal at the start level, the masking at the
        // masking level.
        a->setLevel(a->signalChannel(), m_startLevel);
        a->setLevel(a->maskingChannel(), m_maskingLevel);
    }
    repaintDiagrams();
}

bool AdaptiveForm::measuring() const
{
    // An unknown condition sets m_adaptiveTestType too, so measuring stops even though m_current
    // stays set.
    return m_current && m_adaptiveTestType < kAdaptiveTestTypeCount;
}

void AdaptiveForm::itemStarted(const CDIndexEntry *entry)
{
    if (!measuring() || !entry)
        return;
    // The step table has one entry per possible word count, from none to all words; e.g. six
    // entries mean five words and digits 0 to 5. A table with fewer than two entries keeps the
    // previous one.
    const int n = int(entry->stepTable.size()) - 1;
    if (n > 0) {
        m_wordsPerItem = n;
        m_stepTable = entry->stepTable;
        Audiometer *a = audiometer();
        // The first sentence of a track records the level it is played at, with 0 where
        // scoreSentence passes m_wordsPerItem.
        if (m_current->needsInit() && a)
            m_current->recordLevel(m_adaptiveTestType, 0, a->level(a->signalChannel()));
    }
    // Cleared for every started sentence, so the coming digit counts.
    m_current->setScored(false);
}

bool AdaptiveForm::scoreSentence(int k)
{
    Audiometer *a = audiometer();
    if (!measuring() || !a)
        return false;
    // A second digit for the same sentence (a corrected key) would count the
    // sentence twice.
    if (m_current->scored())
        return false;
    if (k < 0 || k >= int(m_stepTable.size()))
        return false;
    const int signal = a->signalChannel();
    // Example: level 60 and m_stepTable[3] = -2 set the level to 58 before it is read back.
    a->setLevel(signal, a->level(signal) + m_stepTable[size_t(k)]);
    // The level as the device presents it, after the transducer's limits.
    m_current->recordLevel(m_adaptiveTestType, m_wordsPerItem, a->level(signal));
    m_current->setScored(true);
    transport().resumePlay();
    return true;
}

bool AdaptiveForm::scoreKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const int vk = virtualKeyOf(qtKey, modifiers);
    // Digit codes 0x30 to 0x39 give k = 0 to 9, e.g. key 4 gives 0x34 and k = 4; any other key is
    // left to the caller.
    if (vk < 0x30 || vk > 0x39)
        return false;
    // A digit is consumed even when scoreSentence rejects it, so it never reaches the base key
    // handling.
    scoreSentence(vk - 0x30);
    return true;
}

void AdaptiveForm::itemEnded()
{
    // Scored while the sentence still sounded: the next one follows now.
    if (measuring() && m_current->scored())
        transport().resumePlay();
}

void AdaptiveForm::trackChanged()
{
    const CDTrack *list = transport().currentTrack();
    // Only adaptive lists rearm the current diagram, which reloads the new list's progress and
    // record limits and restarts both levels.
    if (list && list->testType == CDTestType::ttAdaptive && m_current)
        selectDiagram(m_current);
}

// --- microphone, keys and layout --------------------------------------------------------------

void AdaptiveForm::keyPressEvent(QKeyEvent *event)
{
    bool used = false;
    runGuarded(this, [&] { used = scoreKey(event->key(), event->modifiers()); });
    if (used)
        event->accept();
    else
        AudioForm::keyPressEvent(event);
}

void AdaptiveForm::repaintDiagrams()
{
    m_binaural->update();
    m_interaural->update();
    m_monaural->update();
}

void AdaptiveForm::showEvent(QShowEvent *event)
{
    AudioForm::showEvent(event);
    m_cdWindow->show();
}

void AdaptiveForm::hideEvent(QHideEvent *event)
{
    AudioForm::hideEvent(event);
    // A hide by the window system, such as minimizing, leaves the CD window up; only a hide by the
    // program takes it along.
    if (!event->spontaneous())
        m_cdWindow->hide();
}

void AdaptiveForm::resizeEvent(QResizeEvent *event)
{
    AudioForm::resizeEvent(event);
    layoutParts();
}

void AdaptiveForm::layoutParts()
{
    const int w = width();
    // The bottom panel keeps its fixed height and the bevel gets the rest, never negative; e.g. a
    // window 380 high gives a bevel 356 high with the panel at y 356.
    const int h = qMax(0, height() - kBottomPanelHeight);
    m_bevel->setGeometry(0, 0, w, h);
    m_bottomPanel->setGeometry(0, h, w, kBottomPanelHeight);
    const AdaptiveFormLayout layout = adaptiveFormLayout(w, h);
    m_binaural->setGeometry(layout.binaural);
    m_monaural->setGeometry(layout.monaural);
    m_interaural->setGeometry(layout.interaural);
    for (int channel = 0; channel < 2; ++channel)
        m_stateBoxes[size_t(channel)]->setGeometry(layout.stateBox[channel]);
}

} // namespace lyr
