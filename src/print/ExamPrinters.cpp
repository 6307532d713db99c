/*
 * Maps each print type to its German name, exam type and option count through one table indexed by
 * the type, and builds the printer for a type. The lookups return an empty name, exam type 0 or
 * option count -1 for types outside the table. createPrinter gives the empty printout to the
 * blank, Carhart, sweep Békésy and dichotic types, and one SpeechExamPrinter class to all four
 * speech tests. Unknown types get null.
 */
#include "ExamPrinters.h"

#include "print/AdaptiveExamPrinter.h"
#include "print/FixedBekesyExamPrinter.h"
#include "print/FowlerExamPrinter.h"
#include "print/SpeechExamPrinter.h"

namespace lyr {

namespace {

struct PrintTypeInfo
{
    const char *name;
    int examType;
    int optionCount;
};

// Row i describes print type i, so the rows must stay in print-type order.
constexpr PrintTypeInfo kPrintTypes[kPrintTypeCount] = {
    {"[leer]", 0, 0},
    {"Audiogramm", 1, 10},
    {"Hochtonaudiogramm", 1, 10},
    {"Fowler", 2, 2},
    {"Carhart", 3, 0},
    {"Gleitfrequenz Békésy", 4, 0},
    {"Festfrequenz-Békésy", 5, 3},
    {"Freiburg", 6, 6},
    {"Mainz", 8, 6},
    {"Göttingen", 9, 6},
    {"Marburg", 7, 6},
    {"Dichotisch", 10, 0},
    {"Adaptiver Test", 11, 1},
};

} // namespace

QString printTypeName(int printType)
{
    if (printType < 0 || printType >= kPrintTypeCount)
        return {};
    return QString::fromUtf8(kPrintTypes[printType].name);
}

int examTypeOfPrintType(int printType)
{
    if (printType < 0 || printType >= kPrintTypeCount)
        return 0;
    return kPrintTypes[printType].examType;
}

int optionCountOfPrintType(int printType)
{
    // -1 tells an invalid type apart from a valid one with no options.
    if (printType < 0 || printType >= kPrintTypeCount)
        return -1;
    return kPrintTypes[printType].optionCount;
}

EmptyExamPrinter::EmptyExamPrinter()
    : ExamPrinter({})
{}

DichoticExamPrinter::DichoticExamPrinter()
    : ExamPrinter({QStringLiteral("Luftleitung"), QStringLiteral("Vergleichsdaten")})
{}

std::unique_ptr<ExamPrinter> createPrinter(int printType)
{
    switch (printType) {
    case ptEmpty:
    case ptCarhart:
    case ptSweepBekesy:
    case ptDichotic:
        return std::make_unique<EmptyExamPrinter>();
    case ptAudiogram:
        return std::make_unique<AudiogramExamPrinter>();
    case ptHiAudiogram:
        return std::make_unique<HiAudiogramExamPrinter>();
    case ptFowler:
        return std::make_unique<FowlerExamPrinter>();
    case ptFixedBekesy:
        return std::make_unique<FixedBekesyExamPrinter>();
    case ptFreiburg:
    case ptMainz:
    case ptGoettingen:
    case ptMarburg:
        return std::make_unique<SpeechExamPrinter>(printType);
    case ptAdaptive:
        return std::make_unique<AdaptiveExamPrinter>();
    default:
        return nullptr;
    }
}

} // namespace lyr
