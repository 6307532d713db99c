#pragma once

// The entry point of a fuzz target whose reader's promises are one check
// (QString check(const QByteArray &), empty when they hold): it aborts with
// the check's words when one does not.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define LYR_FUZZ_TARGET_OF_CHECK(check)                                                            \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)                        \
    {                                                                                              \
        const QByteArray bytes =                                                                   \
            QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));        \
        const QString violation = check(bytes);                                                    \
        if (!violation.isEmpty()) {                                                                \
            std::fprintf(stderr, "%s\n", violation.toUtf8().constData());                          \
            std::abort();                                                                          \
        }                                                                                          \
        return 0;                                                                                  \
    }
