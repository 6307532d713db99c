#pragma once

// What the reader of the settings file promises, whatever the bytes: the fuzz
// target aborts on a violation, the test suite runs the corpus through the
// same check, which describes the first violation (empty when all holds).

#include "platform/RegFile.h"

#include <QByteArray>
#include <QString>

namespace lyr::fuzz {

// Whatever was read writes as text that reads back to the same keys and
// values, every line of it readable, and writes the same text again.
inline QString checkSettingsFile(const QByteArray &bytes)
{
    const regfile::ParseResult first = regfile::parse(bytes);
    const QByteArray written = regfile::serialize(first.tree);
    const regfile::ParseResult second = regfile::parse(written);
    if (second.unreadableLines != 0)
        return QStringLiteral("written line %1 cannot be read").arg(second.firstUnreadableLine);
    if (regfile::serialize(second.tree) != written)
        return QStringLiteral("the written text does not write again the same");
    const QList<const regfile::Key *> a = first.tree.keys(), b = second.tree.keys();
    if (a.size() != b.size())
        return QStringLiteral("%1 keys read, %2 after writing").arg(a.size()).arg(b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i)->path != b.at(i)->path || a.at(i)->values.size() != b.at(i)->values.size())
            return QStringLiteral("key %1 changed by writing").arg(a.at(i)->path);
        for (qsizetype v = 0; v < a.at(i)->values.size(); ++v)
            if (a.at(i)->values.at(v).name != b.at(i)->values.at(v).name ||
                !(a.at(i)->values.at(v).value == b.at(i)->values.at(v).value))
                return QStringLiteral("value %1 of %2 changed by writing")
                    .arg(a.at(i)->values.at(v).name, a.at(i)->path);
    }
    return {};
}

} // namespace lyr::fuzz
