#pragma once

#include "print/AudiogramExamPrinter.h"
#include "print/ExamPrinter.h"

#include <QString>
#include <memory>

namespace lyr {

// The print types in the order of the print setup's lists.
enum PrintType : int {
    ptEmpty = 0,
    ptAudiogram = 1,
    ptHiAudiogram = 2,
    ptFowler = 3,
    ptCarhart = 4,
    ptSweepBekesy = 5,
    ptFixedBekesy = 6,
    ptFreiburg = 7,
    ptMainz = 8,
    ptGoettingen = 9,
    ptMarburg = 10,
    ptDichotic = 11,
    ptAdaptive = 12,
};
inline constexpr int kPrintTypeCount = 13;

// "[leer]", "Audiogramm", ..., "Adaptiver Test"; empty outside 0..12.
QString printTypeName(int printType);
// The exam type a print type shows (7 Freiburg -> 6, 10 Marburg -> 7, ...);
// 0 for "[leer]" and outside 0..12.
int examTypeOfPrintType(int printType);
// How many options a printer of the type has (0, 10, 2, 3, 6 or 1); -1
// outside 0..12.
int optionCountOfPrintType(int printType);

// A new printer of the print type with every option on; null outside 0..12.
std::unique_ptr<ExamPrinter> createPrinter(int printType);

// Half pages left empty, and the printouts without a page of their own
// (Carhart, sweep-frequency Bekesy, dichotic): nothing is drawn.
class EmptyExamPrinter : public ExamPrinter
{
public:
    EmptyExamPrinter();
    int printType() const override { return ptEmpty; }
    int examType() const override { return 0; }
    void printBody(QPainter &) override {}
};

// The dichotic test window's printer: it has options but prints nothing, and
// answers print type 0 so that no page is started for it.
class DichoticExamPrinter : public ExamPrinter
{
public:
    DichoticExamPrinter();
    int printType() const override { return ptEmpty; }
    int examType() const override { return 10; }
    void printBody(QPainter &) override {}
};

} // namespace lyr
