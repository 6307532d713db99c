#pragma once

#include "print/PageMetrics.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace lyr {

class Exam;
class ExamList;
class Patient;

// Finds the exam of a type among the exams printed from; null for none.
using ExamLookup = std::function<Exam *(int examType)>;
// The lookup of an exam list (null: no exams).
ExamLookup examsOf(const ExamList *list);

// The site of installation as it heads every page: the first line in bold,
// the others joined on the right.
struct PrintSite
{
    QString name1;
    QStringList lines; // name2, street, city
};

/// One kind of printout of one exam type, drawn into a half of an A4 page:
/// which options of it the user may switch off, which exams it shows, and the
/// blocks every printout shares (site, patient header, footer). All positions
/// are millimetres relative to the half page's origin, converted to device
/// pixels with the page's resolution (PageMetrics). Texts are drawn in DejaVu
/// Sans at point sizes on the device's painter and each is cut to its room,
/// so that no text runs into its neighbour.
///
/// A printer does not own its exams: they belong to the exam lists it was
/// given, which outlive the print job.
class ExamPrinter
{
public:
    virtual ~ExamPrinter();
    ExamPrinter(const ExamPrinter &) = delete;
    ExamPrinter &operator=(const ExamPrinter &) = delete;

    // The print type (0 to 12); 0 means there is nothing to print.
    virtual int printType() const = 0;
    // The exam type this printout shows; 0 for none.
    virtual int examType() const = 0;

    // Option i; false (and ignored when set) outside 0..visibilityCount()-1.
    bool visible(int i) const;
    void setVisible(int i, bool value);
    QString visibilityName(int i) const;
    int visibilityCount() const { return int(m_options.size()); }

    // Takes the exams of its type from the workstation's two lists (either
    // may be null), or from two lookups.
    void setExams(const ExamList *current, const ExamList *comparison);
    virtual void setExams(const ExamLookup &current, const ExamLookup &comparison);
    Exam *exam() const { return m_exam; }
    Exam *comparisonExam() const { return m_comparison; }
    // True when the body draws comparison data, which the footer then names.
    virtual bool drawsComparison() const { return false; }

    // --- the page operations -----------------------------------------------
    void preparePage(const QPagedPaintDevice &device);
    void setMetrics(const PageMetrics &metrics) { m_metrics = metrics; }
    const PageMetrics &metrics() const { return m_metrics; }
    // The half page's origin in millimetres: (0, 0) upper, (0, 138) lower.
    void setOrigin(double xMm, double yMm);
    QPoint origin() const { return m_origin; }
    QPoint mmToDevice(double xMm, double yMm) const;

    void printOwnerInfo(QPainter &painter, const PrintSite &site) const;
    // The patient of the printed exam; null prints the labels without values.
    void printPatientHeader(QPainter &painter, const Patient *patient) const;
    void printExamFooter(QPainter &painter) const;
    // Draws the exam into the current half page.
    virtual void printBody(QPainter &painter) = 0;

    // Line width of every printed diagram: 3 pixels above 12 pixels per
    // millimetre vertically, else 2.
    int diagramPenWidth() const;

protected:
    explicit ExamPrinter(QStringList optionNames);
    void setExam(Exam *exam) { m_exam = exam; }
    void setComparisonExam(Exam *exam) { m_comparison = exam; }

    // A rectangle of millimetres as device pixels (right and bottom one past
    // the last pixel).
    QRect mmRect(double left, double top, double right, double bottom) const;
    // Draws a one-line text at (x, y) mm with the alignment anchors of
    // AlignTextOrigin, cut with an ellipsis so that it stays between the
    // limits (millimetres of the half page).
    void drawText(QPainter &painter, double xMm, double yMm, int anchor, const QString &text,
                  double leftLimitMm, double rightLimitMm) const;
    // The same, centred in a cell of device pixels.
    static void drawCellText(QPainter &painter, const QRect &cell, const QString &text);
    // A frame of the given width lying inside the rectangle.
    static void frame(QPainter &painter, const QRect &rect, int width);
    // The printer font at a point size.
    static void setFont(QPainter &painter, double points, bool bold = false);

private:
    std::vector<QString> m_names;
    std::vector<bool> m_options;
    Exam *m_exam = nullptr;
    Exam *m_comparison = nullptr;
    PageMetrics m_metrics;
    QPoint m_origin;
};

// "d. MMMM yyyy" with German month names ("5. März 2024"), and the same with
// "hh:mm" after it; empty for a stamp of 0 (nothing stored).
QString printDate(double days);
QString printDateTime(double days);

} // namespace lyr
