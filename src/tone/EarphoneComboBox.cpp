/*
 * Offers three air-conduction earphones whose item index is the transducer code minus one;
 * earphones not fitted get a grey foreground brush, and isGrey reports grey for any valid
 * foreground data.
 */
#include "EarphoneComboBox.h"

#include <QBrush>

namespace lyr {

EarphoneComboBox::EarphoneComboBox(QWidget *parent)
    : QComboBox(parent)
{
    addItems({QStringLiteral("Luftleitung 1 (Beyer DT 48)"),
              QStringLiteral("Luftleitung 2 (Sennheiser HDA 200)"),
              QStringLiteral("Luftleitung 3 (EARTone)")});
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

void EarphoneComboBox::setTransducer(int code)
{
    if (code >= tdAC1 && code <= tdAC3)
        setCurrentIndex(code - 1);
}

void EarphoneComboBox::setEquippedPhones(TransducerSet phones)
{
    for (int i = 0; i < count(); ++i) {
        const bool grey = !containsTransducer(phones, i + 1);
        // An invalid QVariant clears an earlier grey, so a later call with more phones restores
        // the default colour.
        setItemData(i, grey ? QVariant(QBrush(QColor(0x80, 0x80, 0x80))) : QVariant(),
                    Qt::ForegroundRole);
    }
}

bool EarphoneComboBox::isGrey(int item) const
{
    return itemData(item, Qt::ForegroundRole).isValid();
}

} // namespace lyr
