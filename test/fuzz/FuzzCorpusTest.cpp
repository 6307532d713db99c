/*
 * Runs each fuzz reader's check over its seed corpus and over the inputs the long fuzz runs kept,
 * plus truncated and byte-changed variants of each. A check returns an empty string when the
 * reader kept its promises and a message otherwise. One parameter per reader supplies the corpus
 * folder, the found folder, the check function and the minimum seed count. The test names come
 * from the first part of the corpus path.
 */
#include "TestHome.h"
#include "fuzz/print/PrintSetupChecks.h"
#include "fuzz/settings/SettingsFileChecks.h"
#include "fuzz/sim/PatientFileChecks.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace lyr {
namespace {

using Check = QString (*)(const QByteArray &);

// One reader under test; corpus and target are relative to the fuzz folder in the source tree.
struct Reader
{
    const char *corpus; // the seeds
    const char *target; // its inputs kept by the fuzz runs in fuzz/found/<target>
    Check check;
    int seeds; // at least this many files
};

// Each reader's corpus, every file also cut short at a few places and with
// a byte changed, through the same check as the long fuzz runs.
class FuzzCorpus : public ::testing::TestWithParam<Reader>
{};

TEST_P(FuzzCorpus, EveryInputKeepsTheReadersPromises)
{
    const Reader reader = GetParam();
    const QDir dir(test::sourceDir() + QStringLiteral("/fuzz/") + QLatin1String(reader.corpus));
    const QDir found(test::sourceDir() + QStringLiteral("/fuzz/found/") +
                     QLatin1String(reader.target));
    // Only the seed folder must hold files; the found folder may be empty or absent, and then it
    // adds nothing.
    ASSERT_GE(dir.entryList(QDir::Files).size(), reader.seeds) << dir.path().toStdString();
    QStringList files;
    for (const QDir &d : {dir, found})
        for (const QString &name : d.entryList(QDir::Files, QDir::Name))
            files << d.filePath(name);
    for (const QString &name : files) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray seed = f.readAll();
        EXPECT_EQ(reader.check(seed), QString()) << name.toStdString();
        // About 64 positions per file: a 640-byte seed gives stride 10; below 64 bytes every
        // position is used.
        const qsizetype stride = qMax<qsizetype>(1, seed.size() / 64);
        // At each position: one cut and six single-byte replacements, seven checks in all; an
        // empty seed gets only the whole-file check.
        for (qsizetype i = 0; i < seed.size(); i += stride) {
            EXPECT_EQ(reader.check(seed.left(i)), QString()) << name.toStdString() << " cut at " << i;
            for (char b : {'\0', '"', '\\', '\n', '9', char(0xFF)}) {
                QByteArray mutated = seed;
                mutated[i] = b;
                EXPECT_EQ(reader.check(mutated), QString()) << name.toStdString() << " at " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzCorpus,
                         ::testing::Values(Reader{"settings/corpus", "lyr_fuzz_settings_file",
                                                  fuzz::checkSettingsFile, 3},
                                           Reader{"sim/corpus", "lyr_fuzz_patient_file",
                                                  fuzz::checkPatientFile, 5},
                                           Reader{"print/corpus", "lyr_fuzz_print_setup",
                                                  fuzz::checkPrintSetup, 7}),
                         [](const ::testing::TestParamInfo<Reader> &info) {
                             // Names the instances settings, sim and print.
                             return std::string(QByteArray(info.param.corpus).split('/').at(0));
                         });

} // namespace
} // namespace lyr
