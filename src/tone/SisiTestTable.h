#pragma once

#include "records/ExamRecord.h"

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <array>

namespace lyr {

// The texts of one cell of the SISI/Lüscher table and of its hint (the
// text shown while the pointer rests on the cell).
struct SisiCellText
{
    QString text;
    QString hint;
};
// A SISI cell: empty without presented increments, else the percentage of
// valid answers (integers, ties to even).
SisiCellText sisiCellText(const audiogram::SisiResult &result);
// A Lüscher cell: the increment in dB with the German decimal comma.
SisiCellText luescherCellText(int32_t baseLevel, uint16_t tenths);

// The column of a SISI frequency (1..9), 0 when the table has none.
int sisiColumnOf(int frequency);

/// One ear's SISI and Lüscher results beside the audiogram diagrams: row 0
/// the frequencies in kHz, rows "SISI 1dB", "SISI xdB" and "Lüscher" their
/// results. It keeps the ear's 288-byte block of the audiogram record;
/// results entered set its change flag. The pointer over a cell shows that
/// cell's hint.
class SisiTestTable : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBlockSize = audiogram::kSisiTableSize;

    // ear: 0 right, 1 left; picks the ear's part of the audiogram block.
    explicit SisiTestTable(int ear, QWidget *parent = nullptr);

    int ear() const { return m_ear; }
    // From and into an audiogram block; loading clears the change flag.
    void loadBlock(const QByteArray &audiogramBlock);
    void storeBlock(QByteArray &audiogramBlock) const;
    // row 1 "SISI 1dB", 2 "SISI xdB". A frequency not in the table stores
    // nothing.
    void setSisiResult(int frequency, int row, const audiogram::SisiResult &result);
    void setLuescherResult(int frequency, int32_t baseLevel, uint16_t tenths);
    audiogram::SisiEntry entry(int column) const; // column 1..9

    bool changed() const { return m_changed; }
    void setChanged(bool changed) { m_changed = changed; }

    QString cellText(int row, int column) const;
    QString cellHint(int row, int column) const;
    // The cell under a point: the row whose bottom and the column whose
    // right edge lie first beyond it, else 0.
    QPoint cellAt(QPoint position) const;
    QRect cellRect(int row, int column) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void rebuildColumn(int column);
    void setEntry(int column, const audiogram::SisiEntry &entry);

    int m_ear;
    QByteArray m_block; // kBlockSize bytes
    bool m_changed = false;
    std::array<SisiCellText, 40> m_cells; // row r, column c at 10r + c
};

} // namespace lyr
