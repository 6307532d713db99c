/*
 * Checks the built-in CD indexes that GetCDIndex returns by name: each disc's identity, title and
 * track counts; the names, types, item counts and per-item percentages of its tracks; the order
 * and range of every item's times; and that the JSON sources under resources/cdindex equal the
 * readable JSON text of the loaded data. The fixture holds a TestHome for each test. It also
 * offers helpers that load an index by a Latin-1 name, check a numbered run of tracks against a
 * name pattern, and find a track by its exact name.
 */
#include "TestHome.h"
#include "speech/CDIndexJson.h"
#include "speech/CDIndexLoader.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

namespace lyr {
namespace {

using TT = CDTrackType;
using TY = CDTestType;
using CC = CDChannel;

// Fixture shared by the built-in index tests; each test loads its own index, so no state carries
// over from one test to the next.
class BuiltInCDIndexTest : public ::testing::Test
{
protected:
    // The C string is converted with fromLatin1, so names must stay within Latin-1; the caller
    // owns the returned index.
    std::unique_ptr<CDData> load(const char *name) { return GetCDIndex(QString::fromLatin1(name)); }

    // Checks a run of tracks (1-based numbers as on the disc) against a name
    // pattern with %1 for the running number and common properties.
    void expectTracks(const CDData &d, int first, int last, const QString &pattern, int from,
                      TT type, TY test, int items, int percent)
    {
        // first and last are 1-based disc numbers and are turned 0-based for track(); the expected
        // number is from + n - first, so expectTracks(d, 11, 30, "Einsilbige Wörter Gruppe %1", 1,
        // …) wants track 11 named Gruppe 1 and track 30 named Gruppe 20; single-track calls pass a
        // pattern without %1 and from 0.
        for (int n = first; n <= last; ++n) {
            const CDTrack *t = d.track(n - 1);
            // ASSERT in a void helper returns from this helper only, so a missing track ends the
            // check of this run but not the calling test.
            ASSERT_TRUE(t) << n;
            EXPECT_EQ(t->name, pattern.arg(from + n - first)) << n;
            EXPECT_EQ(t->trackType, type) << n;
            EXPECT_EQ(t->testType, test) << n;
            EXPECT_EQ(t->entryCount(), items) << qPrintable(t->name);
            EXPECT_EQ(t->itemPercent, percent) << qPrintable(t->name);
        }
    }

    // Linear search for the first track whose name is exactly equal, trailing blanks included;
    // returns nullptr when none matches.
    const CDTrack *named(const CDData &d, const QString &name)
    {
        for (int i = 0; i < d.trackCount(); ++i) {
            if (d.track(i)->name == name)
                return d.track(i);
        }
        return nullptr;
    }

    // Constructed before and destroyed after each test, as a fixture member.
    test::TestHome home;
};

// Besides the per-disc values, the collected names are compared with BuiltInCDIndexNames, so the
// table must list exactly the built-in set: an added, missing or doubled name fails.
TEST_F(BuiltInCDIndexTest, IdentitiesTitlesAndCounts)
{
    const struct
    {
        const char *name;
        const char *identity;
        const char *title;
        int tracks;
        // Only tracks counted by testTrackCount(), e.g. Göttingen has 52 tracks of which 23 are
        // test tracks.
        int testTracks;
    } rows[] = {
        {"CD_FREIBURG", "37147392", "Freiburger Sprachverständnistest (Philips)", 32, 31},
        {"CD_GOETTINGEN", "106775787", "Kinderaudiometrie-CD: Göttinger Kindersprachtest (Westra)",
         52, 23},
        {"CD_MAINZ", "106775787", "Mainzer Kindertest (Westra 4)", 51, 17},
        {"CD_MARBURG", "67871385", "Marburger Satzverständnistest (Westra 2)", 37, 31},
        {"CD_DICHOTIC", "123318675", "Dichotische Sprachtests (Westra 5)", 61, 60},
        {"CD_OLSA", "146404612", "Oldenburger Satztest (CD1)", 41, 10},
        {"CD_WUERZBURG", "154305536", "Hörfeld", 42, 0},
        {"CD_AUDIOSTAX", "105278464", "Audio Stax Test light", 99, 0},
    };
    QStringList names;
    for (const auto &r : rows) {
        const auto d = load(r.name);
        names << QString::fromLatin1(r.name);
        EXPECT_EQ(d->identity, QString::fromLatin1(r.identity)) << r.name;
        // The titles contain umlauts, so they are read as UTF-8, whereas the identity digits are
        // plain Latin-1.
        EXPECT_EQ(d->title, QString::fromUtf8(r.title)) << r.name;
        EXPECT_EQ(d->trackCount(), r.tracks) << r.name;
        EXPECT_EQ(d->testTrackCount(), r.testTracks) << r.name;
    }
    // Both lists are sorted, so the test does not depend on the order in which BuiltInCDIndexNames
    // returns them.
    names.sort();
    QStringList builtIn = BuiltInCDIndexNames();
    builtIn.sort();
    EXPECT_EQ(names, builtIn);
}

// Each list adds up to 100 %: tracks 1–10 have 10 items at 10 %, and tracks 11–30 have 20 items at
// 5 %.
TEST_F(BuiltInCDIndexTest, Freiburg)
{
    const auto d = load("CD_FREIBURG");
    expectTracks(*d, 1, 10, QStringLiteral("Mehrsilbige Wörter Gruppe %1"), 1, TT::trTest,
                 TY::ttWord, 10, 10);
    expectTracks(*d, 11, 30, QStringLiteral("Einsilbige Wörter Gruppe %1"), 1, TT::trTest,
                 TY::ttSyllable, 20, 5);
    expectTracks(*d, 31, 31, QStringLiteral("Rauschen"), 0, TT::trNoise, TY::ttNone, 1, 100);
    expectTracks(*d, 32, 32, QStringLiteral("Kalibrier-Kontrolle"), 0, TT::trTest, TY::ttNone, 1,
                 100);
    // Pins the exact text and time bounds of the very first item, so a shift in the stored times
    // shows up here.
    const CDIndexEntry &first = *d->track(0)->entry(0);
    EXPECT_EQ(first.text, QStringLiteral("98"));
    EXPECT_EQ(first.startTime, (CDTime{0, 15, 49}));
    EXPECT_EQ(first.endTime, (CDTime{0, 20, 48}));
    // Every item of the ten word lists must be a two-digit number from 10 to 99.
    static const QRegularExpression twoDigits(QStringLiteral("^[1-9][0-9]$"));
    for (int n = 0; n < 10; ++n) {
        for (int k = 0; k < 10; ++k)
            EXPECT_TRUE(twoDigits.match(d->track(n)->entry(k)->text).hasMatch())
                << qPrintable(d->track(n)->entry(k)->text);
    }
    // Every track on this disc, noise and calibration included, plays on the right channel.
    for (int i = 0; i < d->trackCount(); ++i)
        EXPECT_EQ(d->track(i)->signalChannel, CC::ccRightChannel) << i;
}

// The syllable lists are found by name rather than by position, so the test holds however the
// intro tracks fall between them.
TEST_F(BuiltInCDIndexTest, Goettingen)
{
    const auto d = load("CD_GOETTINGEN");
    for (int n = 1; n <= 17; ++n)
        EXPECT_EQ(d->track(n - 1)->trackType, TT::trSound) << n;
    expectTracks(*d, 18, 18, QStringLiteral("CCITT Rauschen"), 0, TT::trNoise, TY::ttNone, 1, 100);
    for (int part = 1; part <= 2; ++part) {
        for (int g = 1; g <= 10; ++g) {
            const CDTrack *t = named(
                *d, QStringLiteral("Göttinger Kindertest Teil %1 Gruppe %2").arg(part).arg(g));
            ASSERT_TRUE(t) << part << "/" << g;
            EXPECT_EQ(t->trackType, TT::trTest);
            EXPECT_EQ(t->testType, TY::ttSyllable);
            EXPECT_EQ(t->entryCount(), 10);
            EXPECT_EQ(t->itemPercent, 10);
        }
    }
    for (const char *name : {"Geräusche", "Autos", "Kalibrier-Kontrolle"}) {
        const CDTrack *t = named(*d, QString::fromUtf8(name));
        ASSERT_TRUE(t) << name;
        EXPECT_EQ(t->trackType, TT::trTest) << name;
        EXPECT_EQ(t->testType, TY::ttNone) << name;
    }
    int intros = 0;
    for (int i = 0; i < d->trackCount(); ++i)
        intros += d->track(i)->trackType == TT::trIntro;
    // 52 tracks − 17 sound − 1 noise − 23 test tracks (20 lists plus the three named ones) = 11
    // intros, which holds only if every track is one of these four types.
    EXPECT_EQ(intros, 52 - 17 - 1 - 23);
}

// Three speech tests of five groups each, 15 lists in all, each with 10 syllables at 10 % on the
// left channel.
TEST_F(BuiltInCDIndexTest, Mainz)
{
    const auto d = load("CD_MAINZ");
    int lists = 0;
    for (int s = 1; s <= 3; ++s) {
        for (int g = 1; g <= 5; ++g) {
            const CDTrack *t = named(
                *d, QStringLiteral("Mainzer Kindertest Sprachtest %1 Gruppe %2").arg(s).arg(g));
            ASSERT_TRUE(t) << s << "/" << g;
            EXPECT_EQ(t->trackType, TT::trTest);
            EXPECT_EQ(t->testType, TY::ttSyllable);
            EXPECT_EQ(t->entryCount(), 10);
            EXPECT_EQ(t->itemPercent, 10);
            EXPECT_EQ(t->signalChannel, CC::ccLeftChannel);
            ++lists;
        }
    }
    EXPECT_EQ(lists, 15);
    // Both of these must be test tracks even though they are no syllable lists.
    for (const char *name : {"Mainzer Kinderlieder", "Auto 4"})
        EXPECT_EQ(named(*d, QString::fromUtf8(name))->trackType, TT::trTest) << name;
    ASSERT_TRUE(named(*d, QStringLiteral("CCITT Rauschen")));
    EXPECT_EQ(named(*d, QStringLiteral("CCITT Rauschen"))->trackType, TT::trNoise);
    int sines = 0;
    for (int i = 0; i < d->trackCount(); ++i)
        sines += d->track(i)->trackType == TT::trSine;
    EXPECT_GT(sines, 0);
}

TEST_F(BuiltInCDIndexTest, Marburg)
{
    const auto d = load("CD_MARBURG");
    // named() compares exactly, so this lookup finds the noise track only with the trailing blank
    // its name carries on this disc.
    const CDTrack *noise = named(*d, QStringLiteral("CCITT Rauschen ")); // with its blank
    ASSERT_TRUE(noise);
    EXPECT_EQ(noise->trackType, TT::trNoise);
    int left = 0;
    // Goes through the test tracks only; the calibration track is skipped because it is no
    // sentence list.
    for (int i = 0; i < d->testTrackCount(); ++i) {
        const CDTrack &t = *d->testTrack(i);
        if (t.name == QLatin1String("Kalibrier-Kontrolle"))
            continue;
        // Matches "Gruppe 1" to "Gruppe 10", optionally followed by ", Hall 1" or ", Hall 2", and
        // nothing else.
        static const QRegularExpression name(QStringLiteral("^Gruppe (10|[1-9])(, Hall [12])?$"));
        EXPECT_TRUE(name.match(t.name).hasMatch()) << qPrintable(t.name);
        EXPECT_EQ(t.testType, TY::ttSentence) << qPrintable(t.name);
        EXPECT_EQ(t.entryCount(), 10) << qPrintable(t.name);
        EXPECT_EQ(t.itemPercent, 2) << qPrintable(t.name);
        // Signal and second channel must differ, and more than 15 lists must have their signal on
        // the left.
        EXPECT_NE(t.signalChannel, t.secondChannel) << qPrintable(t.name);
        left += t.signalChannel == CC::ccLeftChannel;
        // Ten sentences of five words at 2 % per word give 10 × 5 × 2 = 100 %.
        for (int k = 0; k < t.entryCount(); ++k) // 2 % per word: five words a sentence
            EXPECT_EQ(t.entry(k)->text.split(QLatin1Char(' ')).size(), 5);
    }
    EXPECT_GT(left, 15);
    for (const char *name :
         {"Gruppe 1", "Gruppe 10", "Gruppe 3, Hall 1", "Gruppe 1, Hall 2",
          "Gleitfrequenzgang von 63 Hz bis 16 kHz, 8 Min.", "Kalibrier-Kontrolle"})
        EXPECT_TRUE(named(*d, QString::fromUtf8(name))) << name;
    EXPECT_EQ(named(*d, QStringLiteral("Kalibrier-Kontrolle"))->trackType, TT::trTest);
}

// Tracks 1–50 are two pause lengths × (10 number groups + 10 word groups + 5 sentence groups) =
// 50, so n reaches 51 and track 51 is the noise track.
TEST_F(BuiltInCDIndexTest, Dichotic)
{
    const auto d = load("CD_DICHOTIC");
    int n = 1;
    int eightPercent = 0;
    for (const char *pause : {"kurze Pausen", "lange Pausen"}) {
        // Structured bindings over a braced list of pairs, each giving a series name and its group
        // count.
        for (const auto &[series, groups] :
             {std::pair{"Zahlen", 10}, std::pair{"Worte", 10}, std::pair{"Sätze", 5}}) {
            for (int g = 1; g <= groups; ++g, ++n) {
                const CDTrack &t = *d->track(n - 1);
                // The two-argument arg fills %1 and %2, the next arg fills %3, e.g. "Zahlen (kurze
                // Pausen) Gruppe 1".
                EXPECT_EQ(t.name, QStringLiteral("%1 (%2) Gruppe %3")
                                      .arg(QString::fromUtf8(series), QString::fromUtf8(pause))
                                      .arg(g));
                EXPECT_EQ(t.trackType, TT::trDichotic);
                EXPECT_EQ(t.entryCount(), 10);
                // series is a const char *, so it is wrapped in QByteArray to compare bytes;
                // comparing the pointers would depend on how the literals are pooled.
                if (QByteArray(series) == "Sätze") {
                    EXPECT_EQ(t.itemPercent, 2) << qPrintable(t.name);
                } else {
                    EXPECT_TRUE(t.itemPercent == 10 || t.itemPercent == 8) << qPrintable(t.name);
                    eightPercent += t.itemPercent == 8;
                }
            }
        }
    }
    // Among the number and word lists, exactly one uses 8 % per item; all the others use 10 %.
    EXPECT_EQ(eightPercent, 1);
    expectTracks(*d, 51, 51, QStringLiteral("CCITT Rauschen 1"), 0, TT::trNoise, TY::ttNone, 1,
                 100);
    expectTracks(*d, 52, 56, QStringLiteral("Uttenweiler (kurze Pausen) Gruppe %1"), 1,
                 TT::trDichotic, TY::ttWord, 5, 20);
    expectTracks(*d, 57, 61, QStringLiteral("Uttenweiler (lange Pausen) Gruppe %1"), 1,
                 TT::trDichotic, TY::ttWord, 5, 20);
    // Every item of every test track holds exactly one '#', which splits its text into two halves,
    // e.g. "22#98".
    for (int i = 0; i < d->testTrackCount(); ++i) {
        const CDTrack &t = *d->testTrack(i);
        for (int k = 0; k < t.entryCount(); ++k)
            EXPECT_EQ(t.entry(k)->text.count(QLatin1Char('#')), 1) << qPrintable(t.entry(k)->text);
    }
    EXPECT_EQ(d->track(0)->entry(0)->text, QStringLiteral("22#98"));
}

// List n covers disc tracks 3n − 2 to 3n, e.g. list 2 is named "Testliste 2 - Track 4-6"; every
// entry of every list carries the same step table.
TEST_F(BuiltInCDIndexTest, Olsa)
{
    const auto d = load("CD_OLSA");
    for (int n = 1; n <= 10; ++n) {
        const CDTrack &t = *d->track(n - 1);
        EXPECT_EQ(t.name,
                  QStringLiteral("Testliste %1 - Track %2-%3").arg(n).arg(3 * n - 2).arg(3 * n));
        EXPECT_EQ(t.trackType, TT::trTest);
        EXPECT_EQ(t.testType, TY::ttAdaptive);
        EXPECT_EQ(t.entryCount(), 30);
        EXPECT_EQ(t.progressStart, 51);
        EXPECT_EQ(t.progressTarget, 100);
        EXPECT_EQ(t.recordLimit, 150);
        for (int k = 0; k < t.entryCount(); ++k)
            EXPECT_EQ(t.entry(k)->stepTable, (std::vector<int32_t>{3, 2, 1, 0, -1, -2}));
    }
    // Tracks 11–40 are numbered from 31, so track 11 is "Track 31" and track 40 is "Track 60";
    // they have no items.
    expectTracks(*d, 11, 40, QStringLiteral("Track %1"), 31, TT::trNone, TY::ttNone, 0, 100);
    expectTracks(*d, 41, 41, QStringLiteral("CCITT-Rauschen"), 0, TT::trNoise, TY::ttNone, 1, 100);
}

// These two discs carry no test lists (0 test tracks in the table above). Würzburg has items only
// on its noise track; Audio Stax has placeholder tracks except the noise at 88 and the sine track
// at 97 with its seven frequency texts.
TEST_F(BuiltInCDIndexTest, IdentificationOnlyDiscs)
{
    const auto w = load("CD_WUERZBURG");
    expectTracks(*w, 1, 1, QStringLiteral("CCITT-Rauschen"), 0, TT::trNoise, TY::ttNone, 1, 100);
    for (int n = 2; n <= 42; ++n)
        EXPECT_EQ(w->track(n - 1)->entryCount(), 0) << n;

    const auto a = load("CD_AUDIOSTAX");
    for (int n = 1; n <= 99; ++n) {
        const CDTrack &t = *a->track(n - 1);
        if (n == 88) {
            EXPECT_EQ(t.name, QStringLiteral("CCITT-Noise"));
            EXPECT_EQ(t.trackType, TT::trNoise);
        } else if (n == 97) {
            EXPECT_EQ(t.name, QStringLiteral("Sinus"));
            EXPECT_EQ(t.trackType, TT::trSine);
            QStringList texts;
            for (int k = 0; k < t.entryCount(); ++k)
                texts << t.entry(k)->text;
            EXPECT_EQ(texts, (QStringList{"250", "1000", "1500", "2000", "3000", "4000", "8000"}));
        } else {
            EXPECT_EQ(t.name, QStringLiteral("New Track")) << n;
            EXPECT_EQ(t.entryCount(), 0) << n;
        }
    }
}

// For every built-in index, tracks follow one another without overlap, from frame 150 to below 80
// × 60 × 75 = 360000 frames, i.e. 80 minutes at the 75 frames a second that the frame < 75 check
// implies.
TEST_F(BuiltInCDIndexTest, ItemsLieInOrderInsideTheirTracks)
{
    for (const QString &name : BuiltInCDIndexNames()) {
        const auto d = GetCDIndex(name);
        int previousTrackEnd = 0;
        for (int i = 0; i < d->trackCount(); ++i) {
            const CDTrack &t = *d->track(i);
            const QString where = name + QLatin1Char('/') + t.name;
            // A track may have equal start and end, whereas an item must have end after start.
            EXPECT_LE(t.startTime.totalFrames(), t.endTime.totalFrames()) << qPrintable(where);
            EXPECT_GE(t.startTime.totalFrames(), previousTrackEnd) << qPrintable(where);
            EXPECT_GE(t.startTime.totalFrames(), 150) << qPrintable(where);
            EXPECT_LT(t.endTime.totalFrames(), 80 * 60 * 75) << qPrintable(where);
            previousTrackEnd = t.endTime.totalFrames();
            // Starting previousEnd at the track start means the first item may not begin before
            // its own track.
            int previousEnd = t.startTime.totalFrames();
            for (int k = 0; k < t.entryCount(); ++k) {
                const CDIndexEntry &e = *t.entry(k);
                for (const CDTime &time : {e.startTime, e.endTime}) {
                    EXPECT_LT(time.frame, 75) << qPrintable(where);
                    EXPECT_LT(time.second, 60) << qPrintable(where);
                }
                EXPECT_GE(e.startTime.totalFrames(), previousEnd) << qPrintable(where) << k;
                EXPECT_LT(e.startTime.totalFrames(), e.endTime.totalFrames()) << qPrintable(where);
                EXPECT_LE(e.endTime.totalFrames(), t.endTime.totalFrames()) << qPrintable(where);
                EXPECT_FALSE(e.text.isEmpty()) << qPrintable(where);
                previousEnd = e.endTime.totalFrames();
            }
        }
    }
}

// The comparison is byte for byte, so whitespace, key order and line ends of the source files must
// all match the readable layout.
TEST_F(BuiltInCDIndexTest, SourcesAreTheReadableFormOfTheBuiltInData)
{
    // The sources in resources/cdindex are exactly what "cdx dump --readable"
    // prints for the built-in indexes, so they can be edited and compared.
    for (const QString &name : BuiltInCDIndexNames()) {
        QFile source(
            QDir(test::sourceDir())
                .filePath(QStringLiteral("resources/cdindex/") + name + QStringLiteral(".json")));
        // ASSERT stops the test at the first source file that cannot be opened.
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << qPrintable(source.fileName());
        EXPECT_EQ(source.readAll(), cdIndexToJsonText(*GetCDIndex(name), JsonLayout::Readable))
            << qPrintable(name);
    }
}

} // namespace
} // namespace lyr
