/*
 * Edits an audiogram signal scheme inside the base form's test area, with combo boxes for the
 * transducer and signal type of each channel and radio groups for presentation, masking mode and
 * modulation. showScheme turns stored codes into combo and radio indexes, and scheme() turns the
 * current choices back into codes, so the two mappings must stay inverse. Each change of a combo,
 * of the pulse group or of the deviation group re-runs applyEnabling and applyGrey. Greying marks
 * the items whose transducer or signal-type pairing the audiogram rules reject; it is kept as a
 * foreground brush that isGrey reads back.
 */
#include "AudiogramSignalSchemeForm.h"

#include "RadioGroup.h"
#include "tone/SignalScheme.h"
#include "tone/SignalSchemeRegistry.h"

#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lyr {

namespace {

// Transducer names in code order: item i stands for code i + 1, which scheme(), applyEnabling and
// applyGrey all rely on.
const QStringList kPhones = {
    QStringLiteral("Luftleitung 1 (Beyer DT 48)"),
    QStringLiteral("Luftleitung 2 (Sennheiser HDA 200)"),
    QStringLiteral("Luftleitung 3 (EARTone)"),
    QStringLiteral("Knochenleitung Stirnankopplung"),
    QStringLiteral("Knochenleitung Mastoidankopplung"),
    QStringLiteral("Freifeld lateral"),
    QStringLiteral("Freifeld frontal"),
};
// Signal types, where item i again stands for code i + 1; the masking combo copies this list, so
// both channels use the same codes.
const QStringList kSignalTypes = {
    QStringLiteral("Sinus"),
    QStringLiteral("Schmalbandrauschen Q1.4"),
    QStringLiteral("Schmalbandrauschen Q3.4"),
    QStringLiteral("Breitbrandrauschen"),
    QStringLiteral("Rosa Rauschen"),
};
// Foreground of the items that applyGrey marks; isGrey tests only that a foreground is present,
// not its colour.
const QColor kGrey(0x80, 0x80, 0x80);

// Transducer code of a masking combo item: item 7 is air conduction 4.
int maskingPhoneCode(int item)
{
    return item == 7 ? tdAC4 : item + 1;
}

// Inverse of the pmCodes table in scheme(): code 5 is item 1, code 6 is item 2, and any other
// code, 0 included, shows item 0 (off).
int itemIndexOfPM(int code)
{
    return code == 5 ? 1 : code == 6 ? 2 : 0;
}

// Wraps a layout in a captioned group box under the given parent; setLayout hands ownership of the
// layout to the box.
QGroupBox *groupWith(const QString &caption, QLayout *layout, QWidget *parent)
{
    auto *box = new QGroupBox(caption, parent);
    box->setLayout(layout);
    return box;
}

} // namespace

// Every widget is parented to testArea(), so Qt destroys them with it and the form never deletes
// them.
AudiogramSignalSchemeForm::AudiogramSignalSchemeForm(QWidget *parent)
    : SignalSchemeForm(parent)
    , m_cmbSignalPhone(new QComboBox(testArea()))
    , m_cmbSignalType(new QComboBox(testArea()))
    , m_rgSignalMode(new RadioGroup(QStringLiteral(" Signalgabe "),
                                    {QStringLiteral("automatisch"), QStringLiteral("manuell")},
                                    testArea()))
    , m_cbHearingAid(new QCheckBox(QStringLiteral("Hörhilfe"), testArea()))
    , m_cmbMaskingPhone(new QComboBox(testArea()))
    , m_cmbMaskingSignalType(new QComboBox(testArea()))
    , m_rgMaskingMode(new RadioGroup(QStringLiteral(" Vertäubungsart "),
                                     {QStringLiteral("keine"), QStringLiteral("manuell"),
                                      QStringLiteral("gleitend"), QStringLiteral("rechnend")},
                                     testArea()))
    , m_rgPMFrequency(new RadioGroup(
          QStringLiteral(" Frequenz "),
          {QStringLiteral("0 Hz (aus)"), QStringLiteral("2 Hz"), QStringLiteral("4 Hz")},
          testArea()))
    , m_rgFMDeviation(new RadioGroup(
          QStringLiteral(" Abweichung "),
          {QStringLiteral("0 % (aus)"), QStringLiteral("5 %"), QStringLiteral("10 %")}, testArea()))
    , m_rgFMFrequency(new RadioGroup(
          QStringLiteral(" Frequenz "),
          {QStringLiteral("2 Hz"), QStringLiteral("4 Hz"), QStringLiteral("8 Hz")}, testArea()))
{
    setWindowTitle(QStringLiteral("Signal + Vertäubung"));
    m_cmbSignalPhone->setObjectName(QStringLiteral("cmbSignalPhone"));
    m_cmbSignalType->setObjectName(QStringLiteral("cmbSignalType"));
    m_rgSignalMode->setObjectName(QStringLiteral("rgSignalMode"));
    m_cbHearingAid->setObjectName(QStringLiteral("cbHearingAid"));
    m_cmbMaskingPhone->setObjectName(QStringLiteral("cmbMaskingPhone"));
    m_cmbMaskingSignalType->setObjectName(QStringLiteral("cmbMaskingSignalType"));
    m_rgMaskingMode->setObjectName(QStringLiteral("rgMaskingMode"));
    m_rgPMFrequency->setObjectName(QStringLiteral("rgPMFrequency"));
    m_rgFMDeviation->setObjectName(QStringLiteral("rgFMDeviation"));
    m_rgFMFrequency->setObjectName(QStringLiteral("rgFMFrequency"));

    for (QComboBox *c :
         {m_cmbSignalPhone, m_cmbSignalType, m_cmbMaskingPhone, m_cmbMaskingSignalType}) {
        // With a minimum of 16 characters, the size hint no longer grows to fit the longest
        // transducer name.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(16);
    }
    m_cmbSignalPhone->addItems(kPhones);
    m_cmbSignalType->addItems(kSignalTypes);
    m_cmbMaskingPhone->addItems(kPhones);
    // The masking combo gets one item more than the signal combo; showScheme relies on this
    // difference when it picks a fallback for the signal combo.
    m_cmbMaskingPhone->addItem(QStringLiteral("Luftleitung 4"));
    // Copied from the signal combo rather than from kSignalTypes, so the two lists cannot drift
    // apart.
    for (int i = 0; i < m_cmbSignalType->count(); ++i)
        m_cmbMaskingSignalType->addItem(m_cmbSignalType->itemText(i));
    // FM frequency stays off until a deviation is chosen; applyEnabling keeps this rule from then
    // on.
    m_rgFMFrequency->setEnabled(false);

    // Puts a label in column 0 and its combo in column 1 of the given row; the buddy sends the
    // label's focus to the combo.
    auto labelled = [this](const QString &text, QComboBox *combo, QGridLayout *grid, int row) {
        auto *label = new QLabel(text, testArea());
        label->setBuddy(combo);
        grid->addWidget(label, row, 0);
        grid->addWidget(combo, row, 1);
    };
    auto *signal = new QGridLayout;
    labelled(QStringLiteral("Kopfhörer/Lautsprecher"), m_cmbSignalPhone, signal, 0);
    labelled(QStringLiteral("Signalart"), m_cmbSignalType, signal, 1);
    signal->addWidget(m_rgSignalMode, 2, 0, 1, 2);
    signal->addWidget(m_cbHearingAid, 3, 0, 1, 2);
    auto *masking = new QGridLayout;
    labelled(QStringLiteral("Kopfhörer/Lautsprecher"), m_cmbMaskingPhone, masking, 0);
    labelled(QStringLiteral("Signalart"), m_cmbMaskingSignalType, masking, 1);
    masking->addWidget(m_rgMaskingMode, 2, 0, 1, 2);
    masking->setRowStretch(3, 1);

    auto *pm = new QHBoxLayout;
    pm->addWidget(m_rgPMFrequency);
    auto *fm = new QHBoxLayout;
    fm->addWidget(m_rgFMDeviation);
    fm->addWidget(m_rgFMFrequency);

    auto *top = new QHBoxLayout;
    top->addWidget(groupWith(QStringLiteral(" &Signal "), signal, testArea()));
    top->addWidget(groupWith(QStringLiteral(" &Vertäubung "), masking, testArea()));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(groupWith(QStringLiteral("&Pulsmodulation"), pm, testArea()));
    // Stretch factor 1 gives the spare width to the FM group, which holds two radio groups.
    bottom->addWidget(groupWith(QStringLiteral("&Frequenzmodulation"), fm, testArea()), 1);
    auto *all = new QVBoxLayout(testArea());
    all->setContentsMargins(0, 0, 0, 0);
    all->addLayout(top);
    all->addLayout(bottom);

    // Both steps run on every change, because enabling and greying each depend on the current
    // choices in other widgets.
    auto refresh = [this] {
        applyEnabling();
        applyGrey();
    };
    // Signal mode, masking mode, hearing aid and FM frequency are not connected, since neither
    // applyEnabling nor applyGrey reads them.
    for (QComboBox *c :
         {m_cmbSignalPhone, m_cmbSignalType, m_cmbMaskingPhone, m_cmbMaskingSignalType})
        connect(c, &QComboBox::currentIndexChanged, this, refresh);
    for (RadioGroup *g : {m_rgPMFrequency, m_rgFMDeviation})
        connect(g, &RadioGroup::itemIndexChanged, this, refresh);

    // Runs last, once every widget exists and the refresh connections are in place.
    initialise();
}

// Example: code 1 gives item 0 (Luftleitung 1) and code 9 gives item 7, which only the masking
// combo has; codes 0, 2 and 8, and any code outside 0 .. 9, give item 1.
int AudiogramSignalSchemeForm::phoneItemOf(int code)
{
    static const int items[] = {1, 0, 1, 2, 3, 4, 5, 6, 1, 7};
    return code >= 0 && code <= 9 ? items[code] : 1;
}

void AudiogramSignalSchemeForm::setEquippedPhones(TransducerSet phones)
{
    // Greying depends on the equipped set, so it is redone here; enabling does not read that set.
    SignalSchemeForm::setEquippedPhones(phones);
    applyGrey();
}

std::unique_ptr<SignalScheme> AudiogramSignalSchemeForm::schemeClass() const
{
    return std::make_unique<AudiogramSignalScheme>();
}

std::unique_ptr<SignalSchemeRegistry> AudiogramSignalSchemeForm::registryClass() const
{
    return std::make_unique<AudiogramSignalSchemeRegistry>();
}

void AudiogramSignalSchemeForm::showScheme(const SignalScheme &base)
{
    // A scheme of another type is ignored, and the form keeps its current state.
    const auto *s = dynamic_cast<const AudiogramSignalScheme *>(&base);
    if (!s)
        return;
    const int signalItem = phoneItemOf(s->signalPhone);
    // The signal combo only has items 0 .. 6, so item 7 (code 9) falls back to item 1.
    m_cmbSignalPhone->setCurrentIndex(signalItem < m_cmbSignalPhone->count() ? signalItem : 1);
    m_cmbMaskingPhone->setCurrentIndex(phoneItemOf(s->maskingPhone));
    const int type = s->signalType;
    const int maskingType = s->maskingSignalType;
    // Types 1 .. 5 map to items 0 .. 4; a value outside that range shows item 0 for the signal
    // channel but item 1 for the masking channel.
    m_cmbSignalType->setCurrentIndex(type >= 1 && type <= 5 ? type - 1 : 0);
    m_cmbMaskingSignalType->setCurrentIndex(maskingType >= 1 && maskingType <= 5 ? maskingType - 1
                                                                                 : 1);
    // An index above a group's last item shows item 0.
    m_rgSignalMode->setItemIndex(s->signalMode <= 1 ? s->signalMode : 0);
    m_cbHearingAid->setChecked(s->hearingAid != 0);
    m_rgMaskingMode->setItemIndex(s->maskingMode <= 3 ? s->maskingMode : 0);
    m_rgPMFrequency->setItemIndex(itemIndexOfPM(s->pmFrequency));
    m_rgFMDeviation->setItemIndex(s->fmDeviation <= 2 ? s->fmDeviation : 0);
    m_rgFMFrequency->setItemIndex(s->fmFrequency <= 2 ? s->fmFrequency : 0);
    // The setters above fire refresh only when an index actually changed, so these calls apply the
    // final state in every case.
    applyEnabling();
    applyGrey();
}

AudiogramSignalScheme AudiogramSignalSchemeForm::scheme() const
{
    // Maps a PM item to its code: off, 2 Hz, 4 Hz; it is the inverse of itemIndexOfPM.
    static const uint8_t pmCodes[] = {0, 5, 6};
    AudiogramSignalScheme s;
    s.signalPhone = uint8_t(m_cmbSignalPhone->currentIndex() + 1);
    s.signalType = uint8_t(m_cmbSignalType->currentIndex() + 1);
    // std::max turns a negative item index into 0 before the cast to uint8_t.
    s.signalMode = uint8_t(std::max(0, m_rgSignalMode->itemIndex()));
    s.hearingAid = m_cbHearingAid->isChecked() ? 1 : 0;
    s.maskingPhone = uint8_t(maskingPhoneCode(m_cmbMaskingPhone->currentIndex()));
    s.maskingSignalType = uint8_t(m_cmbMaskingSignalType->currentIndex() + 1);
    s.maskingMode = uint8_t(std::max(0, m_rgMaskingMode->itemIndex()));
    // Clamped before indexing, so any item index stays inside the three-entry table.
    s.pmFrequency = pmCodes[std::clamp(m_rgPMFrequency->itemIndex(), 0, 2)];
    s.fmDeviation = uint8_t(std::max(0, m_rgFMDeviation->itemIndex()));
    s.fmFrequency = uint8_t(std::max(0, m_rgFMFrequency->itemIndex()));
    return s;
}

std::unique_ptr<SignalScheme> AudiogramSignalSchemeForm::createScheme() const
{
    return std::make_unique<AudiogramSignalScheme>(scheme());
}

QString AudiogramSignalSchemeForm::checkCombination() const
{
    // Checks the current choices against the equipped transducers; the returned text comes from
    // audiogramCheckCombination.
    return audiogramCheckCombination(scheme(), equippedPhones());
}

// Example: with PM at 2 Hz the deviation group is disabled; with a deviation of 5 % the PM group
// is disabled and the FM frequency group is enabled.
void AudiogramSignalSchemeForm::applyEnabling()
{
    // Pulse and frequency modulation exclude each other.
    m_rgFMDeviation->setEnabled(m_rgPMFrequency->itemIndex() == 0);
    m_rgPMFrequency->setEnabled(m_rgFMDeviation->itemIndex() == 0);
    m_rgFMFrequency->setEnabled(m_rgFMDeviation->itemIndex() != 0);
    // A hearing aid is measured in the free field only.
    const int signalPhone = m_cmbSignalPhone->currentIndex() + 1;
    m_cbHearingAid->setEnabled(signalPhone == tdFFLateral || signalPhone == tdFFFrontal);
}

// Only applyGrey's mark sets foreground data, so its presence alone means the item is grey.
bool AudiogramSignalSchemeForm::isGrey(const QComboBox *combo, int item)
{
    return combo->itemData(item, Qt::ForegroundRole).isValid();
}

void AudiogramSignalSchemeForm::applyGrey()
{
    // Each list is judged against the other channel's current choice, so changing one combo can
    // grey or ungrey items in the other.
    const TransducerSet equipped = equippedPhones();
    const int signalPhone = m_cmbSignalPhone->currentIndex() + 1;
    const int maskingPhone = maskingPhoneCode(m_cmbMaskingPhone->currentIndex());
    const int signalType = m_cmbSignalType->currentIndex() + 1;
    const int maskingType = m_cmbMaskingSignalType->currentIndex() + 1;
    // An empty QVariant removes the brush, which returns the item to the default foreground that
    // isGrey reports as not grey.
    auto mark = [](QComboBox *combo, int item, bool grey) {
        combo->setItemData(item, grey ? QVariant(QBrush(kGrey)) : QVariant(), Qt::ForegroundRole);
    };
    // A signal transducer is grey when it is not equipped or cannot pair with the current masking
    // transducer.
    for (int i = 0; i < m_cmbSignalPhone->count(); ++i) {
        const int code = i + 1;
        mark(m_cmbSignalPhone, i,
             !containsTransducer(equipped, code) ||
                 !audiogramTransducerPairAllowed(code, maskingPhone, equipped));
    }
    for (int i = 0; i < m_cmbMaskingPhone->count(); ++i) {
        // Codes go through maskingPhoneCode, so the eighth item is judged as tdAC4.
        const int code = maskingPhoneCode(i);
        mark(m_cmbMaskingPhone, i,
             !containsTransducer(equipped, code) ||
                 !audiogramTransducerPairAllowed(signalPhone, code, equipped));
    }
    // Signal types are judged only against each other, not against the equipped set.
    for (int i = 0; i < m_cmbSignalType->count(); ++i)
        mark(m_cmbSignalType, i, !audiogramSignalTypePairAllowed(i + 1, maskingType));
    for (int i = 0; i < m_cmbMaskingSignalType->count(); ++i)
        mark(m_cmbMaskingSignalType, i, !audiogramSignalTypePairAllowed(signalType, i + 1));
}

} // namespace lyr
