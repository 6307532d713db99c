#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <array>
#include <cstdint>

class QPainter;

namespace lyr {

class SpeechResults;

/// The table of the highest masking levels per ear of the speech window:
/// seven rows (numbers and words by bone conduction, in free field, and with
/// each hearing aid), each a label with the right ear's value left of it and
/// the left ear's right of it. Air conduction is not in the table; its
/// diagrams show it themselves.
class MaskingTable
{
public:
    static constexpr int kRowCount = 7;

    struct Row
    {
        const char *label;
        int slot;
        int firstGroup;
        int secondGroup; // -1 for a row of one group
    };
    static const Row &row(int r);

    // The row of a slot and group, -1 for none (slot 0 and the pair slots
    // have none).
    static int rowOf(int slot, int group);

    QString text(int row, int ear) const { return m_texts[size_t(row)][size_t(ear)]; }
    // Enters the value (empty for 255) into the row of the slot and group;
    // answers whether a text changed.
    bool setValue(int ear, int group, int32_t value, int slot);
    // Empties every cell.
    void clear();
    // Fills an ear's cells from its results: per row the slot's highest
    // masking level of the first group, or of the second when the first has
    // none; a cell with nothing stays empty. Answers whether a text changed.
    bool fill(int ear, const SpeechResults &results);

    // Draws the table into its rectangle on the given background.
    void paint(QPainter &painter, const QRectF &rect, const QColor &background) const;

private:
    std::array<std::array<QString, 2>, kRowCount> m_texts;
};

} // namespace lyr
