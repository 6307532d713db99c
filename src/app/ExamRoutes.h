#pragma once

#include "WorkstationParts.h"

#include <QtGlobal>

namespace lyr {

// How a stored exam dragged from the database explorer is opened.
enum class ExamRoute {
    Ignore,     // the exam type has no window that shows it
    Current,    // it becomes the current exam of its test window
    Comparison, // it becomes the comparison exam of its test window
};

// The route of an exam type: asked for the current exam or for comparison.
// Tests without a comparison view (Fowler, fixed-frequency Bekesy) open the
// exam as their current one either way; the adaptive test opens only as the
// current exam, and the dichotic test is never stored.
ExamRoute examRoute(int examType, bool forComparison);

// The test window class that shows exams of the type; null when there is
// none in this build. The audiogram always opens the normal audiogram window,
// never the high-frequency one.
AudioFormClass formClassForExamType(const WorkstationParts &parts, int examType);

// Whether a changed exam replaces its stored record (true) or is stored as a
// new one: it is replaced while no more than the edit period (in days) has
// passed since the exam was made. Both times are days since 1899-12-30; the
// stored sentinels for "never" and "always" pass unharmed.
bool updatesStoredRecord(int updatePeriodDays, double now, double creation);

} // namespace lyr
