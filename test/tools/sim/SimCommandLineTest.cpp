// lyr-sim's command line: help, and wrong command lines refused with a German
// message and exit 2 before any port is opened.

#include "TestHome.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace lyr {
namespace {

// The arguments, the exit code expected, and a piece of text the chosen stream must contain.
struct SimLineCase
{
    QStringList args;
    int exitCode;
    const char *says; // part of standard output (exit 0) or standard error
};

// gtest calls PrintTo to show a parameter in failure messages; printing the joined command line
// replaces a dump of the struct's bytes.
void PrintTo(const SimLineCase &c, std::ostream *os)
{
    *os << c.args.join(u' ').toStdString();
}

class SimCommandLine : public ::testing::TestWithParam<SimLineCase>
{
};

TEST_P(SimCommandLine, AnswersWithoutStarting)
{
    const QString sim = test::toolPath("LYR_SIM");
    // An empty path means LYR_SIM is not set, and the test skips instead of failing.
    if (sim.isEmpty())
        GTEST_SKIP() << "LYR_SIM is not set (run through ctest)";
    const SimLineCase &c = GetParam();
    QProcess p;
    p.start(sim, c.args);
    // A simulator that keeps running for 10 s fails here.
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), c.exitCode);
    // Help (exit 0) goes to standard output, and refusals go to standard error.
    const QString shown = QString::fromUtf8(c.exitCode == 0 ? p.readAllStandardOutput()
                                                            : p.readAllStandardError());
    EXPECT_TRUE(shown.contains(QString::fromUtf8(c.says))) << shown.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SimCommandLine,
    ::testing::Values(
        SimLineCase{{"--help"}, 0, "--fault-frames N"},
        SimLineCase{{"-h"}, 0, "Aufruf: lyr-sim [Optionen]"},
        SimLineCase{{"--colour"}, 2, "Unbekannte Option --colour."},
        SimLineCase{{"stray"}, 2, "Unerwartetes Argument \"stray\"."},
        SimLineCase{{"--log", "--fast"}, 2, "Der Option --log fehlt ihr Wert (FILE)."},
        SimLineCase{{"--seed", "1", "--seed", "2"}, 2, "Die Option --seed ist mehrfach angegeben."},
        SimLineCase{{"--fast=yes"}, 2, "Die Option --fast nimmt keinen Wert."},
        SimLineCase{{"--fault", "loud"}, 2, "--fault ist silent, zero, garble oder noresync."},
        SimLineCase{{"--status", "300"}, 2, "--status braucht ein Byte"}),
    [](const ::testing::TestParamInfo<SimLineCase> &info) {
        // gtest case names allow only letters, digits and underscores, which the arguments such as
        // "--help" do not meet, so cases are named by index.
        return "Case" + std::to_string(info.index);
    });

} // namespace
} // namespace lyr
