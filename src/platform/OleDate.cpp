/*
 * Converts between Qt dates and doubles counting days from a fixed epoch. The fraction is the
 * share of the day, turned into milliseconds.
 */
#include "OleDate.h"

#include <cmath>

namespace lyr::oledate {

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
} // namespace

QDate toDate(double days)
{
    // NaN or infinity falls back to the epoch itself rather than to an invalid date.
    if (!std::isfinite(days))
        return kEpoch;
    return kEpoch.addDays(static_cast<qint64>(std::trunc(days)));
}

QDateTime toDateTime(double days)
{
    if (!std::isfinite(days))
        return QDateTime(kEpoch, QTime(0, 0));
    const double whole = std::trunc(days);
    const double fraction = std::fabs(days - whole);
    qint64 ms = static_cast<qint64>(std::llround(fraction * kMsPerDay));
    QDate date = kEpoch.addDays(static_cast<qint64>(whole));
    // For example, 0.99999999999 rounds to 86400000 ms, so the time becomes 0 and the date moves
    // one day on.
    if (ms >= static_cast<qint64>(kMsPerDay)) { // rounding reached midnight
        ms -= static_cast<qint64>(kMsPerDay);
        date = date.addDays(days < 0 ? -1 : 1);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

double fromDate(const QDate &date)
{
    return static_cast<double>(kEpoch.daysTo(date));
}

double fromDateTime(const QDateTime &dateTime)
{
    const QDateTime local = dateTime.toLocalTime();
    const double whole = fromDate(local.date());
    const double fraction = local.time().msecsSinceStartOfDay() / kMsPerDay;
    // A negative stamp subtracts the time: noon on the day before the epoch gives -1 - 0.5 = -1.5.
    return whole >= 0 ? whole + fraction : whole - fraction;
}

double now()
{
    return fromDateTime(QDateTime::currentDateTime());
}

} // namespace lyr::oledate
