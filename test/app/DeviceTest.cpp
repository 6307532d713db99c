/*
 * Runs the workstation's main window against a separate simulated audiometer process and checks
 * what reaches the device through the simulator's event log. SetUp skips every test when the
 * simulator is not built. Each test starts the simulator with its options, writes the port into
 * the configuration with useDevice, and only then constructs LyrMainForm, which reads that
 * configuration. Retry questions are answered by handlers queued with whenModal before the code
 * that opens the dialog runs. The test window is a RecordingForm, so the order of the window's
 * calls to it can be read from RecordingForm::log().
 */
#include "GuiTestUtil.h"
#include "RecordingForm.h"
#include "SimProcess.h"
#include "TestHome.h"
#include "app/EarlyDeviceUpload.h"
#include "app/LyrMainForm.h"
#include "app/SplashForm.h"
#include "link/Audiometer.h"
#include "link/AudiometerCommands.h"
#include "platform/SettingsStore.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace lyr;
using lyr::test::RecordingForm;
using lyr::test::SimProcess;

namespace {

// Configuration values for the device live under this key; useDevice writes NoAudiometer and
// SerialPortName here.
const QString kConfigKey = kRegistryRoot + QStringLiteral("\\Configuration");

// The workstation against the simulated audiometer.
class DeviceTest : public ::testing::Test
{
protected:
    // GTEST_SKIP in SetUp skips the test body as well, so no test runs against a simulator that
    // does not exist.
    void SetUp() override
    {
        if (test::toolPath("LYR_SIM").isEmpty())
            GTEST_SKIP() << "LYR_SIM is not set: the simulated audiometer is not built";
        // The memory backend keeps the desktop's own settings out of reach of the window under
        // test.
        qputenv("GSETTINGS_BACKEND", "memory");
        RecordingForm::log().clear();
        // With the recording form's meta object in the audiogram slot, the window builds a
        // RecordingForm as its test window.
        parts.audiogramForm = &RecordingForm::staticMetaObject;
    }

    // Writes to the user store that LyrMainForm reads when it is built, so it must run before the
    // window is constructed. NoAudiometer set to 0 together with a port name makes the window
    // connect to that port.
    void useDevice(const QString &port)
    {
        SettingsStore &store = SettingsStore::userStore();
        store.setValue(kConfigKey, QStringLiteral("NoAudiometer"), RegistryValue::fromDword(0));
        store.setValue(kConfigKey, QStringLiteral("SerialPortName"),
                       RegistryValue::fromString(port));
    }

    // Answers the retry question; returns what it said through `text` (and
    // its second paragraph through `details`).
    static void answerRetry(QMessageBox::StandardButton answer, QString *text, int *asked,
                            QString *details = nullptr)
    {
        // The lambda copies the pointers, so the caller's variables must still exist when the
        // dialog opens. A failed ASSERT here returns from the lambda only.
        test::whenModal([=](QWidget *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            ASSERT_TRUE(box) << dialog->metaObject()->className();
            // Callers compare this count with the number of questions they expect.
            ++*asked;
            *text = box->text();
            if (details)
                *details = box->informativeText();
            // The German captions, title and icon are what the examiner sees, so they are checked
            // on each question.
            EXPECT_EQ(box->button(QMessageBox::Yes)->text(), QStringLiteral("&Ja"));
            EXPECT_EQ(box->button(QMessageBox::No)->text(), QStringLiteral("&Nein"));
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Fehler"));
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            // Clicking closes the box and returns control to the connection code that opened it.
            box->button(answer)->click();
        });
    }

    // Members are destroyed in reverse order, so the simulator goes first and the test home last.
    test::TestHome home;
    WorkstationParts parts;
    SimProcess sim;
};

TEST_F(DeviceTest, StartUpConnectsAndClosingEndsRemoteOperation)
{
    ASSERT_TRUE(sim.start({QStringLiteral("--fast")}));
    useDevice(sim.portPath());
    // The constructor opens the port and reads the device before it returns, so the memory count
    // below is already complete.
    LyrMainForm window(parts);
    EXPECT_EQ(window.audiometer()->portName(), sim.portPath());

    // Offsets (nine items) and the calibration (twelve records and the 8000 Hz
    // block) come from the device's memory, then remote operation starts and
    // the test window resets the channels.
    EXPECT_EQ(sim.log(QStringLiteral("memory")).size(), 9 + 12 + 1);
    // Remote operation and the channel reset may arrive after the constructor has returned, so the
    // test waits for them.
    ASSERT_TRUE(sim.waitForEvent(QStringLiteral("start")));
    ASSERT_TRUE(sim.waitForCommand(cmdTransducer));
    ASSERT_TRUE(sim.waitForCommand(cmdAttenuator0));
    // Exactly one start event: remote operation is not started twice.
    EXPECT_TRUE(sim.log(QStringLiteral("start")).size() == 1);

    window.show();
    // Closing sends the end of remote operation; the wait below covers its delivery.
    window.close();
    ASSERT_TRUE(sim.waitForCommand(cmdEndRemote));
    // commandTriples turns the log into one list of three ints for each command frame.
    const QList<QList<int>> commands = SimProcess::commandTriples(sim.log());
    ASSERT_FALSE(commands.isEmpty());
    EXPECT_EQ(commands.last(), QList<int>({cmdEndRemote, 0, 0})) << "the last frame ends it";
    // Closing also stores the window placement.
    EXPECT_TRUE(SettingsStore::userStore().keyExists(kRegistryRoot + "\\MainWndState"));
}

TEST_F(DeviceTest, SecondStartReadsTheCalibrationCache)
{
    ASSERT_TRUE(sim.start({QStringLiteral("--fast")}));
    useDevice(sim.portPath());
    {
        LyrMainForm first(parts);
    }
    // Counting from here leaves out the first window's 22 reads.
    const int before = int(sim.log(QStringLiteral("memory")).size());
    {
        LyrMainForm second(parts);
    }
    // Nine new reads means the twelve calibration records and the 8000 Hz block came from the
    // cache that the first start wrote.
    EXPECT_EQ(int(sim.log(QStringLiteral("memory")).size()) - before, 9)
        << "only the offsets are read again";
}

TEST_F(DeviceTest, SilentDeviceLeadsToTheRetryQuestionAndNoToWorkWithoutIt)
{
    // With the silent fault the simulator never answers, so the window asks whether to retry.
    ASSERT_TRUE(
        sim.start({QStringLiteral("--fast"), QStringLiteral("--fault"), QStringLiteral("silent")}));
    useDevice(sim.portPath());
    QString text;
    int asked = 0;
    // The splash is shown to check that it gets out of the way of the question.
    SplashForm splash;
    splash.show();
    // Yes tries again, No gives up.
    test::whenModal([&](QWidget *dialog) {
        // The first handler answers Yes and only then queues answerRetry. The second question,
        // raised when the retry also fails, is therefore answered No, and both handlers count into
        // asked.
        ++asked;
        EXPECT_FALSE(splash.isVisible()) << "the splash stays on top and would hide the question";
        qobject_cast<QMessageBox *>(dialog)->button(QMessageBox::Yes)->click();
        answerRetry(QMessageBox::No, &text, &asked);
    });
    // The constructor stays inside the questions until No is clicked.
    LyrMainForm window(parts);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(text, QStringLiteral("Audiometer an Port %1 antwortet nicht.\nVerbindungsaufbau "
                                   "wiederholen?")
                        .arg(sim.portPath()));
    // After No the window works without a device: it has no port, runs in table mode and still has
    // a test window.
    EXPECT_TRUE(window.audiometer()->portName().isEmpty());
    EXPECT_EQ(window.audiometer()->mode(), Audiometer::ModeTable);
    EXPECT_TRUE(window.testForm());
}

TEST_F(DeviceTest, UploadBegunBeforeTheWindowIsItsFirstAttempt)
{
    ASSERT_TRUE(sim.start({QStringLiteral("--fast")}));
    useDevice(sim.portPath());
    // Begins reading the device before the window exists; the window is expected to take over this
    // upload instead of reading again.
    earlydeviceupload::start(sim.portPath());
    LyrMainForm window(parts);
    EXPECT_EQ(window.audiometer()->portName(), sim.portPath());
    ASSERT_TRUE(sim.waitForEvent(QStringLiteral("start")));
    // The device is read once, and remote operation starts after the reads.
    const QList<QJsonObject> lines = sim.log();
    // The value -1 marks "not seen"; start keeps only the first start event.
    qsizetype lastRead = -1, start = -1, reads = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString event = lines[i][QStringLiteral("event")].toString();
        if (event == QStringLiteral("memory")) {
            lastRead = i;
            ++reads;
        } else if (event == QStringLiteral("start") && start < 0) {
            start = i;
        }
    }
    // 22 reads in all show that the device was read once, not once by the upload and again by the
    // window.
    EXPECT_EQ(reads, 9 + 12 + 1);
    EXPECT_LT(lastRead, start);
    // Once the window has taken the upload, take finds nothing.
    EXPECT_FALSE(earlydeviceupload::take(sim.portPath())) << "taken by the window";
}

TEST_F(DeviceTest, EarlyUploadOfASilentDeviceIsTheFirstUnansweredAttempt)
{
    ASSERT_TRUE(
        sim.start({QStringLiteral("--fast"), QStringLiteral("--fault"), QStringLiteral("silent")}));
    useDevice(sim.portPath());
    // The early upload is the first attempt to meet the silent device.
    earlydeviceupload::start(sim.portPath());
    QString text;
    int asked = 0;
    test::whenModal([&](QWidget *dialog) {
        ++asked;
        // Yes answers the question raised by the early attempt; the retry then fails as well and
        // is answered No.
        qobject_cast<QMessageBox *>(dialog)->button(QMessageBox::Yes)->click();
        answerRetry(QMessageBox::No, &text, &asked);
    });
    LyrMainForm window(parts);
    EXPECT_EQ(asked, 2) << "one question for the early attempt, one for the retry";
    EXPECT_TRUE(window.audiometer()->portName().isEmpty());
}

TEST_F(DeviceTest, EarlyUploadForAnotherPortIsNotTaken)
{
    ASSERT_TRUE(sim.start({QStringLiteral("--fast")}));
    earlydeviceupload::start(sim.portPath());
    // A take for another path does not consume the upload for the started port; only discard does.
    EXPECT_FALSE(earlydeviceupload::take(home.path() + QStringLiteral("/other")));
    earlydeviceupload::discard();
    EXPECT_FALSE(earlydeviceupload::take(sim.portPath())) << "discarded";
    // All 22 reads are logged by the time discard returns.
    EXPECT_EQ(sim.log(QStringLiteral("memory")).size(), 9 + 12 + 1) << "the upload ran to its end";
}

TEST_F(DeviceTest, PortThatDoesNotExistIsAskedAboutToo)
{
    // The port's name goes into the question once, as it is typed.
    const QString port = home.path() + QStringLiteral("/no-such-port-%1-%s");
    useDevice(port);
    QString text;
    QString details;
    int asked = 0;
    // No simulator is started; the path that does not exist fails at once, and a single No ends
    // the attempt.
    answerRetry(QMessageBox::No, &text, &asked, &details);
    LyrMainForm window(parts);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(text, QStringLiteral("Audiometer an Port ") + port +
                        QStringLiteral(" antwortet nicht.\nVerbindungsaufbau wiederholen?"));
    // Why, in German, with the device's own text beside it.
    EXPECT_TRUE(details.startsWith(QStringLiteral("Den seriellen Port ") + port +
                                   QStringLiteral(" gibt es nicht.")))
        << details.toStdString();
    // The device's text ends the details exactly as it arrives, with two blanks after the colon.
    EXPECT_TRUE(details.endsWith(QStringLiteral("Meldung: Critical Error:  Invalid Portname")))
        << details.toStdString();
    EXPECT_TRUE(window.audiometer()->portName().isEmpty());
}

TEST_F(DeviceTest, KillingTheDeviceLeadsToTheReconnectQuestion)
{
    ASSERT_TRUE(sim.start({QStringLiteral("--fast")}));
    useDevice(sim.portPath());
    LyrMainForm window(parts);
    window.show();
    ASSERT_TRUE(sim.waitForEvent(QStringLiteral("start")));
    // Clearing the log after the start leaves only the calls caused by losing the device.
    RecordingForm::log().clear();

    QString text;
    int asked = 0;
    answerRetry(QMessageBox::No, &text, &asked);
    // Killing the simulator makes the device fall silent while the window is open.
    sim.kill();
    // Waits up to ten seconds for the lost connection to be noticed and the question answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, 10000));
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("Audiometer an Port %1 antwortet nicht.").arg(sim.portPath())));
    // The test window was told first and got the audiometer back afterwards.
    ASSERT_TRUE(QTest::qWaitFor([] { return RecordingForm::log().contains("setAudiometer"); }));
    const QStringList &log = RecordingForm::log();
    // The window deactivates its test form before it hands the audiometer over again. On failure
    // the joined log is shown for diagnosis.
    const qsizetype deactivated = log.indexOf(QStringLiteral("deactivate lyr::LyrMainForm"));
    ASSERT_GE(deactivated, 0) << log.join(", ").toStdString();
    EXPECT_LT(deactivated, log.indexOf(QStringLiteral("setAudiometer")));
    EXPECT_TRUE(window.audiometer()->portName().isEmpty());
    EXPECT_EQ(window.audiometer()->mode(), Audiometer::ModeTable);
    window.close();
    // Closing still shuts the window down after the device was lost.
    EXPECT_TRUE(window.isShutDown());
}

} // namespace
