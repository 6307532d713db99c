/*
 * Passes the fuzzer's bytes to the GDT export check. A non-empty answer names a broken rule, which
 * is printed before the run aborts.
 */
#include "GdtFuzzChecks.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString violation = lyr::fuzz::checkExport(bytes);
    if (!violation.isEmpty()) {
        std::fprintf(stderr, "GDT export: %s\n", violation.toUtf8().constData());
        std::abort();
    }
    return 0;
}
