#include "PatientText.h"

#include <QRegularExpression>

namespace lyr::patienttext {

std::optional<QDate> parseDate(const QString &text, QDate today)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4}|\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const int day = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    int year = match.captured(3).toInt();
    if (match.captured(3).size() == 2) {
        const int current = today.year();
        year += current - current % 100;
        if (year > current)
            year -= 100;
    }
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString formatDate(QDate date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString capitalised(const QString &text)
{
    if (text.size() == 1 && text.at(0).isLower())
        return QString(text.at(0).toUpper());
    return text;
}

} // namespace lyr::patienttext
