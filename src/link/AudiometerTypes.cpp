/*
 * Maps any frequency in Hz to a 1-based index of the ascending AudiometerFrequencies table, as
 * nearest, lower or upper neighbour, and turns transducer, signal type and pre-selector codes into
 * German display names. The index functions clamp at both ends, so each returns a value in 1..30
 * for any input.
 */
#include "AudiometerTypes.h"

#include <cstdlib>

namespace lyr {

FrequencyIndex NearestFrequencyIndex(uint16_t f)
{
    // Values outside 63..16000 Hz clamp to the first or last index before any search.
    if (f < AudiometerFrequencies.front())
        return 1;
    if (f > AudiometerFrequencies.back())
        return kFrequencyCount;
    int best = 1;
    int bestDistance = std::abs(int(f) - int(AudiometerFrequencies[0]));
    // Stops at the first entry that is not nearer than the best so far, so a tie keeps the lower
    // index. For example, 700 Hz ends at index 10 (750 Hz, 50 away, against 70 for 630 Hz). 775
    // Hz, 25 away from both 750 and 800, stays at 10.
    for (int i = 2; i <= kFrequencyCount; ++i) {
        const int distance = std::abs(int(f) - int(AudiometerFrequencies[i - 1]));
        if (distance >= bestDistance)
            break; // the table ascends, so distances only grow from here
        best = i;
        bestDistance = distance;
    }
    return FrequencyIndex(best);
}

FrequencyIndex LowerFrequencyIndex(uint16_t f)
{
    int index = 1;
    // Scans the whole table and keeps the last index whose frequency is at most f. For example,
    // 700 Hz gives 9 (630 Hz) and 1000 Hz gives its own index 12; below 63 Hz the start value 1
    // remains.
    for (int i = 1; i <= kFrequencyCount; ++i) {
        if (AudiometerFrequencies[i - 1] <= f)
            index = i;
    }
    return FrequencyIndex(index);
}

FrequencyIndex UpperFrequencyIndex(uint16_t f)
{
    // Returns the first entry at or above f, so 700 Hz gives 10 (750 Hz). Above 16000 Hz no entry
    // matches and the last index is returned.
    for (int i = 1; i <= kFrequencyCount; ++i) {
        if (AudiometerFrequencies[i - 1] >= f)
            return FrequencyIndex(i);
    }
    return kFrequencyCount;
}

QString TransducerName(int t)
{
    switch (t) {
    case tdNone: return QStringLiteral("kein Hörer");
    case tdAC1: return QStringLiteral("Luftleitung 1 (Beyer DT 48)");
    case tdAC2: return QStringLiteral("Luftleitung 2 (Sennheiser HDA 200)");
    case tdAC3: return QStringLiteral("Luftleitung 3 (EARTone)");
    case tdBCForehead: return QStringLiteral("Knochenleitung Stirnankopplung");
    case tdBCMastoid: return QStringLiteral("Knochenleitung Mastoidankopplung");
    case tdFFLateral: return QStringLiteral("Freifeld lateral");
    case tdFFFrontal: return QStringLiteral("Freifeld frontal");
    case tdFFDiffuse: return QStringLiteral("Freifeld diffus");
    case tdAC4: return QStringLiteral("Luftleitung 4");
    }
    // Codes without a case, including out-of-range ints, give an empty string.
    return {};
}

QString TransducerShortName(int t)
{
    switch (t) {
    case tdAC1: return QStringLiteral("Luftleitung 1");
    case tdAC2: return QStringLiteral("Luftleitung 2");
    case tdAC3: return QStringLiteral("Luftleitung 3");
    // Only the first three air-conduction entries drop the parenthesised detail; every other code
    // takes the full name.
    default: return TransducerName(t);
    }
}

QString SignalTypeName(int s)
{
    switch (s) {
    case stNone: return QStringLiteral("kein Signal");
    case stSine: return QStringLiteral("Sinus");
    case stNarrowBand14: return QStringLiteral("Schmalbandrauschen Q1.4");
    case stNarrowBand34: return QStringLiteral("Schmalbandrauschen Q3.4");
    case stBroadBand: return QStringLiteral("Breitbandrauschen");
    case stPinkNoise: return QStringLiteral("Rosa Rauschen");
    case stPreSelect: return QStringLiteral("PreSelect (Mikrophon)");
    case stMicrophone: return QStringLiteral("Mikrophon");
    case stAuxiliary: return QStringLiteral("Auxiliary");
    }
    return {};
}

QString PreselectorName(int p)
{
    switch (p) {
    case psNone: return QStringLiteral("kein Pre-Selektor");
    case psCDROMRight: return QStringLiteral("CD-ROM Rechts");
    case psCDROMLeft: return QStringLiteral("CD-ROM Links");
    case psCDRight: return QStringLiteral("CD Rechts");
    case psCDLeft: return QStringLiteral("CD Links");
    case psAUXRight: return QStringLiteral("AUX Rechts");
    case psAUXLeft: return QStringLiteral("AUX Links");
    case psMaskingNoise: return QStringLiteral("Vert. Rauschen");
    case psMicrophone: return QStringLiteral("Mikrophon");
    }
    return {};
}

} // namespace lyr
