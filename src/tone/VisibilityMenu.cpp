/*
 * Builds one checkable action per Item that carries the item's bits in its data, plus a separate
 * comparison action after a separator. Every trigger re-reads all ticks and emits the complete
 * state, not the single change.
 */
#include "VisibilityMenu.h"

namespace lyr {

VisibilityMenu::VisibilityMenu(const std::vector<Item> &items, QWidget *parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("pmMarkerVisibility"));
    // Shared by every action, so each click emits the full current bit set and comparison flag.
    const auto announce = [this] { Q_EMIT visibilityChanged(visibility(), comparisonVisible()); };
    for (const Item &item : items) {
        QAction *action = addAction(QString::fromUtf8(item.caption));
        action->setCheckable(true);
        action->setChecked(true);
        action->setData(item.bits);
        connect(action, &QAction::triggered, this, announce);
    }
    addSeparator();
    m_comparison = addAction(QStringLiteral("Vergleichsdaten"));
    m_comparison->setObjectName(QStringLiteral("miComparisonVisible"));
    m_comparison->setCheckable(true);
    m_comparison->setChecked(true);
    connect(m_comparison, &QAction::triggered, this, announce);
}

uint32_t VisibilityMenu::visibility() const
{
    uint32_t bits = 0;
    // ORs the data of ticked checkable actions; the separator is not checkable and m_comparison is
    // skipped, and bits shared by several items stay set while any of them is ticked.
    for (const QAction *item : actions())
        if (item != m_comparison && item->isCheckable() && item->isChecked())
            bits |= item->data().toUInt();
    return bits;
}

bool VisibilityMenu::comparisonVisible() const
{
    return m_comparison->isChecked();
}

} // namespace lyr
