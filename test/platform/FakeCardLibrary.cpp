// A stand-in for the card reader keyboard's library: serves canned cards.
// LYR_FAKE_CARD chooses the case: "full" (default: every field at its full
// length, unterminated, with umlauts in Windows-1252), "short" (zero-ended
// fields with trailing blanks), "initfail", "paramfail" or "readfail".
// LYR_FAKE_CARD_LOG names a file the calls are written to;
// LYR_FAKE_CARD_INIT_MS makes Init take that long.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string mode()
{
    const char *m = std::getenv("LYR_FAKE_CARD");
    return m ? m : "full";
}

void logCall(const char *call)
{
    if (const char *path = std::getenv("LYR_FAKE_CARD_LOG")) {
        if (FILE *f = std::fopen(path, "a")) {
            std::fprintf(f, "%s\n", call);
            std::fclose(f);
        }
    }
}

void put(unsigned char *record, int offset, int length, const char *text)
{
    const int n = int(std::strlen(text));
    std::memcpy(record + offset, text, size_t(n < length ? n : length));
}

// A text of exactly length bytes: the start, then the filler.
void fill(unsigned char *record, int offset, int length, const char *start, char filler)
{
    std::memset(record + offset, filler, size_t(length));
    put(record, offset, length, start);
}

} // namespace

extern "C" {

#ifndef LYR_FAKE_CARD_WITHOUT_INIT
__attribute__((visibility("default"))) int G801501_Init()
{
    // LYR_FAKE_CARD_INIT_MS: a reader that takes its time to get ready.
    if (const char *ms = std::getenv("LYR_FAKE_CARD_INIT_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
    logCall("init");
    return mode() == "initfail" ? 7 : 0;
}
#endif

__attribute__((visibility("default"))) int G801501_SetParameter(int what, int value)
{
    char line[64];
    std::snprintf(line, sizeof line, "parameter %d %d", what, value);
    logCall(line);
    return mode() == "paramfail" ? 1 : 0;
}

__attribute__((visibility("default"))) int G801501_ReadCardRecord(unsigned char *record)
{
    logCall("read");
    const std::string m = mode();
    if (m == "readfail")
        return 3;
    if (m == "short") {
        std::memset(record, 0, 238);
        put(record, 0, 29, "AOK Bayern   ");
        put(record, 43, 13, "A123456789");
        put(record, 81, 29, "j\xfcrgen");
        put(record, 126, 29, "m\xfcller  ");
        put(record, 155, 11, "01.02.1950");
        put(record, 166, 29, "Hauptstr. 1");
        put(record, 199, 8, "80331");
        put(record, 207, 24, "M\xfcnchen");
        return 0;
    }
    // Every field at full length and without an end; the library also writes
    // past the record, as careless ones do.
    std::memset(record, 'X', 300);
    fill(record, 0, 29, "Allgemeine Ortskrankenkasse \xc4", 'k');
    fill(record, 43, 13, "1234567890123", '9');
    fill(record, 81, 29, "\xc4nne", 'a');
    fill(record, 126, 29, "\xd6zt\xfcrk", 'o');
    fill(record, 155, 11, "01.02.19500", '0');
    fill(record, 166, 29,
         "Stra\xdf"
         "e",
         's');
    fill(record, 199, 8, "80331999", '9');
    fill(record, 207, 24, "M\xfcnchen", 'n');
    return 0;
}

__attribute__((visibility("default"))) int G801501_Close()
{
    logCall("close");
    return 0;
}
}
