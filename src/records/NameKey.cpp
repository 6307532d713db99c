/*
 * Computes the stored sort keys of patient names and orders them by code point, so the order in
 * code matches the engines' byte order of the stored keys.
 */
#include "NameKey.h"

#include <QChar>

namespace lyr {

namespace {

// Letters that carry their accent as part of the letter (no canonical
// decomposition) and the ligatures, as a German reader sorts them. Keys are
// already case-folded here.
QStringView baseOf(char32_t c)
{
    switch (c) {
    case U'\u00DF': // ß
        return u"ss";
    case U'\u00E6': // æ
        return u"ae";
    case U'\u0153': // œ
        return u"oe";
    case U'\u00F8': // ø
        return u"o";
    case U'\u0142': // ł
        return u"l";
    case U'\u0111': // đ
        return u"d";
    case U'\u0127': // ħ
        return u"h";
    case U'\u0167': // ŧ
        return u"t";
    case U'\u0131': // dotless ı
        return u"i";
    default:
        return {};
    }
}

// ASCII names skip normalisation: they carry no marks and none of the letters baseOf maps, so
// lowering them gives the same key.
bool isPlainAscii(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// UTF-16 code units ordered as their code points, so the comparison here
// agrees with the engines' byte order of UTF-8 text.
inline char16_t codePointRank(char16_t u)
{
    // Surrogates (D800–DFFF) move up to F800–FFFF and E000–FFFF down to D800–F7FF, so characters
    // outside the BMP sort after all others as in UTF-8: U+FFFD ranks F7FD, U+1F600's high
    // surrogate D83D ranks F83D.
    if (u >= 0xD800)
        return u >= 0xE000 ? char16_t(u - 0x800) : char16_t(u + 0x2000);
    return u;
}

std::strong_ordering compareCodePoints(const QString &a, const QString &b)
{
    const qsizetype n = qMin(a.size(), b.size());
    const char16_t *pa = reinterpret_cast<const char16_t *>(a.utf16());
    const char16_t *pb = reinterpret_cast<const char16_t *>(b.utf16());
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] != pb[i])
            return codePointRank(pa[i]) <=> codePointRank(pb[i]);
    }
    // Equal up to the shorter length: the shorter string comes first.
    return a.size() <=> b.size();
}

} // namespace

QString NameKey::sortKey(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral(""); // an empty key, never NULL
    if (isPlainAscii(name))
        return name.toLower();
    const QString decomposed = name.normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar c = decomposed.at(i);
        char32_t cp = c.unicode();
        qsizetype units = 1;
        // A surrogate pair is tested as one code point, so marks outside the BMP are dropped
        // whole.
        if (c.isHighSurrogate() && i + 1 < decomposed.size() &&
            decomposed.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, decomposed.at(i + 1));
            units = 2;
        }
        if (!QChar::isMark(cp))
            bare.append(decomposed.constData() + i, units);
        i += units - 1;
    }
    // Folded after the marks are gone; baseOf expects folded letters and looks at single UTF-16
    // units, all its letters being in the BMP.
    const QString foldedBare = bare.toCaseFolded();
    QString key;
    key.reserve(foldedBare.size() + 2);
    for (QChar c : foldedBare) {
        const QStringView base = baseOf(c.unicode());
        if (base.isEmpty())
            key.append(c);
        else
            key.append(base);
    }
    return key;
}

QString NameKey::folded(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("");
    if (isPlainAscii(name))
        return name.toLower();
    // NFC makes precomposed and decomposed spellings fold to the same string.
    return name.normalized(QString::NormalizationForm_C).toCaseFolded();
}

NameKey NameKey::of(const QString &lastName, const QString &firstName)
{
    return {sortKey(lastName), sortKey(firstName), folded(lastName), folded(firstName)};
}

std::strong_ordering NameKey::operator<=>(const NameKey &other) const
{
    // Sort keys decide first, folded spellings only between equal keys: "Muller" and "Müller"
    // share "muller", then "muller" precedes "müller" as u (0x75) is below ü (0xFC).
    if (auto c = compareCodePoints(last, other.last); c != 0)
        return c;
    if (auto c = compareCodePoints(first, other.first); c != 0)
        return c;
    if (auto c = compareCodePoints(lastFolded, other.lastFolded); c != 0)
        return c;
    return compareCodePoints(firstFolded, other.firstFolded);
}

std::strong_ordering comparePatientNames(const QString &lastA, const QString &firstA,
                                         const QString &lastB, const QString &firstB)
{
    return NameKey::of(lastA, firstA) <=> NameKey::of(lastB, firstB);
}

} // namespace lyr
