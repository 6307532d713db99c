#pragma once

#include "tone/SignalSchemeForm.h"

class QCheckBox;
class QComboBox;

namespace lyr {

class AudiogramSignalScheme;
class RadioGroup;

// The audiogram's scheme dialog ("Signal + Vertäubung"): transducer, signal
// type, presentation and hearing aid of the signal channel; transducer, signal
// type and masking mode of the masking channel; pulse or frequency
// modulation. Items whose choice would be rejected are drawn grey but stay
// selectable; OK and saving check the combination.
class AudiogramSignalSchemeForm : public SignalSchemeForm
{
    Q_OBJECT
public:
    explicit AudiogramSignalSchemeForm(QWidget *parent = nullptr);

    void setEquippedPhones(TransducerSet phones) override;
    QString checkCombination() const override;
    std::unique_ptr<SignalScheme> schemeClass() const override;
    std::unique_ptr<SignalSchemeRegistry> registryClass() const override;
    void showScheme(const SignalScheme &scheme) override;
    std::unique_ptr<SignalScheme> createScheme() const override;

    // Combo item of a transducer code: the code without an item shows
    // "Luftleitung 2 (Sennheiser HDA 200)".
    static int phoneItemOf(int code);

    QComboBox *cmbSignalPhone() const { return m_cmbSignalPhone; }
    QComboBox *cmbSignalType() const { return m_cmbSignalType; }
    RadioGroup *rgSignalMode() const { return m_rgSignalMode; }
    QCheckBox *cbHearingAid() const { return m_cbHearingAid; }
    QComboBox *cmbMaskingPhone() const { return m_cmbMaskingPhone; }
    QComboBox *cmbMaskingSignalType() const { return m_cmbMaskingSignalType; }
    RadioGroup *rgMaskingMode() const { return m_rgMaskingMode; }
    RadioGroup *rgPMFrequency() const { return m_rgPMFrequency; }
    RadioGroup *rgFMDeviation() const { return m_rgFMDeviation; }
    RadioGroup *rgFMFrequency() const { return m_rgFMFrequency; }

    // Whether an item is drawn grey.
    static bool isGrey(const QComboBox *combo, int item);

private:
    AudiogramSignalScheme scheme() const;
    void applyEnabling();
    void applyGrey();

    QComboBox *m_cmbSignalPhone;
    QComboBox *m_cmbSignalType;
    RadioGroup *m_rgSignalMode;
    QCheckBox *m_cbHearingAid;
    QComboBox *m_cmbMaskingPhone;
    QComboBox *m_cmbMaskingSignalType;
    RadioGroup *m_rgMaskingMode;
    RadioGroup *m_rgPMFrequency;
    RadioGroup *m_rgFMDeviation;
    RadioGroup *m_rgFMFrequency;
};

} // namespace lyr
