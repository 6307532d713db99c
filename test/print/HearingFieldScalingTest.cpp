#include "EventWait.h"
#include "SimProcess.h"
#include "TestHome.h"
#include "app/LyrMainForm.h"
#include "link/Audiometer.h"
#include "link/AudiometerCommands.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace lyr;
using lyr::test::SimProcess;

namespace {

const QString kConfigKey = kRegistryRoot + QStringLiteral("\\Configuration");

// Answers every message box with Cancel (or OK where there is none) and
// keeps the texts.
class Answerer
{
public:
    Answerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts << box->text();
            QAbstractButton *b = box->button(QMessageBox::Cancel);
            (b ? b : box->button(QMessageBox::Ok))->click();
        });
        m_timer.start(5);
    }
    QStringList texts;

private:
    QTimer m_timer;
};

// The workstation on lyr-sim; the external program is a stand-in that keeps a
// copy of whf.in and notes whether it could take the device's port.
class HearingFieldScaling : public testing::Test
{
protected:
    void SetUp() override
    {
        if (test::toolPath("LYR_SIM").isEmpty())
            GTEST_SKIP() << "LYR_SIM is not set: the simulated audiometer is not built";
        qputenv("GSETTINGS_BACKEND", "memory");
        ASSERT_TRUE(sim.start({QStringLiteral("--fast")}));
        SettingsStore &store = SettingsStore::userStore();
        store.setValue(kConfigKey, QStringLiteral("NoAudiometer"), RegistryValue::fromDword(0));
        store.setValue(kConfigKey, QStringLiteral("SerialPortName"),
                       RegistryValue::fromString(sim.portPath()));
        m_folder = home.path() + QStringLiteral("/Hörfeld Skalierung");
        QDir().mkpath(m_folder);
    }

    QString standIn(int exitCode)
    {
        const QString program = m_folder + QStringLiteral("/whf");
        QFile f(program);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral(
                    "#!/bin/sh\n"
                    "cp whf.in whf.copy\n"
                    "if flock -n '%1' true; then echo free > port; else echo busy > port; fi\n"
                    "exit %2\n")
                    .arg(sim.portPath())
                    .arg(exitCode)
                    .toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return program;
    }
    QByteArray read(const QString &name)
    {
        QFile f(m_folder + QLatin1Char('/') + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    test::TestHome home;
    SimProcess sim;
    QString m_folder;
};

int indexOf(const QList<QList<int>> &frames, const QList<int> &frame, int from = 0)
{
    for (int i = from; i < frames.size(); ++i)
        if (frames[i] == frame)
            return i;
    return -1;
}

} // namespace

TEST_F(HearingFieldScaling, DeviceIsHandedOverAndComesBackInItsState)
{
    SettingsStore::userStore().setValue(kConfigKey, QStringLiteral("ExternalPath"),
                                        RegistryValue::fromString(standIn(0)));
    LyrMainForm window(defaultWorkstationParts());
    window.show();
    ASSERT_EQ(window.audiometer()->portName(), sim.portPath());
    Audiometer &a = *window.audiometer();
    // A test window sets its channels to its own state whenever it loses or
    // gains the focus (the CD question takes it and gives it back), so the
    // state handed over would be the window's. Without a test window the
    // state below is the one handed over.
    delete window.testForm();
    QCoreApplication::processEvents();
    // A state the external program does not know about.
    a.setFrequency(0, 4000);
    a.setLevel(0, 35);
    a.setToneMode(0, tmPulse12);
    a.setTransducer(1, tdBCMastoid);
    AudiometerState before;
    a.saveState(before);

    Answerer answer; // no disc in a drive: the CD question is cancelled
    window.miExternalClick();
    ASSERT_TRUE(sim.waitForLog(
        [](const QJsonObject &f) { return SimProcess::isCommand(f, cmdHandOver); }, 2));
    ASSERT_EQ(answer.texts.size(), 1);
    EXPECT_TRUE(
        answer.texts.first().startsWith(QStringLiteral("Bite legen sie für diesen Test die CD\n")));

    // The program saw whf.in and could not take the port, which stays the
    // workstation's during the run.
    EXPECT_EQ(read(QStringLiteral("whf.copy")),
              QByteArray("-1\r\nUnbekannt\r\nUnbekannt\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"));
    EXPECT_EQ(read(QStringLiteral("port")), QByteArray("busy\n"));

    // 0x3D 1 1 after both outputs were switched on, then 0x3D 0 0, then the
    // whole state again, outputs off first and the transducers after them.
    QList<QList<int>> frames;
    int out = -1;
    int back = -1;
    const auto restored = [&] {
        frames = SimProcess::commandTriples(sim.log());
        out = indexOf(frames, {cmdHandOver, 1, 1});
        back = indexOf(frames, {cmdHandOver, 0, 0});
        for (int i = std::max(0, back + 1); back >= 0 && i < frames.size(); ++i)
            if (frames[i][0] == cmdTransducer)
                return true;
        return false;
    };
    ASSERT_TRUE(test::waitUntil(restored, 10000));
    ASSERT_GE(out, 0);
    ASSERT_GT(back, out);
    int switchesOn = 0;
    for (int i = out - 1; i >= 0 && frames[i][0] != cmdTransducer; --i)
        switchesOn += frames[i][0] == cmdSwitch;
    EXPECT_GE(switchesOn, 2);
    EXPECT_EQ(frames[back + 1][0], cmdSwitch);

    AudiometerState after;
    a.saveState(after);
    EXPECT_EQ(after.frequency, before.frequency);
    EXPECT_EQ(after.level, before.level);
    EXPECT_EQ(after.transducer, before.transducer);
    EXPECT_EQ(after.toneMode, before.toneMode);
    EXPECT_EQ(after.output, before.output);
    EXPECT_EQ(after.preselector, before.preselector);
    EXPECT_EQ(after.signalType, before.signalType);
    EXPECT_FALSE(window.isMinimized());
}

TEST_F(HearingFieldScaling, WithoutAProgramNothingIsSentAndTheWindowStays)
{
    SettingsStore::userStore().setValue(
        kConfigKey, QStringLiteral("ExternalPath"),
        RegistryValue::fromString(m_folder + QStringLiteral("/nicht-da")));
    LyrMainForm window(defaultWorkstationParts());
    window.show();
    ASSERT_TRUE(sim.waitForEvent(QStringLiteral("start")));
    Answerer answer;
    window.miExternalClick();
    ASSERT_EQ(answer.texts.size(), 1);
    EXPECT_TRUE(answer.texts.first().startsWith(
        QStringLiteral("Für die Hörfeldskalierung ist kein ausführbares Programm eingerichtet")));
    EXPECT_EQ(indexOf(SimProcess::commandTriples(sim.log()), {cmdHandOver, 1, 1}), -1);
    EXPECT_FALSE(QFile::exists(m_folder + QStringLiteral("/whf.in")));
    EXPECT_FALSE(window.isMinimized());
}

TEST_F(HearingFieldScaling, AProgramThatFailsStillGivesTheDeviceBack)
{
    const QString program = standIn(3);
    SettingsStore::userStore().setValue(kConfigKey, QStringLiteral("ExternalPath"),
                                        RegistryValue::fromString(program));
    LyrMainForm window(defaultWorkstationParts());
    window.show();
    Answerer answer;
    window.miExternalClick();
    ASSERT_TRUE(sim.waitForLog(
        [](const QJsonObject &f) { return SimProcess::isCommand(f, cmdHandOver); }, 2));
    const QList<QList<int>> frames = SimProcess::commandTriples(sim.log());
    EXPECT_GT(indexOf(frames, {cmdHandOver, 0, 0}), indexOf(frames, {cmdHandOver, 1, 1}));
    EXPECT_FALSE(window.isMinimized());
}
