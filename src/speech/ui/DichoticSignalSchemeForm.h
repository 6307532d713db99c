#pragma once

#include "tone/SignalSchemeForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

namespace lyr {

// The dichotic test's scheme dialog ("Signal + Vertäubung"): the headphone
// for both ears, the input pair the CD comes from, and the monitor. A
// headphone that is not fitted is drawn grey and refused on OK.
class DichoticSignalSchemeForm : public SignalSchemeForm
{
    Q_OBJECT
public:
    explicit DichoticSignalSchemeForm(QWidget *parent = nullptr);

    void setEquippedPhones(TransducerSet phones) override;
    QString checkCombination() const override;
    std::unique_ptr<SignalScheme> schemeClass() const override;
    std::unique_ptr<SignalSchemeRegistry> registryClass() const override;
    void showScheme(const SignalScheme &scheme) override;
    std::unique_ptr<SignalScheme> createScheme() const override;

    QComboBox *cmbSignalPhone() const { return m_cmbSignalPhone; }
    QComboBox *cmbSignalType() const { return m_cmbSignalType; }
    QSlider *tbrMonitorLevel() const { return m_tbrMonitorLevel; }
    QCheckBox *cbSignalMonitor() const { return m_cbSignalMonitor; }
    QCheckBox *cbMaskingMonitor() const { return m_cbMaskingMonitor; }

private:
    void markPhones();

    QComboBox *m_cmbSignalPhone;
    QComboBox *m_cmbSignalType;
    QSlider *m_tbrMonitorLevel;
    QLabel *m_lblMonitorLevel;
    QCheckBox *m_cbSignalMonitor;
    QCheckBox *m_cbMaskingMonitor;
};

} // namespace lyr
