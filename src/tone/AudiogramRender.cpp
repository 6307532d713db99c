#include "AudiogramRender.h"

#include "platform/LyrError.h"
#include "tone/LyrStaticAudiogram.h"

#include <QFile>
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

void writeAudiogramPdf(const QString &path, const QByteArray &block, const QByteArray *comparison)
{
    {
        // QPdfWriter reports no errors of its own: find out first whether
        // the file can be written at all.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly))
            throw OSError(QStringLiteral("%1: %2").arg(path, probe.errorString()), 0);
    }
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(150);
    writer.setTitle(QStringLiteral("Tonaudiogramm"));
    writer.setCreator(QStringLiteral("Lyr"));
    QPainter painter;
    if (!painter.begin(&writer))
        throw OSError(QStringLiteral("%1: PDF kann nicht geschrieben werden").arg(path), 0);
    paintAudiogramExam(painter, QRect(0, 0, writer.width(), writer.height()), block, comparison);
    painter.end();
}

} // namespace lyr
