#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;

namespace lyr {

// A framed group of radio buttons addressed by item index (0-based).
class RadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    RadioGroup(const QString &caption, const QStringList &items, QWidget *parent = nullptr);

    int itemIndex() const;
    void setItemIndex(int index);
    int count() const;

Q_SIGNALS:
    // Only on a change the user makes or setItemIndex makes.
    void itemIndexChanged(int index);

private:
    QButtonGroup *m_buttons;
};

} // namespace lyr
