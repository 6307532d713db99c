// Merging of waiting commands: only the newest value of a command goes out,
// at the place of its oldest waiting entry; some codes are never merged.

#include "link/CommandQueue.h"

#include <gtest/gtest.h>
#include <vector>

using namespace lyr;

namespace {

using Triples = std::vector<CommandTriple>;

Triples drain(CommandQueue &queue)
{
    Triples out;
    while (std::optional<QueueEntry> e = queue.Next()) {
        EXPECT_TRUE(e->command.has_value());
        if (e->command)
            out.push_back(*e->command);
    }
    return out;
}

struct MergeCase
{
    const char *name;
    Triples queued;
    Triples sent;
};

void PrintTo(const MergeCase &c, std::ostream *os)
{
    *os << c.name;
}

class CommandQueueMerge : public ::testing::TestWithParam<MergeCase>
{
};

TEST_P(CommandQueueMerge, SendsNewestValueAtOldestPlace)
{
    CommandQueue queue;
    for (const CommandTriple &c : GetParam().queued)
        queue.Add(c.cmd, c.dataHi, c.dataLo);
    EXPECT_EQ(drain(queue), GetParam().sent);
    EXPECT_FALSE(queue.isSignalled());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandQueueMerge,
    ::testing::Values(
        MergeCase{"LevelsMergeSwitchesDoNot",
                  {{0x30, 1, 2}, {0x2F, 7, 0xF0}, {0x30, 3, 4}, {0x2F, 7, 0x70}},
                  {{0x30, 3, 4}, {0x2F, 7, 0xF0}, {0x2F, 7, 0x70}}},
        MergeCase{"EachCodeMergesOnItsOwn",
                  {{0x30, 1, 1}, {0x31, 2, 2}, {0x30, 3, 3}, {0x31, 4, 4}, {0x25, 5, 0}},
                  {{0x30, 3, 3}, {0x31, 4, 4}, {0x25, 5, 0}}},
        MergeCase{"VUValuesAndToneModesInOrder",
                  {{0x28, 0x01, 0x10}, {0x28, 0xF1, 0x20}, {0x3B, 0, 0x01}, {0x3B, 0x80, 0}},
                  {{0x28, 0x01, 0x10}, {0x28, 0xF1, 0x20}, {0x3B, 0, 0x01}, {0x3B, 0x80, 0}}},
        // Each increment is a presentation of its own.
        MergeCase{"IncrementsEachGoOut",
                  {{0x35, 0x06, 0x19}, {0x30, 1, 1}, {0x35, 0x06, 0x19}},
                  {{0x35, 0x06, 0x19}, {0x30, 1, 1}, {0x35, 0x06, 0x19}}},
        // The mixing frame is sent twice on purpose.
        MergeCase{"MixingFrameTwice",
                  {{0x36, 0x0E, 0x0F}, {0x36, 0x0E, 0x0F}},
                  {{0x36, 0x0E, 0x0F}, {0x36, 0x0E, 0x0F}}},
        MergeCase{
            "EndOfRemoteStaysBehindMutes",
            {{0x31, 0x3B, 0x58}, {0x2F, 0, 0}, {0x30, 0x3B, 0x58}, {0x2F, 7, 0x70}, {0x33, 0, 0}},
            {{0x31, 0x3B, 0x58}, {0x2F, 0, 0}, {0x30, 0x3B, 0x58}, {0x2F, 7, 0x70}, {0x33, 0, 0}}}),
    [](const ::testing::TestParamInfo<MergeCase> &info) { return info.param.name; });

TEST(CommandQueue, EventFollowsTheEntries)
{
    CommandQueue queue;
    int told = 0;
    const int listener = queue.addListener([&] { ++told; });
    EXPECT_FALSE(queue.isSignalled());
    queue.Add(0x30, 1, 2);
    queue.Add(0x30, 3, 4);
    EXPECT_TRUE(queue.isSignalled());
    EXPECT_EQ(told, 2);
    EXPECT_EQ(queue.Next(), (QueueEntry{CommandTriple{0x30, 3, 4}}));
    EXPECT_FALSE(queue.isSignalled()); // both entries went with the one merged command
    queue.Add(0x2F, 7, 0xF0);
    queue.Clear();
    EXPECT_FALSE(queue.isSignalled());
    EXPECT_EQ(queue.Next(), std::nullopt);
    queue.removeListener(listener);
    queue.Add(0x30, 0, 0);
    EXPECT_EQ(told, 3);
}

// A frequency change pauses with the output off: what is queued after the
// pause is never merged into what waits before it.
TEST(CommandQueue, NothingMergesAcrossAPause)
{
    using namespace std::chrono_literals;
    CommandQueue queue;
    queue.Add(0x30, 1, 2);
    queue.Add(0x2F, 7, 0x70);
    queue.AddPause(0ms); // no pause at all
    queue.AddPause(100ms);
    queue.Add(0x25, 5, 0);
    queue.Add(0x30, 3, 4);
    queue.Add(0x2F, 7, 0xF0);
    queue.Add(0x30, 5, 6);
    std::vector<QueueEntry> entries;
    while (std::optional<QueueEntry> e = queue.Next())
        entries.push_back(*e);
    EXPECT_EQ(entries, (std::vector<QueueEntry>{
                           {CommandTriple{0x30, 1, 2}},
                           {CommandTriple{0x2F, 7, 0x70}},
                           {std::nullopt, 100ms},
                           {CommandTriple{0x25, 5, 0}},
                           {CommandTriple{0x30, 5, 6}},
                           {CommandTriple{0x2F, 7, 0xF0}},
                       }));
    EXPECT_FALSE(queue.isSignalled());
}

} // namespace
