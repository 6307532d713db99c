#pragma once

#include "tone/SignalSchemeForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSlider;

namespace lyr {

class SpeechSignalScheme;

// The speech tests' scheme dialog ("Signal + Vertäubung"): transducer, source
// and hearing aid of the speech; transducer, source and kind of the masking;
// the monitor. Items whose choice would be rejected are drawn grey but stay
// selectable; "Störgeräusch" is offered only for transducer pairs that allow
// competing noise.
class SpeechSignalSchemeForm : public SignalSchemeForm
{
    Q_OBJECT
public:
    explicit SpeechSignalSchemeForm(QWidget *parent = nullptr);

    void setEquippedPhones(TransducerSet phones) override;
    QString checkCombination() const override;
    std::unique_ptr<SignalScheme> schemeClass() const override;
    std::unique_ptr<SignalSchemeRegistry> registryClass() const override;
    void showScheme(const SignalScheme &scheme) override;
    std::unique_ptr<SignalScheme> createScheme() const override;

    QComboBox *cmbSignalPhone() const { return m_cmbSignalPhone; }
    QComboBox *cmbSignalType() const { return m_cmbSignalType; }
    QComboBox *cmbHearingAid() const { return m_cmbHearingAid; }
    QComboBox *cmbMaskingPhone() const { return m_cmbMaskingPhone; }
    QComboBox *cmbMaskingSignalType() const { return m_cmbMaskingSignalType; }
    QRadioButton *rbtnNoMasking() const { return m_rbtnNoMasking; }
    QRadioButton *rbtnManualMasking() const { return m_rbtnManualMasking; }
    QRadioButton *rbtnNoiseField() const { return m_rbtnNoiseField; }
    QSlider *tbrMonitorLevel() const { return m_tbrMonitorLevel; }
    QCheckBox *cbSignalMonitor() const { return m_cbSignalMonitor; }
    QCheckBox *cbMaskingMonitor() const { return m_cbMaskingMonitor; }

    // Whether an item is drawn grey.
    static bool isGrey(const QComboBox *combo, int item);
    // The monitor position of a level: the highest position whose level is not
    // above it, else 0.
    static int monitorPosition(int level);

private:
    SpeechSignalScheme scheme() const;
    void transducersChanged();
    void showMonitorLevel();

    QComboBox *m_cmbSignalPhone;
    QComboBox *m_cmbSignalType;
    QComboBox *m_cmbHearingAid;
    QComboBox *m_cmbMaskingPhone;
    QComboBox *m_cmbMaskingSignalType;
    QRadioButton *m_rbtnNoMasking;
    QRadioButton *m_rbtnManualMasking;
    QRadioButton *m_rbtnNoiseField;
    QSlider *m_tbrMonitorLevel;
    QLabel *m_lblMonitorLevel;
    QCheckBox *m_cbSignalMonitor;
    QCheckBox *m_cbMaskingMonitor;
};

} // namespace lyr
