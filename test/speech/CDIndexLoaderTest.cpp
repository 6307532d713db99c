/*
 * Checks how CD indexes are found and loaded: built-in indexes by name, and replacement files set
 * with SetCDIndexFile that take a name's place. It also covers reading a file directly, per-disc
 * input levels kept in the registry, picking the index for an inserted disc by its identity, and
 * playing one entry's range on a drive. A fixture gives each test its own home folder, writes
 * sample index files and virtual discs into it, and clears the replacement settings when the test
 * ends.
 */
#include "speech/CDIndexLoader.h"

#include "SpeechTestSupport.h"
#include "TestHome.h"
#include "platform/SettingsStore.h"
#include "platform/cdaudio/VirtualDisc.h"
#include "platform/cdaudio/VirtualDiscDevice.h"
#include "speech/CDIndexFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace lyr {
namespace {

class CDIndexLoaderTest : public ::testing::Test
{
protected:
    // Every replacement a test may set is cleared, so the next test sees the built-in indexes; an
    // empty path means no replacement.
    ~CDIndexLoaderTest() override
    {
        for (const QString &name : BuiltInCDIndexNames())
            SetCDIndexFile(name, QString());
        SetCDIndexFile(QStringLiteral("CD_UNKNOWN"), QString());
    }

    QString path(const QString &name) const { return QDir(home.path()).filePath(name); }

    // Writes the sample index under the given identity and title and returns the path, ready for
    // SetCDIndexFile.
    QString indexFile(const QString &name, const QString &identity, const QString &title)
    {
        auto data = test::sampleIndex();
        data->identity = identity;
        data->title = title;
        return test::writeFile(path(name), cdIndexBytes(*data));
    }

    // A virtual disc with the given identity, played without sound.
    std::unique_ptr<VirtualDiscDevice> disc(const QString &identity)
    {
        // One audio track at 0:2:0 and the lead-out at 5:0:0; each identity gets its own folder,
        // so discs in one test do not share files.
        VirtualDisc d;
        d.identity = identity;
        d.title = QStringLiteral("Prüf-CD");
        d.tracks = {Msf{0, 2, 0}};
        d.leadOut = Msf{5, 0, 0};
        const QString folder = path(QStringLiteral("disc-") + identity);
        d.save(folder);
        return std::make_unique<VirtualDiscDevice>(folder, VirtualDiscDevice::Output::Silent);
    }

    test::TestHome home;
};

TEST_F(CDIndexLoaderTest, BuiltInIndexesLoad)
{
    for (const QString &name : BuiltInCDIndexNames()) {
        const auto data = GetCDIndex(name);
        ASSERT_TRUE(data) << qPrintable(name);
        EXPECT_GT(data->trackCount(), 0) << qPrintable(name);
        // 4095 is the level when no calibration is stored for the disc.
        EXPECT_EQ(data->rightInputLevel, 4095);
        EXPECT_EQ(data->leftInputLevel, 4095);
    }
    // An unknown name with no replacement throws instead of returning null.
    EXPECT_THROW(GetCDIndex(QStringLiteral("CD_UNKNOWN")), EResNotFound);
}

TEST_F(CDIndexLoaderTest, ReplacementFileAndItsFallbacks)
{
    const QString name = QStringLiteral("CD_FREIBURG");
    SetCDIndexFile(name, indexFile(QStringLiteral("own.cdx"), QStringLiteral("1"),
                                   QStringLiteral("Eigene Freiburg-CD")));
    EXPECT_EQ(CDIndexFile(name), path(QStringLiteral("own.cdx")));
    EXPECT_EQ(GetCDIndex(name)->title, QStringLiteral("Eigene Freiburg-CD"));
    // Names compare exactly.
    EXPECT_EQ(GetCDIndex(QStringLiteral("CD_OLSA"))->identity, QStringLiteral("146404612"));
    // A lower-case name sets a replacement under that name only, so CD_OLSA still loads its
    // built-in index.
    SetCDIndexFile(QStringLiteral("cd_olsa"), path(QStringLiteral("own.cdx")));
    EXPECT_EQ(GetCDIndex(QStringLiteral("CD_OLSA"))->identity, QStringLiteral("146404612"));

    // A file that cannot be opened leaves the built-in index in charge.
    SetCDIndexFile(name, path(QStringLiteral("missing.cdx")));
    EXPECT_EQ(GetCDIndex(name)->identity, QStringLiteral("37147392"));
    SetCDIndexFile(name, home.path()); // a folder does not open as a file
    EXPECT_EQ(GetCDIndex(name)->identity, QStringLiteral("37147392"));

    // One that opens is the index, even without the magic: an empty index.
    SetCDIndexFile(name, test::writeFile(path(QStringLiteral("text.cdx")), "no index at all"));
    const auto empty = GetCDIndex(name);
    EXPECT_TRUE(empty->identity.isEmpty());
    EXPECT_EQ(empty->trackCount(), 0);
    EXPECT_EQ(empty->testTrackCount(), 0);

    // Known to unknown names too.
    SetCDIndexFile(QStringLiteral("CD_UNKNOWN"), path(QStringLiteral("own.cdx")));
    EXPECT_EQ(GetCDIndex(QStringLiteral("CD_UNKNOWN"))->identity, QStringLiteral("1"));

    SetCDIndexFile(name, QString());
    EXPECT_EQ(GetCDIndex(name)->identity, QStringLiteral("37147392"));
}

TEST_F(CDIndexLoaderTest, TruncatedReplacementIsAnErrorNamingTheFile)
{
    const QByteArray bytes = cdIndexBytes(*test::sampleIndex());
    // 40 bytes hold the magic and part of the header, so reading throws rather than returning
    // null.
    const QString file = test::writeFile(path(QStringLiteral("cut.cdx")), bytes.left(40));
    SetCDIndexFile(QStringLiteral("CD_MARBURG"), file);
    try {
        GetCDIndex(QStringLiteral("CD_MARBURG"));
        FAIL() << "a truncated file was accepted";
    } catch (const EReadError &e) {
        // The message must contain the path of the replacement file.
        EXPECT_TRUE(e.message().contains(file)) << e.what();
    }
}

TEST_F(CDIndexLoaderTest, IndexFromFile)
{
    const QByteArray bytes = cdIndexBytes(*test::sampleIndex());
    // Unlike GetCDIndex, this returns null for every failure below: wrong magic, a file one byte
    // short, an empty file, a missing file and a folder.
    const auto good = GetCDIndexFromFile(test::writeFile(path(QStringLiteral("a.cdx")), bytes));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->identity, QStringLiteral("424242"));
    EXPECT_EQ(good->testTrackCount(), 3);

    QByteArray wrongMagic = bytes;
    wrongMagic[0] = 'k';
    EXPECT_EQ(GetCDIndexFromFile(test::writeFile(path(QStringLiteral("b.cdx")), wrongMagic)),
              nullptr);
    EXPECT_EQ(GetCDIndexFromFile(test::writeFile(path(QStringLiteral("c.cdx")), bytes.chopped(1))),
              nullptr);
    EXPECT_EQ(GetCDIndexFromFile(test::writeFile(path(QStringLiteral("d.cdx")), QByteArray())),
              nullptr);
    EXPECT_EQ(GetCDIndexFromFile(path(QStringLiteral("missing.cdx"))), nullptr);
    EXPECT_EQ(GetCDIndexFromFile(home.path()), nullptr);
}

TEST_F(CDIndexLoaderTest, InputLevels)
{
    // Levels live under PSLevel below the registry root, one value per disc, named by its
    // identity.
    const QString key = kRegistryRoot + QStringLiteral("\\PSLevel");
    auto data = GetCDIndex(QStringLiteral("CD_FREIBURG"));
    data->rightInputLevel = 0x0123;
    data->leftInputLevel = 0x0FED;
    data->saveInputLevels();

    Registry registry;
    ASSERT_TRUE(registry.openKeyReadOnly(key));
    // Four bytes, right level then left, each as 16 bits low byte first: 0x0123 is 23 01 and
    // 0x0FED is ed 0f.
    EXPECT_EQ(registry.readBinaryData(QStringLiteral("37147392")).toHex(), QByteArray("2301ed0f"));

    // A fresh load picks the stored levels up again.
    const auto again = GetCDIndex(QStringLiteral("CD_FREIBURG"));
    EXPECT_EQ(again->rightInputLevel, 0x0123);
    EXPECT_EQ(again->leftInputLevel, 0x0FED);
    // Levels belong to the disc: another CD keeps its defaults.
    EXPECT_EQ(GetCDIndex(QStringLiteral("CD_MARBURG"))->rightInputLevel, 4095);

    // Anything but four bytes reads as the uncalibrated gain.
    ASSERT_TRUE(registry.openKey(key, true));
    const struct
    {
        RegistryValue value;
        const char *what;
    } damaged[] = {
        {RegistryValue::fromBinary(QByteArray::fromHex("2301")), "two bytes"},
        {RegistryValue::fromBinary(QByteArray::fromHex("2301ed0f00")), "five bytes"},
        {RegistryValue::fromDword(0x0FED0123), "a number"},
        {RegistryValue::fromString(QStringLiteral("2301ed0f")), "a string"},
    };
    // Only binary data of exactly four bytes is used. The DWORD 0x0FED0123 is stored as a number
    // rather than binary data, and the hex text as a string, so both are ignored even though they
    // stand for the same levels.
    for (const auto &d : damaged) {
        // Writes the value straight into the store, bypassing saveInputLevels.
        registry.store().setValue(key, QStringLiteral("37147392"), d.value);
        const auto read = GetCDIndex(QStringLiteral("CD_FREIBURG"));
        EXPECT_EQ(read->rightInputLevel, 4095) << d.what;
        EXPECT_EQ(read->leftInputLevel, 4095) << d.what;
    }
}

TEST_F(CDIndexLoaderTest, IdentificationOrder)
{
    const struct
    {
        const char *identity;
        const char *title; // nullptr: no index
    } cases[] = {
        {"37147392", "Freiburger Sprachverständnistest (Philips)"},
        // Mainz shares the identity and comes later in the search.
        {"106775787", "Kinderaudiometrie-CD: Göttinger Kindersprachtest (Westra)"},
        {"67871385", "Marburger Satzverständnistest (Westra 2)"},
        {"123318675", "Dichotische Sprachtests (Westra 5)"},
        {"146404612", "Oldenburger Satztest (CD1)"},
        {"154305536", "Hörfeld"},
        {"105278464", "Audio Stax Test light"},
        {"1067757870", nullptr},
        {"10677578", nullptr},
    };
    // Each identity is given to a virtual disc, and IdentifyInsertedCD must return the index with
    // that identity. The last two differ from a known identity by one digit added or one removed
    // and find nothing, so the whole text must match, not a prefix.
    for (const auto &c : cases) {
        const auto device = disc(QString::fromLatin1(c.identity));
        const auto data = IdentifyInsertedCD(*device);
        if (!c.title) {
            EXPECT_EQ(data, nullptr) << c.identity;
            continue;
        }
        ASSERT_TRUE(data) << c.identity;
        EXPECT_EQ(data->title, QString::fromUtf8(c.title));
        EXPECT_EQ(data->identity, QString::fromLatin1(c.identity));
    }

    // No disc: no identity, no index.
    VirtualDiscDevice empty(path(QStringLiteral("nothing")), VirtualDiscDevice::Output::Silent);
    EXPECT_TRUE(GetCDIdentity(empty).isEmpty());
    EXPECT_EQ(IdentifyInsertedCD(empty), nullptr);
}

TEST_F(CDIndexLoaderTest, IdentificationSeesReplacementsInItsOrder)
{
    const auto device = disc(QStringLiteral("106775787"));
    // A replacement for an index searched earlier than Göttingen wins ...
    SetCDIndexFile(QStringLiteral("CD_FREIBURG"),
                   indexFile(QStringLiteral("f.cdx"), QStringLiteral("106775787"),
                             QStringLiteral("Freiburg-Ersatz")));
    EXPECT_EQ(IdentifyInsertedCD(*device)->title, QStringLiteral("Freiburg-Ersatz"));
    // ... one searched later does not.
    SetCDIndexFile(QStringLiteral("CD_FREIBURG"), QString());
    SetCDIndexFile(QStringLiteral("CD_OLSA"),
                   indexFile(QStringLiteral("o.cdx"), QStringLiteral("106775787"),
                             QStringLiteral("OLSA-Ersatz")));
    EXPECT_EQ(IdentifyInsertedCD(*device)->title,
              QStringLiteral("Kinderaudiometrie-CD: Göttinger Kindersprachtest (Westra)"));
    // A broken replacement is passed over instead of hiding the other discs.
    const QByteArray bytes = cdIndexBytes(*test::sampleIndex());
    // 30 bytes cut the sample index after its magic, so reading this replacement throws.
    SetCDIndexFile(QStringLiteral("CD_AUDIOSTAX"),
                   test::writeFile(path(QStringLiteral("cut.cdx")), bytes.left(30)));
    EXPECT_EQ(IdentifyInsertedCD(*device)->title,
              QStringLiteral("Kinderaudiometrie-CD: Göttinger Kindersprachtest (Westra)"));
}

TEST_F(CDIndexLoaderTest, PlayCDRangeLimitsTheEndFrame)
{
    auto device = disc(QStringLiteral("424242"));
    QSignalSpy spy(device.get(), &CdAudioDevice::notified);
    CDTrack track;
    CDIndexEntry &e = track.addEntry();
    // A second has 75 frames, so 80 lies past the last frame, 74; PlayCDRange ends at 0:2:74
    // instead.
    e.startTime = CDTime{0, 2, 70};
    e.endTime = CDTime{0, 2, 80}; // not a frame a drive accepts

    // A closed device cannot notify after opening itself; PlayCDRange opens it
    // and plays once more.
    ASSERT_FALSE(device->isOpen());
    EXPECT_EQ(PlayCDRange(*device, &e, CdNotify::With), CdResult::Ok);
    EXPECT_TRUE(device->isOpen());
    // The notification arrives through the event loop, so the test waits for it.
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(spy.at(0).at(0).toInt(), CdNotifySuccessful);
    EXPECT_EQ(device->position(), (Msf{0, 2, 74}));

    // A null entry returns Ok without playing or moving the position, and after pending events run
    // there is still only one notification.
    EXPECT_EQ(PlayCDRange(*device, nullptr, CdNotify::With), CdResult::Ok);
    EXPECT_FALSE(device->isPlaying());
    EXPECT_EQ(device->position(), (Msf{0, 2, 74}));
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
}

} // namespace
} // namespace lyr
