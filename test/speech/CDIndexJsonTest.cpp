/*
 * Checks the JSON form of a CD index. cdIndexToJson builds an object and cdIndexToJsonText prints
 * it compact or indented. cdIndexFromJsonText parses text back into index data and throws
 * ECDIndexFormat with a message that names the faulty field by its path. Round trips are judged
 * through the binary writer, so the JSON must carry every field the file format holds.
 */
#include "speech/CDIndexJson.h"

#include "SpeechTestSupport.h"
#include "speech/CDIndexFormat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace lyr {
namespace {

TEST(CDIndexJson, ShapeOfTheReadableForm)
{
    const auto data = test::sampleIndex();
    const QJsonObject o = cdIndexToJson(*data);
    // QJsonObject::keys is sorted, so this checks only which keys exist; the order in the text is
    // checked below through its first key.
    EXPECT_EQ(o.keys(), (QStringList{QStringLiteral("identity"), QStringLiteral("testTracks"),
                                     QStringLiteral("title"), QStringLiteral("tracks")}));
    // testTracks lists positions in tracks, here the first three.
    EXPECT_EQ(o.value(QLatin1String("testTracks")).toArray(), (QJsonArray{0, 1, 2}));
    const QJsonObject adaptive = o.value(QLatin1String("tracks")).toArray().at(1).toObject();
    // Times are "mm:ss:ff" text.
    EXPECT_EQ(adaptive.value(QLatin1String("start")).toString(), QStringLiteral("00:30:10"));
    EXPECT_EQ(adaptive.value(QLatin1String("trackType")).toInt(), 1);
    EXPECT_EQ(adaptive.value(QLatin1String("testType")).toInt(), 4);
    EXPECT_EQ(adaptive.value(QLatin1String("signalChannel")).toInt(), 2);
    EXPECT_EQ(adaptive.value(QLatin1String("secondChannel")).toInt(), 1);
    EXPECT_EQ(adaptive.value(QLatin1String("recordLimit")).toInt(), -150);
    const QJsonObject sentence =
        adaptive.value(QLatin1String("entries")).toArray().at(0).toObject();
    EXPECT_EQ(sentence.value(QLatin1String("end")).toString(), QStringLiteral("00:35:40"));
    // The JSON holds the full list of step values, not the count that the binary form stores.
    EXPECT_EQ(sentence.value(QLatin1String("stepTable")).toArray(),
              (QJsonArray{3, 2, 1, 0, -1, -2}));

    // The text forms hold the same object, keys in the documented order.
    for (JsonLayout layout : {JsonLayout::Compact, JsonLayout::Readable}) {
        const QByteArray text = cdIndexToJsonText(*data, layout);
        EXPECT_EQ(QJsonDocument::fromJson(text).object(), o);
        // Compact text starts with no space after the brace; readable text puts the first key on a
        // new line with two spaces of indent.
        EXPECT_TRUE(text.startsWith(layout == JsonLayout::Compact ? "{\"identity\":\"424242\","
                                                                  : "{\n  \"identity\":"));
    }
    EXPECT_FALSE(cdIndexToJsonText(*data, JsonLayout::Compact).contains('\n'));
}

TEST(CDIndexJson, RoundTripThroughTheBinaryForm)
{
    const auto data = test::sampleIndex();
    const auto back = cdIndexFromJsonText(cdIndexToJsonText(*data, JsonLayout::Compact));
    // Comparing the binary forms checks every field at once.
    EXPECT_EQ(cdIndexBytes(*back), cdIndexBytes(*data));
    EXPECT_EQ(back->testTrackCount(), 3);
}

TEST(CDIndexJson, PercentAndTestTracksFollowTheRules)
{
    // The test lists follow from the track types, and "testTracks" in the
    // input must agree with them; a stored percentage of 0 becomes what a
    // file with it would give.
    const QByteArray text = R"({"identity":"1","title":"t","testTracks":[0],"tracks":[
        {"name":"L","start":"00:02:00","end":"00:10:00","trackType":6,"testType":1,
         "signalChannel":1,"secondChannel":2,"itemPercent":0,"entries":[
           {"text":"a#b","start":"00:03:00","end":"00:04:00"},
           {"text":"c#d","start":"00:05:00","end":"00:06:00"},
           {"text":"e#f","start":"00:07:00","end":"00:08:00"}]}]})";
    // Track type 6 counts as a test track, so the list derived from the types is [0], matching the
    // input.
    const auto data = cdIndexFromJsonText(text);
    ASSERT_EQ(data->testTrackCount(), 1);
    EXPECT_EQ(data->testTrackIndex(0), 0);
    // Percent 0 with three entries gives 100 / 3 = 33, as the binary reader computes.
    EXPECT_EQ(data->track(0)->itemPercent, 33);
    QByteArray other = text;
    // [5,6] disagrees with the track types and is refused.
    other.replace(R"("testTracks":[0])", R"("testTracks":[5,6])");
    EXPECT_THROW(cdIndexFromJsonText(other), ECDIndexFormat);
}

TEST(CDIndexJson, ErrorsNameTheField)
{
    const QByteArray track = R"({"name":"L","start":"00:02:00","end":"00:10:00","trackType":1,
        "testType":2,"signalChannel":1,"secondChannel":0,"itemPercent":10,"entries":[ENTRY]})";
    const QByteArray good = R"({"text":"98","start":"00:03:00","end":"00:04:00"})";
    auto index = [&](QByteArray t, const QByteArray &e) -> QByteArray {
        t.replace("ENTRY", e);
        // The index has no testTracks key and still loads, so that key may be left out.
        return QByteArray(R"({"identity":"1","title":"t","tracks":[)") + t + "]}";
    };
    ASSERT_NO_THROW(cdIndexFromJsonText(index(track, good)));

    // The path runs from the top object down, as in tracks[0].entries[0].start; stepTable is
    // refused on a test-type-2 list and checked value by value on a type-4 one.
    const struct
    {
        QByteArray text;
        const char *message;
    } cases[] = {
        {"{", "kein gültiges JSON"},
        {"[]", "kein JSON-Objekt"},
        {R"({"title":"t","tracks":[]})", "identity fehlt"},
        {R"({"identity":1,"title":"t","tracks":[]})", "identity ist kein Text"},
        {R"({"identity":"1","title":"t","tracks":{}})", "tracks ist keine Liste"},
        {index(track, R"({"text":"98","start":"0:3","end":"00:04:00"})"),
         "tracks[0].entries[0].start \"0:3\" ist keine CD-Position"},
        {index(track, R"({"start":"00:03:00","end":"00:04:00"})"),
         "tracks[0].entries[0].text fehlt"},
        {index(track, R"({"text":"98","start":"00:03:00","end":"00:04:00","stepTable":[1]})"),
         "tracks[0].entries[0].stepTable ist nur in adaptiven Listen"},
        {index(QByteArray(track).replace("\"trackType\":1", "\"trackType\":256"), good),
         "tracks[0].trackType ist keine ganze Zahl von 0 bis 255"},
        {index(QByteArray(track).replace("\"itemPercent\":10", "\"itemPercent\":2.5"), good),
         "tracks[0].itemPercent ist keine ganze Zahl"},
        {index(QByteArray(track).replace("\"testType\":2", "\"testType\":4"),
               R"({"text":"s","start":"00:03:00","end":"00:04:00","stepTable":[1,"x"]})"),
         "tracks[0].entries[0].stepTable[1] ist keine ganze Zahl"},
    };
    // The German messages are matched as substrings, so text around them may vary; an exception
    // other than ECDIndexFormat escapes and fails the test.
    for (const auto &c : cases) {
        try {
            cdIndexFromJsonText(c.text);
            ADD_FAILURE() << "accepted: " << c.text.constData();
        } catch (const ECDIndexFormat &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message)))
                << e.what() << " / expected " << c.message;
        }
    }
}

} // namespace
} // namespace lyr
