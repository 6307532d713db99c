/*
 * Builds the speech tests' scheme dialog inside SignalSchemeForm's test area and converts between
 * its controls and a SpeechSignalScheme. showScheme turns the scheme's codes into combo items,
 * radio choice and slider position. scheme() turns them back through the kSignalSources and
 * kMaskingSources tables and SpeechSignalScheme::kMonitorLevels. transducersChanged keeps the grey
 * marks, the hearing-aid box and the competing-noise button in step with the two transducer
 * choices and the equipped transducers. It runs when either transducer choice changes, when the
 * equipped set is replaced and after a scheme is shown.
 */
#include "SpeechSignalSchemeForm.h"

#include "speech/SpeechSignalScheme.h"
#include "tone/SignalSchemeRegistry.h"

#include <QBrush>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace lyr {

namespace {

// The grey brush is stored as an item's foreground, and that stored foreground is also the mark
// isGrey looks for.
const QColor kGrey(0x80, 0x80, 0x80);

const QStringList kPhones = {
    QStringLiteral("Luftleitung 1 (Beyer DT 48)"),
    QStringLiteral("Luftleitung 2 (Sennheiser HDA 200)"),
    QStringLiteral("Luftleitung 3 (EARTone)"),
    QStringLiteral("Knochenleitung Mastoidankopplung"),
    QStringLiteral("Freifeld lateral"),
    QStringLiteral("Freifeld frontal"),
};
// Speech sources by item, and masking sources by item.
constexpr int kSignalSources[6] = {psCDROMRight, psMicrophone, psCDRight,
                                   psCDLeft,     psAUXRight,   psAUXLeft};
// Each table is indexed by combo item, so the source combos' items must be added in this order,
// and the item functions below must map a source code back to the same index.
constexpr int kMaskingSources[6] = {psMaskingNoise, psCDROMRight, psCDRight,
                                    psCDLeft,       psAUXRight,   psAUXLeft};

// Reverses kSignalSources for the codes it lists. Example: code 5 gives item 4 and code 8 gives
// item 1 (microphone); any code not listed falls back to item 0, the CD ROM.
int signalSourceItem(int code)
{
    switch (code) {
    case 3:
    case 4:
    case 5:
    case 6:
        return code - 1;
    case 8:
        return 1;
    default: // 0, 1, 2, 7 and anything else: the CD
        return 0;
    }
}

// Reverses kMaskingSources: code 1 gives item 1 (CD ROM), codes 3 to 6 give items 2 to 5, and
// every other code, not only 0 and 7, gives item 0.
int maskingSourceItem(int code)
{
    switch (code) {
    case 1:
        return 1;
    case 3:
    case 4:
    case 5:
    case 6:
        return code - 1;
    default: // 0 and 7: the internal noise
        return 0;
    }
}

} // namespace

SpeechSignalSchemeForm::SpeechSignalSchemeForm(QWidget *parent)
    : SignalSchemeForm(parent)
    , m_cmbSignalPhone(new QComboBox(testArea()))
    , m_cmbSignalType(new QComboBox(testArea()))
    , m_cmbHearingAid(new QComboBox(testArea()))
    , m_cmbMaskingPhone(new QComboBox(testArea()))
    , m_cmbMaskingSignalType(new QComboBox(testArea()))
    , m_rbtnNoMasking(new QRadioButton(QStringLiteral("aus"), testArea()))
    , m_rbtnManualMasking(new QRadioButton(QStringLiteral("normal"), testArea()))
    , m_rbtnNoiseField(new QRadioButton(QStringLiteral("Störgeräusch"), testArea()))
    , m_tbrMonitorLevel(new QSlider(Qt::Horizontal, testArea()))
    , m_lblMonitorLevel(new QLabel(testArea()))
    , m_cbSignalMonitor(new QCheckBox(QStringLiteral("Signal"), testArea()))
    , m_cbMaskingMonitor(new QCheckBox(QStringLiteral("Vertäubung"), testArea()))
{
    setWindowTitle(QStringLiteral("Signal + Vertäubung"));
    m_cmbSignalPhone->setObjectName(QStringLiteral("cmbSignalPhone"));
    m_cmbSignalType->setObjectName(QStringLiteral("cmbSignalType"));
    m_cmbHearingAid->setObjectName(QStringLiteral("cmbHearingAid"));
    m_cmbMaskingPhone->setObjectName(QStringLiteral("cmbMaskingPhone"));
    m_cmbMaskingSignalType->setObjectName(QStringLiteral("cmbMaskingSignalType"));
    m_rbtnNoMasking->setObjectName(QStringLiteral("rbtnNoMasking"));
    m_rbtnManualMasking->setObjectName(QStringLiteral("rbtnManualMasking"));
    m_rbtnNoiseField->setObjectName(QStringLiteral("rbtnNoiseField"));
    m_tbrMonitorLevel->setObjectName(QStringLiteral("tbrMonitorLevel"));
    m_cbSignalMonitor->setObjectName(QStringLiteral("cbSignalMonitor"));
    m_cbMaskingMonitor->setObjectName(QStringLiteral("cbMaskingMonitor"));

    // Both transducer lists share their first six items, so an item index means the same
    // transducer in either list; only masking has a seventh, the diffuse free field.
    m_cmbSignalPhone->addItems(kPhones);
    m_cmbMaskingPhone->addItems(kPhones);
    m_cmbMaskingPhone->addItem(QStringLiteral("Freifeld diffus"));
    m_cmbSignalType->addItems({QStringLiteral("CD ROM"), QStringLiteral("Mikrofon (Mic.)"),
                               QStringLiteral("externe CD: rechter Kanal"),
                               QStringLiteral("externe CD: linker Kanal"),
                               QStringLiteral("Zusatzeingang (Aux): rechter Kanal"),
                               QStringLiteral("Zusatzeingang (Aux): linker Kanal")});
    m_cmbMaskingSignalType->addItems({QStringLiteral("internes Rauschen"), QStringLiteral("CD ROM"),
                                      QStringLiteral("externe CD: rechter Kanal"),
                                      QStringLiteral("externe CD: linker Kanal"),
                                      QStringLiteral("Zusatzeingang (Aux): rechter Kanal"),
                                      QStringLiteral("Zusatzeingang (Aux): linker Kanal")});
    m_cmbHearingAid->addItems({QStringLiteral("keine Hörhilfe"), QStringLiteral("Hörhilfe 1"),
                               QStringLiteral("Hörhilfe 2"), QStringLiteral("Hörhilfe 3")});
    for (QComboBox *c : {m_cmbSignalPhone, m_cmbSignalType, m_cmbHearingAid, m_cmbMaskingPhone,
                         m_cmbMaskingSignalType}) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // The boxes size themselves to about 16 characters instead of to their longest item.
        c->setMinimumContentsLength(16);
    }
    // The group makes the three mode buttons exclusive, matching the single maskingMode value they
    // stand for.
    auto *modes = new QButtonGroup(this);
    for (QRadioButton *b : {m_rbtnNoMasking, m_rbtnManualMasking, m_rbtnNoiseField})
        modes->addButton(b);
    m_rbtnNoMasking->setChecked(true);
    // Six positions, 0 to 5, each an index into SpeechSignalScheme::kMonitorLevels.
    m_tbrMonitorLevel->setRange(0, 5);
    m_tbrMonitorLevel->setPageStep(1);
    m_tbrMonitorLevel->setTickPosition(QSlider::TicksBelow);

    auto labelled = [this](const QString &text, QComboBox *combo, QGridLayout *grid, int row) {
        auto *label = new QLabel(text, testArea());
        label->setBuddy(combo);
        grid->addWidget(label, row, 0);
        grid->addWidget(combo, row, 1);
    };
    auto *signal = new QGridLayout;
    labelled(QStringLiteral("Kopfhörer/Lautsprecher"), m_cmbSignalPhone, signal, 0);
    labelled(QStringLiteral("Signalart"), m_cmbSignalType, signal, 1);
    labelled(QStringLiteral("Hörhilfe"), m_cmbHearingAid, signal, 2);
    signal->setRowStretch(3, 1);
    auto *masking = new QGridLayout;
    labelled(QStringLiteral("Kopfhörer/Lautsprecher"), m_cmbMaskingPhone, masking, 0);
    labelled(QStringLiteral("Signalart"), m_cmbMaskingSignalType, masking, 1);
    auto *kind = new QGroupBox(QStringLiteral(" Art "), testArea());
    auto *kindRow = new QHBoxLayout(kind);
    for (QRadioButton *b : {m_rbtnNoMasking, m_rbtnManualMasking, m_rbtnNoiseField})
        kindRow->addWidget(b);
    masking->addWidget(kind, 2, 0, 1, 2);
    auto *monitor = new QGroupBox(QStringLiteral(" &Monitor "), testArea());
    auto *monitorLayout = new QGridLayout(monitor);
    monitorLayout->addWidget(m_tbrMonitorLevel, 0, 0, 1, 2);
    monitorLayout->addWidget(m_lblMonitorLevel, 1, 0, 1, 2, Qt::AlignHCenter);
    monitorLayout->addWidget(m_cbSignalMonitor, 2, 0);
    monitorLayout->addWidget(m_cbMaskingMonitor, 2, 1);

    auto *signalBox = new QGroupBox(QStringLiteral(" &Signal "), testArea());
    signalBox->setLayout(signal);
    auto *maskingBox = new QGroupBox(QStringLiteral(" &Vertäubung "), testArea());
    maskingBox->setLayout(masking);
    auto *top = new QHBoxLayout;
    top->addWidget(signalBox);
    top->addWidget(maskingBox);
    auto *all = new QVBoxLayout(testArea());
    all->setContentsMargins(0, 0, 0, 0);
    all->addLayout(top);
    all->addWidget(monitor);

    // Changing either transducer regreys both lists, because each list's marks depend on the other
    // list's current item.
    connect(m_cmbSignalPhone, &QComboBox::currentIndexChanged, this,
            &SpeechSignalSchemeForm::transducersChanged);
    connect(m_cmbMaskingPhone, &QComboBox::currentIndexChanged, this,
            &SpeechSignalSchemeForm::transducersChanged);
    connect(m_tbrMonitorLevel, &QSlider::valueChanged, this,
            &SpeechSignalSchemeForm::showMonitorLevel);
    // setRange leaves the value at 0 without emitting valueChanged, so the label is filled here;
    // the base initialise runs last, once every control exists and is connected.
    showMonitorLevel();
    transducersChanged();
    initialise();
}

int SpeechSignalSchemeForm::monitorPosition(int level)
{
    // Position 0 is never compared, so it is the answer for any level below kMonitorLevels[1];
    // otherwise the loop keeps the last position whose table level is at or below the level, e.g.
    // a level between entries 2 and 3 gives 2.
    int position = 0;
    for (int i = 1; i < 6; ++i)
        if (SpeechSignalScheme::kMonitorLevels[i] <= level)
            position = i;
    return position;
}

void SpeechSignalSchemeForm::showMonitorLevel()
{
    m_lblMonitorLevel->setText(QStringLiteral("%1 dB").arg(
        SpeechSignalScheme::kMonitorLevels[m_tbrMonitorLevel->value()]));
}

void SpeechSignalSchemeForm::setEquippedPhones(TransducerSet phones)
{
    // The base stores the set first, because transducersChanged reads it back through
    // equippedPhones.
    SignalSchemeForm::setEquippedPhones(phones);
    transducersChanged();
}

std::unique_ptr<SignalScheme> SpeechSignalSchemeForm::schemeClass() const
{
    return std::make_unique<SpeechSignalScheme>();
}

std::unique_ptr<SignalSchemeRegistry> SpeechSignalSchemeForm::registryClass() const
{
    return std::make_unique<SpeechSignalSchemeRegistry>();
}

void SpeechSignalSchemeForm::showScheme(const SignalScheme &base)
{
    // A scheme of another kind is ignored, and the controls stay as they are.
    const auto *s = dynamic_cast<const SpeechSignalScheme *>(&base);
    if (!s)
        return;
    const int signalItem = speechPhoneItem(s->signalPhone);
    // A signal transducer item of 6 or more, which the six-item signal list cannot show, falls
    // back to item 1.
    m_cmbSignalPhone->setCurrentIndex(signalItem < 6 ? signalItem : 1);
    m_cmbMaskingPhone->setCurrentIndex(speechPhoneItem(s->maskingPhone));
    m_cmbSignalType->setCurrentIndex(signalSourceItem(s->signalSource));
    m_cmbMaskingSignalType->setCurrentIndex(maskingSourceItem(s->maskingSource));
    // Hearing-aid numbers above 3 show as "keine Hörhilfe", and masking modes other than 1 and 2
    // show as off.
    m_cmbHearingAid->setCurrentIndex(s->hearingAid <= 3 ? s->hearingAid : 0);
    (s->maskingMode == 2   ? m_rbtnNoiseField
     : s->maskingMode == 1 ? m_rbtnManualMasking
                           : m_rbtnNoMasking)
        ->setChecked(true);
    // The scheme holds a level in dB and the slider holds a position, so a level between table
    // entries comes back as the lower entry when the scheme is read again.
    m_tbrMonitorLevel->setValue(monitorPosition(s->monitorLevel));
    m_cbSignalMonitor->setChecked(s->signalMonitor != 0);
    m_cbMaskingMonitor->setChecked(s->maskingMonitor != 0);
    // Needed even when no transducer index changed, since setCurrentIndex emits nothing then, yet
    // the hearing-aid and noise-field states must still follow the scheme.
    transducersChanged();
}

SpeechSignalScheme SpeechSignalSchemeForm::scheme() const
{
    SpeechSignalScheme s;
    s.signalPhone = uint8_t(speechPhoneCode(m_cmbSignalPhone->currentIndex()));
    // The clamp turns an empty box's index of -1 into item 0 and keeps the table read in range.
    s.signalSource = uint8_t(kSignalSources[std::clamp(m_cmbSignalType->currentIndex(), 0, 5)]);
    // A hearing aid only with free-field speech: a disabled choice is not kept.
    s.hearingAid =
        m_cmbHearingAid->isEnabled() ? uint8_t(std::max(0, m_cmbHearingAid->currentIndex())) : 0;
    s.maskingPhone = uint8_t(speechPhoneCode(m_cmbMaskingPhone->currentIndex()));
    s.maskingSource =
        uint8_t(kMaskingSources[std::clamp(m_cmbMaskingSignalType->currentIndex(), 0, 5)]);
    s.maskingMode = m_rbtnNoiseField->isChecked() ? 2 : m_rbtnManualMasking->isChecked() ? 1 : 0;
    // The dB value of the slider position is stored, not the position itself.
    s.monitorLevel = SpeechSignalScheme::kMonitorLevels[m_tbrMonitorLevel->value()];
    s.signalMonitor = m_cbSignalMonitor->isChecked() ? 1 : 0;
    s.maskingMonitor = m_cbMaskingMonitor->isChecked() ? 1 : 0;
    return s;
}

std::unique_ptr<SignalScheme> SpeechSignalSchemeForm::createScheme() const
{
    return std::make_unique<SpeechSignalScheme>(scheme());
}

QString SpeechSignalSchemeForm::checkCombination() const
{
    // The check gets item indices, not transducer codes, together with the competing-noise choice
    // and the equipped set.
    return speechCheckCombination(m_cmbSignalPhone->currentIndex(),
                                  m_cmbMaskingPhone->currentIndex(), m_rbtnNoiseField->isChecked(),
                                  equippedPhones());
}

bool SpeechSignalSchemeForm::isGrey(const QComboBox *combo, int item)
{
    // Any foreground data counts as grey; transducersChanged removes the mark by storing an empty
    // QVariant.
    return combo->itemData(item, Qt::ForegroundRole).isValid();
}

void SpeechSignalSchemeForm::transducersChanged()
{
    const TransducerSet equipped = equippedPhones();
    const int speech = m_cmbSignalPhone->currentIndex();
    const int masking = m_cmbMaskingPhone->currentIndex();
    const auto mark = [](QComboBox *combo, int item, bool grey) {
        combo->setItemData(item, grey ? QVariant(QBrush(kGrey)) : QVariant(), Qt::ForegroundRole);
    };
    // A signal item is grey when its transducer is not equipped or cannot pair with the current
    // masking item; the masking loop below mirrors this against the current signal item.
    for (int i = 0; i < m_cmbSignalPhone->count(); ++i)
        mark(m_cmbSignalPhone, i,
             !containsTransducer(equipped, speechPhoneCode(i)) ||
                 !speechTransducerPairAllowed(i, masking));
    for (int i = 0; i < m_cmbMaskingPhone->count(); ++i)
        mark(m_cmbMaskingPhone, i,
             !containsTransducer(equipped, speechPhoneCode(i)) ||
                 !speechTransducerPairAllowed(speech, i));
    const int code = speechPhoneCode(speech);
    // Only the two free-field speech transducers enable the hearing-aid box; for any other,
    // scheme() stores hearing aid 0.
    m_cmbHearingAid->setEnabled(code == tdFFLateral || code == tdFFFrontal);
    m_rbtnNoiseField->setEnabled(speechNoiseFieldAllowed(speech, masking));
}

} // namespace lyr
