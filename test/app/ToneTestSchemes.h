#pragma once

#include "tone/FixedBekesySignalScheme.h"
#include "tone/FowlerSettings.h"
#include "tone/FowlerSignalScheme.h"
#include "tone/SignalSchemeRegistry.h"

namespace lyr::test {

// The HDA 200 on the Fowler and the fixed-frequency Bekesy test (the
// workstation's default equipment has it), the fast Bekesy rate without
// masking, and the Fowler limit at 100 dB.
inline void storeToneTestSchemes()
{
    {
        const FowlerSignalSchemeRegistry registry;
        FowlerSignalScheme scheme;
        scheme.signalPhone = tdAC2;
        registry.writeScheme(QStringLiteral("HDA 200"), scheme);
        registry.writeCurrentName(QStringLiteral("HDA 200"));
    }
    {
        const FixedBekesySignalSchemeRegistry registry;
        FixedBekesySignalScheme scheme;
        scheme.signalPhone = tdAC2;
        scheme.signalChange = FixedBekesySignalScheme::scFast;
        scheme.maskingMode = FixedBekesySignalScheme::mmNone;
        registry.writeScheme(QStringLiteral("HDA 200"), scheme);
        registry.writeCurrentName(QStringLiteral("HDA 200"));
    }
    FowlerSettings settings;
    settings.maxAutomaticLevel = 100;
    settings.write();
}

} // namespace lyr::test
