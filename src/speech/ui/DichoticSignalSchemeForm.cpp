/*
 * Builds the dichotic scheme dialog and converts between its widgets and a DichoticSignalScheme.
 * The constructor lays out the headphone combo, the source combo and the monitor slider with its
 * two checkboxes in the base form's test area, then greys unfitted headphones and calls
 * initialise. showScheme loads a stored scheme into the widgets, createScheme reads them back into
 * a new scheme, and checkCombination hands the chosen headphone and the fitted set to
 * dichoticCheckCombination. Combo index i stands for transducer tdAC1 + i and for source
 * kSources[i], so the item order of both combos must match these mappings.
 */
#include "DichoticSignalSchemeForm.h"

#include "SpeechSignalSchemeForm.h"
#include "speech/AdaptiveSignalScheme.h"
#include "speech/SpeechSignalScheme.h"
#include "tone/SignalSchemeRegistry.h"

#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

namespace lyr {

namespace {

// Input for each item of the signal type combo, by index; the order must match the three items
// added to m_cmbSignalType below.
constexpr int kSources[3] = {psCDROMRight, psCDRight, psAUXRight};

} // namespace

DichoticSignalSchemeForm::DichoticSignalSchemeForm(QWidget *parent)
    : SignalSchemeForm(parent)
    , m_cmbSignalPhone(new QComboBox(testArea()))
    , m_cmbSignalType(new QComboBox(testArea()))
    , m_tbrMonitorLevel(new QSlider(Qt::Horizontal, testArea()))
    , m_lblMonitorLevel(new QLabel(testArea()))
    , m_cbSignalMonitor(new QCheckBox(QStringLiteral("Signal"), testArea()))
    , m_cbMaskingMonitor(new QCheckBox(QStringLiteral("Vertäubung"), testArea()))
{
    setWindowTitle(QStringLiteral("Signal + Vertäubung"));
    m_cmbSignalPhone->setObjectName(QStringLiteral("cmbSignalPhone"));
    m_cmbSignalType->setObjectName(QStringLiteral("cmbSignalType"));
    m_tbrMonitorLevel->setObjectName(QStringLiteral("tbrMonitorLevel"));
    m_cbSignalMonitor->setObjectName(QStringLiteral("cbSignalMonitor"));
    m_cbMaskingMonitor->setObjectName(QStringLiteral("cbMaskingMonitor"));
    m_cmbSignalPhone->addItems({QStringLiteral("Luftleitung 1 (Beyer DT 48)"),
                                QStringLiteral("Luftleitung 2 (Sennheiser HDA 200)"),
                                QStringLiteral("Luftleitung 3 (EARTone)")});
    m_cmbSignalType->addItems({QStringLiteral("CD ROM"), QStringLiteral("externe CD"),
                               QStringLiteral("Zusatzeingang (Aux)")});
    // Starting choice: the second headphone and the first source, kept until a scheme is shown.
    m_cmbSignalPhone->setCurrentIndex(1);
    m_cmbSignalType->setCurrentIndex(0);
    // Six positions, 0 to 5, each an index into SpeechSignalScheme::kMonitorLevels; showLevel and
    // createScheme read that array at the slider value, so the range must stay within its size.
    m_tbrMonitorLevel->setRange(0, 5);
    m_tbrMonitorLevel->setPageStep(1);
    m_tbrMonitorLevel->setTickPosition(QSlider::TicksBelow);

    auto *signal = new QGroupBox(QStringLiteral(" &Signal "), testArea());
    auto *grid = new QGridLayout(signal);
    grid->addWidget(new QLabel(QStringLiteral("Kopfhörer/Lautsprecher"), testArea()), 0, 0);
    grid->addWidget(m_cmbSignalPhone, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Signalart"), testArea()), 1, 0);
    grid->addWidget(m_cmbSignalType, 1, 1);
    auto *monitor = new QGroupBox(QStringLiteral(" &Monitor "), testArea());
    auto *monitorLayout = new QGridLayout(monitor);
    monitorLayout->addWidget(m_tbrMonitorLevel, 0, 0, 1, 2);
    monitorLayout->addWidget(m_lblMonitorLevel, 1, 0, 1, 2, Qt::AlignHCenter);
    monitorLayout->addWidget(m_cbSignalMonitor, 2, 0);
    monitorLayout->addWidget(m_cbMaskingMonitor, 2, 1);
    auto *all = new QVBoxLayout(testArea());
    all->setContentsMargins(0, 0, 0, 0);
    all->addWidget(signal);
    all->addWidget(monitor);

    // Called once directly after connecting, so the label shows the starting value before the
    // slider is ever moved.
    const auto showLevel = [this] {
        m_lblMonitorLevel->setText(QStringLiteral("%1 dB").arg(
            SpeechSignalScheme::kMonitorLevels[m_tbrMonitorLevel->value()]));
    };
    connect(m_tbrMonitorLevel, &QSlider::valueChanged, this, showLevel);
    showLevel();
    markPhones();
    initialise();
}

void DichoticSignalSchemeForm::setEquippedPhones(TransducerSet phones)
{
    SignalSchemeForm::setEquippedPhones(phones);
    // The grey marks depend on the fitted set, so they are redrawn each time it changes.
    markPhones();
}

void DichoticSignalSchemeForm::markPhones()
{
    // Item i is transducer tdAC1 + i; a fitted one gets an empty value (the default colour), an
    // unfitted one a grey brush. Unfitted items stay selectable; only checkCombination refuses
    // them.
    for (int i = 0; i < m_cmbSignalPhone->count(); ++i)
        m_cmbSignalPhone->setItemData(i,
                                      containsTransducer(equippedPhones(), tdAC1 + i)
                                          ? QVariant()
                                          : QVariant(QBrush(QColor(0x80, 0x80, 0x80))),
                                      Qt::ForegroundRole);
}

QString DichoticSignalSchemeForm::checkCombination() const
{
    return dichoticCheckCombination(tdAC1 + m_cmbSignalPhone->currentIndex(), equippedPhones());
}

std::unique_ptr<SignalScheme> DichoticSignalSchemeForm::schemeClass() const
{
    return std::make_unique<DichoticSignalScheme>();
}

std::unique_ptr<SignalSchemeRegistry> DichoticSignalSchemeForm::registryClass() const
{
    return std::make_unique<DichoticSignalSchemeRegistry>();
}

void DichoticSignalSchemeForm::showScheme(const SignalScheme &base)
{
    // A scheme of any other class is ignored, and the widgets keep their values.
    const auto *s = dynamic_cast<const DichoticSignalScheme *>(&base);
    if (!s)
        return;
    // A headphone outside tdAC1 to tdAC3 leaves the combo as it is.
    if (s->signalPhone >= tdAC1 && s->signalPhone <= tdAC3)
        m_cmbSignalPhone->setCurrentIndex(s->signalPhone - tdAC1);
    // The stored input: a scheme reopened and confirmed must keep it.
    const auto *at = std::find(std::begin(kSources), std::end(kSources), int(s->signalSource));
    // Example: a stored psCDRight is found at position 1, so the combo shows "externe CD"; a
    // source not in kSources falls back to index 0, "CD ROM".
    m_cmbSignalType->setCurrentIndex(at == std::end(kSources) ? 0 : int(at - std::begin(kSources)));
    m_tbrMonitorLevel->setValue(SpeechSignalSchemeForm::monitorPosition(s->monitorLevel));
    m_cbSignalMonitor->setChecked(s->signalMonitor != 0);
    m_cbMaskingMonitor->setChecked(s->maskingMonitor != 0);
}

std::unique_ptr<SignalScheme> DichoticSignalSchemeForm::createScheme() const
{
    auto s = std::make_unique<DichoticSignalScheme>();
    // max keeps an index of -1 from going below tdAC1, and clamp keeps the source index within the
    // three entries of kSources.
    s->signalPhone = uint8_t(tdAC1 + std::max(0, m_cmbSignalPhone->currentIndex()));
    s->signalSource = uint8_t(kSources[std::clamp(m_cmbSignalType->currentIndex(), 0, 2)]);
    s->monitorLevel = SpeechSignalScheme::kMonitorLevels[m_tbrMonitorLevel->value()];
    s->signalMonitor = m_cbSignalMonitor->isChecked() ? 1 : 0;
    s->maskingMonitor = m_cbMaskingMonitor->isChecked() ? 1 : 0;
    return s;
}

} // namespace lyr
