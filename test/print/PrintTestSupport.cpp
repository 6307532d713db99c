/*
 * Helpers for the print tests. They build an audiogram data block, run the command-line tools
 * pdftoppm, pdfinfo and pdftotext on a written PDF, and look at pixels of a rasterised page.
 * rasterPage and mmPixel take the same dpi, so a millimetre position on the page converts to the
 * pixel where darkNear or countPixels then look. Each tool runs as a child process with a time
 * limit; on failure the helper gives a null image, −1, or whatever text came out.
 */
#include "PrintTestSupport.h"

#include "platform/Rounding.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace lyr::test {

QByteArray
audiogramBlock(std::initializer_list<std::tuple<int, int, audiogram::MarkerEntry>> entries)
{
    // The block starts all zero with the byte at earOffset(1) set to 1; each entry then goes into
    // the slot of its frequency in the given ear's list.
    QByteArray b(kAudiogramBlockSize, '\0');
    b[audiogram::earOffset(1)] = 1;
    for (const auto &[ear, list, e] : entries)
        audiogram::writeEntry(
            b, audiogram::entryOffset(ear, list, audiogram::slotOfFrequency(e.frequency)), e);
    return b;
}

QImage rasterPage(const QString &pdf, int page, int dpi)
{
    QTemporaryDir dir;
    const QString prefix = dir.path() + QStringLiteral("/page");
    QProcess p;
    // -f and -l both name the page, so only that page is drawn, and -singlefile names the output
    // prefix.png without a page number.
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
             QString::number(page), QStringLiteral("-l"), QString::number(page),
             QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, prefix});
    // A run still going after 120 seconds, or one ending with a non-zero exit code, gives a null
    // image.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    // An A4 page at 600 dpi is larger than Qt reads by default.
    QImageReader::setAllocationLimit(1024);
    // The allocation limit set just before is in megabytes and stays raised for the whole test
    // process; converting to RGB32 gives pages from different PDFs one pixel format, so they can
    // be compared.
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

int pdfPageCount(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    // pdfinfo prints a "Pages:" line whose number is the count; without such a line the result is
    // −1.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                                          .match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString pdfText(const QString &pdf, int page)
{
    QStringList args{QStringLiteral("-layout")};
    // A page of 0 or less leaves out -f and -l, so the text of every page comes back.
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    args << pdf << QStringLiteral("-");
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    // Whatever pdftotext wrote to standard output is returned, empty when it wrote nothing.
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QPoint mmPixel(double xMm, double yMm, int dpi)
{
    // 25.4 mm make one inch; at 300 dpi, 23 mm is 23 × 300 / 25.4 = 271.65, which rounds to pixel
    // 272.
    return QPoint(roundHalfEven(xMm * dpi / 25.4), roundHalfEven(yMm * dpi / 25.4));
}

bool isDark(QRgb c)
{
    return qRed(c) < 100 && qGreen(c) < 100 && qBlue(c) < 100;
}

bool darkNear(const QImage &image, QPoint p, int radius)
{
    // Scans a square of 2·radius + 1 pixels on each side around p; pixels off the image are
    // skipped by valid(), so a point near the border still works.
    for (int y = p.y() - radius; y <= p.y() + radius; ++y)
        for (int x = p.x() - radius; x <= p.x() + radius; ++x)
            if (image.valid(x, y) && isDark(image.pixel(x, y)))
                return true;
    return false;
}

int countPixels(const QImage &image, const QRect &area, bool (*predicate)(QRgb))
{
    int n = 0;
    // The rectangle's edges are inclusive, as QRect's bottom() and right() are.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.valid(x, y) && predicate(image.pixel(x, y)))
                ++n;
    return n;
}

} // namespace lyr::test
