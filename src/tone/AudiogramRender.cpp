#include "AudiogramRender.h"

#include "platform/AtomicFile.h"
#include "tone/LyrStaticAudiogram.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

namespace lyr {

void paintAudiogramExam(QPainter &painter, const QRect &area, const QByteArray &block,
                        const QByteArray *comparison)
{
    const int half = area.width() / 2;
    const QRect halves[2] = {QRect(area.x(), area.y(), half, area.height()),
                             QRect(area.x() + half, area.y(), area.width() - half, area.height())};
    for (uint8_t side : {0, 1}) {
        LyrStaticAudiogram diagram(side);
        diagram.setBounds(halves[side]);
        diagram.loadExamBlock(block);
        if (comparison)
            diagram.loadComparison(*comparison);
        diagram.paint(painter, halves[side]);
    }
}

QImage renderAudiogramImage(const QSize &size, const QByteArray &block,
                            const QByteArray *comparison)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintAudiogramExam(painter, image.rect(), block, comparison);
    return image;
}

QByteArray audiogramPdf(const QByteArray &block, const QByteArray *comparison)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(150);
        writer.setTitle(QStringLiteral("Tonaudiogramm"));
        writer.setCreator(QStringLiteral("Lyr"));
        QPainter painter(&writer);
        paintAudiogramExam(painter, QRect(0, 0, writer.width(), writer.height()), block,
                           comparison);
    }
    return buffer.data();
}

void writeAudiogramPdf(const QString &path, const QByteArray &block, const QByteArray *comparison)
{
    // Drawn in memory, then written whole: the file never holds half a page,
    // and nothing but a regular file is replaced.
    AtomicFile file(path);
    file.checkTarget();
    file.write(audiogramPdf(block, comparison));
}

} // namespace lyr
