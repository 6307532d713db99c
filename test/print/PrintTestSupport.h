#pragma once

#include "records/ExamRecord.h"

#include <QImage>
#include <QString>
#include <initializer_list>
#include <tuple>

namespace lyr::test {

// An audiogram block with entries (ear, list, entry); the left ear's channel
// byte is 1.
QByteArray
audiogramBlock(std::initializer_list<std::tuple<int, int, audiogram::MarkerEntry>> entries);

// Page `page` (1-based) of a PDF rasterised by pdftoppm at `dpi`; a null
// image when that fails.
QImage rasterPage(const QString &pdf, int page, int dpi);
// The number of pages (pdfinfo), -1 on failure.
int pdfPageCount(const QString &pdf);
// The text of a page laid out as printed (pdftotext -layout).
QString pdfText(const QString &pdf, int page = 0);

// A millimetre position of an A4 page rasterised at dpi.
QPoint mmPixel(double xMm, double yMm, int dpi);
// Whether any pixel within radius of p is dark (all channels below 100).
bool darkNear(const QImage &image, QPoint p, int radius = 1);
// Number of pixels in the rectangle whose colour satisfies the predicate.
int countPixels(const QImage &image, const QRect &area, bool (*predicate)(QRgb));
bool isDark(QRgb c);

} // namespace lyr::test
