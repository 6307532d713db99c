#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

class QPainter;

namespace lyr {

// Pictures of a stored audiogram exam for letters, records and a look without
// the workstation: both ears side by side as the test window shows them, the
// right ear's diagram in the left half and the left ear's in the right half,
// each laid out by its properties for its half. The same painting as on
// screen serves images and PDF pages.

// comparison may be null.
void paintAudiogramExam(QPainter &painter, const QRect &area, const QByteArray &block,
                        const QByteArray *comparison = nullptr);

// An image of the given size (pixels).
QImage renderAudiogramImage(const QSize &size, const QByteArray &block,
                            const QByteArray *comparison = nullptr);

// One A4 landscape page at 150 dots per inch, as the bytes of a PDF file.
QByteArray audiogramPdf(const QByteArray &block, const QByteArray *comparison = nullptr);
// The page written to a file through AtomicFile; throws EFileWrite when the
// file cannot be written or may not be replaced.
void writeAudiogramPdf(const QString &path, const QByteArray &block,
                       const QByteArray *comparison = nullptr);

} // namespace lyr
