#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace lyr {

// The rules of the patient's text fields, shared by typing, the card and
// GDT fills and the check on OK.
namespace patienttext {

// Shown when another workstation holds a patient that is to be loaded.
inline const QString kLoadRefused =
    QStringLiteral("Das Laden dieses Probanden ist zur Zeit nicht möglich,\r\nda seine Daten im "
                   "Moment an einem anderen Arbeitsplatz\r\nvon %s eingesehen werden.");

// A date of birth as typed or read from a card: day and month of one or two
// digits, then a four-digit year, or a two-digit year taken from the hundred
// years that end with the current year (so it never lies in the future),
// separated by dots. Nullopt for anything else, including dates that do not
// exist.
std::optional<QDate> parseDate(const QString &text, QDate today);

// "dd.mm.yyyy".
QString formatDate(QDate date);

// A date and time in German by a pattern of the workstation's formats: d, dd
// (day), m, mm (month number), mmm (short month name: Jan Feb Mrz Apr Mai Jun
// Jul Aug Sep Okt Nov Dez), mmmm (full month name), yy, yyyy (year), h, hh
// (hour), n, nn (minute); everything else is copied. "d.mm yyyy" gives
// "5.03 2024", "d.mmm.yyyy hh:nn" "5.Mrz.2024 09:07".
QString formatDateTime(const QDateTime &when, const QString &pattern);

// The first keystroke starts a name with a capital: a text that is exactly
// one lower-case letter becomes that letter's capital form ("ß" stays, since
// it has no single capital). Any other text is returned as it is.
QString capitalised(const QString &text);

} // namespace patienttext
} // namespace lyr
