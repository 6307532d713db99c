// The communication thread against the simulated audiometer: what goes on
// the wire and in which order, the hand-over of status changes and
// failures, and the ways the link ends.

#include "link/CommThread.h"

#include "EventWait.h"
#include "SimProcess.h"
#include "link/ASyncErrors.h"
#include "link/CommandQueue.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using namespace lyr;
using namespace lyr::test;

namespace {

using namespace std::chrono_literals;

// What the owner of a link is told.
struct Owner
{
    std::vector<int> statuses;
    std::vector<std::pair<std::string, std::string>> errors; // class, message
    std::vector<CommState> states;

    void attach(CommThread &link)
    {
        link.setOnStatus([this](uint8_t command, uint8_t status) {
            EXPECT_EQ(command, 0x80);
            statuses.push_back(status);
        });
        link.setOnError([this, &link](CommThread *sender, const LyrError &e) {
            EXPECT_EQ(sender, &link);
            // The link is already stopped and without port when we hear of it.
            EXPECT_EQ(link.state(), csStopped);
            EXPECT_FALSE(link.hasPort());
            errors.emplace_back(e.className(), e.what());
        });
        link.setOnStateChanged([this](CommState s) { states.push_back(s); });
    }
};

// Waits without running the event loop, so no hand-over can be delivered.
bool waitForLogBlocking(const SimProcess &sim, const SimProcess::Predicate &predicate)
{
    return waitUntil(
        [&] {
            const QList<QJsonObject> log = sim.log();
            return std::any_of(log.begin(), log.end(), predicate);
        },
        5000, Events::Hold);
}

double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// A window in which something must not happen.
constexpr int kQuietWindowMs = 300;

TEST(CommThread, MergedCommandsGoOutInQueueOrder)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start());
    CommandQueue queue;
    CommThread link(sim.portPath(), &queue);
    // Queued while the thread is parked, sent once it runs.
    link.QueueCommand(0x30, 1, 2);
    link.QueueCommand(0x2F, 7, 0xF0);
    link.QueueCommand(0x30, 3, 4);
    link.QueueCommand(0x2F, 7, 0x70);
    link.Start();
    ASSERT_TRUE(sim.waitForEvent(QStringLiteral("command"), 3));
    EXPECT_EQ(SimProcess::commandTriples(sim.log()),
              (QList<QList<int>>{{0x30, 3, 4}, {0x2F, 7, 0xF0}, {0x2F, 7, 0x70}}));
}

TEST(CommThread, StartFirstThenEndAfterTheQueuedCommands)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start());
    CommandQueue queue;
    CommThread link(sim.portPath(), &queue);
    Owner owner;
    owner.attach(link);
    link.QueueCommand(0x30, 1, 2); // dropped: remote operation starts afresh
    link.Control('A');
    EXPECT_EQ(link.state(), csRunning);
    ASSERT_TRUE(sim.waitForEvent(QStringLiteral("start")));
    EXPECT_EQ(sim.log().first()[QStringLiteral("event")].toString(), QStringLiteral("start"));

    link.QueueCommand(0x31, 5, 6);
    link.Control('3'); // queued behind 0x31; the thread stops once it is on the wire
    ASSERT_TRUE(waitUntil([&] { return link.state() == csStopped; }));
    ASSERT_TRUE(sim.waitForEvent(QStringLiteral("command"), 2));
    EXPECT_EQ(SimProcess::commandTriples(sim.log()),
              (QList<QList<int>>{{0x31, 5, 6}, {0x33, 0, 0}}));
    ASSERT_TRUE(waitUntil([&] { return owner.states.size() >= 2; }));
    EXPECT_EQ(owner.states, (std::vector<CommState>{csRunning, csStopped}));
    EXPECT_TRUE(owner.errors.empty());
}

TEST(CommThread, ControlWithoutPort)
{
    CommThread link(QString{});
    EXPECT_FALSE(link.hasPort());
    link.QueueCommand(0x30, 1, 2); // dropped
    link.Control('A');
    EXPECT_EQ(link.state(), csRunning);
    link.Control('3');
    EXPECT_EQ(link.state(), csStopped); // at once
    link.Control('x');
    EXPECT_EQ(link.state(), csStopped);
}

TEST(CommThread, StatusChangesAreHandedOverOncePerChange)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start());
    CommandQueue queue;
    CommThread link(sim.portPath(), &queue);
    Owner owner;
    owner.attach(link);
    link.Control('A');
    // The first status equals the initial 0: no call.
    ASSERT_TRUE(sim.waitForEvent(QStringLiteral("status"), 2));

    const std::vector<std::pair<QString, int>> steps = {
        {QStringLiteral("press 0"), 1},
        {QStringLiteral("release"), 0},
        {QStringLiteral("press 1"), 2},
        {QStringLiteral("status 3"), 3},
    };
    std::vector<int> expected;
    for (const auto &[line, status] : steps) {
        sim.send(line);
        expected.push_back(status);
        ASSERT_TRUE(waitUntil([&] { return owner.statuses.size() >= expected.size(); }))
            << line.toStdString();
        // Several more polls of the same status: no further call.
        const qsizetype polls = sim.log(QStringLiteral("status")).size();
        ASSERT_TRUE(sim.waitForEvent(QStringLiteral("status"), int(polls) + 2));
        EXPECT_EQ(owner.statuses, expected);
    }
    EXPECT_EQ(link.lastStatus(), 3);
    EXPECT_TRUE(owner.errors.empty());
}

TEST(CommThread, FirstStatusIsComparedWithZero)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--status"), QStringLiteral("3")}));
    CommandQueue queue;
    CommThread link(sim.portPath(), &queue);
    Owner owner;
    owner.attach(link);
    link.Control('A');
    ASSERT_TRUE(waitUntil([&] { return !owner.statuses.empty(); }));
    EXPECT_EQ(owner.statuses, std::vector<int>{3});
}

TEST(CommThread, KeyboardStandsInWithoutPort)
{
    CommThread link(QString{});
    Owner owner;
    owner.attach(link);
    link.Start();
    struct Keys
    {
        bool shift, ctrl;
        int status;
    };
    const Keys keys[] = {{true, false, 2}, {false, true, 1}, {true, true, 3}, {false, false, 0}};
    std::vector<int> expected;
    for (const Keys &k : keys) {
        CommThread::setKeyboardState(k.shift, k.ctrl);
        expected.push_back(k.status);
        ASSERT_TRUE(waitUntil([&] { return owner.statuses.size() >= expected.size(); }));
        // Held for several poll periods: still one call.
        EXPECT_FALSE(
            waitUntil([&] { return owner.statuses.size() > expected.size(); }, kQuietWindowMs));
        EXPECT_EQ(owner.statuses, expected);
    }
    link.Stop();
}

// A fault of the device, noticed by the running thread.
struct LinkFaultCase
{
    const char *fault;
    bool command; // a command is queued right after the start; else the poll meets the fault
    const char *className;
    const char *message;
};

void PrintTo(const LinkFaultCase &c, std::ostream *os)
{
    *os << c.fault << (c.command ? " command" : " poll");
}

class CommThreadFault : public ::testing::TestWithParam<LinkFaultCase>
{
};

TEST_P(CommThreadFault, IsReportedOnceAndStopsTheLink)
{
    const LinkFaultCase c = GetParam();
    SimProcess sim;
    // "A" goes through; the fault starts with the next frame.
    ASSERT_TRUE(sim.start({QStringLiteral("--fault"), QString::fromLatin1(c.fault),
                           QStringLiteral("--fault-after"), QStringLiteral("1")}));
    CommandQueue queue;
    CommThread link(sim.portPath(), &queue);
    Owner owner;
    owner.attach(link);
    link.Control('A');
    if (c.command)
        link.QueueCommand(0x2F, 7, 0xF0);
    ASSERT_TRUE(waitUntil([&] { return !owner.errors.empty(); }));
    EXPECT_EQ(owner.errors.front().first, c.className);
    EXPECT_EQ(owner.errors.front().second, c.message);
    EXPECT_EQ(link.state(), csStopped);
    EXPECT_FALSE(link.hasPort());
    if (std::string(c.className) == "EASyncIODisconnected") {
        ASSERT_TRUE(waitUntil([&] { return owner.states.size() >= 3; }));
        EXPECT_EQ(owner.states, (std::vector<CommState>{csRunning, csDisconnected, csStopped}));
    }
    EXPECT_FALSE(waitUntil([&] { return owner.errors.size() > 1; }, kQuietWindowMs));
    link.QueueCommand(0x30, 1, 2); // without port: dropped
    EXPECT_EQ(queue.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CommThreadFault,
    ::testing::Values(LinkFaultCase{"silent", false, "EASyncIOTimeOut", "Timeout in GetByte"},
                      LinkFaultCase{"zero", true, "EASyncIODisconnected", "Resync not possible"},
                      LinkFaultCase{"garble", true, "EASyncIOSyntaxError",
                                    "Syntax Error with Command: 2F DataHi: 7 DataLo: F0"},
                      LinkFaultCase{"garble", false, "EASyncIOSyntaxError",
                                    "Syntax Error with StatusCommand: 80"},
                      LinkFaultCase{"noresync", false, "EASyncIODisconnected",
                                    "Resync not possible"}),
    [](const ::testing::TestParamInfo<LinkFaultCase> &info) {
        return std::string(info.param.fault) + (info.param.command ? "Command" : "Poll");
    });

TEST(CommThread, FailedStartIsReportedNotThrown)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--fault"), QStringLiteral("silent")}));
    CommandQueue queue;
    CommThread link(sim.portPath(), &queue);
    Owner owner;
    owner.attach(link);
    EXPECT_NO_THROW(link.Control('A'));
    EXPECT_TRUE(owner.errors.empty()); // not a nested call
    ASSERT_TRUE(waitUntil([&] { return !owner.errors.empty(); }));
    EXPECT_EQ(owner.errors.front(),
              std::make_pair(std::string("EASyncIOTimeOut"), std::string("Timeout in GetByte")));
    EXPECT_EQ(link.state(), csStopped);
}

// The device vanishes while the thread polls: unplugged cable, crashed
// simulator.
class CommThreadVanish : public ::testing::TestWithParam<bool /*kill*/>
{
};

TEST_P(CommThreadVanish, ReportedOnceThenIdleAndReconnectable)
{
    const bool kill = GetParam();
    SimProcess sim;
    QStringList args;
    if (!kill)
        args << QStringLiteral("--unplug-after") << QStringLiteral("4"); // "A" and three polls
    ASSERT_TRUE(sim.start(args));
    CommandQueue queue;
    CommThread link(sim.portPath(), &queue);
    Owner owner;
    owner.attach(link);
    link.Control('A');
    if (kill) {
        ASSERT_TRUE(sim.waitForEvent(QStringLiteral("status"), 3));
        sim.kill();
    }
    ASSERT_TRUE(waitUntil([&] { return !owner.errors.empty(); }));
    EXPECT_EQ(owner.errors.front().first, "OSError");
    EXPECT_FALSE(owner.errors.front().second.empty());
    EXPECT_EQ(link.state(), csStopped);
    EXPECT_FALSE(link.hasPort());

    // Parked: a stopped thread takes no processor time and reports nothing more.
    const double before = processCpuMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(kQuietWindowMs));
    EXPECT_LT(processCpuMs() - before, 50.0);
    EXPECT_FALSE(waitUntil([&] { return owner.errors.size() > 1; }, 50));

    // The owner connects again, to a new device.
    SimProcess replacement;
    ASSERT_TRUE(replacement.start());
    link.SetPort(replacement.portPath());
    link.Control('A');
    ASSERT_TRUE(replacement.waitForEvent(QStringLiteral("status"), 2));
    EXPECT_EQ(replacement.log().first()[QStringLiteral("event")].toString(),
              QStringLiteral("start"));
    EXPECT_EQ(owner.errors.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Ways, CommThreadVanish, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "Killed" : "Unplugged";
                         });

TEST(CommThread, ShutdownWithAPendingHandOverDoesNotDeadlock)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start());
    CommandQueue queue;
    auto link = std::make_unique<CommThread>(sim.portPath(), &queue);
    int calls = 0;
    link->setOnStatus([&](uint8_t, uint8_t) { ++calls; });
    link->Control('A');
    sim.press(0);
    // The thread has seen the change and now waits for the main thread,
    // which does not run its event loop.
    ASSERT_TRUE(waitForLogBlocking(sim, [](const QJsonObject &l) {
        return l[QStringLiteral("event")].toString() == QLatin1String("status") &&
               l[QStringLiteral("status")].toInt() == 1;
    }));
    link->QueueCommand(0x31, 1, 2);
    link.reset();                        // terminates and joins
    EXPECT_TRUE(sim.waitForCommand(0x31));  // what was queued still went out
    waitUntil([] { return false; }, 50); // deliver whatever was posted
    EXPECT_EQ(calls, 0);
}

TEST(CommThread, HandlersMayStopAndReconnectTheLink)
{
    SimProcess first;
    ASSERT_TRUE(first.start({QStringLiteral("--status"), QStringLiteral("1")}));
    SimProcess second;
    ASSERT_TRUE(second.start());
    CommandQueue queue;
    CommThread link(first.portPath(), &queue);

    // Stop from inside the status hand-over: the thread is parked in it.
    link.setOnStatus([&](uint8_t, uint8_t) { link.Stop(); });
    link.Control('A');
    ASSERT_TRUE(waitUntil([&] { return link.state() == csStopped; }));
    link.setOnStatus(nullptr);

    // Reconnect from inside the error hand-over, as the main window does.
    int errors = 0;
    link.setOnError([&](CommThread *, const LyrError &) {
        ++errors;
        link.SetPort(second.portPath());
        link.Control('A');
    });
    link.Start();
    first.kill();
    ASSERT_TRUE(second.waitForEvent(QStringLiteral("status"), 2));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(link.state(), csRunning);
    EXPECT_EQ(link.portName(), second.portPath());
}

TEST(CommThread, SuspendedWhileHandedOver)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start());
    CommandQueue queue;
    CommThread link(sim.portPath(), &queue);
    link.Control('A');
    link.QueueCommand(0x3D, 1, 1);
    ASSERT_TRUE(link.WaitUntilSent(2000));
    EXPECT_TRUE(sim.waitForCommand(0x3D));
    link.Suspend();
    EXPECT_TRUE(link.isSuspended());
    waitUntil([] { return false; }, 50); // the device logs the last frame before the pause
    const qsizetype frames = sim.log().size();
    // Another program owns the device now: not even a status poll.
    EXPECT_FALSE(
        sim.waitForLog([](const QJsonObject &) { return true; }, int(frames) + 1, kQuietWindowMs));
    link.QueueCommand(0x3D, 0, 0);
    link.Resume();
    ASSERT_TRUE(sim.waitForCommand(0x3D, 2));
    const QList<QList<int>> commands = SimProcess::commandTriples(sim.log());
    EXPECT_EQ(commands.last(), (QList<int>{0x3D, 0, 0}));
    const QList<QJsonObject> commandLines = sim.log(QStringLiteral("command"));
    EXPECT_EQ(commandLines.last()[QStringLiteral("handedOver")].toBool(true), false);
}

} // namespace
