// Feeds arbitrary bytes to the CD index reader. Besides memory errors (the
// sanitizers) it checks what must hold for every index that reads: the test
// tracks are exactly the test and dichotic tracks, the item percentages
// follow the loading rule, and the written form and the readable form both
// read back to the same index.
#include "speech/CDIndexFormat.h"
#include "speech/CDIndexJson.h"

#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "CD index invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    std::unique_ptr<lyr::CDData> index;
    try {
        index = lyr::readCDIndex(bytes);
    } catch (const lyr::EReadError &) {
        return 0;
    }
    if (!index) {
        check(size < 4 || std::memcmp(data, "KXCD", 4) != 0, "magic rejected");
        return 0;
    }

    int testTracks = 0;
    for (int i = 0; i < index->trackCount(); ++i) {
        const lyr::CDTrack &t = *index->track(i);
        if (t.isTestTrack()) {
            check(index->testTrackIndex(testTracks) == i, "test track order");
            ++testTracks;
        }
        check(t.itemPercent <= 100, "item percent above 100");
        check(t.itemPercent != 0 || t.entryCount() > 100, "item percent 0 with few items");
        for (int k = 0; k < t.entryCount(); ++k)
            check(t.entry(k)->track() == &t, "entry back reference");
    }
    check(testTracks == index->testTrackCount(), "test track count");

    // Strings came from Windows-1252 bytes, so they always write back.
    const QByteArray written = lyr::cdIndexBytes(*index);
    const auto again = lyr::readCDIndex(written);
    check(again && lyr::cdIndexBytes(*again) == written, "binary round trip");

    const auto fromJson =
        lyr::cdIndexFromJsonText(lyr::cdIndexToJsonText(*index, lyr::JsonLayout::Compact));
    check(lyr::cdIndexBytes(*fromJson) == written, "readable round trip");
    return 0;
}
