// lyr-admin as a careless or hostile user runs it: special files where files
// are read or written, read-only targets, a full disk, malformed indexes and
// GDT files, abused options. Every case ends with the documented exit status
// and a German message naming the cause, and nothing but the intended file is
// ever changed. Device nodes are only made where the test runs as root.

#include "AdminRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace lyr::test {
namespace {

// A profile of the test's own (settings, data) with a folder for its files.
class Profile
{
public:
    // Joins a name onto the TestHome folder. path(QString()) gives the folder itself with a
    // trailing slash, which the full-disk case lists.
    QString path(const QString &name) const { return m_home.path() + QLatin1Char('/') + name; }
    // The settings store of this profile, under the test's config home. Cases replace it with a
    // FIFO or a read-only file.
    QString registry() const { return m_home.configHome() + QStringLiteral("/lyr/registry.reg"); }

    // Creates or truncates the file and writes the bytes. If opening fails, the EXPECT records it
    // but the path is still returned, so the case goes on and fails on its own checks too.
    QString file(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // Puts a pipe into the profile folder. The two-argument form takes a full path and first
    // creates its parent folders, which the registry cases need; its second argument only tells
    // the overloads apart.
    QString fifo(const QString &name) const { return fifo(path(name), true); }
    QString fifo(const QString &where, bool) const
    {
        QDir().mkpath(QFileInfo(where).absolutePath());
        EXPECT_EQ(::mkfifo(QFile::encodeName(where).constData(), 0600), 0);
        return where;
    }
    // A device node like /dev/full, in the test's own folder (root only).
    QString device(const QString &name) const
    {
        // Making a character device needs root, which is why the case that uses this sets
        // needsRoot.
        EXPECT_EQ(::mknod(QFile::encodeName(path(name)).constData(), S_IFCHR | 0666, makedev(1, 7)),
                  0);
        return path(name);
    }
    QString link(const QString &name, const QString &target) const
    {
        // The link holds the target path as given and lives at path(name). The target need not
        // exist when it is made.
        EXPECT_EQ(::symlink(QFile::encodeName(target).constData(),
                            QFile::encodeName(path(name)).constData()),
                  0);
        return path(name);
    }
    QString readOnly(const QString &name, const QByteArray &bytes) const
    {
        const QString p = file(name, bytes);
        // Mode 0444 leaves the file readable but not writable through its permission bits.
        EXPECT_EQ(::chmod(QFile::encodeName(p).constData(), 0444), 0);
        return p;
    }

private:
    TestHome m_home;
};

mode_t typeOf(const QString &path)
{
    struct stat st;
    // lstat does not follow links, so a symlink reports S_IFLNK rather than its target's type.
    // Masking with S_IFMT keeps only the type bits. A missing path gives 0.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file yields a marker that never equals kOld, so such a file fails
    // the "unchanged" checks.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A small CD index in its JSON form: one test list of n items, patched by
// the caller to make it wrong in one place.
QJsonObject indexJson(int items = 3)
{
    QJsonArray entries;
    // Formats a count of seconds as "MM:SS:00" with zero padding. For example, at(2) is "00:02:00"
    // and at(65) is "01:05:00".
    auto at = [](int seconds) {
        return QStringLiteral("%1:%2:00")
            .arg(seconds / 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    };
    // Item i runs from second 2+i to second 3+i, so the items follow one another without gaps.
    // With three items: 00:02:00–00:03:00, 00:03:00–00:04:00 and 00:04:00–00:05:00. With 400 items
    // the last one ends at at(402), "06:42:00".
    for (int i = 0; i < items; ++i) {
        const QString second = at(2 + i);
        const QString next = at(3 + i);
        entries.append(QJsonObject{{QStringLiteral("text"), QStringLiteral("Wort %1").arg(i)},
                                   {QStringLiteral("start"), second},
                                   {QStringLiteral("end"), next}});
    }
    // The track starts where the first item starts. The numeric fields are taken as they are and
    // are not varied by any case here.
    const QJsonObject track{{QStringLiteral("name"), QStringLiteral("Liste 1")},
                            {QStringLiteral("start"), QStringLiteral("00:02:00")},
                            {QStringLiteral("end"), QStringLiteral("40:00:00")},
                            {QStringLiteral("trackType"), 1},
                            {QStringLiteral("testType"), 2},
                            {QStringLiteral("signalChannel"), 1},
                            {QStringLiteral("secondChannel"), 0},
                            {QStringLiteral("itemPercent"), 10},
                            {QStringLiteral("entries"), entries}};
    // The identity and the title are checked again after the round trip in AWholeIndexCompiles.
    return QJsonObject{{QStringLiteral("identity"), QStringLiteral("123")},
                       {QStringLiteral("title"), QStringLiteral("Prüf-CD")},
                       {QStringLiteral("tracks"), QJsonArray{track}}};
}

QByteArray text(const QJsonObject &o)
{
    // Compact JSON fits on one line. TrailingBytes appends its extra characters right after the
    // closing brace.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// indexJson() with one field of the first track, or of its first item, changed.
QByteArray withTrack(const QString &key, const QJsonValue &value)
{
    // QJsonObject and QJsonArray are values, so each changed level must be written back into its
    // parent: the track into tracks, then tracks into the object. Otherwise the change is lost.
    QJsonObject o = indexJson();
    QJsonArray tracks = o.value(QStringLiteral("tracks")).toArray();
    QJsonObject t = tracks.at(0).toObject();
    // insert replaces an existing key or adds a new one. Both are used: a new key yields an
    // unknown field.
    t.insert(key, value);
    tracks.replace(0, t);
    o.insert(QStringLiteral("tracks"), tracks);
    return text(o);
}

// Works like withTrack one level deeper, on the first item of the first track. It has to write
// back three levels.
QByteArray withItem(const QString &key, const QJsonValue &value)
{
    QJsonObject o = indexJson();
    QJsonArray tracks = o.value(QStringLiteral("tracks")).toArray();
    QJsonObject t = tracks.at(0).toObject();
    QJsonArray entries = t.value(QStringLiteral("entries")).toArray();
    QJsonObject e = entries.at(0).toObject();
    e.insert(key, value);
    entries.replace(0, e);
    t.insert(QStringLiteral("entries"), entries);
    tracks.replace(0, t);
    o.insert(QStringLiteral("tracks"), tracks);
    return text(o);
}

struct HostileCase
{
    // Also serves as the gtest test name, so it must be unique within a suite and consist of
    // identifier characters.
    const char *name;
    // Makes the surroundings and answers the command line.
    std::function<QStringList(const Profile &)> prepare;
    int exitCode;
    const char *errorClass; // the JSON report's class; nullptr: none expected
    const char *says;       // part of the message (standard error for exit 2)
    // What must hold afterwards: nothing else was changed.
    std::function<void(const Profile &)> unchanged = {};
    // Decides how runAdmin starts the process: plainly, with standard output on /dev/full, or
    // under a file size limit.
    AdminSurroundings surroundings = AdminSurroundings::Plain;
    // Cases that make a device node are skipped unless the test runs with effective uid 0.
    bool needsRoot = false;
};

void PrintTo(const HostileCase &c, std::ostream *os)
{
    *os << c.name;
}

class HostileInput : public ::testing::TestWithParam<HostileCase>
{
};

TEST_P(HostileInput, FailsClearlyAndChangesNothingElse)
{
    const HostileCase &c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "making a device node needs root";
    // A fresh Profile per case, so files made by one case are never seen by another.
    const Profile profile;
    const QStringList args = c.prepare(profile);
    const AdminRun run = runAdmin(args, c.surroundings);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out.constData() << run.err.constData();
    // For exit 2, and when standard output goes to /dev/full so that no JSON report can arrive,
    // the message is read from standard error. Otherwise it is the "error" field of the JSON
    // report on standard output.
    const QString message = c.exitCode == 2 || c.surroundings == AdminSurroundings::OutputToFullDisk
                                ? QString::fromUtf8(run.err)
                                : run.error();
    // The class is checked only where the case names one. Success cases and the full-disk output
    // case leave it as nullptr.
    if (c.errorClass) {
        EXPECT_EQ(run.errorClass(), QString::fromLatin1(c.errorClass)) << run.out.constData();
    }
    if (c.says) {
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.says)))
            << "message: " << message.toStdString();
    }
    // Runs after lyr-admin has ended, to check that the hostile target is as before and nothing
    // beside it appeared.
    if (c.unchanged)
        c.unchanged(profile);
}

// Contents that a failed write must leave in place. The link case checks instead that a successful
// write replaced them.
const QByteArray kOld = "old contents";

// Writes a valid index as input, so only the output target is hostile.
QStringList compileTo(const Profile &p, const QString &out)
{
    return {QStringLiteral("cdx"), QStringLiteral("compile"),
            p.file(QStringLiteral("in.json"), text(indexJson())), out};
}

QStringList compileIndex(const Profile &p, const QByteArray &json)
{
    // The output is always out.cdx in the profile folder, which is where noOutput looks.
    return {QStringLiteral("cdx"), QStringLiteral("compile"), p.file(QStringLiteral("in.json"), json),
            p.path(QStringLiteral("out.cdx"))};
}

void noOutput(const Profile &p)
{
    // A rejected index must leave no out.cdx behind, not even a partly written one.
    EXPECT_FALSE(QFileInfo::exists(p.path(QStringLiteral("out.cdx"))));
}

INSTANTIATE_TEST_SUITE_P(
    Writes, HostileInput,
    ::testing::Values(
        HostileCase{"CompileIntoANamedPipe",
                    [](const Profile &p) { return compileTo(p, p.fifo(QStringLiteral("out"))); }, 1,
                    "EFileWrite", "keine gewöhnliche Datei, sondern eine benannte Pipe",
                    [](const Profile &p) { EXPECT_EQ(typeOf(p.path("out")), S_IFIFO); }},
        HostileCase{"CompileIntoADevice",
                    [](const Profile &p) { return compileTo(p, p.device(QStringLiteral("full"))); },
                    1, "EFileWrite", "keine gewöhnliche Datei, sondern ein Gerät",
                    [](const Profile &p) { EXPECT_EQ(typeOf(p.path("full")), S_IFCHR); },
                    AdminSurroundings::Plain, true},
        HostileCase{"CompileIntoALinkToANamedPipe",
                    [](const Profile &p) {
                        // The pipe exists before the link is made. The link points at its absolute
                        // path.
                        p.fifo(QStringLiteral("pipe"));
                        return compileTo(p, p.link(QStringLiteral("out"), p.path("pipe")));
                    },
                    1, "EFileWrite", "benannte Pipe",
                    [](const Profile &p) {
                        // lyr-admin must neither follow the link into the pipe nor replace the
                        // link with a regular file.
                        EXPECT_EQ(typeOf(p.path("out")), S_IFLNK);
                        EXPECT_EQ(typeOf(p.path("pipe")), S_IFIFO);
                    }},
        HostileCase{"CompileThroughALinkToAFile",
                    [](const Profile &p) {
                        // Writing through a link to a regular file succeeds.
                        p.file(QStringLiteral("real.cdx"), kOld);
                        return compileTo(p, p.link(QStringLiteral("out"), p.path("real.cdx")));
                    },
                    0, nullptr, nullptr,
                    [](const Profile &p) {
                        // The link stays a link, and the file it points to now holds new contents.
                        EXPECT_EQ(typeOf(p.path("out")), S_IFLNK);
                        EXPECT_NE(contents(p.path("real.cdx")), kOld);
                    }},
        HostileCase{"CompileOverAReadOnlyFile",
                    [](const Profile &p) { return compileTo(p, p.readOnly("out.cdx", kOld)); }, 1,
                    "EFileWrite", "ist schreibgeschützt und wird nicht überschrieben",
                    [](const Profile &p) { EXPECT_EQ(contents(p.path("out.cdx")), kOld); }},
        HostileCase{"CompileIntoAMissingFolder",
                    [](const Profile &p) { return compileTo(p, p.path("fehlt/out.cdx")); }, 1,
                    "EFileWrite", "gibt es nicht",
                    [](const Profile &p) { EXPECT_FALSE(QFileInfo::exists(p.path("fehlt"))); }},
        // Every write beyond 1 KiB fails, as on a full disk: the old file stays.
        HostileCase{"CompileOntoAFullDisk",
                    [](const Profile &p) {
                        // The out.cdx holding kOld must survive the failed write. 400 items give
                        // the compile far more bytes to write than the default three.
                        p.file(QStringLiteral("out.cdx"), kOld);
                        return QStringList{QStringLiteral("cdx"), QStringLiteral("compile"),
                                           p.file(QStringLiteral("in.json"), text(indexJson(400))),
                                           p.path(QStringLiteral("out.cdx"))};
                    },
                    1, "EFileWrite", "ließ sich nicht schreiben",
                    [](const Profile &p) {
                        EXPECT_EQ(contents(p.path("out.cdx")), kOld);
                        // Hidden files are listed as well, so a dot-named leftover would show up
                        // too. entryList sorts by name by default, hence this order.
                        EXPECT_EQ(QDir(p.path(QString())).entryList(QDir::Files | QDir::Hidden),
                                  (QStringList{"in.json", "out.cdx"}));
                    },
                    AdminSurroundings::FileSizeLimit},
        // A result that never reached its reader is no success.
        HostileCase{"OutputOntoAFullDisk",
                    [](const Profile &) {
                        // Dumping a built-in index writes to standard output, which goes to
                        // /dev/full here. The write fails, and exit 1 is expected even though the
                        // dump itself worked.
                        return QStringList{QStringLiteral("cdx"), QStringLiteral("dump"),
                                           QStringLiteral("CD_FREIBURG")};
                    },
                    1, nullptr, "Die Ausgabe ließ sich nicht schreiben", {},
                    AdminSurroundings::OutputToFullDisk},
        HostileCase{"RenderIntoANamedPipe",
                    [](const Profile &p) {
                        // The database file named here does not exist, yet the expected failure
                        // concerns the output pipe.
                        return QStringList{QStringLiteral("render"), QStringLiteral("--db"),
                                           QStringLiteral("sqlite:") + p.path("none.sqlite"),
                                           QStringLiteral("--exam"), QStringLiteral("1"),
                                           QStringLiteral("--out"), p.fifo("out.png")};
                    },
                    1, "EFileWrite", "benannte Pipe",
                    [](const Profile &p) { EXPECT_EQ(typeOf(p.path("out.png")), S_IFIFO); }},
        HostileCase{"SettingsIntoANamedPipe",
                    [](const Profile &p) {
                        // The settings store is itself a FIFO, created together with its parent
                        // folders.
                        p.fifo(p.registry(), true);
                        return QStringList{QStringLiteral("settings"), QStringLiteral("set"),
                                           QStringLiteral("\\Configuration"),
                                           QStringLiteral("SerialPortName"),
                                           QStringLiteral("--string"), QStringLiteral("ttyS0")};
                    },
                    1, "ERegistryException", "keine gewöhnliche Datei, sondern eine benannte Pipe",
                    [](const Profile &p) { EXPECT_EQ(typeOf(p.registry()), S_IFIFO); }},
        HostileCase{"SettingsOverAReadOnlyStore",
                    [](const Profile &p) {
                        QDir().mkpath(QFileInfo(p.registry()).absolutePath());
                        QFile f(p.registry());
                        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
                        // A store holding only this header line, made read-only. Afterwards its
                        // bytes must be exactly the same.
                        f.write("REGEDIT4\r\n");
                        f.close();
                        ::chmod(QFile::encodeName(p.registry()).constData(), 0444);
                        return QStringList{QStringLiteral("settings"), QStringLiteral("set"),
                                           QStringLiteral("\\Configuration"), QStringLiteral("A"),
                                           QStringLiteral("--dword"), QStringLiteral("1")};
                    },
                    1, "ERegistryException",
                    "Die Einstellung 'A' ließ sich nicht speichern: Die Datei",
                    [](const Profile &p) { EXPECT_EQ(contents(p.registry()), "REGEDIT4\r\n"); }}),
    [](const ::testing::TestParamInfo<HostileCase> &info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Reads, HostileInput,
    ::testing::Values(
        HostileCase{"GdtImportOfANamedPipe",
                    [](const Profile &p) {
                        // The GDT input is a FIFO, which must be refused rather than read.
                        return QStringList{QStringLiteral("gdt"), QStringLiteral("import"),
                                           p.fifo(QStringLiteral("in.gdt"))};
                    },
                    1, "EFileRead", "wird nicht gelesen: Sie ist keine gewöhnliche Datei"},
        HostileCase{"SettingsStoreIsANamedPipe",
                    [](const Profile &p) {
                        // listing only reads the store, yet a FIFO store must still be refused.
                        p.fifo(p.registry(), true);
                        return QStringList{QStringLiteral("settings"), QStringLiteral("list")};
                    },
                    1, "ERegistryException", "sie wird weder gelesen noch ersetzt"},
        HostileCase{"IndexDumpOfANamedPipe",
                    [](const Profile &p) {
                        // A path is given here, so it names a file and not a built-in index, even
                        // though "MAINZ" is a bare name in the case after the next.
                        return QStringList{QStringLiteral("cdx"), QStringLiteral("dump"),
                                           p.fifo(QStringLiteral("MAINZ"))};
                    },
                    1, "EFileRead", "benannte Pipe"},
        HostileCase{"IndexDumpOfAFolder",
                    [](const Profile &p) {
                        // A folder where an index file is expected must be refused with a message
                        // saying it is a folder.
                        QDir().mkpath(p.path(QStringLiteral("MAINZ")));
                        return QStringList{QStringLiteral("cdx"), QStringLiteral("dump"),
                                           p.path(QStringLiteral("MAINZ"))};
                    },
                    1, "EFileRead", "sondern ein Ordner"},
        HostileCase{"IndexDumpOfAnUnknownName",
                    [](const Profile &) {
                        // A bare name is looked up among the built-in indexes. The built-in names
                        // used below all begin with "CD_", so "MAINZ" is not found.
                        return QStringList{QStringLiteral("cdx"), QStringLiteral("dump"),
                                           QStringLiteral("MAINZ")};
                    },
                    1, "EResNotFound", "Einen eingebauten CD-Index \"MAINZ\" gibt es nicht"},
        HostileCase{"IdentifyOnAMissingDrive",
                    [](const Profile &) {
                        return QStringList{QStringLiteral("cdx"), QStringLiteral("identify"),
                                           QStringLiteral("--device"),
                                           QStringLiteral("/nonexistent/dev/sr9")};
                    },
                    1, "ECdAudio", "Das CD-Laufwerk \"/nonexistent/dev/sr9\" gibt es nicht."},
        HostileCase{"IdentifyOnAFile",
                    [](const Profile &p) {
                        // A regular file given as the drive must be refused, with the message
                        // naming its file type.
                        return QStringList{QStringLiteral("cdx"), QStringLiteral("identify"),
                                           QStringLiteral("--device"),
                                           p.file(QStringLiteral("sr0"), "not a disc")};
                    },
                    1, "ECdAudio", "ist kein CD-Laufwerk und keine virtuelle CD, sondern eine "
                                   "gewöhnliche Datei"},
        HostileCase{"IdentifyOnANamedPipe",
                    [](const Profile &p) {
                        return QStringList{QStringLiteral("cdx"), QStringLiteral("identify"),
                                           QStringLiteral("--device"),
                                           p.fifo(QStringLiteral("sr0"))};
                    },
                    1, "ECdAudio", "sondern eine benannte Pipe"},
        HostileCase{"PollOnAFile",
                    [](const Profile &p) {
                        // A regular file given as the port must be refused, with the message
                        // naming its file type.
                        return QStringList{QStringLiteral("device"), QStringLiteral("poll"),
                                           QStringLiteral("--port"), p.file("ttyS0", "x"),
                                           QStringLiteral("--seconds"), QStringLiteral("1"),
                                           QStringLiteral("--json")};
                    },
                    1, "OSError", "ist keine serielle Schnittstelle, sondern eine gewöhnliche Datei"},
        HostileCase{"PollOnAMissingPort",
                    [](const Profile &) {
                        // A bare port name is taken under /dev, as the expected message shows.
                        return QStringList{QStringLiteral("device"), QStringLiteral("poll"),
                                           QStringLiteral("--port"), QStringLiteral("ttyLyrNone"),
                                           QStringLiteral("--seconds"), QStringLiteral("1"),
                                           QStringLiteral("--json")};
                    },
                    1, "OSError", "Die Schnittstelle /dev/ttyLyrNone: Es gibt sie nicht"},
        HostileCase{"GdtSexCodeThree",
                    [](const Profile &p) {
                        return QStringList{QStringLiteral("gdt"), QStringLiteral("import"),
                                           p.file(QStringLiteral("in.gdt"),
                                                  "01380006302\r\n01031103\r\n")};
                    },
                    1, "EGDTConversionException", "erlaubt sind 1 (männlich) und 2 (weiblich)"},
        HostileCase{"GdtControlCharacter",
                    [](const Profile &p) {
                        // The control byte in the record must be quoted as the escape text \x1B in
                        // the message, not as the raw byte.
                        return QStringList{QStringLiteral("gdt"), QStringLiteral("import"),
                                           p.file(QStringLiteral("in.gdt"),
                                                  "01380006302\r\n0153101Me\x1Bier\r\n")};
                    },
                    1, "EGDTConversionException", "enthält ein Steuerzeichen: Me\\x1Bier"},
        HostileCase{"GdtLongBadLineIsQuotedShortly",
                    [](const Profile &p) {
                        // A bad line of 100000 characters is quoted only up to a cut, marked by
                        // "…". The message stays short.
                        return QStringList{QStringLiteral("gdt"), QStringLiteral("import"),
                                           p.file(QStringLiteral("in.gdt"),
                                                  "01380006302\r\n999" + QByteArray(100000, 'x') +
                                                      "\r\n")};
                    },
                    1, "EGDTConversionException",
                    "Incorrect Length: 999xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                    "xxxxxxxxxxxxxxxxxxxxxxxxxxx…"}),
    [](const ::testing::TestParamInfo<HostileCase> &info) { return info.param.name; });

// A CD index is checked whole before anything is written, and the message
// names the place.
INSTANTIATE_TEST_SUITE_P(
    Indexes, HostileInput,
    ::testing::Values(
        HostileCase{"SecondsBeyondAMinute",
                    [](const Profile &p) {
                        // 60 in the middle field is one more than a minute's seconds.
                        return compileIndex(p, withItem("start", QStringLiteral("00:60:00")));
                    },
                    1, "ECDIndexFormat",
                    "tracks[0].entries[0].start \"00:60:00\" liegt nicht auf einer CD", noOutput},
        HostileCase{"FramesBeyondASecond",
                    [](const Profile &p) {
                        // 75 in the last field is one beyond the frames of a second.
                        return compileIndex(p, withTrack("end", QStringLiteral("10:00:75")));
                    },
                    1, "ECDIndexFormat", "tracks[0].end \"10:00:75\" liegt nicht auf einer CD",
                    noOutput},
        HostileCase{"MinutesBeyondTheDisc",
                    [](const Profile &p) {
                        // 100 minutes lies beyond the disc.
                        return compileIndex(p, withTrack("end", QStringLiteral("100:00:00")));
                    },
                    1, "ECDIndexFormat", "tracks[0].end \"100:00:00\" liegt nicht auf einer CD",
                    noOutput},
        HostileCase{"ItemEndsBeforeItStarts",
                    [](const Profile &p) {
                        // 00:01:74 lies before the item's start, 00:02:00, by one frame.
                        return compileIndex(p, withItem("end", QStringLiteral("00:01:74")));
                    },
                    1, "ECDIndexFormat",
                    "tracks[0].entries[0].end (00:01:74) liegt vor dem Anfang (00:02:00)", noOutput},
        HostileCase{"UnknownField",
                    [](const Profile &p) { return compileIndex(p, withItem("txet", QString())); },
                    1, "ECDIndexFormat", "tracks[0].entries[0].txet ist kein Feld eines CD-Index",
                    noOutput},
        HostileCase{"NulInAText",
                    [](const Profile &p) {
                        // The explicit length 6 keeps the embedded NUL. Without it the text would
                        // end at "Li".
                        return compileIndex(p, withTrack("name", QString::fromUtf8("Li\0ste", 6)));
                    },
                    1, "ECDIndexFormat", "tracks[0].name enthält ein NUL-Zeichen", noOutput},
        HostileCase{"TestListsDoNotMatch",
                    [](const Profile &p) {
                        QJsonObject o = indexJson();
                        // The index has a single test list, but testTracks lists two.
                        o.insert(QStringLiteral("testTracks"), QJsonArray{0, 1});
                        return compileIndex(p, text(o));
                    },
                    1, "ECDIndexFormat", "testTracks passt nicht zu den Listen", noOutput},
        HostileCase{"TrailingBytes",
                    [](const Profile &p) { return compileIndex(p, text(indexJson()) + "\n}x"); },
                    1, "ECDIndexFormat", "nach dem Ende des Objekts folgen weitere Zeichen",
                    noOutput},
        HostileCase{"AWholeIndexCompiles",
                    [](const Profile &p) { return compileIndex(p, text(indexJson())); }, 0,
                    nullptr, nullptr,
                    [](const Profile &p) {
                        // The compiled file is dumped back through a second run.
                        const AdminRun back = runAdmin({"cdx", "dump", p.path("out.cdx")});
                        ASSERT_EQ(back.exitCode, 0) << back.out.constData();
                        const QJsonObject o = back.json();
                        EXPECT_EQ(o.value("identity").toString(), QStringLiteral("123"));
                        EXPECT_EQ(o.value("title").toString(), QStringLiteral("Prüf-CD"));
                        // The input had no testTracks, yet the dump reports [0], one entry for the
                        // single test list.
                        EXPECT_EQ(o.value("testTracks").toArray(), QJsonArray{0});
                        const QJsonArray tracks = o.value("tracks").toArray();
                        ASSERT_EQ(tracks.size(), 1);
                        // All three items of indexJson() survive the compile.
                        EXPECT_EQ(tracks.at(0).toObject().value("entries").toArray().size(), 3);
                    }}),
    [](const ::testing::TestParamInfo<HostileCase> &info) { return info.param.name; });

// Every built-in index goes through the checks unchanged: dumped and compiled
// again it gives the same bytes as the built-in file.
TEST(HostileInputIndexes, BuiltInIndexesPassTheChecks)
{
    // One profile holds the JSON and CDX files of every built-in index.
    const Profile profile;
    for (const char *name : {"CD_AUDIOSTAX", "CD_DICHOTIC", "CD_FREIBURG", "CD_GOETTINGEN",
                             "CD_MAINZ", "CD_MARBURG", "CD_WUERZBURG", "CD_OLSA"}) {
        const AdminRun dumped = runAdmin({QStringLiteral("cdx"), QStringLiteral("dump"),
                                          QString::fromLatin1(name)});
        ASSERT_EQ(dumped.exitCode, 0) << name << dumped.out.constData();
        const QString json = profile.file(QStringLiteral("%1.json").arg(QLatin1String(name)),
                                          dumped.out);
        const QString cdx = profile.path(QStringLiteral("%1.cdx").arg(QLatin1String(name)));
        // Each dump is compiled back into a CDX file under the same name.
        const AdminRun compiled = runAdmin({QStringLiteral("cdx"), QStringLiteral("compile"), json, cdx});
        EXPECT_EQ(compiled.exitCode, 0) << name << compiled.out.constData();
        const AdminRun again =
            runAdmin({QStringLiteral("cdx"), QStringLiteral("dump"), cdx});
        // The CDX file just compiled must dump to the same bytes as the built-in index did.
        EXPECT_EQ(again.out, dumped.out) << name;
    }
}

} // namespace
} // namespace lyr::test
