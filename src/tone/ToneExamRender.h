#pragma once

#include "records/ExamRecord.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <functional>

class QPainter;

namespace lyr {

// Pictures of stored exams for letters, records and a look without the
// workstation, drawn by the same painting as on screen.

// Paints an exam into an area (pixels of the painter's device).
using ExamPainting = std::function<void(QPainter &painter, const QRect &area)>;

// An image of the given size (pixels) on white.
QImage renderExamImage(const QSize &size, const ExamPainting &paint);
// One A4 landscape page at 150 dots per inch, as the bytes of a PDF file.
QByteArray examPdf(const QString &title, const ExamPainting &paint);
// The page written to a file through AtomicFile; throws EFileWrite when the
// file cannot be written or may not be replaced.
void writeExamPdf(const QString &path, const QString &title, const ExamPainting &paint);

// The five Fowler diagrams of a 1224-byte block side by side, entry d in
// diagram d, each as tall as the window draws it for the width it gets.
void paintFowlerExam(QPainter &painter, const QRect &area, const QByteArray &block);
// The six Bekesy diagrams of a record in two rows of three, slot d in
// diagram d.
void paintFixedBekesyExam(QPainter &painter, const QRect &area, const FixedBekesyRecord &record);

} // namespace lyr
