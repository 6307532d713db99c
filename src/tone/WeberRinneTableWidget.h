#pragma once

#include "records/ExamRecord.h"

#include <QWidget>
#include <array>

namespace lyr {

/// The Weber and Rinne findings and the speech distances: rows "Weber",
/// "Rinne", "Fl" (whispered speech) and "Umg" (conversational speech), the
/// right ear's finding left, the left ear's right. The audiogram window
/// keeps the 28 bytes of the record in it; the speech window shows those of
/// the patient's latest audiogram.
class WeberRinneTableWidget : public QWidget
{
    Q_OBJECT
public:
    explicit WeberRinneTableWidget(QWidget *parent = nullptr);

    // Shows a record; the table counts as unchanged.
    void setRecord(const audiogram::WeberRinne &record);
    const audiogram::WeberRinne &record() const { return m_record; }
    // Loads the record from an audiogram block and writes it back: the 28
    // bytes go back as they came unless a new record was taken.
    void loadBlock(const QByteArray &block);
    void storeBlock(QByteArray &block) const;
    // A record entered by the examiner: all 28 bytes are written, unused
    // string bytes zero.
    void takeRecord(const audiogram::WeberRinne &record);
    void clear();
    bool changed() const { return m_changed; }
    void setChanged(bool changed) { m_changed = changed; }
    // The three texts of a row (right ear, middle, left ear).
    QString text(int row, int column) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildTexts();

    audiogram::WeberRinne m_record;
    QByteArray m_bytes; // the record's bytes as loaded, kept unless replaced
    bool m_changed = false;
    std::array<std::array<QString, 3>, 4> m_texts{};
};

} // namespace lyr
