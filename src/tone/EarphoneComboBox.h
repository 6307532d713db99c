#pragma once

#include "link/AudiometerTypes.h"

#include <QComboBox>

namespace lyr {

// The choice of the air-conduction earphone of the Fowler and Bekesy
// schemes: "Luftleitung 1 (Beyer DT 48)", "Luftleitung 2 (Sennheiser HDA 200)",
// "Luftleitung 3 (EARTone)" for the transducer codes 1, 2, 3. Earphones the
// audiometer is not fitted with are drawn grey and stay selectable.
class EarphoneComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit EarphoneComboBox(QWidget *parent = nullptr);

    int transducer() const { return currentIndex() + 1; }
    // Codes 1..3 choose their item; others leave the choice as it is.
    void setTransducer(int code);
    void setEquippedPhones(TransducerSet phones);
    bool isGrey(int item) const;
};

} // namespace lyr
