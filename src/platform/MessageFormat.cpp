/*
 * Substitutes arguments into a pattern in one left-to-right scan, copying argument text without
 * scanning it.
 */
#include "MessageFormat.h"

namespace lyr {

QString formatMessage(const QString &pattern, const QStringList &arguments)
{
    QString text;
    text.reserve(pattern.size() + 16 * arguments.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%') || i + 1 >= pattern.size()) {
            text += c;
            continue;
        }
        const QChar kind = pattern.at(i + 1);
        if (kind == QLatin1Char('%')) {
            text += QLatin1Char('%');
            ++i;
        } else if ((kind == QLatin1Char('s') || kind == QLatin1Char('d')) &&
                   next < arguments.size()) {
            text += arguments.at(next++);
            ++i;
        } else {
            text += c;
        }
    }
    return text;
}

} // namespace lyr
