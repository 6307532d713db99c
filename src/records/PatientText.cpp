/*
 * Converts patient field text: parseDate reads a dotted day, month and year into a QDate,
 * formatDate and formatDateTime turn dates back into text, and capitalised raises a lone typed
 * lower-case letter. The functions are independent and share only constant static data: the
 * compiled date pattern and the month-name tables.
 */
#include "PatientText.h"

#include <QRegularExpression>

namespace lyr::patienttext {

std::optional<QDate> parseDate(const QString &text, QDate today)
{
    // Anchored at both ends, so the whole trimmed text must match; a three-digit year or any other
    // separator fails.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4}|\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const int day = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    int year = match.captured(3).toInt();
    // A two-digit year goes into the current century and moves back one century if that lands
    // after today's year. With today in 2024, "25" gives 2025 and then 1925, while "24" stays
    // 2024.
    if (match.captured(3).size() == 2) {
        const int current = today.year();
        year += current - current % 100;
        if (year > current)
            year -= 100;
    }
    // Out-of-range parts such as 31.02.2024 or month 13 make an invalid date, which is returned as
    // nullopt.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString formatDate(QDate date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString formatDateTime(const QDateTime &when, const QString &pattern)
{
    static const char *const shortMonths[] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                              "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    static const char *const longMonths[] = {"Januar",    "Februar", "März",     "April",
                                             "Mai",       "Juni",    "Juli",     "August",
                                             "September", "Oktober", "November", "Dezember"};
    const QDate date = when.date();
    const QTime time = when.time();
    const auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    QString out;
    qsizetype i = 0;
    // Each run of one repeated character is handled as a whole, and the run's length picks the
    // form, so "mmm" is one token of length three.
    while (i < pattern.size()) {
        const QChar c = pattern.at(i);
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run) == c)
            ++run;
        const bool token = c == QLatin1Char('d') || c == QLatin1Char('m') ||
                           c == QLatin1Char('y') || c == QLatin1Char('h') || c == QLatin1Char('n');
        if (!token) {
            out += pattern.mid(i, run);
        } else if (c == QLatin1Char('d')) {
            out += run == 1 ? QString::number(date.day()) : two(date.day());
        } else if (c == QLatin1Char('m')) {
            const int m = date.month();
            out += run == 1   ? QString::number(m)
                   : run == 2 ? two(m)
                   : run == 3 ? QString::fromLatin1(shortMonths[m - 1])
                              : QString::fromUtf8(longMonths[m - 1]);
        } else if (c == QLatin1Char('y')) {
            out += run <= 2 ? two(date.year() % 100) : QString::number(date.year());
        } else if (c == QLatin1Char('h')) {
            out += run == 1 ? QString::number(time.hour()) : two(time.hour());
        } else {
            out += run == 1 ? QString::number(time.minute()) : two(time.minute());
        }
        i += run;
    }
    return out;
}

QString capitalised(const QString &text)
{
    if (text.size() == 1 && text.at(0).isLower())
        return QString(text.at(0).toUpper());
    return text;
}

} // namespace lyr::patienttext
