#pragma once

#include "speech/SpeechResults.h"

#include <QString>
#include <QStringList>
#include <cmath>

namespace lyr::test {

// The captions "from", "from + 1", ... of n items.
inline QStringList numbers(int n, int from = 1)
{
    QStringList items;
    for (int i = 0; i < n; ++i)
        items << QString::number(from + i);
    return items;
}

// The level at which a list of results crosses 50 %, by straight lines
// between neighbouring levels; NaN when it does not.
inline double fiftyPercentPoint(const SpeechMarkerList &list)
{
    for (int i = 1; i < list.count(); ++i) {
        const SpeechMarker &a = list.at(i - 1);
        const SpeechMarker &b = list.at(i);
        if (a.percent() <= 50 && b.percent() >= 50 && b.percent() > a.percent())
            return a.level +
                   (50.0 - a.percent()) * (b.level - a.level) / (b.percent() - a.percent());
    }
    return std::nan("");
}

} // namespace lyr::test
