#include "platform/Autoplay.h"

#include "TestHome.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace lyr {
namespace {

// Sets an environment variable for the lifetime of the object.
class EnvOverride
{
public:
    EnvOverride(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvOverride()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

QString autorunNever()
{
    QProcess p;
    p.start(QStringLiteral("gsettings"),
            {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.media-handling"),
             QStringLiteral("autorun-never")});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput().trimmed());
}

void setAutorunNever(const char *value)
{
    QProcess::execute(QStringLiteral("gsettings"),
                      {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.media-handling"),
                       QStringLiteral("autorun-never"), QString::fromLatin1(value)});
}

const QString kMarkerKey = kRegistryRoot + QStringLiteral("\\AutoPlay");

TEST(Autoplay, WithoutADesktopSwitchItReadsOffAndTouchesNothing)
{
    test::TestHome home;
    const QString empty = home.path() + QStringLiteral("/empty");
    QDir().mkpath(empty);
    const struct
    {
        const char *variable;
        QByteArray value;
    } cases[] = {
        {"PATH", empty.toLocal8Bit()},          // no gsettings program
        {"XDG_DATA_DIRS", empty.toLocal8Bit()}, // the program, but no schema
    };
    EnvOverride backend("GSETTINGS_BACKEND", "keyfile");
    for (const auto &c : cases) {
        EnvOverride env(c.variable, c.value);
        EXPECT_FALSE(IsAudioCDAutoPlay()) << c.variable;
        SetAudioCDAutoPlay(false);
        SetAudioCDAutoPlay(true);
        RestoreAudioCDAutoPlay();
        // Neither the store nor a desktop settings file came into being.
        EXPECT_TRUE(QDir(home.configHome()).isEmpty()) << c.variable;
    }
}

TEST(Autoplay, SwitchesTheDesktopSettingAndRestoresItAfterACrash)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty())
        GTEST_SKIP() << "gsettings is not installed (package libglib2.0-bin)";
    test::TestHome home;
    // The keyfile backend keeps the desktop settings below the test's home.
    EnvOverride backend("GSETTINGS_BACKEND", "keyfile");
    if (autorunNever().isEmpty())
        GTEST_SKIP() << "the schema org.gnome.desktop.media-handling is not installed";
    ASSERT_EQ(autorunNever(), QStringLiteral("false"));

    EXPECT_TRUE(IsAudioCDAutoPlay());
    SetAudioCDAutoPlay(false); // the workstation starts
    EXPECT_EQ(autorunNever(), QStringLiteral("true"));
    EXPECT_TRUE(SettingsStore::userStore().value(kMarkerKey, QStringLiteral("SwitchedOff")));
    // The run crashed here. The user's choice still reads as on, and the next
    // start restores it.
    EXPECT_TRUE(IsAudioCDAutoPlay());
    RestoreAudioCDAutoPlay();
    EXPECT_EQ(autorunNever(), QStringLiteral("false"));
    EXPECT_FALSE(SettingsStore::userStore().value(kMarkerKey, QStringLiteral("SwitchedOff")));

    // A regular run: off at the start, on at the end, nothing remembered.
    SetAudioCDAutoPlay(false);
    SetAudioCDAutoPlay(true);
    EXPECT_EQ(autorunNever(), QStringLiteral("false"));
    EXPECT_FALSE(SettingsStore::userStore().value(kMarkerKey, QStringLiteral("SwitchedOff")));

    // A user who keeps autorun off: we neither remember nor restore anything.
    setAutorunNever("true");
    EXPECT_FALSE(IsAudioCDAutoPlay());
    SetAudioCDAutoPlay(false);
    RestoreAudioCDAutoPlay();
    EXPECT_EQ(autorunNever(), QStringLiteral("true"));
    EXPECT_FALSE(SettingsStore::userStore().value(kMarkerKey, QStringLiteral("SwitchedOff")));
}

} // namespace
} // namespace lyr
