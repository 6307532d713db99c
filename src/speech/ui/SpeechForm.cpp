/*
 * Builds the speech audiometry window: two ear diagrams, a channel state box and a tone audiogram
 * per ear, a Weber/Rinne table, a masking table and a separate CD index window whose transport
 * reports track changes. The form owns one speech exam made by its exam class function and moves
 * results between that exam and the diagrams through a fixed-size data block. Attaching an
 * audiometer resets it, attaches the state boxes' observers and applies the current signal scheme,
 * which sets transducers, sources, masking mode and monitoring. Keys from this window or the CD
 * window go to both diagrams. The four test subclasses differ only in the exam type they create.
 */
#include "SpeechForm.h"

#include "CDIndexControl.h"
#include "CDIndexForm.h"
#include "SpeechAudiogramWidget.h"
#include "SpeechChannelStateBox.h"
#include "SpeechPropertiesForm.h"
#include "SpeechSignalSchemeForm.h"
#include "SpeechTables.h"
#include "SpeechWindowParts.h"
#include "platform/Assert.h"
#include "platform/LyrError.h"
#include "platform/Rounding.h"
#include "platform/ui/Guarded.h"
#include "print/SpeechExamPrinter.h"
#include "records/Exam.h"
#include "records/ExamList.h"
#include "settings/Configuration.h"
#include "speech/CDIndexLoader.h"
#include "speech/VirtualKey.h"
#include "tone/LyrStaticAudiogramWidget.h"
#include "tone/SchemeMenu.h"
#include "tone/SignalSchemeRegistry.h"
#include "tone/VisibilityMenu.h"

#include <QAction>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

namespace lyr {

SpeechFormLayout speechFormLayout(int w, int h)
{
    // Everything is measured in twentieths of the height. With h = 400, u = 20: each diagram is
    // 160 wide and 320 high, 20 down and 16 px from its side, and the state boxes start at 356.
    const double u = h / 20.0;
    const auto r = [](double x, double y, double width, double height) {
        return QRect(roundHalfEven(x), roundHalfEven(y), roundHalfEven(width),
                     roundHalfEven(height));
    };
    SpeechFormLayout layout;
    layout.diagram[0] = r(16, u, 8 * u, 16 * u);
    layout.diagram[1] = r(w - 8 * u - 16, u, 8 * u, 16 * u);
    layout.stateBox[0] = r(8, 18 * u - 4, 10 * u, 2 * u);
    layout.stateBox[1] = r(w - 10 * u - 8, 18 * u - 4, 10 * u, 2 * u);
    // The tone audiograms sit side by side about the centre, 4 px apart.
    layout.audiogram[0] = r(w / 2.0 - 6 * u - 2, 11 * u, 6 * u, 6 * u);
    layout.audiogram[1] = r(w / 2.0 + 2, 11 * u, 6 * u, 6 * u);
    layout.weberRinne = r((w - 3.2 * u) / 2, u, 3.2 * u, 2.4 * u);
    layout.maskingTable = r((w - 7 * u) / 2, 4 * u, 7 * u, 4.8 * u);
    return layout;
}

// A CD channel maps to the pre-selector input of the analog or the digital CD path. No channel, or
// both channels, yields psNone.
Preselector cdSource(CDChannel channel, bool cdDigital)
{
    switch (channel) {
    case CDChannel::ccRightChannel:
        return cdDigital ? psCDROMRight : psCDRight;
    case CDChannel::ccLeftChannel:
        return cdDigital ? psCDROMLeft : psCDLeft;
    case CDChannel::ccNone:
    case CDChannel::ccBothChannels:
        break;
    }
    return psNone;
}

SpeechForm::SpeechForm(ExamClass examClass, QWidget *owner)
    : AudioForm(owner)
    , m_examClass(examClass)
{
    std::unique_ptr<Exam> exam = m_examClass();
    // If the made exam is not a speech exam, the cast yields null and the assertion's fallback
    // puts a Freiburg exam in its place.
    m_exam.reset(dynamic_cast<SpeechExam *>(exam.release()));
    LYR_ASSERT(m_exam, m_exam = std::make_unique<FreiburgExam>());
    setObjectName(QStringLiteral("SpeechForm"));
    setWindowTitle(QStringLiteral("Sprachaudiogramm"));
    resize(558, 380);
    setFocusPolicy(Qt::StrongFocus);

    m_bevel = new QFrame(this);
    m_bevel->setObjectName(QStringLiteral("Bevel1"));
    m_bevel->setFrameShape(QFrame::Box);
    m_bevel->setFrameShadow(QFrame::Sunken);

    const QString captions[2] = {QStringLiteral(" Rechtes Ohr "), QStringLiteral(" Linkes Ohr ")};
    // Ear 0 is the right ear and ear 1 the left, in diagrams, state boxes and audiograms alike.
    for (uint8_t ear = 0; ear < 2; ++ear) {
        auto *diagram = new SpeechAudiogramWidget(ear, this);
        diagram->setObjectName(ear == 0 ? QStringLiteral("RightDiagram")
                                        : QStringLiteral("LeftDiagram"));
        m_diagrams[ear] = diagram;
        connect(diagram, &SpeechAudiogramWidget::resultsChanged, this,
                &SpeechForm::refreshMaskingTable);
        connect(diagram, &SpeechAudiogramWidget::visibilityMenuRequested, this,
                [this](const QPoint &at) { m_pmVisibility->popup(at); });
        connect(diagram, &SpeechAudiogramWidget::micLevelChosen, this, [this](int level) {
            guarded([&] {
                // Applied at once while the microphone is on.
                if (Audiometer *a = audiometer())
                    a->setTalkOverLevel(level);
                for (SpeechAudiogramWidget *d : m_diagrams) {
                    // Both diagrams get the level, so the mark on either scale agrees with the
                    // talk-over level just sent.
                    d->diagram().setMicLevel(level);
                    d->update();
                }
            });
        });

        m_stateBoxes[ear] = new SpeechChannelStateBox(ear, this);
        m_stateBoxes[ear]->setTitle(captions[ear]);
        m_audiograms[ear] = new LyrStaticAudiogramWidget(ear, this);
    }
    // Each diagram knows the other ear's diagram.
    m_diagrams[0]->setPartner(m_diagrams[1]);
    m_diagrams[1]->setPartner(m_diagrams[0]);
    m_weberRinne = new WeberRinneTableWidget(this);
    m_maskingTable = new MaskingTableWidget(this);
    createMenus();
    createButtons();

    m_cdWindow = new CDIndexForm(this);
    // Keys pressed in the CD window take the same path as keys in this form. The handler answers
    // whether a diagram used the key.
    m_cdWindow->setKeyHandler([this](QKeyEvent *event) {
        bool used = false;
        guarded([&] { used = diagramKey(event->key(), event->modifiers()); });
        return used;
    });
    // transport() goes through the CD window's control, so this has to come after the CD window is
    // made.
    for (SpeechAudiogramWidget *d : m_diagrams)
        d->setTransport(&transport());
    connect(&transport(), &CDIndexTransport::trackChanged, this,
            [this] { guarded([&] { trackChanged(); }); });
    try {
        m_cdWindow->setCDData(cdData());
    } catch (const LyrError &error) {
        // A replacement index that cannot be read: the window works without
        // lists, and the examiner learns why.
        qWarning("%s", error.what());
    }
    // The stored hotkeys are read last, once both diagrams exist to receive them.
    setHotkeys(SpeechHotkeys::read());
}

SpeechForm::~SpeechForm()
{
    guarded([&] {
        if (Audiometer *a = audiometer())
            silenceChannels(*a, m_talkOverState);
    });
    // The CD window goes first: its control stops the CD for everyone.
    delete m_cdWindow;
    m_cdWindow = nullptr;
}

CDIndexTransport &SpeechForm::transport() const
{
    return m_cdWindow->control()->transport();
}

std::unique_ptr<CDData> SpeechForm::cdData() const
{
    return GetCDIndex(m_exam->cdName());
}

uint8_t SpeechForm::examType() const
{
    return m_exam->ExamType;
}

void SpeechForm::setHotkeys(const SpeechHotkeys &keys)
{
    for (SpeechAudiogramWidget *d : m_diagrams)
        d->setHotkeys(keys);
}

// --- the operations of a test window --------------------------------------------------

void SpeechForm::setAudiometer(Audiometer *audiometer)
{
    // The field is set first so that audiometer() returns this device, or null, to every later
    // step.
    setAudiometerField(audiometer);
    if (!audiometer)
        return;
    audiometer->setMode(BasicAudiometer::ModeTable);
    audiometer->reset();
    for (SpeechAudiogramWidget *d : m_diagrams)
        d->setAudiometer(audiometer);
    // The signal channel's diagram shows the speech cursor (bit 0), the masking channel's the
    // masking cross (bit 1).
    m_diagrams[size_t(audiometer->signalChannel())]->setDisplayFlags(1);
    m_diagrams[size_t(audiometer->maskingChannel())]->setDisplayFlags(2);
    for (SpeechChannelStateBox *box : m_stateBoxes)
        audiometer->attach(box->observer());
    // Both channels take their signal from the pre-selector; applyCurrentScheme then picks each
    // channel's source.
    audiometer->setSignalType(0, stPreSelect);
    audiometer->setSignalType(1, stPreSelect);
    applyCurrentScheme();
    m_audiometerTaken = true;
}

void SpeechForm::attachSchemeButton(QToolButton *button)
{
    // The menu is made once, on the first attach. Its apply callback validates a copy of the
    // chosen scheme before applying it, so the menu's own scheme stays as it was.
    if (!m_schemeMenu) {
        m_schemeMenu = new SchemeMenu(
            [] { return std::make_unique<SpeechSignalSchemeRegistry>(); },
            [] { return std::make_unique<SpeechSignalScheme>(); },
            [](QWidget *parent) { return std::make_unique<SpeechSignalSchemeForm>(parent); },
            [this](const SignalScheme &scheme) {
                const auto *speech = dynamic_cast<const SpeechSignalScheme *>(&scheme);
                LYR_ASSERT(speech, return );
                SpeechSignalScheme s = *speech;
                s.validate();
                applyScheme(s);
            },
            this);
    }
    m_schemeMenu->setEquippedPhones(equippedPhones());
    m_schemeMenu->attachTo(button);
}

void SpeechForm::attachTestModeButton(QToolButton *button)
{
    // The old click connection is dropped, so a button that is attached again does not open the
    // properties twice.
    if (m_testButton)
        disconnect(m_testButtonClick);
    m_testButton = button;
    if (!button)
        return;
    // The speech tests have no modes: a click opens the properties.
    button->setMenu(nullptr);
    button->setPopupMode(QToolButton::DelayedPopup);
    m_testButtonClick = connect(button, &QToolButton::clicked, this,
                                [this] { guarded([&] { openProperties(); }); });
    button->setEnabled(true);
}

void SpeechForm::showExam(Exam *exam)
{
    // A fresh exam of this form's class copies the given exam's fields; the form keeps no pointer
    // to the caller's exam.
    std::unique_ptr<Exam> made = m_examClass();
    auto own = std::unique_ptr<SpeechExam>(dynamic_cast<SpeechExam *>(made.release()));
    LYR_ASSERT(own, return );
    if (exam)
        own->assign(*exam);
    m_exam = std::move(own);
    setExamNumber(m_exam->ID);
    setExamDate(m_exam->Creation);
    m_maskingTable->table().clear();
    QByteArray block;
    try {
        block = m_exam->getData();
    } catch (...) {
        // Nothing made up for a record that cannot be read: empty diagrams.
        for (SpeechAudiogramWidget *d : m_diagrams) {
            d->results().clear();
            d->results().setModified(false);
            d->setPercent(0);
        }
        repaintDiagrams();
        m_maskingTable->update();
        throw;
    }
    for (SpeechAudiogramWidget *d : m_diagrams) {
        d->diagram().loadResults(block);
        d->setPercent(0);
    }
    refreshMaskingTable();
    repaintDiagrams();
    transport().resetScores();
}

void SpeechForm::storeExam(Exam &exam)
{
    auto *target = dynamic_cast<SpeechExam *>(&exam);
    LYR_ASSERT(target, return );
    exam.assign(*m_exam);
    exam.ID = examNumber();
    exam.Creation = examDate();
    // The block starts zeroed. Its first four bytes hold the CD index's identity number, 0 when no
    // index is loaded, and each diagram writes its own part after that.
    QByteArray block(kSpeechBlockSize, '\0');
    const CDData *index = transport().cdData();
    writeInt32(block, 0, index ? index->identityNumber() : 0);
    for (SpeechAudiogramWidget *d : m_diagrams)
        d->diagram().saveResults(block);
    target->setData(block);
    // The exam counts as modified when either ear's results changed.
    exam.Modified = m_diagrams[0]->results().modified() || m_diagrams[1]->results().modified();
}

ExamPrinterPtr SpeechForm::createExamPrinter()
{
    // The printout shows what the diagrams show.
    ExamPrinterPtr printer =
        makeExamPrinter<SpeechExamPrinter>(speechPrint::printTypeOfExamType(examType()));
    speechPrint::setOptions(*printer, m_pmVisibility->visibility(),
                            m_pmVisibility->comparisonVisible());
    return printer;
}

void SpeechForm::showComparisonExam(Exam *exam)
{
    auto *comparison = dynamic_cast<SpeechExam *>(exam);
    QByteArray block;
    if (comparison) {
        try {
            block = comparison->getData();
        } catch (const LyrError &error) {
            qWarning("%s", error.what());
            // A comparison that cannot be read is logged and treated as no comparison, so its
            // number shown is 0.
            comparison = nullptr;
        }
    }
    for (SpeechAudiogramWidget *d : m_diagrams) {
        if (comparison)
            d->diagram().loadComparison(block);
        else
            d->diagram().clearComparison();
    }
    setComparisonExamNumber(comparison ? comparison->ID : 0);
    repaintDiagrams();
}

void SpeechForm::setExamLists(ExamList *current, ExamList *)
{
    // Only the current list's tone audiogram is used. A block shorter than kAudiogramBlockSize,
    // which includes the empty block left by a failed read, clears the audiograms and the
    // Weber/Rinne table.
    auto *audiogram =
        current ? dynamic_cast<AudiogramExam *>(current->findByType(etAudiogram)) : nullptr;
    QByteArray block;
    if (audiogram) {
        try {
            block = audiogram->getData();
        } catch (const LyrError &error) {
            qWarning("%s", error.what());
        }
    }
    for (LyrStaticAudiogramWidget *w : m_audiograms) {
        if (block.size() >= kAudiogramBlockSize)
            w->diagram().loadExamBlock(block);
        else
            w->diagram().clearMarkers();
        w->update();
    }
    if (block.size() >= kAudiogramBlockSize)
        m_weberRinne->setRecord(audiogram::readWeberRinne(block));
    else
        m_weberRinne->clear();
}

void SpeechForm::applyConfiguration(const Configuration &configuration)
{
    for (SpeechAudiogramWidget *d : m_diagrams) {
        d->setLevelStep(configuration.SignalLevelStep);
        d->setMaskingStep(configuration.MaskingLevelStep);
    }
    setEquippedPhones(configuration.EquippedPhones);
    if (m_schemeMenu)
        m_schemeMenu->setEquippedPhones(configuration.EquippedPhones);
    m_cdDigital = configuration.UseCDDigital;
    applyInputGains(configuration);
    applyCurrentScheme();
}

void SpeechForm::applyInputGains(const Configuration &c)
{
    if (Audiometer *a = audiometer())
        lyr::applyInputGains(*a, c, transport().cdData(), m_cdDigital);
}

// --- schemes and routing ------------------------------------------------------------------

void SpeechForm::applyCurrentScheme()
{
    if (!audiometer())
        return;
    // Without a stored scheme the test still routes the CD: air conduction 2
    // for speech and masking, the CD's channels, masking off.
    const SpeechSignalSchemeRegistry registry;
    // With no current scheme name, the default-constructed scheme is validated and applied.
    SpeechSignalScheme scheme;
    const QString name = registry.readCurrentName();
    if (!name.isEmpty())
        registry.readScheme(name, scheme);
    scheme.validate();
    applyScheme(scheme);
}

void SpeechForm::applyScheme(const SpeechSignalScheme &scheme)
{
    m_scheme = scheme;
    Audiometer *a = audiometer();
    if (!a)
        return;
    // Talk-over is switched off, and the button released, before the routing changes.
    if (m_sbtnMicro->isChecked()) {
        m_sbtnMicro->setChecked(false);
        microClick(false);
    }
    const int signal = a->signalChannel();
    const int masking = a->maskingChannel();
    a->setTransducer(signal, scheme.signalPhone);
    a->setTransducer(masking, scheme.maskingPhone);
    // A source of psCDROMRight in the scheme means "from the CD". The actual input follows the
    // transport's current channel and the analog or digital setting.
    m_signalFromCD = scheme.signalSource == psCDROMRight;
    a->setPreselector(signal, m_signalFromCD ? cdSource(transport().currentChannel(), m_cdDigital)
                                             : Preselector(scheme.signalSource));
    m_maskingFromCD = scheme.maskingSource == psCDROMRight;
    a->setPreselector(masking, m_maskingFromCD
                                   ? cdSource(transport().currentSecondChannel(), m_cdDigital)
                                   : Preselector(scheme.maskingSource));
    for (SpeechAudiogramWidget *d : m_diagrams)
        d->results().setHearingAid(scheme.hearingAid);
    setMaskingMode(scheme.maskingMode);
    a->sendMonitorLevel(scheme.monitorLevel);
    a->sendMonitor(signal, scheme.signalMonitor != 0);
    a->sendMonitor(masking, scheme.maskingMonitor != 0);
    // Results count as binaural only for a free-field speech transducer with masking off.
    const bool freeField = scheme.signalPhone == tdFFLateral || scheme.signalPhone == tdFFFrontal;
    for (SpeechAudiogramWidget *d : m_diagrams)
        d->results().setBinaural(freeField && scheme.maskingMode == 0);
    repaintDiagrams();
}

void SpeechForm::setMaskingMode(int mode)
{
    m_maskingMode = mode;
    Audiometer *a = audiometer();
    if (!a)
        return;
    const int signal = a->signalChannel();
    const int masking = a->maskingChannel();
    // Any mode other than 0 switches the masking channel's output on.
    a->setOutput(masking, mode != 0);
    SpeechAudiogramWidget *speechEar = m_diagrams[size_t(signal)];
    SpeechAudiogramWidget *maskingEar = m_diagrams[size_t(masking)];
    // In mode 2 the masking cross moves onto the speech ear's diagram and the masking ear shows
    // nothing. In mode 1 the masking ear shows the cross; in mode 0 neither does.
    if (mode == 2) {
        maskingEar->setDisplayFlags(0);
        speechEar->setDisplayFlags(speechEar->displayFlags() | 2);
    } else {
        maskingEar->setDisplayFlags(mode == 1 ? 2 : 0);
        speechEar->setDisplayFlags(speechEar->displayFlags() & ~2);
    }
    for (SpeechAudiogramWidget *d : m_diagrams)
        d->results().setNoiseField(mode == 2);
    repaintDiagrams();
    // Competing noise on one transducer: it carries both channels.
    a->setMixed(signal, mode == 2 && a->transducer(signal) == a->transducer(masking));
}

void SpeechForm::trackChanged()
{
    const CDTrack *track = transport().currentTrack();
    if (!track)
        return;
    Audiometer *a = audiometer();
    for (SpeechAudiogramWidget *d : m_diagrams) {
        // A new track resets the percent on both diagrams, once the signal ear is reached in the
        // loop. Without an audiometer it resets neither.
        if (a && a->signalChannel() == d->ear()) {
            d->setPercent(0);
            if (SpeechAudiogramWidget *partner = m_diagrams[size_t(1 - d->ear())])
                partner->setPercent(0);
        }
        // Each diagram takes the item step and material of the track. The result group changes
        // only when the test type maps to a group, that is, when the group is not negative.
        d->setPercentStep(track->itemPercent);
        d->setTestType(track->testType);
        const int group = speechkind::groupOfTestType(track->testType);
        if (group >= 0)
            d->results().setGroup(group);
    }
    if (!a)
        return; // the window is being built: the scheme routes the CD later
    // Only channels whose scheme source is the CD follow the track's channels.
    if (m_signalFromCD)
        a->setPreselector(a->signalChannel(), cdSource(track->signalChannel, m_cdDigital));
    if (m_maskingFromCD)
        a->setPreselector(a->maskingChannel(), cdSource(track->secondChannel, m_cdDigital));
}

// --- buttons, menus and keys --------------------------------------------------------------

void SpeechForm::createMenus()
{
    // What each item shows, as slot bits.
    m_pmVisibility = new VisibilityMenu({{"Luftleitung", 0x00001},
                                         {"Knochenleitung", 0x00002},
                                         {"Freifeld Monaural", 0x0003C},
                                         {"Freifeld Binaural", 0x000C0},
                                         {"Störschallfeld", 0x3FF00}},
                                        this);
    // Both diagrams get the same slot bits and comparison flag, so the two ears always show the
    // same kinds of results.
    connect(m_pmVisibility, &VisibilityMenu::visibilityChanged, this,
            [this](uint32_t slotBits, bool comparison) {
                for (SpeechAudiogramWidget *d : m_diagrams) {
                    d->diagram().setMarkerVisibility(slotBits);
                    d->diagram().setComparisonVisible(comparison);
                }
                repaintDiagrams();
            });
}

void SpeechForm::createButtons()
{
    m_bottomPanel = new QWidget(this);
    m_bottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    // The buttons never take focus, so the form keeps the keyboard focus its key handling needs.
    const auto button = [this](const char *name, const char *caption, int x) {
        auto *b = new QToolButton(m_bottomPanel);
        b->setObjectName(QLatin1String(name));
        b->setText(QString::fromUtf8(caption));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(x, 1, 97, 22);
        return b;
    };
    m_sbtnMicro = button("sbtnMicro", "Mikro", 1);
    m_sbtnDiscomfort = button("sbtnDiscomfort", "Unbehaglichkeit", 99);
    connect(m_sbtnMicro, &QToolButton::clicked, this,
            [this](bool down) { guarded([&] { microClick(down); }); });
    connect(m_sbtnDiscomfort, &QToolButton::clicked, this,
            [this](bool down) { guarded([&] { discomfortClick(down); }); });
}

void SpeechForm::microClick(bool down)
{
    Audiometer *a = audiometer();
    if (!a)
        return;
    // The talk-over level is taken from the right diagram. Both diagrams always hold the same
    // level, since a chosen level is sent to both.
    if (down)
        a->setTalkOverLevel(m_diagrams[0]->diagram().micLevel());
    setTalkOver(*a, down, m_talkOverState);
    for (SpeechAudiogramWidget *d : m_diagrams)
        d->showMicrophone(down);
}

void SpeechForm::discomfortClick(bool down)
{
    for (SpeechAudiogramWidget *d : m_diagrams)
        d->setDiscomfortMode(down);
}

void SpeechForm::openProperties()
{
    // The right diagram's hotkeys stand for both, as setHotkeys always gives both the same set.
    SpeechPropertiesForm dialog(m_diagrams[0]->hotkeys(), this);
    if (dialog.exec() == QDialog::Accepted)
        setHotkeys(dialog.hotkeys());
}

bool SpeechForm::diagramKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const int vk = virtualKeyOf(qtKey, modifiers);
    if (vk == kNoVirtualKey)
        return false;
    bool used = false;
    for (SpeechAudiogramWidget *d : m_diagrams)
        used = d->handleKey(vk) || used;
    return used;
}

void SpeechForm::keyPressEvent(QKeyEvent *event)
{
    bool used = false;
    guarded([&] { used = diagramKey(event->key(), event->modifiers()); });
    if (used)
        event->accept();
    else
        AudioForm::keyPressEvent(event);
}

bool SpeechForm::event(QEvent *event)
{
    // Arrow keys and Tab are the diagrams' keys, not a way through the window.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            keyPressEvent(key);
            // Returning true keeps the base class from using the key to move focus.
            return true;
        default:
            break;
        }
    }
    return AudioForm::event(event);
}

void SpeechForm::refreshMaskingTable()
{
    bool changed = false;
    for (SpeechAudiogramWidget *d : m_diagrams)
        changed = m_maskingTable->table().fill(d->ear(), d->results()) || changed;
    if (changed)
        m_maskingTable->update();
}

void SpeechForm::repaintDiagrams()
{
    for (SpeechAudiogramWidget *d : m_diagrams)
        d->update();
}

// --- layout and showing -------------------------------------------------------------------

void SpeechForm::showEvent(QShowEvent *event)
{
    AudioForm::showEvent(event);
    m_cdWindow->show();
}

void SpeechForm::hideEvent(QHideEvent *event)
{
    AudioForm::hideEvent(event);
    // Only a hide by the program hides the CD window. When the window system hides the form, the
    // CD window stays open.
    if (!event->spontaneous())
        m_cdWindow->hide();
}

void SpeechForm::resizeEvent(QResizeEvent *event)
{
    AudioForm::resizeEvent(event);
    layoutParts();
}

void SpeechForm::layoutParts()
{
    const int w = width();
    // The bottom panel's height is taken off first, and the height is kept from going below zero.
    const int h = qMax(0, height() - kBottomPanelHeight);
    m_bevel->setGeometry(0, 0, w, h);
    m_bottomPanel->setGeometry(0, h, w, kBottomPanelHeight);
    const SpeechFormLayout layout = speechFormLayout(w, h);
    for (int ear = 0; ear < 2; ++ear) {
        m_diagrams[size_t(ear)]->setGeometry(layout.diagram[size_t(ear)]);
        m_stateBoxes[size_t(ear)]->setGeometry(layout.stateBox[size_t(ear)]);
        m_audiograms[size_t(ear)]->setGeometry(layout.audiogram[size_t(ear)]);
    }
    m_weberRinne->setGeometry(layout.weberRinne);
    m_maskingTable->setGeometry(layout.maskingTable);
}

void SpeechForm::guarded(const std::function<void()> &handler)
{
    runGuarded(this, handler);
}

// --- the four tests ------------------------------------------------------------------------

FreiburgForm::FreiburgForm(QWidget *owner)
    : SpeechForm(&newExamOf<FreiburgExam>, owner)
{
    setObjectName(QStringLiteral("FreiburgForm"));
}

MarburgForm::MarburgForm(QWidget *owner)
    : SpeechForm(&newExamOf<MarburgExam>, owner)
{
    setObjectName(QStringLiteral("MarburgForm"));
}

MainzForm::MainzForm(QWidget *owner)
    : SpeechForm(&newExamOf<MainzExam>, owner)
{
    setObjectName(QStringLiteral("MainzForm"));
}

GoettingenForm::GoettingenForm(QWidget *owner)
    : SpeechForm(&newExamOf<GoettingenExam>, owner)
{
    setObjectName(QStringLiteral("GoettingenForm"));
}

} // namespace lyr
