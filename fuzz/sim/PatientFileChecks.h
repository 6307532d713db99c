#pragma once

// What the reader of the virtual patient file promises, whatever the bytes:
// the fuzz target aborts on a violation, the test suite runs the corpus
// through the same check, which describes the first violation (empty when
// all holds).

#include "PatientProfile.h"

#include <QByteArray>
#include <QString>
#include <cmath>

namespace lyr::fuzz {

// Refused with a reason, or a patient whose every number is finite and in
// range and whose ears have a threshold at every frequency.
inline QString checkPatientFile(const QByteArray &bytes)
{
    QString error;
    const std::optional<sim::PatientProfile> p = sim::PatientProfile::fromJson(bytes, &error);
    if (!p)
        return error.isEmpty() ? QStringLiteral("refused without a reason") : QString();
    for (double v : {p->supraAuralAttenuation, p->circumauralAttenuation, p->insertAttenuation,
                     p->boneAttenuation, p->maskingMargin, p->reactionTimeMs,
                     p->falseResponseRate})
        if (!std::isfinite(v))
            return QStringLiteral("a number that is not finite was accepted");
    if (p->falseResponseRate < 0 || p->falseResponseRate > 1 || p->reactionTimeMs < 0)
        return QStringLiteral("a rate or reaction time out of range was accepted");
    for (const sim::EarProfile &ear : p->ears)
        for (double f : {125.0, 1000.0, 4000.0, 20000.0})
            if (std::isnan(ear.airThreshold(f)) || std::isnan(ear.boneThreshold(f)))
                return QStringLiteral("a threshold that is not a number at %1 Hz").arg(f);
    return {};
}

} // namespace lyr::fuzz
