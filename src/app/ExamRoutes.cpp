/*
 * Pure functions over their arguments: they map an exam type number to how a dropped stored exam
 * opens and to the window class that shows it, and decide whether an edited exam overwrites its
 * stored record.
 */
#include "ExamRoutes.h"

#include "records/Exam.h"

namespace lyr {

ExamRoute examRoute(int examType, bool forComparison)
{
    switch (examType) {
    case etAudiogram:
    case etFreiburg:
    case etMarburg:
    case etMainz:
    case etGoettingen:
        // These types have both a current and a comparison view, so the caller's request decides.
        return forComparison ? ExamRoute::Comparison : ExamRoute::Current;
    case etFowler:
    case etFixedBekesy:
        return ExamRoute::Current;
    case etAdaptive:
        return forComparison ? ExamRoute::Ignore : ExamRoute::Current;
    // Any other number, known or not, opens nothing.
    default:
        return ExamRoute::Ignore;
    }
}

AudioFormClass formClassForExamType(const WorkstationParts &parts, int examType)
{
    switch (examType) {
    case etAudiogram:
        return parts.audiogramForm;
    case etFowler:
        return parts.fowlerForm;
    case etFixedBekesy:
        return parts.fixedBekesyForm;
    case etFreiburg:
        return parts.freiburgForm;
    case etMarburg:
        return parts.marburgForm;
    case etMainz:
        return parts.mainzForm;
    case etGoettingen:
        return parts.goettingenForm;
    case etAdaptive:
        return parts.adaptiveForm;
    // The result is also null whenever the matching member of parts is null.
    default:
        return nullptr;
    }
}

bool updatesStoredRecord(int updatePeriodDays, double now, double creation)
{
    // Fractions of a day count: 1.5 days after the exam is within a period
    // of 2, 2.5 days is not. Exactly the period still updates.
    return double(updatePeriodDays) >= now - creation;
}

} // namespace lyr
