// Feeds arbitrary text to the reader of the readable CD index form (what
// "lyr-admin cdx compile" takes). Anything it accepts must write as an index
// file, or be refused with ECDIndexFormat, and read back unchanged.
#include "speech/CDIndexFormat.h"
#include "speech/CDIndexJson.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const auto index = lyr::cdIndexFromJsonText(text);
        const QByteArray written = lyr::cdIndexBytes(*index);
        const auto back = lyr::readCDIndex(written);
        if (!back || lyr::cdIndexBytes(*back) != written) {
            std::fprintf(stderr, "written index does not read back\n");
            std::abort();
        }
    } catch (const lyr::ECDIndexFormat &) {
    }
    return 0;
}
