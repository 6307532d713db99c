#pragma once

// What the reader of the stored print setup promises, whatever the bytes: the
// fuzz target aborts on a violation, the test suite runs the corpus through
// the same check, which describes the first violation (empty when all holds).

#include "print/PrintSetup.h"

#include <QByteArray>
#include <QString>

namespace lyr::fuzz {

// Refused as damaged (and then empty), or a setup that writes as a stream
// that reads back to the same stream.
inline QString checkPrintSetup(const QByteArray &bytes)
{
    PrintSetup setup;
    try {
        setup.readStream(bytes);
    } catch (const EPrintSetupDamaged &) {
        return setup.count() == 0 ? QString()
                                  : QStringLiteral("a damaged stream left entries behind");
    }
    const QByteArray written = setup.toStream();
    PrintSetup again;
    try {
        again.readStream(written);
    } catch (const EPrintSetupDamaged &) {
        return QStringLiteral("the written stream is refused as damaged");
    }
    if (again.count() != setup.count() || again.toStream() != written)
        return QStringLiteral("the written stream does not read back the same");
    return {};
}

} // namespace lyr::fuzz
