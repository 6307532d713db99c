#pragma once

#include <QDateTime>

namespace lyr {

// Stored time stamps count days since 1899-12-30 as a double: the integer part
// is the date, the fraction the time of day, in local time. For negative
// values the date is the truncated part and the time the absolute fraction.
namespace oledate {

QDateTime toDateTime(double days);
double fromDateTime(const QDateTime &dateTime);
QDate toDate(double days);
double fromDate(const QDate &date);

// Days between two stamps as the difference of their doubles.
double now();

} // namespace oledate
} // namespace lyr
