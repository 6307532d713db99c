/*
 * Builds a framed column of radio buttons whose QButtonGroup ids equal their item positions, so
 * reading, setting and counting all go through that group. The first item starts checked, and only
 * the checked side of idToggled is forwarded, giving one itemIndexChanged per new selection.
 */
#include "RadioGroup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lyr {

RadioGroup::RadioGroup(const QString &caption, const QStringList &items, QWidget *parent)
    : QGroupBox(caption, parent)
    , m_buttons(new QButtonGroup(this))
{
    auto *layout = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items.at(i), this);
        m_buttons->addButton(button, i);
        layout->addWidget(button);
    }
    if (!items.isEmpty())
        m_buttons->button(0)->setChecked(true);
    connect(m_buttons, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            Q_EMIT itemIndexChanged(id);
    });
}

int RadioGroup::itemIndex() const
{
    // checkedId gives -1 when the group has no items.
    return m_buttons->checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    // An index with no button is ignored.
    if (QAbstractButton *b = m_buttons->button(index))
        b->setChecked(true);
}

int RadioGroup::count() const
{
    return int(m_buttons->buttons().size());
}

} // namespace lyr
