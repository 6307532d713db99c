/*
 * Runs the admin tool's settings subcommand as a child process and checks its stdout, its exit
 * code and what lands in the user's settings store. The fixture skips each test when the tool's
 * path is not known, and builds a fresh TestHome per test, so every test starts with no settings
 * file. run() puts "settings" before the given arguments and returns the exit code with the whole
 * stdout. JSON output is compared byte for byte, so field order, escaping and the spelling of key
 * and name all matter.
 */
#include "TestHome.h"
#include "platform/SettingsStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace lyr {
namespace {

struct Result
{
    int exitCode = -1;
    QByteArray out;
};

class SettingsCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp skips the test body as well.
        admin = test::toolPath("LYR_ADMIN");
        if (admin.isEmpty())
            GTEST_SKIP() << "LYR_ADMIN is not set (run through ctest)";
    }

    Result run(const QStringList &arguments)
    {
        QProcess p;
        p.start(admin, QStringList{QStringLiteral("settings")} + arguments);
        // EXPECT rather than ASSERT, so a timeout still returns whatever the tool printed.
        EXPECT_TRUE(p.waitForFinished());
        return {p.exitCode(), p.readAllStandardOutput()};
    }

    QString admin;
    test::TestHome home; // the tool inherits XDG_CONFIG_HOME
};

// The full key under the registry root, for reading values back through SettingsStore.
const QString kConfiguration = kRegistryRoot + QStringLiteral("\\Configuration");

TEST_F(SettingsCommandTest, SetsGetsListsAndDeletesInTheUsersStore)
{
    const struct
    {
        QStringList set;
        const char *json;
    } cases[] = {
        {{"\\Configuration", "SerialPortName", "--string", "ttyUSB10"},
         R"({"key":"\\Configuration","name":"SerialPortName","type":"string","value":"ttyUSB10"})"},
        {{"\\configuration", "UpdatePeriod", "--dword", "-2147483647"},
         R"({"key":"\\Configuration","name":"UpdatePeriod","type":"dword","value":2147483649})"},
        {{"CONFIGURATION", "ActivePage", "--dword", "0x2"},
         R"({"key":"\\Configuration","name":"ActivePage","type":"dword","value":2})"},
        {{"\\Configuration\\", "EquippedPhones", "--binary", "b4,00"},
         R"({"key":"\\Configuration","name":"EquippedPhones","type":"binary","value":"b400"})"},
        {{"\\OwnerInfo", "City", "--string", "Köln \"Süd\" C:\\"},
         R"({"key":"\\OwnerInfo","name":"City","type":"string","value":"Köln \"Süd\" C:\\"})"},
        {{"\\ExaminerName", "@", "--string", "Vorgabe"},
         R"({"key":"\\ExaminerName","name":"","type":"string","value":"Vorgabe"})"},
    };
    for (const auto &c : cases) {
        const Result r =
            run(QStringList{QStringLiteral("set")} + c.set << QStringLiteral("--json"));
        EXPECT_EQ(r.exitCode, 0) << qPrintable(c.set.join(' '));
        EXPECT_EQ(r.out.trimmed(), QByteArray(c.json));
        // get answers the same object, whatever the case of key and name.
        const Result g = run({QStringLiteral("get"), c.set.at(0).toLower(), c.set.at(1).toUpper(),
                              QStringLiteral("--json")});
        EXPECT_EQ(g.out.trimmed(), QByteArray(c.json));
    }

    // The workstation's store reads what the tool wrote, with its types.
    SettingsStore &store = SettingsStore::userStore();
    // 0x80000001 is 2147483649, the value set from -2147483647.
    EXPECT_EQ(store.value(kConfiguration, QStringLiteral("UpdatePeriod")),
              RegistryValue::fromDword(0x80000001));
    EXPECT_EQ(store.value(kConfiguration, QStringLiteral("EquippedPhones")),
              RegistryValue::fromBinary(QByteArray("\xB4\x00", 2)));

    EXPECT_EQ(run({QStringLiteral("get"), QStringLiteral("\\Configuration"),
                   QStringLiteral("SerialPortName")})
                  .out,
              QByteArray("ttyUSB10\n"));
    // DWORDs are unsigned, as stored.
    EXPECT_EQ(run({QStringLiteral("get"), QStringLiteral("\\Configuration"),
                   QStringLiteral("UpdatePeriod")})
                  .out,
              QByteArray("2147483649\n"));
    const Result list =
        run({QStringLiteral("list"), QStringLiteral("\\"), QStringLiteral("--json")});
    // Six values were set in three keys, and listing the root gives one line for each of them.
    EXPECT_EQ(list.out.count('\n'), 6);
    const Result text = run({QStringLiteral("list"), QStringLiteral("\\OwnerInfo")});
    // In the text form, quotes and backslashes inside the quoted value are escaped once more.
    EXPECT_EQ(
        text.out,
        QStringLiteral("[\\OwnerInfo]\nCity = string \"Köln \\\"Süd\\\" C:\\\\\"\n").toUtf8());

    // The name in lower case still deletes, and the answer gives its stored spelling.
    const Result del = run({QStringLiteral("delete"), QStringLiteral("\\Configuration"),
                            QStringLiteral("serialportname"), QStringLiteral("--json")});
    EXPECT_EQ(del.out.trimmed(),
              QByteArray(R"({"deleted":true,"key":"\\Configuration","name":"SerialPortName"})"));
    EXPECT_FALSE(store.value(kConfiguration, QStringLiteral("SerialPortName")));
    const Result again = run({QStringLiteral("delete"), QStringLiteral("\\Configuration"),
                              QStringLiteral("SerialPortName"), QStringLiteral("--json")});
    // Deleting a value that is gone is no error: exit code 0 with "deleted":false.
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.out.contains("\"deleted\":false"));
}

TEST_F(SettingsCommandTest, ReportsMissingValuesAndWrongCommandLines)
{
    const struct
    {
        QStringList arguments;
        int exitCode;
        const char *out;
    } cases[] = {
        {{"get", "\\Configuration", "VUSource"},
         1,
         R"({"class":"ERegistryException","error":"Den Wert 'VUSource' gibt es unter \\Configuration nicht."})"},
        {{"list", "\\Nothing"},
         1,
         R"({"class":"ERegistryException","error":"Den Schlüssel \\Nothing gibt es nicht."})"},
        // A profile without settings lists nothing.
        {{"list"}, 0, ""},
        {{"list", "\\", "--json"}, 0, ""},
        // A value that is an option, a value given twice.
        {{"set", "\\Configuration", "VUSource", "--string", "--json"}, 2, ""},
        {{"set", "\\Configuration", "VUSource", "--dword", "1", "--dword", "2"}, 2, ""},
        {{"list", "--json=yes"}, 2, ""},
        {{"set", "\\Configuration", "VUSource"}, 2, ""},
        {{"set", "\\Configuration", "VUSource", "--dword", "1", "--string", "1"}, 2, ""},
        {{"set", "\\Configuration", "VUSource", "--dword", "4294967296"}, 2, ""},
        {{"set", "\\Configuration", "VUSource", "--dword", "12x"}, 2, ""},
        {{"set", "\\Configuration", "VUValues", "--binary", "abc"}, 2, ""},
        {{"get", "\\Configuration"}, 2, ""},
        {{"get", "\\Configuration", "A", "--colour"}, 2, ""},
        {{"rename"}, 2, ""},
    };
    for (const auto &c : cases) {
        QProcess p;
        p.start(admin, QStringList{QStringLiteral("settings")} + c.arguments);
        ASSERT_TRUE(p.waitForFinished());
        EXPECT_EQ(p.exitCode(), c.exitCode) << qPrintable(c.arguments.join(' '));
        EXPECT_EQ(p.readAllStandardOutput().trimmed(), QByteArray(c.out));
    }
    // Nothing was written by any of them.
    EXPECT_FALSE(QFile::exists(SettingsStore::userStore().filePath()));
}

TEST_F(SettingsCommandTest, ChangesBesideARunningWorkstationAreNotLost)
{
    // A script sets values one by one while the workstation keeps writing
    // its own; afterwards both sets are complete.
    constexpr int kScripted = 8;
    QProcess script;
    // The shell runs the tool eight times, passing its path as $0, and stops with exit code 1 at
    // the first failure.
    script.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("i=1; while [ $i -le %1 ]; do \"$0\" settings set '\\Stress' "
                                 "Admin$i --dword $i || exit 1; i=$((i+1)); done")
                      .arg(kScripted),
                  admin});
    ASSERT_TRUE(script.waitForStarted());
    Registry workstation;
    ASSERT_TRUE(workstation.openKey(kRegistryRoot + QStringLiteral("\\Stress"), true));
    int own = 0;
    // Writes go on until the script has ended and at least 20 own values exist; waitForFinished(0)
    // only polls, so the process state gets updated.
    while (script.state() != QProcess::NotRunning || own < 20) {
        ++own;
        workstation.writeInteger(QStringLiteral("Own%1").arg(own), own);
        script.waitForFinished(0);
    }
    ASSERT_EQ(script.exitCode(), 0);

    // A new store opened on the default path, so both writers' values have to be in the file.
    SettingsStore fresh(SettingsStore::defaultPath());
    const QString key = kRegistryRoot + QStringLiteral("\\Stress");
    for (int i = 1; i <= kScripted; ++i)
        EXPECT_EQ(fresh.value(key, QStringLiteral("Admin%1").arg(i)), RegistryValue::fromDword(i));
    for (int i = 1; i <= own; ++i)
        EXPECT_EQ(fresh.value(key, QStringLiteral("Own%1").arg(i)), RegistryValue::fromDword(i));
}

} // namespace
} // namespace lyr
