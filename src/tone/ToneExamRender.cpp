/*
 * Draws stored exams into a white RGB image or a one-page A4 landscape PDF by handing a painter
 * and its target rectangle to an ExamPainting callback. writeExamPdf renders the whole PDF into
 * memory before AtomicFile writes it. The Fowler and Bekesy painters split the area into grid
 * cells and fit each diagram into its cell at the diagram's fixed aspect.
 */
#include "ToneExamRender.h"

#include "platform/AtomicFile.h"
#include "platform/Rounding.h"
#include "tone/LyrStaticFixedBekesyDiagram.h"
#include "tone/LyrStaticFowlerDiagram.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace lyr {

namespace {

// The largest rectangle of the given aspect (width : height) centred in a cell.
QRect fitted(const QRect &cell, double width, double height)
{
    // The smaller of the two scales keeps the whole diagram inside the cell. A 100×200 cell with
    // aspect 5.5:14 takes 200/14 ≈ 14.29, which gives a 79×200 rectangle offset 10 pixels from the
    // left.
    const double scale = std::min(cell.width() / width, cell.height() / height);
    const int w = roundHalfEven(width * scale);
    const int h = roundHalfEven(height * scale);
    return QRect(cell.x() + (cell.width() - w) / 2, cell.y() + (cell.height() - h) / 2, w, h);
}

QRect gridCell(const QRect &area, int columns, int rows, int column, int row)
{
    // Edges come from integer division of the full span, so neighbouring cells share an edge and
    // together cover the area exactly. For example, 100 pixels in three columns give edges at 0,
    // 33, 66 and 100.
    const int left = area.x() + area.width() * column / columns;
    const int right = area.x() + area.width() * (column + 1) / columns;
    const int top = area.y() + area.height() * row / rows;
    const int bottom = area.y() + area.height() * (row + 1) / rows;
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

QImage renderExamImage(const QSize &size, const ExamPainting &paint)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(painter, image.rect());
    return image;
}

QByteArray examPdf(const QString &title, const ExamPainting &paint)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The enclosing scope destroys the painter and the writer before the buffer is read, so
        // painting has ended and the PDF is complete when its bytes are returned.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(150);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Lyr"));
        QPainter painter(&writer);
        paint(painter, QRect(0, 0, writer.width(), writer.height()));
    }
    return buffer.data();
}

void writeExamPdf(const QString &path, const QString &title, const ExamPainting &paint)
{
    // Drawn in memory, then written whole: the file never holds half a page,
    // and nothing but a regular file is replaced.
    const AtomicFile file(path);
    // The target is checked first, before any drawing is done.
    file.checkTarget();
    file.write(examPdf(title, paint));
}

void paintFowlerExam(QPainter &painter, const QRect &area, const QByteArray &block)
{
    for (int d = 0; d < fowler::kDiagramCount; ++d) {
        // The window's diagrams are 5.5 units wide and 14 high.
        const QRect rect = fitted(gridCell(area, fowler::kDiagramCount, 1, d, 0), 5.5, 14);
        LyrStaticFowlerDiagram diagram;
        diagram.loadEntry(block, d);
        diagram.paint(painter, rect);
    }
}

void paintFixedBekesyExam(QPainter &painter, const QRect &area, const FixedBekesyRecord &record)
{
    for (int d = 0; d < int(record.Diagrams.size()); ++d) {
        // The window's diagrams are 15.5 units wide and 13.5 high.
        const QRect rect = fitted(gridCell(area, 3, 2, d % 3, d / 3), 15.5, 13.5);
        LyrStaticFixedBekesyDiagram diagram;
        diagram.setData(record.Diagrams[size_t(d)]);
        diagram.paint(painter, rect);
    }
}

} // namespace lyr
