/*
 * Paints a stored exam block as two static audiogram diagrams side by side and hands that painting
 * to the shared exam renderers, which turn it into an image, PDF bytes or a PDF file. Each public
 * output function wraps paintAudiogramExam in a lambda. The renderer calls that lambda with its
 * own painter and target area. The lambda captures the block and the comparison by reference.
 */
#include "AudiogramRender.h"

#include "tone/LyrStaticAudiogram.h"
#include "tone/ToneExamRender.h"

#include <QPainter>

namespace lyr {

void paintAudiogramExam(QPainter &painter, const QRect &area, const QByteArray &block,
                        const QByteArray *comparison)
{
    // An odd width loses no column: with 801 pixels the first half is 400 wide and the second gets
    // the remaining 401.
    const int half = area.width() / 2;
    const QRect halves[2] = {QRect(area.x(), area.y(), half, area.height()),
                             QRect(area.x() + half, area.y(), area.width() - half, area.height())};
    for (uint8_t side : {0, 1}) {
        // Each side gets a fresh diagram that loads the same block; the side number is what makes
        // it show one ear or the other.
        LyrStaticAudiogram diagram(side);
        diagram.setBounds(halves[side]);
        diagram.loadExamBlock(block);
        // A null comparison just paints the exam without a comparison overlay.
        if (comparison)
            diagram.loadComparison(*comparison);
        diagram.paint(painter, halves[side]);
    }
}

QImage renderAudiogramImage(const QSize &size, const QByteArray &block,
                            const QByteArray *comparison)
{
    return renderExamImage(size, [&](QPainter &painter, const QRect &area) {
        paintAudiogramExam(painter, area, block, comparison);
    });
}

QByteArray audiogramPdf(const QByteArray &block, const QByteArray *comparison)
{
    return examPdf(QStringLiteral("Tonaudiogramm"), [&](QPainter &painter, const QRect &area) {
        paintAudiogramExam(painter, area, block, comparison);
    });
}

void writeAudiogramPdf(const QString &path, const QByteArray &block, const QByteArray *comparison)
{
    writeExamPdf(path, QStringLiteral("Tonaudiogramm"), [&](QPainter &painter, const QRect &area) {
        paintAudiogramExam(painter, area, block, comparison);
    });
}

} // namespace lyr
