#include "records/NameKey.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>

using namespace lyr;

namespace {

struct KeyCase
{
    const char *name;
    const char *key;
};

// Telephone-book keys: umlauts count as their vowel, ß as ss, other accents
// and case are ignored.
const KeyCase kKeys[] = {
    {"Müller", "muller"},
    {"MÜLLER", "muller"},
    {"Mueller", "mueller"},
    {"Ärger", "arger"},
    {"Öztürk", "ozturk"},
    {"Straße", "strasse"},
    {"STRASSE", "strasse"},
    {"\u1E9E", "ss"}, // capital sharp s
    {"Øre", "ore"},
    {"Łódź", "lodz"},
    {"Ærø", "aero"},
    {"Œuvre", "oeuvre"},
    {"Đorđević", "dordevic"},
    {"İlker", "ilker"},
    {"Işık", "isik"},
    {"Zoë", "zoe"},
    {"François", "francois"},
    {"Dvořák", "dvorak"},
    {"Ångström", "angstrom"},
    {"Mu\u0308ller", "muller"}, // decomposed ü as some keyboards send it
    {"Σωκράτης", "σωκρατησ"},
    {"O'Brien-Smith", "o'brien-smith"},
    {"van der Berg", "van der berg"},
    {"", ""},
};

TEST(NameKey, SortKeysFollowTheTelephoneBookRules)
{
    for (const KeyCase &c : kKeys)
        EXPECT_EQ(NameKey::sortKey(QString::fromUtf8(c.name)), QString::fromUtf8(c.key)) << c.name;
    // An empty name has an empty key, never a null one (a null would be
    // stored as NULL and sort differently on each engine).
    EXPECT_FALSE(NameKey::sortKey(QString()).isNull());
    EXPECT_FALSE(NameKey::folded(QString()).isNull());
}

TEST(NameKey, FoldedSpellingKeepsTheAccentsAndIgnoresCase)
{
    EXPECT_EQ(NameKey::folded(QStringLiteral("MÜLLER")), QStringLiteral("müller"));
    EXPECT_EQ(NameKey::folded(QStringLiteral("Mu\u0308ller")), QStringLiteral("müller"));
    EXPECT_EQ(NameKey::folded(QStringLiteral("Straße")), QStringLiteral("straße"));
    EXPECT_EQ(NameKey::folded(QStringLiteral("Meier")), QStringLiteral("meier"));
}

// The order a clinician expects, as the database lists it.
const QStringList kOrdered = {
    "Arger",       "Ärger",        "Eder",         "Éder",   "Mueller",  "Muller", "Müller",
    "Müller,Anna", "Muller,Bernd", "Müller,Bernd", "Mz",     "Ore",      "Øre",    "Orf",
    "Özdemir",     "Ozean",        "Strasse",      "Straße", "Strassen", "Zorn",
};

TEST(NameKey, NamesSortInTelephoneBookOrder)
{
    QStringList shuffled = kOrdered;
    std::reverse(shuffled.begin(), shuffled.end());
    std::rotate(shuffled.begin(), shuffled.begin() + 7, shuffled.end());
    std::stable_sort(shuffled.begin(), shuffled.end(), [](const QString &a, const QString &b) {
        const QStringList pa = a.split(QLatin1Char(','));
        const QStringList pb = b.split(QLatin1Char(','));
        return comparePatientNames(pa.value(0), pa.value(1), pb.value(0), pb.value(1)) < 0;
    });
    EXPECT_EQ(shuffled, kOrdered);
}

TEST(NameKey, EqualKeysAreDecidedByTheFoldedSpelling)
{
    EXPECT_TRUE(std::is_lt(comparePatientNames("Muller", "", "Müller", "")));
    EXPECT_TRUE(
        std::is_lt(comparePatientNames("Müller", "", "Muller", "Anna"))); // first name first
    EXPECT_TRUE(std::is_eq(comparePatientNames("MÜLLER", "jörg", "müller", "JÖRG")));
    // Code point order also above the basic plane (UTF-16 alone would put
    // U+1D504 before U+FB01).
    EXPECT_TRUE(std::is_lt(
        comparePatientNames(QStringLiteral("x\uFB01"), "", QString::fromUtf8("x\U0001D504"), "")));
}

} // namespace
