// lyr-admin's command line: help, usage errors in German with exit 2, values
// that are never taken from the next option, value options given once.

#include "AdminRun.h"

#include <gtest/gtest.h>

namespace lyr::test {
namespace {

struct CommandLineCase
{
    QStringList args;
    int exitCode;
    const char *says; // part of standard output (exit 0) or standard error
};

// Lets gtest print a failing case as its arguments joined by spaces, so the report shows the
// command line that was run.
void PrintTo(const CommandLineCase &c, std::ostream *os)
{
    *os << c.args.join(u' ').toStdString();
}

// Each case gets its own TestHome, which lives as long as the case runs.
class AdminCommandLine : public ::testing::TestWithParam<CommandLineCase>
{
protected:
    TestHome home;
};

// Checks the exit status first and then the message, with both output streams shown on a mismatch.
TEST_P(AdminCommandLine, AnswersWithTheRightStatus)
{
    const CommandLineCase &c = GetParam();
    const AdminRun run = runAdmin(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out.constData() << run.err.constData();
    // Exit 0 cases are help texts, which go to standard output. Every other expected status
    // carries its message on standard error, so the fragment is looked for there.
    const QString shown = QString::fromUtf8(c.exitCode == 0 ? run.out : run.err);
    EXPECT_TRUE(shown.contains(QString::fromUtf8(c.says))) << shown.toStdString();
    // Nothing of Qt's own English parser messages reaches the user.
    for (const char *english : {"Unknown option", "Missing value", "Unexpected value", "Usage:"})
        EXPECT_FALSE(shown.contains(QLatin1String(english))) << shown.toStdString();
    // A usage error must leave standard output empty: its message goes to standard error and
    // nothing else is printed.
    if (c.exitCode == 2) {
        EXPECT_TRUE(run.out.isEmpty()) << run.out.constData();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AdminCommandLine,
    ::testing::Values(
        CommandLineCase{{}, 2, "Aufruf: lyr-admin <Befehl>"},
        CommandLineCase{{"--help"}, 0, "cdx compile [--json] IN.json OUT.cdx"},
        CommandLineCase{{"-h"}, 0, "settings set"},
        CommandLineCase{{"cdx", "--help"}, 0, "Befehle von lyr-admin cdx:"},
        CommandLineCase{{"cdx", "compile", "--help"}, 0, "Aufruf: lyr-admin cdx compile"},
        CommandLineCase{{"db", "--help"}, 0, "init|check|patients"},
        CommandLineCase{{"nonsense"}, 2, "Unbekannter Befehl \"nonsense\""},
        CommandLineCase{{"cdx"}, 2, "cdx braucht einen Unterbefehl: compile, dump"},
        CommandLineCase{{"cdx", "spin"}, 2, "Unbekannter Befehl \"cdx spin\""},
        CommandLineCase{{"cdx", "dump", "CD_FREIBURG", "--bogus"}, 2, "Unbekannte Option --bogus."},
        CommandLineCase{{"cdx", "dump", "CD_FREIBURG", "-x"}, 2, "Unbekannte Option -x."},
        CommandLineCase{{"device", "poll", "--port", "--json", "--seconds", "1"}, 2,
                        "Der Option --port fehlt ihr Wert (NAME): \"--json\" ist selbst eine "
                        "Option."},
        CommandLineCase{{"device", "poll", "--port", "pts/0", "--port", "pts/1", "--seconds", "1"},
                        2, "Die Option --port ist mehrfach angegeben"},
        CommandLineCase{{"device", "poll", "--seconds"}, 2, "Der Option --seconds fehlt ihr Wert"},
        CommandLineCase{{"settings", "list", "--json=yes"}, 2,
                        "Die Option --json nimmt keinen Wert."},
        CommandLineCase{{"cdx", "compile", "a.json"}, 2, "cdx compile erwartet IN.json OUT.cdx."},
        CommandLineCase{{"cdx", "identify", "extra"}, 2,
                        "cdx identify nimmt keine weiteren Argumente"},
        CommandLineCase{{"render", "--exam", "1", "--out", "x.png", "--width", "10001"}, 2,
                        "--width braucht eine Pixelzahl von 16 bis 10000"},
        CommandLineCase{{"render", "--exam", "1", "--out", "x.pdf", "--height", "800"}, 2,
                        "--width und --height gelten nur für PNG"},
        CommandLineCase{{"settings", "set", "\\Configuration", "Port", "--string", "--json"}, 2,
                        "\"--json\" ist selbst eine Option"},
        CommandLineCase{{"settings", "set", "\\Configuration", "Port", "--dword", "1", "--dword",
                         "2"},
                        2, "Die Option --dword ist mehrfach angegeben"}),
    [](const ::testing::TestParamInfo<CommandLineCase> &info) {
        // Builds a test name from the arguments. They are joined by '_', every character that is
        // not a letter or digit becomes '_', and the case index is put in front. For example,
        // {"cdx", "--help"} at index 3 becomes "3_cdx___help". The empty command line at index 0
        // becomes "0_", so the index also keeps names distinct and never empty.
        QString name = info.param.args.join(QLatin1Char('_'));
        for (QChar &ch : name) {
            if (!ch.isLetterOrNumber())
                ch = QLatin1Char('_');
        }
        return QStringLiteral("%1_%2").arg(info.index).arg(name).toStdString();
    });

// A value that begins with "--" is given with "=": then it is a value.
TEST(AdminCommandLineValues, ValueWithDashesAfterAnEqualsSign)
{
    TestHome home;
    // With the "=" form, "--json" is taken as the value of --string and not as an option, unlike
    // the "--string --json" case in the list above.
    const AdminRun set = runAdmin({"settings", "set", "\\Configuration", "Note", "--string=--json"});
    ASSERT_EQ(set.exitCode, 0) << set.err.constData();
    // get prints the stored value alone, followed by one newline.
    EXPECT_EQ(runAdmin({"settings", "get", "\\Configuration", "Note"}).out, "--json\n");
}

// A profile without settings lists nothing; DWORDs are shown unsigned.
TEST(AdminCommandLineValues, EmptyProfileAndUnsignedDwords)
{
    TestHome home;
    // In a fresh TestHome no setting exists yet. list then prints nothing at all, and with --json
    // it prints no empty array either.
    const AdminRun empty = runAdmin({"settings", "list"});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_TRUE(empty.out.isEmpty()) << empty.out.constData();
    EXPECT_EQ(runAdmin({"settings", "list", "--json"}).out, QByteArray());
    // The hex form 0xFFFFFFFF is accepted as a DWORD value.
    ASSERT_EQ(runAdmin({"settings", "set", "\\Configuration", "Big", "--dword", "0xFFFFFFFF"}).exitCode,
              0);
    // The highest DWORD comes back as 4294967295, not as -1. In JSON it is a number, and
    // QJsonValue holds numbers as doubles, hence the comparison with 4294967295.0.
    EXPECT_EQ(runAdmin({"settings", "get", "\\Configuration", "Big"}).out, "4294967295\n");
    EXPECT_EQ(runAdmin({"settings", "get", "\\Configuration", "Big", "--json"}).json().value("value"),
              QJsonValue(4294967295.0));
}

} // namespace
} // namespace lyr::test
