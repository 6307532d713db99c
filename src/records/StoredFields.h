#pragma once

#include <QString>
#include <QVariant>

namespace lyr {

// Stored sizes of the text fields, in characters: longer text is cut when it
// is stored, on both engines alike.
namespace fieldsize {
inline constexpr int LastName = 30;
inline constexpr int FirstName = 20;
inline constexpr int Street = 30;
inline constexpr int ZipCode = 5;
inline constexpr int City = 24;
inline constexpr int Insurance = 28;
inline constexpr int AdditionalID = 20;
inline constexpr int ExternalID = 20;
inline constexpr int Examiner = 30;
} // namespace fieldsize

// A text field as stored: null when empty (an update then keeps the stored
// value), else cut to its size.
QVariant textOrNull(const QString &value, int size);

// Stored form of the time fields: local wall-clock time, as text.
QVariant storedTimestamp(double days);
double timestampFromStored(const QVariant &value);
double timestampFromStoredText(const QString &text); // 0 for a null text
QVariant storedDate(double days);
double dateFromStored(const QVariant &value);
double dateFromStoredText(const QString &text);

} // namespace lyr
