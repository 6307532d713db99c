#pragma once

#include "tone/SignalSchemeForm.h"

#include <cstdint>

class QComboBox;
class QLabel;
class QRadioButton;
class QSlider;
class QWidget;

namespace lyr {

class AdaptiveSignalScheme;

// The adaptive test's scheme dialog ("Signal + Vertäubung"): the measuring
// condition (in quiet, ILD with the noise from -90°, 0° or +90°, BILD from
// -90° or +90°), transducer, source, start level and side of the speech,
// source and level of the noise. The noise transducer follows from the
// condition. Transducers the condition cannot use are drawn grey but stay
// selectable; OK refuses them.
class AdaptiveSignalSchemeForm : public SignalSchemeForm
{
    Q_OBJECT
public:
    explicit AdaptiveSignalSchemeForm(QWidget *parent = nullptr);

    void setEquippedPhones(TransducerSet phones) override;
    QString checkCombination() const override;
    std::unique_ptr<SignalScheme> schemeClass() const override;
    std::unique_ptr<SignalSchemeRegistry> registryClass() const override;
    void showScheme(const SignalScheme &scheme) override;
    std::unique_ptr<SignalScheme> createScheme() const override;

    uint8_t adaptiveTestType() const { return m_type; }
    bool isPhoneAllowed(int phone) const;
    static bool isGrey(const QComboBox *combo, int item);

    QRadioButton *rbMonaural() const { return m_rbMonaural; }
    QRadioButton *rbILD() const { return m_rbILD; }
    QRadioButton *rbBILD() const { return m_rbBILD; }
    QRadioButton *rbILDM90() const { return m_rbILDM90; }
    QRadioButton *rbILD0() const { return m_rbILD0; }
    QRadioButton *rbILDP90() const { return m_rbILDP90; }
    QRadioButton *rbBILDM90() const { return m_rbBILDM90; }
    QRadioButton *rbBILDP90() const { return m_rbBILDP90; }
    QComboBox *cmbSignalPhone() const { return m_cmbSignalPhone; }
    QComboBox *cmbSignalPreSelector() const { return m_cmbSignalPreSelector; }
    QComboBox *cmbMaskingPreSelector() const { return m_cmbMaskingPreSelector; }
    QSlider *tbrSignalLevel() const { return m_tbrSignalLevel; }
    QSlider *tbrMaskingLevel() const { return m_tbrMaskingLevel; }
    QRadioButton *rbSignalRight() const { return m_rbSignalRight; }
    QRadioButton *rbSignalLeft() const { return m_rbSignalLeft; }
    QLabel *lblMaskingPhoneValue() const { return m_lblMaskingPhoneValue; }

private:
    void setAdaptiveTestType(uint8_t type);
    void testTypeGroupClick();
    void testTypeClick(QRadioButton *button);
    void signalPhoneChange(int item);

    uint8_t m_type = 0;
    uint8_t m_signalPhone = 2;
    uint8_t m_maskingPhone = 0;
    QRadioButton *m_rbMonaural;
    QRadioButton *m_rbILD;
    QRadioButton *m_rbBILD;
    QWidget *m_pnlILD;
    QWidget *m_pnlBILD;
    QRadioButton *m_rbILDM90;
    QRadioButton *m_rbILD0;
    QRadioButton *m_rbILDP90;
    QRadioButton *m_rbBILDM90;
    QRadioButton *m_rbBILDP90;
    QComboBox *m_cmbSignalPhone;
    QComboBox *m_cmbSignalPreSelector;
    QSlider *m_tbrSignalLevel;
    QLabel *m_lblSignalLevel;
    QRadioButton *m_rbSignalRight;
    QRadioButton *m_rbSignalLeft;
    QLabel *m_lblMaskingPhoneValue;
    QComboBox *m_cmbMaskingPreSelector;
    QSlider *m_tbrMaskingLevel;
    QLabel *m_lblMaskingLevel;
};

} // namespace lyr
