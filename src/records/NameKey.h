#pragma once

#include <QString>
#include <compare>

namespace lyr {

// The order of patient names that a German practice expects: the telephone
// book order (ä = a, ö = o, ü = u, ß = ss, other accents and case ignored).
// Names that are equal by that rule follow in the order of their case-folded
// spelling ("Muller" before "Müller"), last name before first name. The keys
// are computed here, stored beside the patient and compared by code point, so
// every engine gives the same order.
struct NameKey
{
    // Bumped whenever the keys below change; a database with keys of another
    // version has them computed again when it is opened.
    static constexpr int kVersion = 2;

    // The telephone-book key: canonical decomposition, combining marks
    // dropped, case folded, ß -> ss; letters whose accent is part of the
    // letter itself (ø, ł, đ, ...) count as their base letter, æ and œ as
    // ae and oe. "Müller" -> "muller", "Øre" -> "ore", "Straße" -> "strasse".
    static QString sortKey(const QString &name);
    // The case-folded spelling that orders names with equal keys:
    // "Müller" -> "müller".
    static QString folded(const QString &name);

    static NameKey of(const QString &lastName, const QString &firstName);

    QString last;
    QString first;
    QString lastFolded;
    QString firstFolded;

    std::strong_ordering operator<=>(const NameKey &other) const;
    bool operator==(const NameKey &other) const = default;
};

// Orders two patients' names as the database lists them (without the
// patient number, which decides between equal names there).
std::strong_ordering comparePatientNames(const QString &lastA, const QString &firstA,
                                         const QString &lastB, const QString &firstB);

} // namespace lyr
