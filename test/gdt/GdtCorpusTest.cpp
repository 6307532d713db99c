/*
 * Runs the fuzz checks over the seed corpus files and their one-byte variants. corpus reads the
 * files of one source folder in name order. For each seed, checkMutations requires an empty
 * violation string from the seed itself, from each of eight replacement bytes at every stride-th
 * position, and from the prefix cut at that position.
 */
#include "TestHome.h"
#include "fuzz/gdt/GdtFuzzChecks.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace lyr {
namespace {

// The seed corpus of the fuzz targets, and every one-byte change of it,
// through the same checks as the long fuzz runs.
QList<QByteArray> corpus(const QString &area)
{
    QList<QByteArray> out;
    const QDir dir(test::sourceDir() + QStringLiteral("/fuzz/gdt/corpus/") + area);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        // A file that fails to open is skipped, which lowers the seed count that the tests assert
        // on.
        if (f.open(QIODevice::ReadOnly))
            out.append(f.readAll());
    }
    return out;
}

template <typename Check>
void checkMutations(const QList<QByteArray> &seeds, qsizetype stride, Check check)
{
    static const char kBytes[] = {'\0', '0', '9', '\r', '\n', ' ', char(0xFF), char(0x80)};
    for (const QByteArray &seed : seeds) {
        ASSERT_EQ(check(seed), QString());
        // A stride of 97 visits positions 0, 97, 194 and so on, while a stride of 1 tries every
        // byte.
        for (qsizetype i = 0; i < seed.size(); i += stride) {
            for (char b : kBytes) {
                QByteArray mutated = seed;
                mutated[i] = b;
                const QString violation = check(mutated);
                ASSERT_TRUE(violation.isEmpty()) << violation.toStdString() << " at " << i;
            }
            // The prefix is the part before position i, so at i = 0 the empty input is checked.
            ASSERT_EQ(check(seed.left(i)), QString()) << "cut at " << i;
        }
    }
}

TEST(GdtCorpus, ImportSeedsAndTheirMutations)
{
    const QList<QByteArray> seeds = corpus(QStringLiteral("import"));
    ASSERT_GE(seeds.size(), 5);
    checkMutations(seeds, 1, fuzz::checkImport);
}

TEST(GdtCorpus, ExportSeedsAndTheirMutations)
{
    const QList<QByteArray> seeds = corpus(QStringLiteral("export"));
    ASSERT_EQ(seeds.size(), 4);
    checkMutations(seeds, 97, fuzz::checkExport);
}

} // namespace
} // namespace lyr
