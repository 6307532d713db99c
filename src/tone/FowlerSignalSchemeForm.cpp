/*
 * Puts the Fowler controls (a "Signal" group with a labelled earphone combo box and the
 * two-frequency check box) into the test area of the common scheme form. It also converts between
 * those controls and FowlerSignalScheme. showScheme copies a scheme into the controls and
 * createScheme builds a new scheme from them. checkCombination reports an earphone the audiometer
 * does not have. setEquippedPhones passes the equipped set both to the base and to the combo box.
 */
#include "FowlerSignalSchemeForm.h"

#include "tone/EarphoneComboBox.h"
#include "tone/FowlerSignalScheme.h"
#include "tone/SignalSchemeRegistry.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace lyr {

FowlerSignalSchemeForm::FowlerSignalSchemeForm(QWidget *parent)
    : SignalSchemeForm(parent)
    , m_cmbSignalPhone(new EarphoneComboBox)
    , m_chkbxUseSecondFrequency(new QCheckBox(QStringLiteral("zwei Frequenzen")))
{
    m_cmbSignalPhone->setObjectName(QStringLiteral("cmbSignalPhone"));
    m_chkbxUseSecondFrequency->setObjectName(QStringLiteral("chkbxUseSecondFrequency"));
    // The group goes into testArea(), the base form's place for test-specific controls. The outer
    // layout has no margins, so the group fills that area.
    auto *signal = new QGroupBox(QStringLiteral(" &Signal "), testArea());
    auto *column = new QVBoxLayout(signal);
    auto *label = new QLabel(QStringLiteral("Kopfhörer/Lautsprecher"));
    label->setBuddy(m_cmbSignalPhone);
    column->addWidget(label);
    column->addWidget(m_cmbSignalPhone);
    column->addWidget(m_chkbxUseSecondFrequency);
    auto *all = new QVBoxLayout(testArea());
    all->setContentsMargins(0, 0, 0, 0);
    all->addWidget(signal);
    initialise();
}

void FowlerSignalSchemeForm::setEquippedPhones(TransducerSet phones)
{
    // The base keeps the set for equippedPhones(), which checkCombination compares the chosen
    // transducer against.
    SignalSchemeForm::setEquippedPhones(phones);
    m_cmbSignalPhone->setEquippedPhones(phones);
}

QString FowlerSignalSchemeForm::checkCombination() const
{
    return earphoneCheckCombination(m_cmbSignalPhone->transducer(), equippedPhones());
}

std::unique_ptr<SignalScheme> FowlerSignalSchemeForm::schemeClass() const
{
    return std::make_unique<FowlerSignalScheme>();
}

std::unique_ptr<SignalSchemeRegistry> FowlerSignalSchemeForm::registryClass() const
{
    return std::make_unique<FowlerSignalSchemeRegistry>();
}

void FowlerSignalSchemeForm::showScheme(const SignalScheme &base)
{
    // A scheme of another type leaves the controls as they are instead of failing.
    const auto *s = dynamic_cast<const FowlerSignalScheme *>(&base);
    if (!s)
        return;
    m_cmbSignalPhone->setTransducer(s->signalPhone);
    m_chkbxUseSecondFrequency->setChecked(s->useSecondFrequency != 0);
}

std::unique_ptr<SignalScheme> FowlerSignalSchemeForm::createScheme() const
{
    auto s = std::make_unique<FowlerSignalScheme>();
    s->signalPhone = uint8_t(m_cmbSignalPhone->transducer());
    // Stored as 0 or 1, the range validate keeps.
    s->useSecondFrequency = m_chkbxUseSecondFrequency->isChecked() ? 1 : 0;
    return s;
}

} // namespace lyr
