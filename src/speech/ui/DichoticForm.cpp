/*
 * Implements the dichotic speech test window: a CD control across the top, and for each ear a
 * state box, a diagram and four level buttons, with a micro button in a bottom panel. The CD
 * transport drives the audiometer: both outputs are switched on when an item starts and off when
 * the transport stops. A signal scheme, read from the registry or chosen from the scheme menu,
 * sets the transducers, preselectors and monitoring of the audiometer's signal and masking
 * channels. No results are recorded; an exam keeps only its number and date.
 */
#include "DichoticForm.h"

#include "CDIndexControl.h"
#include "DichoticSignalSchemeForm.h"
#include "SpeechChannelStateBox.h"
#include "SpeechForm.h"
#include "SpeechWindowParts.h"
#include "platform/Assert.h"
#include "platform/LyrError.h"
#include "platform/Rounding.h"
#include "platform/ui/Guarded.h"
#include "print/ExamPrinters.h"
#include "records/Exam.h"
#include "settings/Configuration.h"
#include "speech/CDIndexLoader.h"
#include "tone/SchemeMenu.h"
#include "tone/SignalSchemeRegistry.h"

#include <QFrame>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace lyr {

LyrDichoticDiagram::LyrDichoticDiagram(uint8_t ear, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_diagram.setEar(ear);
}

void LyrDichoticDiagram::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_diagram.paint(painter, rect());
}

DichoticFormLayout dichoticFormLayout(int w, int h)
{
    // All geometry scales with u, a twentieth of the height, and is rounded half to even. With h
    // 300, u is 15, so the CD control is 105 high and each diagram is 225 wide by 105 high.
    const double u = h / 20.0;
    const auto r = [](double x, double y, double width, double height) {
        return QRect(roundHalfEven(x), roundHalfEven(y), roundHalfEven(width),
                     roundHalfEven(height));
    };
    DichoticFormLayout l;
    l.cdControl = r(8, 8, w - 16, 7 * u);
    // Ear 0 is placed on the left and ear 1 mirrored on the right.
    l.diagram[0] = r(8, h - 7 * u - 8, 15 * u, 7 * u);
    l.diagram[1] = r(w - 15 * u - 8, h - 7 * u - 8, 15 * u, 7 * u);
    l.stateBox[0] = r(8, 8 * u, 10 * u, 2 * u);
    l.stateBox[1] = r(w - 10 * u - 8, 8 * u, 10 * u, 2 * u);
    // Each ear has a 2×2 grid with a 3-pixel gap between columns. On the left, the order is -10%,
    // -5dB, +5dB, +10% clockwise from the top left; the right grid is mirrored, so the percentage
    // buttons sit in the outer column on both sides.
    const double bw = 6 * u - 3, bh = u - 2;
    l.buttons[0] = {r(16, 10.5 * u, bw, bh), r(6 * u + 16, 10.5 * u, bw, bh),
                    r(6 * u + 16, 11.5 * u, bw, bh), r(16, 11.5 * u, bw, bh)};
    l.buttons[1] = {r(w - 6 * u - 16, 10.5 * u, bw, bh), r(w - 12 * u - 16, 10.5 * u, bw, bh),
                    r(w - 12 * u - 16, 11.5 * u, bw, bh), r(w - 6 * u - 16, 11.5 * u, bw, bh)};
    return l;
}

DichoticForm::DichoticForm(QWidget *owner)
    : AudioForm(owner)
    , m_exam(std::make_unique<DichoticExam>())
{
    setObjectName(QStringLiteral("DichoticForm"));
    setWindowTitle(QStringLiteral("Dichotischer Test"));
    resize(558, 380);
    m_bevel = new QFrame(this);
    m_bevel->setObjectName(QStringLiteral("Bevel1"));
    m_bevel->setFrameShape(QFrame::Box);
    m_bevel->setFrameShadow(QFrame::Sunken);
    m_bottomPanel = new QWidget(this);
    // The micro button's checked state turns talk-over on or off; without an audiometer, nothing
    // happens.
    m_sbtnMicro = createMicroButton(m_bottomPanel);
    connect(m_sbtnMicro, &QToolButton::clicked, this, [this](bool down) {
        runGuarded(this, [&] {
            if (Audiometer *a = audiometer())
                setTalkOver(*a, down, m_talkOverState);
        });
    });

    m_cdControl = new CDIndexControl(this);
    const QString captions[2] = {QStringLiteral(" Rechtes Ohr "), QStringLiteral(" Linkes Ohr ")};
    const char *texts[4] = {"-10%", "-5dB", "+5dB", "+10%"};
    // Going by the captions, ear 0 is the right ear and ear 1 the left; the same index also
    // selects the audiometer channel in stepLevel.
    for (uint8_t ear = 0; ear < 2; ++ear) {
        m_diagrams[ear] = new LyrDichoticDiagram(ear, this);
        m_stateBoxes[ear] = new SpeechChannelStateBox(ear, this);
        m_stateBoxes[ear]->setTitle(captions[ear]);
        for (int b = 0; b < 4; ++b) {
            auto *button = new QPushButton(QLatin1String(texts[b]), this);
            button->setFocusPolicy(Qt::NoFocus);
            m_buttons[ear][size_t(b)] = button;
        }
        // The percentage buttons would enter results, which this test does
        // not keep.
        m_buttons[ear][0]->setEnabled(false);
        m_buttons[ear][3]->setEnabled(false);
        // -5dB and +5dB change that ear's channel level by 5 dB; each action runs inside
        // runGuarded.
        connect(m_buttons[ear][1], &QPushButton::clicked, this,
                [this, ear] { runGuarded(this, [&] { stepLevel(ear, -5); }); });
        connect(m_buttons[ear][2], &QPushButton::clicked, this,
                [this, ear] { runGuarded(this, [&] { stepLevel(ear, 5); }); });
    }
    CDIndexTransport &t = transport();
    // An item's start switches both outputs on; only a change to Stopped switches them off, and
    // other state changes leave them as they are.
    connect(&t, &CDIndexTransport::itemStarted, this,
            [this] { runGuarded(this, [&] { outputs(true); }); });
    connect(&t, &CDIndexTransport::stateChanged, this, [this](CDTransportState state) {
        if (state == CDTransportState::Stopped)
            runGuarded(this, [&] { outputs(false); });
    });
    // A CD index that cannot be loaded is only logged, and the window still opens.
    try {
        m_cdControl->setCDData(GetCDIndex(m_exam->cdName()));
    } catch (const LyrError &error) {
        qWarning("%s", error.what());
    }
}

DichoticForm::~DichoticForm()
{
    // Both channels are silenced first; the CD control is then deleted explicitly, ahead of
    // QObject's child cleanup.
    runGuarded(this, [&] {
        if (Audiometer *a = audiometer())
            silenceChannels(*a, m_talkOverState);
    });
    delete m_cdControl;
    m_cdControl = nullptr;
}

CDIndexTransport &DichoticForm::transport() const
{
    return m_cdControl->transport();
}

ExamClass DichoticForm::examClass() const
{
    return &newExamOf<DichoticExam>;
}

void DichoticForm::setAudiometer(Audiometer *audiometer)
{
    // Setup happens only for a non-null audiometer: both state boxes observe it, and both channels
    // start on the preselected signal at kStartLevel before the current scheme sets transducers
    // and sources.
    setAudiometerField(audiometer);
    if (!audiometer)
        return;
    for (SpeechChannelStateBox *box : m_stateBoxes)
        audiometer->attach(box->observer());
    audiometer->setMode(BasicAudiometer::ModeTable);
    audiometer->reset();
    audiometer->setSignalType(0, stPreSelect);
    audiometer->setSignalType(1, stPreSelect);
    audiometer->setLevel(0, kStartLevel);
    audiometer->setLevel(1, kStartLevel);
    applyCurrentScheme();
}

void DichoticForm::attachSchemeButton(QToolButton *button)
{
    if (!m_schemeMenu) {
        m_schemeMenu = new SchemeMenu(
            [] { return std::make_unique<DichoticSignalSchemeRegistry>(); },
            [] { return std::make_unique<DichoticSignalScheme>(); },
            [](QWidget *parent) { return std::make_unique<DichoticSignalSchemeForm>(parent); },
            [this](const SignalScheme &scheme) {
                const auto *dichotic = dynamic_cast<const DichoticSignalScheme *>(&scheme);
                LYR_ASSERT(dichotic, return );
                // The chosen scheme is copied and validated before use, so the menu's object stays
                // untouched; a scheme of another type fails the assertion and is ignored.
                DichoticSignalScheme s = *dichotic;
                s.validate();
                applyScheme(s);
            },
            this);
    }
    m_schemeMenu->setEquippedPhones(equippedPhones());
    m_schemeMenu->attachTo(button);
}

void DichoticForm::attachTestModeButton(QToolButton *button)
{
    // This test has no mode switch, so the button is disabled.
    if (button)
        button->setEnabled(false);
}

void DichoticForm::showExam(Exam *exam)
{
    // Only the number and creation date are carried into a fresh DichoticExam; for a null exam,
    // the fresh exam's own values are shown.
    auto own = std::make_unique<DichoticExam>();
    if (exam) {
        own->ID = exam->ID;
        own->Creation = exam->Creation;
    }
    m_exam = std::move(own);
    setExamNumber(m_exam->ID);
    setExamDate(m_exam->Creation);
}

void DichoticForm::storeExam(Exam &exam)
{
    // Nothing is recorded here, so nothing is ever stored.
    exam.ID = examNumber();
    exam.Creation = examDate();
}

ExamPrinterPtr DichoticForm::createExamPrinter()
{
    return makeExamPrinter<DichoticExamPrinter>();
}

void DichoticForm::showComparisonExam(Exam *) {}

void DichoticForm::setExamLists(ExamList *, ExamList *) {}

void DichoticForm::applyConfiguration(const Configuration &configuration)
{
    setEquippedPhones(configuration.EquippedPhones);
    if (m_schemeMenu)
        m_schemeMenu->setEquippedPhones(configuration.EquippedPhones);
    // The CD-digital setting decides which preselectors applyScheme picks for a CD source, which
    // is why the scheme is reapplied afterwards.
    m_cdDigital = configuration.UseCDDigital;
    applyCurrentScheme();
}

void DichoticForm::applyCurrentScheme()
{
    if (!audiometer())
        return;
    const DichoticSignalSchemeRegistry registry;
    DichoticSignalScheme scheme;
    // With no current name in the registry, a default-constructed scheme is used; either way it is
    // validated before it reaches the audiometer.
    const QString name = registry.readCurrentName();
    if (!name.isEmpty())
        registry.readScheme(name, scheme);
    scheme.validate();
    applyScheme(scheme);
}

void DichoticForm::applyScheme(const DichoticSignalScheme &scheme)
{
    // The scheme is stored even when no audiometer is set.
    m_scheme = scheme;
    Audiometer *a = audiometer();
    if (!a)
        return;
    const int signal = a->signalChannel();
    const int masking = a->maskingChannel();
    a->setTransducer(signal, Transducer(scheme.signalPhone));
    // Both channels get the speech transducer.
    a->setTransducer(masking, Transducer(scheme.signalPhone));
    // The CD's right channel to the speech channel, its left channel to the
    // other; the CD drive's pair is the one the site wires (digital or not).
    if (scheme.signalSource == psCDROMRight) {
        a->setPreselector(signal, cdSource(CDChannel::ccRightChannel, m_cdDigital));
        a->setPreselector(masking, cdSource(CDChannel::ccLeftChannel, m_cdDigital));
    } else {
        // For any other source, the masking channel takes the preselector numbered one above the
        // signal channel's.
        a->setPreselector(signal, Preselector(scheme.signalSource));
        a->setPreselector(masking, Preselector(scheme.signalSource + 1));
    }
    a->sendMonitorLevel(scheme.monitorLevel);
    a->sendMonitor(signal, scheme.signalMonitor != 0);
    a->sendMonitor(masking, scheme.maskingMonitor != 0);
}

void DichoticForm::stepLevel(int ear, int dB)
{
    // Adds dB to the ear's current level, using ear directly as the audiometer channel.
    if (Audiometer *a = audiometer())
        a->setLevel(ear, a->level(ear) + dB);
}

void DichoticForm::outputs(bool on)
{
    if (Audiometer *a = audiometer()) {
        a->setOutput(0, on);
        a->setOutput(1, on);
    }
}

void DichoticForm::resizeEvent(QResizeEvent *event)
{
    AudioForm::resizeEvent(event);
    const int w = width();
    // The bottom panel takes a fixed strip at the foot of the window, while the bevel and the
    // computed layout share the height above it.
    const int h = qMax(0, height() - kBottomPanelHeight);
    m_bevel->setGeometry(0, 0, w, h);
    m_bottomPanel->setGeometry(0, h, w, kBottomPanelHeight);
    const DichoticFormLayout l = dichoticFormLayout(w, h);
    m_cdControl->setGeometry(l.cdControl);
    for (size_t ear = 0; ear < 2; ++ear) {
        m_diagrams[ear]->setGeometry(l.diagram[ear]);
        m_stateBoxes[ear]->setGeometry(l.stateBox[ear]);
        for (size_t b = 0; b < 4; ++b)
            m_buttons[ear][b]->setGeometry(l.buttons[ear][b]);
    }
}

} // namespace lyr
