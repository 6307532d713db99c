#include "gdt/GdtFile.h"

#include "platform/AtomicFile.h"
#include "platform/LyrError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace lyr {
namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

TEST(GdtFile, TagIsTheCheckValueOfTheBytesAsSaved)
{
    // "abc" as saved is the five bytes a, b, c, CR, LF; over "abc" alone the
    // check value would be 1EE4.
    const QByteArray text = gdt::GDTText({"abc"});
    const struct
    {
        const char *name;
        const char *tagged;
    } cases[] = {
        {"audiogram.gdt", "audiogram(90DC).gdt"},
        {"patient", "patient(90DC)"},
        {"a.b.gdt", "a(90DC).b.gdt"},
        {".gdt", "(90DC).gdt"},
        {"Praxis.01/audiogram.gdt", "Praxis.01/audiogram(90DC).gdt"},
        {"Praxis.01/patient", "Praxis.01/patient(90DC)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(gdt::taggedFileName(QString::fromUtf8(c.name), text),
                  QString::fromUtf8(c.tagged));
    // Upper-case hexadecimal without leading zeros.
    EXPECT_EQ(gdt::taggedFileName(QStringLiteral("x.gdt"), gdt::GDTText({"line205"})),
              QStringLiteral("x(C4).gdt"));
}

TEST(GdtFile, WritesTheLinesWithCrLfAndTagsOnlyTheFileName)
{
    QTemporaryDir home;
    const QString folder = home.path() + QStringLiteral("/Praxis.01");
    ASSERT_TRUE(QDir().mkpath(folder));

    const QString plain =
        WriteGDTFile(folder + QLatin1Char('/'), QStringLiteral("audiogram.gdt"), {"abc"});
    EXPECT_EQ(plain, folder + QStringLiteral("/audiogram.gdt"));
    EXPECT_EQ(readAll(plain), QByteArray("abc\r\n"));

    // A folder given without its final separator still receives the file.
    const QString tagged =
        WriteGDTFile(folder, QStringLiteral("audiogram.gdt"), {"abc"}, GDTFileTag::CheckValue);
    EXPECT_EQ(tagged, folder + QStringLiteral("/audiogram(90DC).gdt"));
    EXPECT_EQ(readAll(tagged), QByteArray("abc\r\n"));

    // An existing file is replaced, and nothing else is left in the folder.
    WriteGDTFile(folder, QStringLiteral("audiogram.gdt"), {"0123101M\xFC", "01030000"});
    EXPECT_EQ(readAll(plain), QByteArray("0123101M\xFC\r\n01030000\r\n"));
    EXPECT_EQ(
        QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        (QStringList{QStringLiteral("audiogram(90DC).gdt"), QStringLiteral("audiogram.gdt")}));
}

TEST(GdtFile, MissingFolderIsNamed)
{
    QTemporaryDir home;
    const QString folder = home.path() + QStringLiteral("/fehlt");
    try {
        WriteGDTFile(folder, QStringLiteral("patient.gdt"), {"abc"});
        FAIL() << "wrote into a missing folder";
    } catch (const OSError &e) {
        EXPECT_EQ(e.errorNumber(), ENOENT);
        EXPECT_EQ(e.message(), QStringLiteral("Die Datei \"%1/patient.gdt\" lässt sich nicht "
                                              "anlegen: Den Ordner \"%1\" gibt es nicht.")
                                   .arg(folder));
    }
    EXPECT_TRUE(QDir(home.path())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
}

TEST(GdtFile, ReaderNeverSeesHalfAFile)
{
    // Practice software polls the export folder; whatever it opens must be the
    // old or the new file, complete. A writer that truncated and rewrote the
    // file in place would show a reader short files here at once.
    QTemporaryDir home;
    GDTLines a, b;
    for (int i = 0; i < 6000; ++i) {
        a.append(QByteArray("01630000aaaaaaa") + QByteArray::number(i % 10));
        b.append(QByteArray("0173101bbbbbbbb") + QByteArray::number(i % 10) + 'b');
    }
    const QByteArray textA = gdt::GDTText(a);
    const QByteArray textB = gdt::GDTText(b);
    const QString target = WriteGDTFile(home.path(), QStringLiteral("patient.gdt"), a);

    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            QFile f(target);
            if (!f.open(QIODevice::ReadOnly)) {
                ++torn; // the name must never vanish either
                continue;
            }
            const QByteArray seen = f.readAll();
            if (seen != textA && seen != textB)
                ++torn;
            ++reads;
        }
    });
    for (int i = 0; i < 40; ++i)
        WriteGDTFile(home.path(), QStringLiteral("patient.gdt"), i % 2 ? a : b);
    // Let the reader look at least a few times before stopping it.
    while (reads.load() < 20)
        std::this_thread::yield();
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_EQ(readAll(target), textA);
}

TEST(GdtFile, SplitsLinesLikeTheFileWasWritten)
{
    const struct
    {
        QByteArray text;
        GDTLines lines;
    } cases[] = {
        {"", {}},
        {"abc", {"abc"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(gdt::splitLines(c.text), c.lines) << c.text.toStdString();
}

TEST(GdtFile, ReadFileReportsAMissingFile)
{
    QTemporaryDir home;
    EXPECT_THROW(gdt::readFile(home.path() + QStringLiteral("/none.gdt")), OSError);
    EXPECT_THROW(gdt::readFile(home.path()), OSError); // a folder
    // A named pipe in the import folder is refused, not waited on.
    const QString pipe = home.path() + QStringLiteral("/pipe.gdt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_THROW(gdt::readFile(pipe), EFileRead);
    const QString path = WriteGDTFile(home.path(), QStringLiteral("p.gdt"), {"01380006302"});
    EXPECT_EQ(gdt::readFile(path), GDTLines{"01380006302"});
}

} // namespace
} // namespace lyr
