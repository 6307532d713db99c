/*
 * Implements the base every printout shares. It stores the option switches as parallel name and
 * flag vectors, selects exams by type through lookups, and converts millimetres to pixels against
 * the page metrics and the half-page origin. preparePage (or setMetrics) and setOrigin must run
 * before any drawing, since mmToDevice, mmRect and drawText all read them. Texts go through
 * drawText or drawCellText, which measure with the painter's current font and elide to their room,
 * so setFont must come first. The date helpers format stored day stamps with German month names.
 */
#include "ExamPrinter.h"

#include "platform/Assert.h"
#include "platform/OleDate.h"
#include "platform/Rounding.h"
#include "records/Exam.h"
#include "records/ExamList.h"
#include "records/Patient.h"
#include "settings/LyrFunctions.h"

#include <QFont>
#include <QFontMetrics>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>

namespace lyr {

namespace {

// setFont builds a new font from this family on every call, so size and boldness never carry over
// from an earlier text.
const QString kFontFamily = QStringLiteral("DejaVu Sans");
constexpr double kOwnerPoints = 9;
constexpr double kHeaderPoints = 7;
// Texts keep this far from the item that follows them.
constexpr double kGapMm = 1;
// The right edge of the site and patient frames; texts end inside it.
constexpr double kFrameRight = 202;

// Empty parts are dropped so a missing site line leaves no doubled separator.
QString joinNonEmpty(const QStringList &parts, const QString &separator)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            kept << part;
    }
    return kept.join(separator);
}

QString labelled(const QString &label, const QString &value)
{
    return label + QLatin1Char(' ') + value;
}

} // namespace

QString printDate(double days)
{
    if (days == 0)
        return {};
    const QDate d = oledate::toDate(days);
    const QLocale german(QLocale::German, QLocale::Germany);
    // Day and year are plain numbers, so no leading zero appears; only the month name comes from
    // the German locale.
    return QStringLiteral("%1. %2 %3")
        .arg(QString::number(d.day()), german.monthName(d.month(), QLocale::LongFormat),
             QString::number(d.year()));
}

QString printDateTime(double days)
{
    if (days == 0)
        return {};
    const QTime t = oledate::toDateTime(days).time();
    // Hours and minutes are zero-padded; seconds are dropped.
    return printDate(days) + QString::asprintf(" %02d:%02d", t.hour(), t.minute());
}

// Every option starts visible; the flag vector has one entry per name.
ExamPrinter::ExamPrinter(QStringList optionNames)
    : m_names(optionNames.begin(), optionNames.end())
    , m_options(size_t(optionNames.size()), true)
{}

ExamPrinter::~ExamPrinter() = default;

bool ExamPrinter::visible(int i) const
{
    return i >= 0 && i < visibilityCount() && m_options[size_t(i)];
}

void ExamPrinter::setVisible(int i, bool value)
{
    if (i >= 0 && i < visibilityCount())
        m_options[size_t(i)] = value;
}

QString ExamPrinter::visibilityName(int i) const
{
    return i >= 0 && i < visibilityCount() ? m_names[size_t(i)] : QString();
}

ExamLookup examsOf(const ExamList *list)
{
    // The lambda keeps the list pointer, so the list must outlive every call; a null list gives a
    // lookup that returns null for any type.
    return [list](int examType) { return list ? list->findByType(examType) : nullptr; };
}

void ExamPrinter::setExams(const ExamList *current, const ExamList *comparison)
{
    setExams(examsOf(current), examsOf(comparison));
}

void ExamPrinter::setExams(const ExamLookup &current, const ExamLookup &comparison)
{
    const int type = examType();
    // An empty lookup or exam type 0 gives no exam, so the empty printout never looks anything up.
    m_exam = current && type ? current(type) : nullptr;
    m_comparison = comparison && type ? comparison(type) : nullptr;
}

void ExamPrinter::preparePage(const QPagedPaintDevice &device)
{
    m_metrics = PageMetrics::fromDevice(device);
}

void ExamPrinter::setOrigin(double xMm, double yMm)
{
    // The origin is rounded to whole pixels once, so every position in the half page shifts by the
    // same integer offset.
    m_origin =
        QPoint(roundHalfEven(xMm * m_metrics.pxPerMmX), roundHalfEven(yMm * m_metrics.pxPerMmY));
}

QPoint ExamPrinter::mmToDevice(double xMm, double yMm) const
{
    return m_metrics.toDevice(xMm, yMm, m_origin);
}

QRect ExamPrinter::mmRect(double left, double top, double right, double bottom) const
{
    const QPoint a = mmToDevice(left, top);
    const QPoint b = mmToDevice(right, bottom);
    return QRect(a, QSize(b.x() - a.x(), b.y() - a.y()));
}

int ExamPrinter::diagramPenWidth() const
{
    // Example: 600 dpi is about 23.6 pixels per mm and gives 3; 300 dpi is about 11.8 and gives 2.
    return m_metrics.pxPerMmY > 12 ? 3 : 2;
}

void ExamPrinter::setFont(QPainter &painter, double points, bool bold)
{
    QFont font(kFontFamily);
    font.setPointSizeF(points);
    font.setBold(bold);
    painter.setFont(font);
}

void ExamPrinter::frame(QPainter &painter, const QRect &r, int width)
{
    // Clamped to the rectangle's own width and height so the bars never extend past it; a zero or
    // negative result draws nothing.
    const int w = std::min({width, r.width(), r.height()});
    if (w <= 0)
        return;
    const QColor black(Qt::black);
    painter.fillRect(QRect(r.left(), r.top(), r.width(), w), black);
    painter.fillRect(QRect(r.left(), r.top() + r.height() - w, r.width(), w), black);
    painter.fillRect(QRect(r.left(), r.top(), w, r.height()), black);
    painter.fillRect(QRect(r.left() + r.width() - w, r.top(), w, r.height()), black);
}

void ExamPrinter::drawText(QPainter &painter, double xMm, double yMm, int anchor,
                           const QString &text, double leftLimitMm, double rightLimitMm) const
{
    if (text.isEmpty())
        return;
    const QFontMetrics fm = painter.fontMetrics();
    const QPoint at = mmToDevice(xMm, yMm);
    const int left = mmToDevice(leftLimitMm, 0).x();
    const int right = mmToDevice(rightLimitMm, 0).x();
    // Room from the anchor to the limits, in the direction the text runs.
    int room = right - left;
    // Centred text may reach only as far as the nearer limit on both sides, hence twice the
    // smaller distance. Example: anchor 58 mm between 23 and 93 mm gives 2 * 35 = 70 mm; at 50 mm
    // it would be 2 * 27 = 54 mm.
    if (anchor & taCenterX)
        room = 2 * std::min(at.x() - left, right - at.x());
    else if (anchor & taRightAlign)
        room = at.x() - left;
    else
        room = right - at.x();
    // Fitting text stays whole; otherwise Qt elides it to the room, with a negative room clamped
    // to 0.
    const QString shown = fm.horizontalAdvance(text) <= room
                              ? text
                              : fm.elidedText(text, Qt::ElideRight, std::max(0, room));
    int x = at.x();
    int y = at.y();
    AlignTextOrigin(fm, shown, anchor, y, x);
    // This QPainter overload takes a baseline, hence the ascent added to y.
    painter.drawText(x, y + fm.ascent(), shown);
}

void ExamPrinter::drawCellText(QPainter &painter, const QRect &cell, const QString &text)
{
    if (text.isEmpty())
        return;
    const QFontMetrics fm = painter.fontMetrics();
    // Two pixels of the cell width are kept free so the text stays off the grid lines.
    const QString shown = fm.horizontalAdvance(text) <= cell.width() - 2
                              ? text
                              : fm.elidedText(text, Qt::ElideRight, std::max(0, cell.width() - 2));
    int x = cell.left() + cell.width() / 2;
    int y = cell.top() + cell.height() / 2;
    AlignTextOrigin(fm, shown, taCenterX | taCenterY, y, x);
    painter.drawText(x, y + fm.ascent(), shown);
}

void ExamPrinter::printOwnerInfo(QPainter &painter, const PrintSite &site) const
{
    painter.save();
    frame(painter, mmRect(8, 9, 202, 15), 2);
    painter.setPen(Qt::black);

    // Both texts share the room inside the frame; the site's name comes first
    // and gets at least half of it.
    const QString lines = joinNonEmpty(site.lines, QStringLiteral(" \u2022 "));
    // The name is measured in bold, the font it is drawn in; widths become millimetres through the
    // horizontal resolution.
    setFont(painter, kOwnerPoints, true);
    const double pxPerMm = metrics().pxPerMmX;
    const double nameMm = painter.fontMetrics().horizontalAdvance(site.name1) / pxPerMm;
    setFont(painter, kOwnerPoints);
    const double linesMm = painter.fontMetrics().horizontalAdvance(lines) / pxPerMm;
    // 189 mm: the span between the 10 and 200 mm text limits less one gap.
    const double room = 200 - 10 - kGapMm;
    double nameRoom = nameMm;
    // The name is cut only when both don't fit, and then to no less than half the room or what the
    // lines leave. Example: a 120 mm name with 100 mm of lines gets max(94.5, 89) = 94.5 mm; a 50
    // mm name stays whole.
    if (nameMm + linesMm > room)
        nameRoom = std::min(nameMm, std::max(room / 2, room - linesMm));

    setFont(painter, kOwnerPoints, true);
    drawText(painter, 10, 12, taCenterY, site.name1, 10, 10 + nameRoom);
    setFont(painter, kOwnerPoints);
    drawText(painter, 200, 12, taRightAlign | taCenterY, lines, 10 + nameRoom + kGapMm, 200);
    painter.restore();
}

void ExamPrinter::printPatientHeader(QPainter &painter, const Patient *p) const
{
    painter.save();
    frame(painter, mmRect(8, 16, 202, 24), 2);
    painter.setPen(Qt::black);
    setFont(painter, kHeaderPoints);
    const QString name = p ? QStringLiteral("%1, %2").arg(p->LastName, p->FirstName) : QString();
    const QString address =
        p ? QStringLiteral("%1  %2  %3").arg(p->Street, p->ZipCode, p->City) : QString();
    const QString born = p && p->HasDateOfBirth ? printDate(p->DateOfBirth) : QString();
    const QString sex =
        p ? (p->SexMale ? QStringLiteral("männlich") : QStringLiteral("weiblich")) : QString();
    const QString insurance =
        p ? QStringLiteral("%1 %2").arg(p->Insurance, p->AdditionalID) : QString();
    // Texts start at 10, 97 and 150 mm; each ends one gap before the next column or the frame's
    // right edge.
    const double right = kFrameRight - kGapMm;
    drawText(painter, 10, 17, 0, labelled(QStringLiteral("Name:"), name), 10, 97 - kGapMm);
    drawText(painter, 10, 20, 0, labelled(QStringLiteral("Adresse:"), address), 10, 97 - kGapMm);
    drawText(painter, 97, 17, 0, labelled(QStringLiteral("Geburtsdatum:"), born), 97, 150 - kGapMm);
    drawText(painter, 150, 17, 0, labelled(QStringLiteral("Geschlecht:"), sex), 150, right);
    drawText(painter, 97, 20, 0, labelled(QStringLiteral("Versicherung:"), insurance), 97, right);
    painter.restore();
}

void ExamPrinter::printExamFooter(QPainter &painter) const
{
    painter.save();
    painter.setPen(Qt::black);
    setFont(painter, kHeaderPoints);
    const double right = kFrameRight - kGapMm;
    const Exam *e = exam();
    // The footer has no frame of its own: it sits at y 25 mm below the patient frame, the
    // comparison line at 28 mm.
    drawText(painter, 10, 25, 0,
             labelled(QStringLiteral("Untersuchung erstellt am:"),
                      e ? printDateTime(e->Creation) : QString()),
             10, 80 - kGapMm);
    drawText(painter, 80, 25, 0,
             labelled(QStringLiteral("gemessen von:"), e ? e->Examiner : QString()), 80,
             150 - kGapMm);
    drawText(painter, 150, 25, 0, QStringLiteral("Audiometriesystem KX40 Seriennummer 1234"), 150,
             right);
    if (drawsComparison() && comparisonExam()) {
        const Exam *c = comparisonExam();
        drawText(painter, 10, 28, 0,
                 labelled(QStringLiteral("Vergleichsuntersuchung erstellt am:"),
                          printDateTime(c->Creation)),
                 10, 80 - kGapMm);
        // No third column follows on the comparison line, so this examiner text may run to the
        // right edge.
        drawText(painter, 80, 28, 0, labelled(QStringLiteral("gemessen von:"), c->Examiner), 80,
                 right);
    }
    painter.restore();
}

} // namespace lyr
