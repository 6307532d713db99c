#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>

class QPainter;

namespace lyr {

// Pictures of a stored speech exam without the workstation: the right ear's
// speech audiogram in the left half, the left ear's in the right half, the
// masking table between them at the top, as the speech window shows them.
// comparison (another exam's block) may be null. The same painting serves
// images and PDF pages.
struct SpeechExamLayout
{
    QRect diagram[2]; // right ear, left ear
    QRectF maskingTable;
};
SpeechExamLayout speechExamLayout(const QRect &area);

void paintSpeechExam(QPainter &painter, const QRect &area, const QByteArray &block,
                     const QByteArray *comparison = nullptr);
QImage renderSpeechExamImage(const QSize &size, const QByteArray &block,
                             const QByteArray *comparison = nullptr);
// One A4 landscape page, as the bytes of a PDF file.
QByteArray speechExamPdf(const QByteArray &block, const QByteArray *comparison = nullptr);

} // namespace lyr
