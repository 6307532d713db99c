#pragma once

#include "tone/SignalSchemeForm.h"

class QComboBox;

namespace lyr {

class EarphoneComboBox;
class RadioGroup;

// The fixed-frequency Bekesy scheme dialog: earphone, the test tone's
// modulation, the speed of the level change and the masking of the other
// ear, above the scheme controls of every scheme dialog.
class FixedBekesySignalSchemeForm : public SignalSchemeForm
{
    Q_OBJECT
public:
    explicit FixedBekesySignalSchemeForm(QWidget *parent = nullptr);

    void setEquippedPhones(TransducerSet phones) override;
    QString checkCombination() const override;
    std::unique_ptr<SignalScheme> schemeClass() const override;
    std::unique_ptr<SignalSchemeRegistry> registryClass() const override;
    void showScheme(const SignalScheme &scheme) override;
    std::unique_ptr<SignalScheme> createScheme() const override;

    EarphoneComboBox *cmbSignalPhone() const { return m_cmbSignalPhone; }
    QComboBox *cmbSignalModulation() const { return m_cmbSignalModulation; }
    RadioGroup *rgSignalChange() const { return m_rgSignalChange; }
    RadioGroup *rgMaskingMode() const { return m_rgMaskingMode; }

private:
    EarphoneComboBox *m_cmbSignalPhone;
    QComboBox *m_cmbSignalModulation;
    RadioGroup *m_rgSignalChange;
    RadioGroup *m_rgMaskingMode;
};

} // namespace lyr
