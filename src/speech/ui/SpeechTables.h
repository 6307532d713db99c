#pragma once

#include "records/ExamRecord.h"
#include "speech/MaskingTable.h"

#include <QWidget>

namespace lyr {

// The masking table of the speech window as a control.
class MaskingTableWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MaskingTableWidget(QWidget *parent = nullptr);

    MaskingTable &table() { return m_table; }
    const MaskingTable &table() const { return m_table; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MaskingTable m_table;
};

// The Weber and Rinne findings and the speech distances of the patient's
// latest audiogram, shown in the speech window: rows "Weber", "Rinne", "Fl"
// (whispered speech) and "Umg" (conversational speech), the right ear's
// finding left, the left ear's right.
class WeberRinneTableWidget : public QWidget
{
    Q_OBJECT
public:
    explicit WeberRinneTableWidget(QWidget *parent = nullptr);

    void setRecord(const audiogram::WeberRinne &record);
    void clear();
    // The three texts of a row (right ear, middle, left ear).
    QString text(int row, int column) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    audiogram::WeberRinne m_record;
    std::array<std::array<QString, 3>, 4> m_texts{};
};

} // namespace lyr
