/*
 * Tests for Configuration: loading from an empty store gives the defaults without writing
 * anything, and save then load returns every field with its stored type. Malformed, mistyped or
 * out-of-range stored values fall back to defaults. Load and save also update the CD index
 * registry read through CDIndexFile, even when save throws. The file also covers the trailing
 * separator added to GDT folders and the static helpers for update periods, preselector pairs and
 * serial port names. Each test that touches the store first creates a test::TestHome.
 */
#include "settings/Configuration.h"

#include "TestHome.h"
#include "platform/SettingsStore.h"
#include "speech/CDIndexLoader.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace lyr {
namespace {

// Registry key under kRegistryRoot that holds every Configuration value; the helpers below write
// under it and the assertions read from it.
const QString kKey = kRegistryRoot + QStringLiteral("\\Configuration");

// Expected fallback for GDT folders: the home path with a trailing slash, the same separator that
// save and load keep on folders.
QString home()
{
    return QDir::homePath() + QLatin1Char('/');
}

// Writes one raw value straight into the user store, bypassing Configuration, so load can be fed
// hand-made values of any type.
void store(const QString &name, const RegistryValue &value)
{
    SettingsStore::userStore().setValue(kKey, name, value);
}

RegistryValue text(const char *s)
{
    return RegistryValue::fromString(QString::fromUtf8(s));
}

// The int is cast to a dword, so negative values are stored as large unsigned numbers; load must
// read them back as signed, as the UpdatePeriod value -2147483647 shows.
RegistryValue number(int v)
{
    return RegistryValue::fromDword(uint32_t(v));
}

RegistryValue bytes(const QByteArray &b)
{
    return RegistryValue::fromBinary(b);
}

TEST(Configuration, AFreshStoreGivesTheDefaultsAndIsNotWritten)
{
    test::TestHome testHome;
    Configuration c;
    c.NoAudiometer = false; // loading must overwrite every field
    c.GDTExportPath = QStringLiteral("/elsewhere/");
    c.load();
    EXPECT_TRUE(c.NoAudiometer);
    EXPECT_EQ(c.SerialPortName, QStringLiteral("COM2"));
    EXPECT_EQ(c.OwnerResolution, 2);
    EXPECT_EQ(c.EquippedPhones, 0x00B4);
    EXPECT_EQ(c.ActivePage, 4);
    EXPECT_EQ(c.UpdatePeriod, 1);
    EXPECT_EQ(c.VUSource, 0);
    EXPECT_EQ(c.VUValues,
              (std::array<VUPair, 4>{{{0, 0}, {2048, 2048}, {2048, 2048}, {1638, 1638}}}));
    EXPECT_EQ(c.GDTExportPath, home()); // "C:\" of the old system
    EXPECT_EQ(c.GDTImportPath, home());
    EXPECT_EQ(c.GDTSpeechaudiogramFilename, QStringLiteral("sprachaudiogramm.gdt"));
    EXPECT_EQ(c.GDTFixedBekesyFilename, QStringLiteral("fixbekesy.gdt"));
    EXPECT_TRUE(c.OldExamForComparison && c.DeleteConfirmation && c.PrintSelectedExams &&
                c.UseCDDigital);
    EXPECT_FALSE(c.GDTAddTagToFilename);
    EXPECT_FALSE(c.GDTReturnResults);
    EXPECT_EQ(c.SignalLevelStep, 5);
    EXPECT_EQ(c.MaskingLevelStep, 5);
    EXPECT_TRUE(c.ExternalPath.isEmpty() && c.AdaptivePath.isEmpty());
    // The loaded defaults must equal a default-constructed Configuration, so the constructor and
    // the loader agree on every field.
    EXPECT_EQ(c, Configuration());
    // Loading with nothing stored must not create the settings file; only save writes it.
    EXPECT_FALSE(QFile::exists(SettingsStore::userStore().filePath()));
}

TEST(Configuration, SaveAndLoadKeepEveryFieldWithItsStoredType)
{
    test::TestHome testHome;
    Configuration c;
    c.VUSource = 3;
    c.VUValues = {{{1, 2}, {300, 4095}, {2048, 7}, {1000, 1638}}};
    // A value near the int minimum checks that the sign survives the dword round trip.
    c.UpdatePeriod = -2147483647;
    c.GDTExportPath = QStringLiteral("/srv/gdt/export/");
    c.GDTImportPath = QStringLiteral("/srv/gdt/import/");
    c.GDTAddTagToFilename = true;
    c.GDTPatientFilename = QStringLiteral("pat.gdt");
    c.GDTAudiogramFilename = QStringLiteral("audio.gdt");
    c.GDTFowlerFilename = QStringLiteral("fow.gdt");
    c.GDTCarhartFilename = QStringLiteral("car.gdt");
    c.GDTFreqBekesyFilename = QStringLiteral("bek.gdt");
    c.GDTFixedBekesyFilename = QStringLiteral("fix.gdt");
    c.GDTSpeechaudiogramFilename = QStringLiteral("sprache.gdt");
    c.GDTDichoticFilename = QStringLiteral("dich.gdt");
    c.GDTReturnResults = true;
    c.OldExamForComparison = false;
    c.DeleteConfirmation = false;
    c.OwnerResolution = 3;
    c.EquippedPhones = 0x0236;
    c.NoAudiometer = false;
    c.SerialPortName = QStringLiteral("/dev/ttyUSB10");
    c.PrintSelectedExams = false;
    c.UseCDDigital = false;
    c.SignalLevelStep = 1;
    c.MaskingLevelStep = 2;
    c.ExternalPath = QStringLiteral("/opt/hörfeld/whf");
    c.FreiburgPath = QStringLiteral("/cd/f.cdx");
    c.MainzPath = QStringLiteral("/cd/m.cdx");
    c.GoettingenPath = QStringLiteral("/cd/g.cdx");
    c.MarburgPath = QStringLiteral("/cd/mb.cdx");
    c.AdaptivePath = QStringLiteral("/cd/olsa.cdx");
    c.ActivePage = 0;
    c.save();

    Configuration back;
    back.load();
    EXPECT_EQ(back, c);

    // The stored types: integers and booleans as dwords, records as
    // little-endian binaries.
    SettingsStore &s = SettingsStore::userStore();
    EXPECT_EQ(s.value(kKey, QStringLiteral("UpdatePeriod")), number(-2147483647));
    EXPECT_EQ(s.value(kKey, QStringLiteral("NoAudiometer")), number(0));
    EXPECT_EQ(s.value(kKey, QStringLiteral("GDTAddTagToFilename")), number(1));
    // EquippedPhones is a two-byte record stored low byte first, so 0x0236 becomes the bytes 36
    // then 02.
    EXPECT_EQ(s.value(kKey, QStringLiteral("EquippedPhones")), bytes(QByteArray("\x36\x02", 2)));
    // Each VU pair is two 16-bit little-endian numbers, so the four pairs give 16 bytes; for
    // example, 300 becomes 2c 01 and 4095 becomes ff 0f.
    EXPECT_EQ(s.value(kKey, QStringLiteral("VUValues"))->binary.toHex(),
              QByteArray("010002002c01ff0f000807 00e8036606").replace(" ", ""));
    EXPECT_EQ(s.value(kKey, QStringLiteral("GDTReturnResults")), number(1));
    // Save writes exactly 32 names under the key, in a fixed order from VUSource to ActivePage.
    EXPECT_EQ(s.valueNames(kKey).size(), 32);
    EXPECT_EQ(s.valueNames(kKey).first(), QStringLiteral("VUSource"));
    EXPECT_EQ(s.valueNames(kKey).last(), QStringLiteral("ActivePage"));
}

TEST(Configuration, MistypedOutOfRangeAndForeignValuesTakeTheirDefaults)
{
    using Check = std::function<void(const Configuration &)>;
    // Each case gives a value name, the raw value stored under it, and a check on the field after
    // load.
    const struct
    {
        const char *name;
        RegistryValue stored;
        Check check;
    } cases[] = {
        {"VUSource", text("2"), [](auto &c) { EXPECT_EQ(c.VUSource, 0); }},
        {"VUSource", number(7), [](auto &c) { EXPECT_EQ(c.VUSource, 0); }},
        {"VUSource", number(-1), [](auto &c) { EXPECT_EQ(c.VUSource, 0); }},
        {"VUSource", number(3), [](auto &c) { EXPECT_EQ(c.VUSource, 3); }},
        {"OwnerResolution", number(4), [](auto &c) { EXPECT_EQ(c.OwnerResolution, 2); }},
        {"OwnerResolution", number(0), [](auto &c) { EXPECT_EQ(c.OwnerResolution, 0); }},
        {"ActivePage", number(5), [](auto &c) { EXPECT_EQ(c.ActivePage, 4); }},
        {"ActivePage", number(-1), [](auto &c) { EXPECT_EQ(c.ActivePage, 4); }},
        {"SignalLevelStep", number(0), [](auto &c) { EXPECT_EQ(c.SignalLevelStep, 5); }},
        {"MaskingLevelStep", number(6), [](auto &c) { EXPECT_EQ(c.MaskingLevelStep, 5); }},
        {"MaskingLevelStep", number(3), [](auto &c) { EXPECT_EQ(c.MaskingLevelStep, 3); }},
        {"UpdatePeriod", number(5), [](auto &c) { EXPECT_EQ(c.UpdatePeriod, 5); }},
        {"UpdatePeriod", text("7"), [](auto &c) { EXPECT_EQ(c.UpdatePeriod, 1); }},
        {"NoAudiometer", text("0"), [](auto &c) { EXPECT_TRUE(c.NoAudiometer); }},
        {"NoAudiometer", number(0), [](auto &c) { EXPECT_FALSE(c.NoAudiometer); }},
        {"UseCDDigital", number(2), [](auto &c) { EXPECT_TRUE(c.UseCDDigital); }},
        {"SerialPortName", text("ttyUSB10"),
         [](auto &c) { EXPECT_EQ(c.SerialPortName, QStringLiteral("ttyUSB10")); }},
        {"SerialPortName", text("/dev/ttyUSB0"),
         [](auto &c) { EXPECT_EQ(c.SerialPortName, QStringLiteral("/dev/ttyUSB0")); }},
        {"SerialPortName", number(2),
         [](auto &c) { EXPECT_EQ(c.SerialPortName, QStringLiteral("COM2")); }},
        {"GDTExportPath", text("D:\\Export"), [](auto &c) { EXPECT_EQ(c.GDTExportPath, home()); }},
        {"GDTExportPath", text("/srv/export"),
         [](auto &c) { EXPECT_EQ(c.GDTExportPath, QStringLiteral("/srv/export/")); }},
        {"GDTImportPath", text(""), [](auto &c) { EXPECT_EQ(c.GDTImportPath, QString()); }},
        {"GDTImportPath", text("\\\\server\\gdt"),
         [](auto &c) { EXPECT_EQ(c.GDTImportPath, home()); }},
        {"GDTPatientFilename", text("C:\\patient.gdt"),
         [](auto &c) { EXPECT_EQ(c.GDTPatientFilename, QStringLiteral("patient.gdt")); }},
        {"GDTFowlerFilename", text("fowler.GDT"),
         [](auto &c) { EXPECT_EQ(c.GDTFowlerFilename, QStringLiteral("fowler.GDT")); }},
        {"ExternalPath", text("C:\\Programme\\whf.exe"),
         [](auto &c) { EXPECT_EQ(c.ExternalPath, QString()); }},
        {"ExternalPath", text("/opt/whf/whf"),
         [](auto &c) { EXPECT_EQ(c.ExternalPath, QStringLiteral("/opt/whf/whf")); }},
        // Binaries: a shorter value replaces only the first bytes, a longer
        // one or another type gives the default.
        {"EquippedPhones", bytes(QByteArray("\x10\x00", 2)),
         [](auto &c) { EXPECT_EQ(c.EquippedPhones, 0x0010); }},
        {"EquippedPhones", bytes(QByteArray("\x04", 1)),
         [](auto &c) { EXPECT_EQ(c.EquippedPhones, 0x0004); }},
        {"EquippedPhones", bytes(QByteArray("\x04\x00\x00", 3)),
         [](auto &c) { EXPECT_EQ(c.EquippedPhones, 0x00B4); }},
        {"EquippedPhones", number(4), [](auto &c) { EXPECT_EQ(c.EquippedPhones, 0x00B4); }},
        {"VUValues", bytes(QByteArray("\x10\x00\x20\x00", 4)),
         [](auto &c) {
             // The 4-byte binary covers only the first pair: bytes 10 00 20 00 read as {16, 32}.
             // The pairs it does not reach keep their defaults, like {1638, 1638} here.
             EXPECT_EQ(c.VUValues[0], (VUPair{16, 32}));
             EXPECT_EQ(c.VUValues[3], (VUPair{1638, 1638}));
         }},
        {"VUValues",
         bytes(QByteArray("\x00\x00\x00\x00\x88\x13\x00\x01", 8)), // 5000 is no VU value
         [](auto &c) {
             // The 8 bytes cover pairs 0 and 1. In pair 1, bytes 88 13 read as 5000, which is
             // rejected and replaced by the default 2048, while 00 01 reads as 256 and is kept.
             EXPECT_EQ(c.VUValues[1], (VUPair{2048, 256}));
         }},
        {"VUValues", text("x"), [](auto &c) { EXPECT_EQ(c.VUValues, Configuration().VUValues); }},
    };
    for (const auto &c : cases) {
        // Several cases share a name, so the trace labels a failure with the value name.
        SCOPED_TRACE(c.name);
        // A new TestHome for each case means each load sees only the single value stored for that
        // case.
        test::TestHome testHome;
        store(QString::fromLatin1(c.name), c.stored);
        Configuration config;
        config.load();
        c.check(config);
    }
}

TEST(Configuration, AlternativeCDIndexesAreEnteredAfterLoadAndSave)
{
    test::TestHome testHome;
    store(QStringLiteral("FreiburgPath"), text("/cd/freiburg.cdx"));
    store(QStringLiteral("AdaptivePath"), text("/cd/olsa.cdx"));
    // A drive-letter path is not taken, so CD_MAINZ stays empty after load.
    store(QStringLiteral("MainzPath"), text("C:\\CD\\mainz.cdx"));
    // CD_MARBURG is set beforehand to show that load clears an index that has no stored path.
    SetCDIndexFile(QStringLiteral("CD_MARBURG"), QStringLiteral("/left/over.cdx"));
    Configuration c;
    c.load();
    EXPECT_EQ(CDIndexFile(QStringLiteral("CD_FREIBURG")), QStringLiteral("/cd/freiburg.cdx"));
    EXPECT_EQ(CDIndexFile(QStringLiteral("CD_OLSA")), QStringLiteral("/cd/olsa.cdx"));
    EXPECT_EQ(CDIndexFile(QStringLiteral("CD_MAINZ")), QString());
    EXPECT_EQ(CDIndexFile(QStringLiteral("CD_MARBURG")), QString()); // the built-in one again

    // Save re-enters the indexes from the current fields: a newly set path is registered and a
    // cleared one is removed.
    c.GoettingenPath = QStringLiteral("/cd/goe.cdx");
    c.FreiburgPath.clear();
    c.save();
    EXPECT_EQ(CDIndexFile(QStringLiteral("CD_GOETTINGEN")), QStringLiteral("/cd/goe.cdx"));
    EXPECT_EQ(CDIndexFile(QStringLiteral("CD_FREIBURG")), QString());

    // Also when saving fails, the record and the registry of indexes agree.
    Configuration failing = c;
    failing.MarburgPath = QStringLiteral("/cd/mb.cdx");
    // Removing the settings file and putting a plain file where the config folder was makes the
    // write fail.
    QFile::remove(SettingsStore::userStore().filePath());
    QDir(testHome.configHome()).removeRecursively();
    QFile blocker(testHome.configHome());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // the folder is now a file
    blocker.close();
    EXPECT_THROW(failing.save(), ERegistryException);
    // The index registry follows the record even though save threw.
    EXPECT_EQ(CDIndexFile(QStringLiteral("CD_MARBURG")), QStringLiteral("/cd/mb.cdx"));
    // Resets every index entry to empty, which means the built-in one, so these settings don't
    // carry into later tests.
    for (const char *name : {"CD_FREIBURG", "CD_MAINZ", "CD_GOETTINGEN", "CD_MARBURG", "CD_OLSA"})
        SetCDIndexFile(QLatin1String(name), QString());
}

TEST(Configuration, GDTFoldersEndWithTheSeparatorAfterSaveAndCopyBack)
{
    test::TestHome testHome;
    Configuration c;
    c.GDTExportPath = QStringLiteral("/srv/export"); // as a folder dialog returns it
    c.GDTImportPath = QString();
    // Save adds the separator to the field itself, not only to the stored copy, and leaves an
    // empty folder empty.
    c.save();
    EXPECT_EQ(c.GDTExportPath, QStringLiteral("/srv/export/"));
    EXPECT_EQ(c.GDTImportPath, QString());
    EXPECT_EQ(SettingsStore::userStore().value(kKey, QStringLiteral("GDTExportPath")),
              text("/srv/export/"));

    c.GDTImportPath = QStringLiteral("/srv/import");
    // normalizeGDTPaths does the same without saving, and a folder that already ends in a slash
    // gets no second one.
    c.normalizeGDTPaths();
    EXPECT_EQ(c.GDTImportPath, QStringLiteral("/srv/import/"));
    EXPECT_EQ(c.GDTExportPath, QStringLiteral("/srv/export/"));
}

TEST(Configuration, UpdatePeriodPositionsAndPreselectorPairs)
{
    // Maps a stored period to its position and that position's label.
    const struct
    {
        int stored;
        int position;
        const char *label;
    } cases[] = {
        {-2147483647 - 1, 0, "Bearbeitung nie möglich"},
        {-2147483647, 0, "Bearbeitung nie möglich"},
        {1, 1, "1 Tag"}, // the default shows "1 Tag" and is stored back as 2
        {2, 1, "1 Tag"},
        {5, 2, "7 Tage"},
        {8, 2, "7 Tage"},
        {9, 3, "30 Tage"},
        {32, 4, "Bearbeitung immer möglich"},
        {2147483647, 4, "Bearbeitung immer möglich"},
    };
    for (const auto &c : cases) {
        // Examples of how stored values map to positions: the two lowest ints give 0, 1 and 2 give
        // 1, 5 and 8 give 2, 9 gives 3, and 32 and the int maximum give 4.
        const int p = Configuration::updatePeriodPosition(c.stored);
        EXPECT_EQ(p, c.position) << c.stored;
        EXPECT_EQ(Configuration::updatePeriodLabel(p), QString::fromUtf8(c.label));
    }
    // updatePeriodValue maps a position back to the value that is stored: 1 gives 2, 2 gives 8 and
    // 0 gives -2147483647.
    EXPECT_EQ(Configuration::updatePeriodValue(1), 2);
    EXPECT_EQ(Configuration::updatePeriodValue(2), 8);
    EXPECT_EQ(Configuration::updatePeriodValue(0), -2147483647);

    using Pair = std::array<Preselector, 2>;
    // The pair depends on both arguments: index 0 gives {1, 2} with true and {3, 4} with false,
    // and index 1 with true also gives {3, 4}.
    EXPECT_EQ(Configuration::preselectorsFor(0, true), (Pair{1, 2}));
    EXPECT_EQ(Configuration::preselectorsFor(0, false), (Pair{3, 4}));
    EXPECT_EQ(Configuration::preselectorsFor(1, true), (Pair{3, 4}));
    EXPECT_EQ(Configuration::preselectorsFor(2, false), (Pair{5, 6}));
    EXPECT_EQ(Configuration::preselectorsFor(3, true), (Pair{8, 8}));
}

TEST(Configuration, SerialPortsAreListedInNumericOrder)
{
    // Names are ordered by prefix and then by numeric suffix, so ttyS2 comes before ttyS10, unlike
    // plain string order.
    EXPECT_EQ(
        Configuration::sortSerialPortNames({QStringLiteral("ttyS10"), QStringLiteral("ttyUSB0"),
                                            QStringLiteral("ttyS2"), QStringLiteral("ttyACM1"),
                                            QStringLiteral("ttyS1")}),
        (QStringList{QStringLiteral("ttyACM1"), QStringLiteral("ttyS1"), QStringLiteral("ttyS2"),
                     QStringLiteral("ttyS10"), QStringLiteral("ttyUSB0")}));
    // The system list comes back already sorted and holds bare device names without a leading
    // slash.
    const QStringList ports = Configuration::serialPortNames();
    EXPECT_EQ(Configuration::sortSerialPortNames(ports), ports);
    for (const QString &p : ports)
        EXPECT_FALSE(p.startsWith(QLatin1Char('/'))) << qPrintable(p);
}

} // namespace
} // namespace lyr
