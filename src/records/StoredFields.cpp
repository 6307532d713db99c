/*
 * Converts day counts to and from the text stored in the database and prepares text fields for
 * storage. A day count is whole days from 30 Dec 1899, plus the time of day as a fraction.
 * Timestamps are written as "yyyy-mm-dd hh:mm:ss.zzz" and dates as "yyyy-mm-dd", with snprintf.
 * Reading takes digits from fixed positions with digits(); a missing time or fraction is treated
 * as zero. Dates go through oledate, while timestamps are computed directly from kDayZero.
 */
#include "StoredFields.h"

#include "platform/OleDate.h"

#include <QDate>
#include <cmath>
#include <cstdio>

namespace lyr {

namespace {

const QDate kDayZero(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

// Reads n decimal digits at pos; -1 when one is missing.
int digits(const QString &s, int pos, int n)
{
    // A string too short for the field gives -1, and QDate treats -1 as an invalid year, month or
    // day.
    if (s.size() < pos + n)
        return -1;
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = s.at(pos + i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

double daysOf(const QDate &date, qint64 msOfDay)
{
    const double whole = double(kDayZero.daysTo(date));
    const double fraction = double(msOfDay) / kMsPerDay;
    // Before day zero the time of day counts away from zero, which matches storedTimestamp's use
    // of trunc and fabs. For example, 1899-12-29 12:00 is whole -1 and fraction 0.5, giving -1.5.
    return whole >= 0 ? whole + fraction : whole - fraction;
}

} // namespace

// The stored times are wall-clock times without a zone, written and read
// digit by digit: lists of exams read many of them.
QVariant storedTimestamp(double days)
{
    // NaN or infinity is stored as day zero, 1899-12-30 00:00:00.000.
    if (!std::isfinite(days))
        days = 0;
    double whole = std::trunc(days);
    qint64 ms = qint64(std::llround(std::fabs(days - whole) * kMsPerDay));
    // Example: 0.9999999999 days rounds to 86400000 ms, so ms becomes 0 and whole becomes 1,
    // giving 1899-12-31 00:00:00.000 rather than an hour 24.
    if (ms >= qint64(kMsPerDay)) { // rounding reached midnight
        ms -= qint64(kMsPerDay);
        whole += days < 0 ? -1 : 1;
    }
    const QDate date = kDayZero.addDays(qint64(whole));
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", date.year(),
                  date.month(), date.day(), int(ms / 3600000), int(ms / 60000 % 60),
                  int(ms / 1000 % 60), int(ms % 1000));
    return QString::fromLatin1(text);
}

double timestampFromStored(const QVariant &value)
{
    if (value.isNull())
        return 0;
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime v = value.toDateTime();
        return daysOf(v.date(), v.time().msecsSinceStartOfDay());
    }
    return timestampFromStoredText(value.toString());
}

double timestampFromStoredText(const QString &s)
{
    if (s.isNull())
        return 0;
    // The year is read at 0–3, the month at 5–6 and the day at 8–9; the separators between them
    // are not checked.
    const QDate date(digits(s, 0, 4), digits(s, 5, 2), digits(s, 8, 2));
    if (!date.isValid())
        return 0;
    qint64 ms = 0;
    const int h = digits(s, 11, 2), m = digits(s, 14, 2), sec = digits(s, 17, 2);
    // The time counts only when hour, minute and second all parse; otherwise the value is midnight
    // of the date.
    if (h >= 0 && m >= 0 && sec >= 0)
        ms = (h * 3600 + m * 60 + sec) * 1000LL;
    if (s.size() > 19 && s.at(19) == QLatin1Char('.')) {
        int fraction = 0, scale = 100;
        // At most three fraction digits are read, scaled by place: ".5" adds 500 ms and ".25" adds
        // 250 ms.
        for (int i = 20; i < s.size() && i < 23 && s.at(i).isDigit(); ++i, scale /= 10)
            fraction += (s.at(i).unicode() - u'0') * scale;
        ms += fraction;
    }
    return daysOf(date, ms);
}

QVariant storedDate(double days)
{
    const QDate date = oledate::toDate(days);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year(), date.month(), date.day());
    return QString::fromLatin1(text);
}

double dateFromStored(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QDate)
        return oledate::fromDate(value.toDate());
    return dateFromStoredText(value.toString());
}

double dateFromStoredText(const QString &s)
{
    const QDate d(digits(s, 0, 4), digits(s, 5, 2), digits(s, 8, 2));
    return d.isValid() ? oledate::fromDate(d) : 0;
}
QVariant textOrNull(const QString &value, int size)
{
    // An empty value becomes a null QString variant, not an empty string.
    if (value.isEmpty())
        return QVariant(QMetaType::fromType<QString>());
    return value.left(size);
}

} // namespace lyr
