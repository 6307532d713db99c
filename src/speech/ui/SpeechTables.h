#pragma once

#include "records/ExamRecord.h"
#include "speech/MaskingTable.h"
#include "tone/WeberRinneTableWidget.h"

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

} // namespace lyr
