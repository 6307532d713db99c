/*
 * Fuzz entry point: hands each input to checkImport without copying it and aborts with the
 * violation on stderr when a check fails.
 */
#include "GdtFuzzChecks.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString violation = lyr::fuzz::checkImport(bytes);
    if (!violation.isEmpty()) {
        std::fprintf(stderr, "GDT import: %s\n", violation.toUtf8().constData());
        std::abort();
    }
    return 0;
}
