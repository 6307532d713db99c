/*
 * Exercises SettingsStore, a tree of keys and typed values kept in a REGEDIT4-style text file. It
 * also covers the Registry and DefaultedRegistry wrappers that read and write through one opened
 * key, and the regfile parser and serializer beneath them. Each test gets its own config home from
 * TestHome, so path() names a fresh registry.reg. The tests cover typed reads with defaults,
 * case-insensitive names, text escaping, refusal of non-regular files, several stores or processes
 * sharing one file, writers killed mid-write, and damaged files copied aside as .bad-* while their
 * readable values are kept.
 */
#include "platform/SettingsStore.h"

#include "TestHome.h"
#include "platform/RegFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <chrono>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace lyr {
namespace {

const QString kKey = QStringLiteral("\\Software\\Quelmar\\LyrKX40\\2.0\\Configuration");

// Returns an empty array when the file cannot be opened, so a missing file reads as empty rather
// than failing the test.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Creates the parent folders first. It is used to plant content behind a store's back, including
// damaged text.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Lists, sorted by name, the files beside the store whose names start with the store's file name
// followed by ".bad-". These are the copies the store keeps of a damaged file.
QStringList badCopies(const QString &storePath)
{
    const QFileInfo info(storePath);
    return info.dir().entryList({info.fileName() + QStringLiteral(".bad-*")}, QDir::Files,
                                QDir::Name);
}

class SettingsStoreTest : public ::testing::Test
{
protected:
    // Built from the same config folder as SettingsStore::defaultPath, which a later test checks.
    QString path() const { return home.configHome() + QStringLiteral("/lyr/registry.reg"); }

    test::TestHome home;
};

RegistryValue expandString(const QString &s)
{
    // Builds the value as a string and then switches its type, so the text stays as given, with
    // "$HOME" unexpanded.
    RegistryValue v = RegistryValue::fromString(s);
    v.type = RegistryType::ExpandString;
    return v;
}

// --- typed reads -------------------------------------------------------------

TEST_F(SettingsStoreTest, DefaultedReadsFallBackForAbsentAndMistypedValues)
{
    SettingsStore store(path());
    store.setValue(kKey, QStringLiteral("Int10"), RegistryValue::fromDword(10));
    // 0xFFFFFFFF is read back as the int -1.
    store.setValue(kKey, QStringLiteral("IntMinus1"), RegistryValue::fromDword(0xFFFFFFFF));
    store.setValue(kKey, QStringLiteral("Int2"), RegistryValue::fromDword(2));
    store.setValue(kKey, QStringLiteral("Int0"), RegistryValue::fromDword(0));
    store.setValue(kKey, QStringLiteral("Str10"), RegistryValue::fromString(QStringLiteral("10")));
    store.setValue(kKey, QStringLiteral("Str1"), RegistryValue::fromString(QStringLiteral("1")));
    store.setValue(kKey, QStringLiteral("StrEmpty"), RegistryValue::fromString(QString()));
    store.setValue(kKey, QStringLiteral("Text"), RegistryValue::fromString(QStringLiteral("Höhe")));
    store.setValue(kKey, QStringLiteral("Expand"), expandString(QStringLiteral("$HOME/x")));
    store.setValue(kKey, QStringLiteral("Bin"), RegistryValue::fromBinary(QByteArray("\x01", 1)));

    DefaultedRegistry reg(store);
    ASSERT_TRUE(reg.openKey(kKey, false));

    const struct
    {
        const char *name;
        int def;
        int expected;
    } ints[] = {{"Int10", 7, 10}, {"IntMinus1", 7, -1}, {"Str10", 7, 7},
                {"Bin", 7, 7},    {"Absent", 7, 7},     {"Text", -3, -3}};
    for (const auto &c : ints)
        EXPECT_EQ(reg.readIntegerDef(QString::fromLatin1(c.name), c.def), c.expected) << c.name;

    const struct
    {
        const char *name;
        bool def;
        bool expected;
    } bools[] = {{"Int2", false, true},  {"Int0", true, false}, {"Str1", false, false},
                 {"Absent", true, true}, {"Bin", true, true},   {"IntMinus1", false, true}};
    for (const auto &c : bools)
        EXPECT_EQ(reg.readBoolDef(QString::fromLatin1(c.name), c.def), c.expected) << c.name;

    const struct
    {
        const char *name;
        const char *expected;
    } strings[] = {{"Text", "Höhe"},  {"StrEmpty", ""}, {"Expand", "$HOME/x"},
                   {"Int10", "dflt"}, {"Bin", "dflt"},  {"Absent", "dflt"}};
    for (const auto &c : strings)
        EXPECT_EQ(reg.readStringDef(QString::fromLatin1(c.name), QStringLiteral("dflt")),
                  QString::fromUtf8(c.expected))
            << c.name;
}

TEST_F(SettingsStoreTest, BinaryReadsIntoLargerBuffersKeepTheRest)
{
    SettingsStore store(path());
    const QByteArray seventeen(17, '\x11');
    store.setValue(kKey, QStringLiteral("Two"), RegistryValue::fromBinary("\x01\x02"));
    store.setValue(kKey, QStringLiteral("Sixteen"), RegistryValue::fromBinary(QByteArray(16, 7)));
    store.setValue(kKey, QStringLiteral("Seventeen"), RegistryValue::fromBinary(seventeen));
    store.setValue(kKey, QStringLiteral("Empty"), RegistryValue::fromBinary(QByteArray()));
    store.setValue(kKey, QStringLiteral("Number"), RegistryValue::fromDword(5));

    DefaultedRegistry reg(store);
    ASSERT_TRUE(reg.openKey(kKey, false));
    QByteArray def(16, 0);
    // The default bytes 0xD0 to 0xDF are all distinct from the 0xAA fill and from every stored
    // value, so a copied default is easy to recognise.
    for (int i = 0; i < 16; ++i)
        def[i] = char(0xD0 + i);

    const struct
    {
        const char *name;
        int returned;
        QByteArray buffer; // what the 16-byte buffer, filled with 0xAA, holds afterwards
    } cases[] = {
        {"Two", 2, QByteArray("\x01\x02") + QByteArray(14, '\xAA')},
        {"Sixteen", 16, QByteArray(16, 7)},
        {"Seventeen", 16, def}, // longer than the buffer
        {"Empty", 16, def},     // nothing stored counts as absent
        {"Number", 16, def},    // another type
        {"Absent", 16, def},
    };
    for (const auto &c : cases) {
        // Filling with 0xAA shows which bytes a read left untouched. "Two" copies 2 bytes and
        // returns 2, and the other 14 bytes stay 0xAA.
        QByteArray buffer(16, '\xAA');
        EXPECT_EQ(
            reg.readBinaryDataDef(QString::fromLatin1(c.name), buffer.data(), def.constData(), 16),
            c.returned)
            << c.name;
        EXPECT_EQ(buffer.toHex(), c.buffer.toHex()) << c.name;
    }
}

TEST_F(SettingsStoreTest, TypedReadsAndWritesRaiseTheRegistryMessages)
{
    SettingsStore store(path());
    store.setValue(kKey, QStringLiteral("Port"), RegistryValue::fromString(QStringLiteral("COM2")));
    Registry reg(store);

    // Returns the exception's what() text, or "no error" when the call does not throw.
    auto message = [](auto &&f) -> std::string {
        try {
            f();
        } catch (const ERegistryException &e) {
            return e.what();
        }
        return "no error";
    };
    // Writing needs an open key.
    EXPECT_EQ(message([&] { reg.writeInteger(QStringLiteral("Port"), 1); }),
              "Die Einstellung 'Port' ließ sich nicht speichern: Kein Schlüssel ist zum Schreiben "
              "geöffnet.");
    ASSERT_TRUE(reg.openKey(kKey, false));
    // "Port" holds a string, so an integer read fails on the type rather than on absence.
    EXPECT_EQ(message([&] { reg.readInteger(QStringLiteral("Port")); }),
              "Invalid data type for 'Port'");
    EXPECT_EQ(message([&] { reg.readString(QStringLiteral("Nothing")); }),
              "Failed to get data for 'Nothing'");
    // The lowercase name still finds "Port", because value names compare case-insensitively.
    EXPECT_EQ(reg.readString(QStringLiteral("port")), QStringLiteral("COM2"));

    // A key opened read-only refuses writes with the same message as when no key is open.
    ASSERT_TRUE(reg.openKeyReadOnly(kKey));
    EXPECT_EQ(message([&] { reg.writeString(QStringLiteral("Port"), QStringLiteral("x")); }),
              "Die Einstellung 'Port' ließ sich nicht speichern: Kein Schlüssel ist zum Schreiben "
              "geöffnet.");

    // A store that cannot be created: its folder would be below a plain file.
    writeFile(home.path() + QStringLiteral("/plain"), "x");
    SettingsStore broken(home.path() + QStringLiteral("/plain/lyr/registry.reg"));
    Registry b(broken);
    // Opening with create succeeds although the folder cannot exist. Only the write that follows
    // reports the folder that could not be made.
    ASSERT_TRUE(b.openKey(kKey, true));
    EXPECT_EQ(message([&] { b.writeInteger(QStringLiteral("VUSource"), 1); }),
              QStringLiteral("Die Einstellung 'VUSource' ließ sich nicht speichern: Der Ordner "
                             "\"%1/plain/lyr\" lässt sich nicht anlegen.")
                  .arg(home.path())
                  .toStdString());
}

// Something else in the store's place (a named pipe, a folder) is neither
// read, which would block on a pipe, nor replaced; a read-only file is kept
// and a symbolic link is written through.
TEST_F(SettingsStoreTest, OnlyARegularFileIsReadAndReplaced)
{
    const QByteArray native = QFile::encodeName(path());
    QDir().mkpath(QFileInfo(path()).absolutePath());
    ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
    {
        SettingsStore store(path());
        EXPECT_FALSE(store.value(kKey, QStringLiteral("Port")).has_value()); // does not block
        // The refusal is reported through fileProblem() instead of a throw, so reads simply come
        // back empty.
        EXPECT_EQ(store.fileProblem(),
                  QStringLiteral("Die Einstellungsdatei \"%1\" ist keine gewöhnliche Datei, "
                                 "sondern eine benannte Pipe (FIFO); sie wird weder gelesen noch "
                                 "ersetzt")
                      .arg(path()));
        try {
            store.setValue(kKey, QStringLiteral("Port"), RegistryValue::fromDword(1));
            ADD_FAILURE() << "replaced a named pipe";
        } catch (const ERegistryException &e) {
            EXPECT_TRUE(e.message().startsWith(
                QStringLiteral("Die Einstellung 'Port' ließ sich nicht speichern: Die Datei")))
                << e.what();
        }
        struct stat st;
        // stat confirms the failed write left the pipe in place rather than replacing it.
        ASSERT_EQ(::stat(native.constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
    ::unlink(native.constData());

    // A read-only file stays as it is.
    writeFile(path(), "REGEDIT4\r\n");
    ASSERT_EQ(::chmod(native.constData(), 0444), 0);
    {
        SettingsStore store(path());
        EXPECT_THROW(store.setValue(kKey, QStringLiteral("Port"), RegistryValue::fromDword(1)),
                     ERegistryException);
        EXPECT_EQ(readFile(path()), QByteArray("REGEDIT4\r\n"));
        // A read-only regular file is not a file problem: the write throws, and both the content
        // and fileProblem() stay unchanged.
        EXPECT_TRUE(store.fileProblem().isEmpty());
    }
    ::chmod(native.constData(), 0644);

    // Through a symbolic link to its target; the link stays a link.
    const QString target = home.path() + QStringLiteral("/elsewhere.reg");
    ::unlink(native.constData());
    // The link points at a file that does not exist yet, so the first write creates elsewhere.reg
    // through it.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), native.constData()), 0);
    {
        SettingsStore store(path());
        store.setValue(kKey, QStringLiteral("Port"), RegistryValue::fromString(QStringLiteral("COM2")));
        EXPECT_EQ(store.value(kKey, QStringLiteral("Port"))->string, QStringLiteral("COM2"));
    }
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    // Shows the written file's line format for a string value under the link's target.
    EXPECT_TRUE(readFile(target).contains("\"Port\"=\"COM2\""));
}

// --- names and text ----------------------------------------------------------

TEST_F(SettingsStoreTest, KeysAndNamesCompareCaseInsensitivelyAndKeepTheFirstSpelling)
{
    SettingsStore store(path());
    const QString schemes =
        QStringLiteral("\\Software\\Quelmar\\LyrKX40\\2.0\\SignalSchemes\\Audio");
    store.setValue(schemes, QStringLiteral("Standard"), RegistryValue::fromDword(1));
    // The second write spells the key and name differently but reaches the same value and replaces
    // it.
    store.setValue(QStringLiteral("\\SOFTWARE\\quelmar\\lyrkx40\\2.0\\signalschemes\\AUDIO"),
                   QStringLiteral("standard"), RegistryValue::fromDword(2));

    EXPECT_EQ(store.value(schemes.toUpper(), QStringLiteral("STANDARD"))->dword, 2u);
    // The name keeps the spelling of its first write, "Standard".
    EXPECT_EQ(store.valueNames(schemes), QStringList{QStringLiteral("Standard")});
    EXPECT_EQ(store.subKeys(QStringLiteral("\\software\\QUELMAR\\LyrKX40\\2.0")),
              QStringList{QStringLiteral("SignalSchemes")});
    // keyExists is true for an intermediate key that only exists as a parent of stored values.
    EXPECT_TRUE(store.keyExists(QStringLiteral("\\software\\quelmar")));
    const QByteArray file = readFile(path());
    EXPECT_TRUE(file.contains(
        "[HKEY_CURRENT_USER\\Software\\Quelmar\\LyrKX40\\2.0\\SignalSchemes\\Audio]"));
    EXPECT_TRUE(file.contains("\"Standard\"=dword:00000002"));
    // The second spelling never reaches the file.
    EXPECT_FALSE(file.contains("standard"));
}

TEST_F(SettingsStoreTest, TextsSurviveTheFileWithUmlautsQuotesAndBackslashes)
{
    // Covers quotes, backslashes including a trailing one, surrounding blanks, an empty text,
    // CR/LF and tab, characters outside the Basic Multilingual Plane, and a text that looks like a
    // section header.
    const QString texts[] = {
        QStringLiteral("Müller, Jürgen – Hörgeräte Straße 5"),
        QStringLiteral("Er sagte \"Hallo\""),
        QStringLiteral("C:\\Programme\\"),
        QStringLiteral("\\\"\\\\\""),
        QStringLiteral("  Leerzeichen  "),
        QString(),
        QStringLiteral("Zeile 1\r\nZeile 2\tTab"),
        QStringLiteral("€ „Zitat“ 😀"),
        QStringLiteral("[HKEY_CURRENT_USER\\Fake]"),
    };
    const QString names[] = {
        QStringLiteral("EN1"),
        QStringLiteral("Name \"quoted\""),
        QStringLiteral("back\\slash"),
        QStringLiteral("Größe"),
        QString(), // the key's default value
    };
    {
        SettingsStore store(path());
        int i = 0;
        for (const QString &name : names)
            for (const QString &text : texts)
                store.setValue(kKey + QStringLiteral("\\T%1").arg(i++), name,
                               RegistryValue::fromString(text));
        store.setValue(kKey, QStringLiteral("Expand"), expandString(texts[0]));
    }
    SettingsStore reread(path()); // a fresh store reads only the file
    int i = 0;
    for (const QString &name : names)
        for (const QString &text : texts) {
            const auto v = reread.value(kKey + QStringLiteral("\\T%1").arg(i++), name);
            ASSERT_TRUE(v.has_value()) << qPrintable(name) << " " << qPrintable(text);
            EXPECT_EQ(v->type, RegistryType::String);
            EXPECT_EQ(v->string, text) << qPrintable(name);
        }
    // The ExpandString type survives the file, not just the text.
    EXPECT_EQ(*reread.value(kKey, QStringLiteral("Expand")), expandString(texts[0]));
    EXPECT_TRUE(reread.lastWarning().isEmpty());

    const QByteArray file = readFile(path());
    EXPECT_TRUE(file.startsWith("REGEDIT4\n"));
    EXPECT_TRUE(file.contains("UTF-8"));
    EXPECT_TRUE(file.contains(QStringLiteral("\"Größe\"=\"Er sagte \\\"Hallo\\\"\"").toUtf8()));
    // The default value (empty name) is written as @, and each backslash is doubled.
    EXPECT_TRUE(file.contains("@=\"C:\\\\Programme\\\\\""));
}

TEST(RegFile, ReadsRegeditTextAsOtherToolsWriteIt)
{
    const QByteArray text =
        "\xEF\xBB\xBFREGEDIT4\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Quelmar\\LyrKX40\\2.0\\Configuration]\r\n"
        "\"VUSource\"=dword:0000000A\r\n"
        "\"VUValues\"=hex:00,00,00,00,00,08,00,08,00,08,00,08,66,06,\\\r\n"
        "  66,06\r\n"
        "\"GDTExportPath\"=hex(2):2f,74,6d,70,00\r\n"
        "@=\"default\"\r\n"
        "\"Ort\"=\"K\xF6ln\"\r\n" // Windows-1252, as older tools wrote it
        "; a comment\r\n"
        "\"Small\"=dword:1\r\n";
    // The input mixes a UTF-8 byte order mark, CRLF line ends, a comment line, a wrapped hex line
    // and a Windows-1252 string, all of which must parse without an unreadable line.
    const regfile::ParseResult r = regfile::parse(text);
    EXPECT_EQ(r.unreadableLines, 0);
    // Keys in the tree are looked up without the HKEY_CURRENT_USER root and without a leading
    // backslash, and in any letter case.
    const QString key = QStringLiteral("software\\quelmar\\lyrkx40\\2.0\\configuration");
    EXPECT_EQ(r.tree.value(key, QStringLiteral("VUSource"))->dword, 10u);
    // A line ending in a backslash continues on the next one, whose leading blanks are dropped: 14
    // bytes plus 2 gives 16.
    EXPECT_EQ(r.tree.value(key, QStringLiteral("VUValues"))->binary.toHex(),
              QByteArray("0000000000080008000800086606"
                         "6606"));
    const RegistryValue *expand = r.tree.value(key, QStringLiteral("GDTExportPath"));
    EXPECT_EQ(expand->type, RegistryType::ExpandString);
    EXPECT_EQ(expand->string, QStringLiteral("/tmp"));
    EXPECT_EQ(r.tree.value(key, QString())->string, QStringLiteral("default"));
    EXPECT_EQ(r.tree.value(key, QStringLiteral("Ort"))->string, QStringLiteral("Köln"));
    // A dword written with fewer than 8 hex digits is accepted.
    EXPECT_EQ(r.tree.value(key, QStringLiteral("Small"))->dword, 1u);
    // Written again and read back, nothing changes; long binaries wrap.
    regfile::RegistryTree tree = r.tree;
    // 100 bytes is enough to force the serializer to wrap the hex line.
    tree.setValue(key, QStringLiteral("Long"), RegistryValue::fromBinary(QByteArray(100, 'x')));
    const QByteArray out = regfile::serialize(tree);
    // A wrapped line ends with a comma and a backslash, and the next line starts with two blanks
    // and the next byte; 'x' is 0x78.
    EXPECT_TRUE(out.contains(",\\\n  78,"));
    const regfile::ParseResult again = regfile::parse(out);
    EXPECT_EQ(again.unreadableLines, 0);
    // A second serialization is byte-identical, so parse and serialize are stable together.
    EXPECT_EQ(regfile::serialize(again.tree), out);
}

// --- caching and writing -----------------------------------------------------

TEST_F(SettingsStoreTest, OpeningAKeyForReadingWritesNothing)
{
    SettingsStore store(path());
    DefaultedRegistry reg(store);
    ASSERT_TRUE(
        reg.openKey(QStringLiteral("\\Software\\Quelmar\\LyrKX40\\2.0\\TestFormState"), true));
    EXPECT_EQ(reg.readIntegerDef(QStringLiteral("Left"), 12), 12);
    reg.closeKey();
    // Opening with create and reading a default touched nothing on disk, so the store file still
    // does not exist.
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_FALSE(reg.openKey(QStringLiteral("\\Software\\Nothing"), false));

    store.setValue(kKey, QStringLiteral("A"), RegistryValue::fromDword(1));
    const QByteArray before = readFile(path());
    ASSERT_TRUE(reg.openKey(QStringLiteral("\\Software\\Quelmar\\New"), true));
    EXPECT_FALSE(reg.valueExists(QStringLiteral("X")));
    // Opening a new key with create, and checking a value in it, leaves the existing file byte for
    // byte as it was.
    EXPECT_EQ(readFile(path()), before);
}

TEST_F(SettingsStoreTest, ChangesOfAnotherWriterAreSeenAndKept)
{
    SettingsStore workstation(path());
    SettingsStore admin(path()); // stands for lyr-admin: its own cache, same file
    workstation.setValue(kKey, QStringLiteral("A"), RegistryValue::fromDword(1));
    EXPECT_EQ(workstation.value(kKey, QStringLiteral("A"))->dword, 1u); // now cached

    admin.setValue(kKey, QStringLiteral("B"), RegistryValue::fromDword(2));
    // The workstation store sees B although it had already cached the key, so a change to the file
    // by another store is picked up on read.
    EXPECT_EQ(workstation.value(kKey, QStringLiteral("B"))->dword, 2u);

    // Rewrite of A by one store, of B by the other: neither change is lost.
    for (uint32_t i = 10; i < 20; ++i) {
        workstation.setValue(kKey, QStringLiteral("A"), RegistryValue::fromDword(i));
        admin.setValue(kKey, QStringLiteral("B"), RegistryValue::fromDword(i));
    }
    SettingsStore fresh(path());
    EXPECT_EQ(fresh.value(kKey, QStringLiteral("A"))->dword, 19u);
    EXPECT_EQ(fresh.value(kKey, QStringLiteral("B"))->dword, 19u);
    EXPECT_EQ(workstation.value(kKey, QStringLiteral("B"))->dword, 19u);
}

TEST_F(SettingsStoreTest, GroupedWritesLandTogether)
{
    SettingsStore store(path());
    store.setValue(kKey, QStringLiteral("Old"), RegistryValue::fromDword(1));
    Registry reg(store);
    ASSERT_TRUE(reg.openKey(kKey, true));
    reg.beginUpdate();
    reg.writeInteger(QStringLiteral("A"), 1);
    reg.writeString(QStringLiteral("B"), QStringLiteral("zwei"));
    EXPECT_TRUE(reg.deleteValue(QStringLiteral("Old")));
    // Between beginUpdate and commitUpdate the writes are held back, so A is not visible yet.
    EXPECT_FALSE(reg.valueExists(QStringLiteral("A"))); // not written yet
    reg.commitUpdate();
    // After the commit, "Old" is gone and exactly A and B remain.
    EXPECT_EQ(store.valueNames(kKey), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));

    EXPECT_TRUE(store.deleteKey(QStringLiteral("\\Software\\Quelmar\\LyrKX40")));
    EXPECT_FALSE(store.keyExists(kKey));
    // deleteKey removes the whole subtree but keeps its parent.
    EXPECT_TRUE(store.keyExists(QStringLiteral("\\Software\\Quelmar")));
    // Deleting a value under a removed key returns false.
    EXPECT_FALSE(store.deleteValue(kKey, QStringLiteral("A")));
}

TEST_F(SettingsStoreTest, TheUserStoreFollowsTheConfigFolder)
{
    EXPECT_EQ(SettingsStore::defaultPath(), path());
    SettingsStore::userStore().setValue(kKey, QStringLiteral("Here"), RegistryValue::fromDword(1));
    EXPECT_TRUE(QFile::exists(path()));
    {
        // A nested TestHome switches the config folder, and userStore() follows it. When that home
        // ends, the first store and its value are found again.
        test::TestHome other;
        EXPECT_NE(SettingsStore::userStore().filePath(), path());
        EXPECT_FALSE(SettingsStore::userStore().value(kKey, QStringLiteral("Here")).has_value());
    }
    EXPECT_EQ(SettingsStore::userStore().value(kKey, QStringLiteral("Here"))->dword, 1u);
}

// --- other processes ---------------------------------------------------------

QString writerProgram()
{
    return QStringLiteral(LYR_SETTINGS_WRITER);
}

TEST_F(SettingsStoreTest, AConcurrentWriterProcessLosesNothing)
{
    SettingsStore store(path());
    QProcess child;
    constexpr int kChildWrites = 80;
    // In "count" mode the child writes Child1 to Child80 under \Stress, as the checks below
    // expect.
    child.start(writerProgram(), {path(), QStringLiteral("count"), QStringLiteral("Child"),
                                  QString::number(kChildWrites)});
    ASSERT_TRUE(child.waitForStarted());
    // Write for as long as the child does, and some more.
    int mine = 0;
    // The parent keeps writing while the child runs, and at least 50 times in all, so both
    // processes overlap.
    while (child.state() != QProcess::NotRunning || mine < 50) {
        ++mine;
        store.setValue(QStringLiteral("\\Stress"), QStringLiteral("Mine%1").arg(mine),
                       RegistryValue::fromDword(uint32_t(mine)));
        // A zero timeout only lets QProcess update its state; it does not wait.
        child.waitForFinished(0);
    }
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();

    SettingsStore fresh(path());
    for (int i = 1; i <= kChildWrites; ++i) {
        const auto v = fresh.value(QStringLiteral("\\Stress"), QStringLiteral("Child%1").arg(i));
        ASSERT_TRUE(v.has_value()) << "child value " << i << " lost";
        EXPECT_EQ(v->dword, uint32_t(i));
    }
    for (int i = 1; i <= mine; ++i)
        ASSERT_TRUE(fresh.value(QStringLiteral("\\Stress"), QStringLiteral("Mine%1").arg(i)))
            << "own value " << i << " lost";
    // The exact count also shows that no stray names appeared.
    EXPECT_EQ(fresh.valueNames(QStringLiteral("\\Stress")).size(), kChildWrites + mine);
}

TEST_F(SettingsStoreTest, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewValue)
{
    auto *random = QRandomGenerator::global();
    int killedMidWrite = 0; // between creating the temporary file and the rename
    for (int round = 0; round < 15; ++round) {
        QProcess child;
        child.start(writerProgram(), {path(), QStringLiteral("payload"), QStringLiteral("400000"),
                                      QStringLiteral("-")});
        ASSERT_TRUE(child.waitForStarted());
        // Let it finish a few writes, then kill it at a random moment of a
        // later one.
        const int wanted = 1 + int(random->bounded(3));
        int finished = 0;
        QByteArray out;
        // The child prints one line per finished write, and its last line holds the number of the
        // last write it completed.
        while (finished < wanted && child.waitForReadyRead(10000)) {
            out += child.readAllStandardOutput();
            finished = int(out.count('\n'));
        }
        ASSERT_GE(finished, wanted) << child.readAllStandardError().constData();
        // A random pause of under 4 ms places the kill at different moments of the next write.
        std::this_thread::sleep_for(std::chrono::microseconds(random->bounded(4000)));
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished());
        // A leftover .tmp means the kill fell between creating the temporary file and the rename.
        // It is only recorded, not asserted.
        killedMidWrite += QFile::exists(path() + QStringLiteral(".tmp")) ? 1 : 0;
        out += child.readAllStandardOutput();
        const QList<QByteArray> lines = out.trimmed().split('\n');
        const int completed = lines.last().toInt();

        SettingsStore fresh(path());
        const auto v = fresh.value(QStringLiteral("\\Kill"), QStringLiteral("Payload"));
        ASSERT_TRUE(v.has_value());
        EXPECT_TRUE(fresh.lastWarning().isEmpty()) << qPrintable(fresh.lastWarning());
        const QStringList tokens = v->string.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        ASSERT_FALSE(tokens.isEmpty());
        // The payload repeats one number separated by ';'. Every token equals the first only when
        // no two writes mixed.
        EXPECT_EQ(tokens.count(tokens.first()), tokens.size()) << "a mixed value";
        const int stored = tokens.first().toInt();
        // Each child counts from 1; the value is the last finished write or
        // the one that was under way.
        EXPECT_TRUE(stored == completed || stored == completed + 1)
            << "stored " << stored << ", completed " << completed;
    }
    // Published in gtest's XML output, so runs show how often the mid-write case was actually hit.
    RecordProperty("killedMidWrite", killedMidWrite);
    // No kill left anything that a later store took for damage.
    EXPECT_TRUE(badCopies(path()).isEmpty());
    // The lock died with the writer: the next write goes through.
    SettingsStore store(path());
    store.setValue(QStringLiteral("\\Kill"), QStringLiteral("After"), RegistryValue::fromDword(1));
    EXPECT_TRUE(SettingsStore(path()).value(QStringLiteral("\\Kill"), QStringLiteral("After")));
}

// --- damage ------------------------------------------------------------------

TEST_F(SettingsStoreTest, ADamagedFileIsKeptBesideAndEveryReadableValueStays)
{
    static const char text[] =
        "REGEDIT4\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Quelmar\\LyrKX40\\2.0\\Configuration]\n"
        "\"SerialPortName\"=\"ttyUSB0\"\n"
        "\"VUSource\"=dword:00000002\n"
        "\"Broken\"=dword:zz\n"
        "\x00\x01\x02garbage\xFF\n"
        "\"Truncated\"=\"no end\n"
        "[HKEY_CURRENT_USER\\Software\\Quelmar\\LyrKX40\\2.0\\OwnerInfo]\n"
        "\"City\"=\"Köln\"\n"
        "\"Name1\"=hex:01,0";
    // The text has embedded zero bytes, so its length comes from sizeof minus the terminating zero
    // rather than from strlen.
    const QByteArray damaged(text, sizeof text - 1);
    writeFile(path(), damaged);

    SettingsStore store(path());
    EXPECT_EQ(store.value(kKey, QStringLiteral("SerialPortName"))->string,
              QStringLiteral("ttyUSB0"));
    EXPECT_EQ(store.value(kKey, QStringLiteral("VUSource"))->dword, 2u);
    EXPECT_EQ(store
                  .value(QStringLiteral("\\Software\\Quelmar\\LyrKX40\\2.0\\OwnerInfo"),
                         QStringLiteral("City"))
                  ->string,
              QStringLiteral("Köln"));
    // The unreadable "dword:zz" line is dropped, while its neighbours survive.
    EXPECT_FALSE(store.value(kKey, QStringLiteral("Broken")).has_value());
    EXPECT_FALSE(store.lastWarning().isEmpty());
    // The warning names the copy that was made.
    EXPECT_TRUE(store.lastWarning().contains(QStringLiteral("registry.reg.bad-")));

    const QStringList copies = badCopies(path());
    ASSERT_EQ(copies.size(), 1);
    // The copy holds the damaged bytes exactly as they were.
    EXPECT_EQ(readFile(QFileInfo(path()).dir().filePath(copies.first())), damaged);
    // The file was written anew from what could be read; another store finds
    // no damage and makes no second copy.
    SettingsStore next(path());
    EXPECT_EQ(next.value(kKey, QStringLiteral("VUSource"))->dword, 2u);
    EXPECT_TRUE(next.lastWarning().isEmpty());
    EXPECT_EQ(badCopies(path()).size(), 1);

    // Damage again: a copy of its own, the first one stays.
    writeFile(path(), "not a settings file at all\n");
    // The damage is written while this store is alive. Its next read notices it, finds no value,
    // and makes a second copy.
    EXPECT_FALSE(store.value(kKey, QStringLiteral("VUSource")).has_value());
    const QStringList twoCopies = badCopies(path());
    ASSERT_EQ(twoCopies.size(), 2);
    EXPECT_TRUE(twoCopies.contains(copies.first()));
    // A write over damage keeps the copy too and works.
    writeFile(path(), "REGEDIT4\n\"Orphan\"=dword:1\n");
    store.setValue(kKey, QStringLiteral("A"), RegistryValue::fromDword(1));
    EXPECT_EQ(badCopies(path()).size(), 3);
    EXPECT_EQ(SettingsStore(path()).value(kKey, QStringLiteral("A"))->dword, 1u);
}

TEST_F(SettingsStoreTest, AnEmptyOrMissingFileIsNoDamage)
{
    SettingsStore store(path());
    EXPECT_FALSE(store.value(kKey, QStringLiteral("A")).has_value());
    writeFile(path(), QByteArray());
    EXPECT_FALSE(store.value(kKey, QStringLiteral("A")).has_value());
    // Neither a missing file nor an empty one produces a warning or a copy.
    EXPECT_TRUE(store.lastWarning().isEmpty());
    EXPECT_TRUE(badCopies(path()).isEmpty());
}

} // namespace
} // namespace lyr
