#pragma once

#include "tone/SignalSchemeForm.h"

class QCheckBox;

namespace lyr {

class EarphoneComboBox;

// The Fowler scheme dialog: the earphone of both channels and the switch
// "zwei Frequenzen" above the scheme controls of every scheme dialog.
class FowlerSignalSchemeForm : public SignalSchemeForm
{
    Q_OBJECT
public:
    explicit FowlerSignalSchemeForm(QWidget *parent = nullptr);

    void setEquippedPhones(TransducerSet phones) override;
    QString checkCombination() const override;
    std::unique_ptr<SignalScheme> schemeClass() const override;
    std::unique_ptr<SignalSchemeRegistry> registryClass() const override;
    void showScheme(const SignalScheme &scheme) override;
    std::unique_ptr<SignalScheme> createScheme() const override;

    EarphoneComboBox *cmbSignalPhone() const { return m_cmbSignalPhone; }
    QCheckBox *chkbxUseSecondFrequency() const { return m_chkbxUseSecondFrequency; }

private:
    EarphoneComboBox *m_cmbSignalPhone;
    QCheckBox *m_chkbxUseSecondFrequency;
};

} // namespace lyr
