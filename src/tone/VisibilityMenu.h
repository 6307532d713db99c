#pragma once

#include <QMenu>
#include <cstdint>
#include <vector>

namespace lyr {

// The popup menu of a result diagram that chooses what it shows: one ticked
// item per group of results, each standing for some bits of the diagram's
// visibility set, then "Vergleichsdaten" (the comparison exam) after a
// separator. A click toggles an item and announces the whole choice.
class VisibilityMenu : public QMenu
{
    Q_OBJECT
public:
    struct Item
    {
        const char *caption; // UTF-8
        uint32_t bits;
    };

    VisibilityMenu(const std::vector<Item> &items, QWidget *parent = nullptr);

    // The bits of the ticked items.
    uint32_t visibility() const;
    bool comparisonVisible() const;

Q_SIGNALS:
    void visibilityChanged(uint32_t visibility, bool comparisonVisible);

private:
    QAction *m_comparison;
};

} // namespace lyr
