/*
 * Builds the fixed-frequency Bekesy scheme dialog and converts between its controls and a
 * FixedBekesySignalScheme. The constructor creates the earphone box, the modulation list and the
 * speed and masking radio groups, lays them out in the test area and then calls initialise().
 * showScheme turns stored codes into control indices and shows the first item for a code it does
 * not know. createScheme turns the indices back into codes, and kToneModes ties the order of the
 * modulation list to the tone-mode codes.
 */
#include "FixedBekesySignalSchemeForm.h"

#include "tone/EarphoneComboBox.h"
#include "tone/FixedBekesySignalScheme.h"
#include "tone/FowlerSignalScheme.h"
#include "tone/RadioGroup.h"
#include "tone/SignalSchemeRegistry.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace lyr {

namespace {
// The tone modes of the modulation items: continuous, pulse 1:1, 1:2, 1:3.
constexpr uint8_t kToneModes[4] = {tmContinuous, tmPulse11, tmPulse12, tmPulse13};
} // namespace

FixedBekesySignalSchemeForm::FixedBekesySignalSchemeForm(QWidget *parent)
    : SignalSchemeForm(parent)
    , m_cmbSignalPhone(new EarphoneComboBox)
    , m_cmbSignalModulation(new QComboBox)
    , m_rgSignalChange(new RadioGroup(
          QString(), {QStringLiteral("Slow (2.5dB/s)"), QStringLiteral("Fast (5dB/s)")}))
    , m_rgMaskingMode(new RadioGroup(
          QStringLiteral(" Vertäubungsart "),
          {QStringLiteral("keine"), QStringLiteral("gleitend"), QStringLiteral("fest")}))
{
    m_cmbSignalPhone->setObjectName(QStringLiteral("cmbSignalPhone"));
    m_cmbSignalModulation->setObjectName(QStringLiteral("cmbSignalModulation"));
    m_rgSignalChange->setObjectName(QStringLiteral("rgSignalChange"));
    m_rgMaskingMode->setObjectName(QStringLiteral("rgMaskingMode"));
    m_cmbSignalModulation->addItems({QStringLiteral("Dauerton"), QStringLiteral("Puls 1:1"),
                                     QStringLiteral("Puls 1:2"), QStringLiteral("Puls 1:3")});
    // Slow speed and no masking are selected before any scheme is shown, so a fresh form's
    // createScheme gives scSlow and mmNone.
    m_rgSignalChange->setItemIndex(0);
    m_rgMaskingMode->setItemIndex(0);

    auto *signal = new QGroupBox(QStringLiteral(" &Signal "), testArea());
    auto *grid = new QGridLayout(signal);
    // Each row of the signal group puts its label in column 0 and its field in column 1, and the
    // label is made the buddy of that field.
    const struct
    {
        const char *text;
        QWidget *field;
    } rows[3] = {{"Kopfhörer", m_cmbSignalPhone},
                 {"Signalmodulation", m_cmbSignalModulation},
                 {"Signaländerung", m_rgSignalChange}};
    for (int r = 0; r < 3; ++r) {
        // fromUtf8 because the row texts are plain char literals that contain non-ASCII letters.
        auto *label = new QLabel(QString::fromUtf8(rows[r].text));
        label->setBuddy(rows[r].field);
        grid->addWidget(label, r, 0);
        grid->addWidget(rows[r].field, r, 1);
    }
    // The signal group takes all spare width (stretch 1), and the masking group keeps its own
    // width to the right of it.
    auto *all = new QHBoxLayout(testArea());
    all->setContentsMargins(0, 0, 0, 0);
    all->addWidget(signal, 1);
    all->addWidget(m_rgMaskingMode);
    initialise();
}

void FixedBekesySignalSchemeForm::setEquippedPhones(TransducerSet phones)
{
    SignalSchemeForm::setEquippedPhones(phones);
    m_cmbSignalPhone->setEquippedPhones(phones);
}

QString FixedBekesySignalSchemeForm::checkCombination() const
{
    return earphoneCheckCombination(m_cmbSignalPhone->transducer(), equippedPhones());
}

std::unique_ptr<SignalScheme> FixedBekesySignalSchemeForm::schemeClass() const
{
    return std::make_unique<FixedBekesySignalScheme>();
}

std::unique_ptr<SignalSchemeRegistry> FixedBekesySignalSchemeForm::registryClass() const
{
    return std::make_unique<FixedBekesySignalSchemeRegistry>();
}

void FixedBekesySignalSchemeForm::showScheme(const SignalScheme &base)
{
    const auto *s = dynamic_cast<const FixedBekesySignalScheme *>(&base);
    if (!s)
        return;
    // Transducer codes 1..3 become combo indices 0..2; any other code shows the first earphone.
    m_cmbSignalPhone->setCurrentIndex(
        s->signalPhone >= tdAC1 && s->signalPhone <= tdAC3 ? s->signalPhone - 1 : 0);
    int modulation = 0;
    // Looks up the tone mode's position in kToneModes. For example, tmPulse12 gives index 2, and a
    // mode that is not in the table leaves index 0 (Dauerton).
    for (int i = 0; i < 4; ++i) {
        if (kToneModes[i] == s->toneMode)
            modulation = i;
    }
    m_cmbSignalModulation->setCurrentIndex(modulation);
    // Only scSlow selects the slow button; scFast and any other code select fast.
    m_rgSignalChange->setItemIndex(s->signalChange == FixedBekesySignalScheme::scSlow ? 0 : 1);
    m_rgMaskingMode->setItemIndex(
        s->maskingMode <= FixedBekesySignalScheme::mmFixed ? s->maskingMode : 0);
}

std::unique_ptr<SignalScheme> FixedBekesySignalSchemeForm::createScheme() const
{
    auto s = std::make_unique<FixedBekesySignalScheme>();
    s->signalPhone = uint8_t(m_cmbSignalPhone->transducer());
    // The clamp keeps an index of -1 (no current item) inside the four table entries.
    s->toneMode = kToneModes[std::clamp(m_cmbSignalModulation->currentIndex(), 0, 3)];
    s->signalChange = m_rgSignalChange->itemIndex() == 0 ? FixedBekesySignalScheme::scSlow
                                                         : FixedBekesySignalScheme::scFast;
    // A radio index of -1 becomes 0 (none); any other index is the masking code itself, 0..2.
    s->maskingMode = uint8_t(std::max(0, m_rgMaskingMode->itemIndex()));
    return s;
}

} // namespace lyr
