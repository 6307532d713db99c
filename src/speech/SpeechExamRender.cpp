/*
 * Composes the whole speech-exam page from a stored speech block: both ears' audiograms side by
 * side and the masking table between them. speechExamLayout divides the area into these three
 * rectangles, and paintSpeechExam builds a fresh diagram per ear, paints it and fills the table
 * from its results. The image and PDF functions only supply a target device and hand its area to
 * paintSpeechExam.
 */
#include "SpeechExamRender.h"

#include "MaskingTable.h"
#include "SpeechAudiogram.h"
#include "platform/LyrError.h"
#include "platform/Rounding.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace lyr {

SpeechExamLayout speechExamLayout(const QRect &area)
{
    // The window's proportions: diagrams 8 by 16 units at the sides, the
    // table 7 by 4.8 units in the middle.
    const double u = std::min(area.height() / 17.0, area.width() / 24.0);
    const int w = roundHalfEven(8 * u);
    const int h = roundHalfEven(16 * u);
    const int top = area.y() + roundHalfEven(u / 2);
    SpeechExamLayout layout;
    // Ear 0 goes on the left, 16 pixels in, and ear 1 16 pixels from the right edge.
    layout.diagram[0] = QRect(area.x() + 16, top, w, h);
    layout.diagram[1] = QRect(area.x() + area.width() - w - 16, top, w, h);
    layout.maskingTable =
        QRectF(area.x() + (area.width() - 7 * u) / 2, top + 3 * u, 7 * u, 4.8 * u);
    return layout;
}

void paintSpeechExam(QPainter &painter, const QRect &area, const QByteArray &block,
                     const QByteArray *comparison)
{
    painter.fillRect(area, QColor(0xF0, 0xF0, 0xF0));
    const SpeechExamLayout layout = speechExamLayout(area);
    const QRect *diagrams = layout.diagram;
    MaskingTable table;
    for (uint8_t ear = 0; ear < 2; ++ear) {
        LyrStaticSpeechAudiogram diagram(ear);
        diagram.loadResults(block);
        if (comparison)
            diagram.loadComparison(*comparison);
        // setMicLevel limits -20 to 0, so the 0 dB label takes the label colour, which stays at
        // its default of black here.
        diagram.setMicLevel(-20);
        diagram.paint(painter, diagrams[ear]);
        // The table is filled after the diagram has loaded its results, one ear column per pass.
        table.fill(ear, diagram.results());
    }
    table.paint(painter, layout.maskingTable, QColor(0xF0, 0xF0, 0xF0));
}

QImage renderSpeechExamImage(const QSize &size, const QByteArray &block,
                             const QByteArray *comparison)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintSpeechExam(painter, image.rect(), block, comparison);
    return image;
}

QByteArray speechExamPdf(const QByteArray &block, const QByteArray *comparison)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                         QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
        writer.setResolution(150);
        writer.setTitle(QStringLiteral("Sprachaudiogramm"));
        writer.setCreator(QStringLiteral("Lyr"));
        QPainter painter(&writer);
        // The viewport is the page's paintable area in device pixels at 150 dpi, inside the 10 mm
        // margins.
        paintSpeechExam(painter, painter.viewport(), block, comparison);
    }
    return buffer.data();
}

} // namespace lyr
