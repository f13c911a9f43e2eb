/*
 * Checks an event queue from both sides: producer threads call put while the test's thread takes,
 * singly with try_take or in batches with take_all. Each event carries a running number, so a
 * lost, doubled or reordered one differs from the number expected next. The names kind_of returns
 * are pinned separately, as exact text.
 */
#include "procedures/event_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using velquor::Event;
using velquor::EventChannel;
namespace ev = velquor::ev;

TEST(EventChannel, EmptyChannelGivesNothingWithoutWaiting) {
    EventChannel channel;
    EXPECT_TRUE(channel.empty());
    EXPECT_FALSE(channel.try_take().has_value());
}

TEST(EventChannel, KeepsEachProducersOrderAndLosesNothing) {
    EventChannel channel;
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 2000;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&channel, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                channel.put(ev::Mask{p, i});
            }
        });
    }
    // After the joins no put can follow, so an empty try_take below means the end and not a pause.
    for (auto& t : producers) {
        t.join();
    }
    // One counter per producer: events of different producers may interleave freely, only the
    // order within each is fixed.
    std::vector<int> next(kProducers, 0);
    int taken = 0;
    while (auto event = channel.try_take()) {
        const auto& mask = std::get<ev::Mask>(*event);
        ASSERT_EQ(mask.mask, next[mask.card_index]) << "producer " << mask.card_index;
        ++next[mask.card_index];
        ++taken;
    }
    EXPECT_EQ(taken, kProducers * kPerProducer);
}

TEST(EventChannel, TakeAllTakesWhatIsQueuedAndLeavesLaterPutsForTheNextTake) {
    EventChannel channel;
    std::atomic<bool> done{false};
    constexpr int kCount = 20000;
    std::thread producer([&channel, &done] {
        for (int i = 0; i < kCount; ++i) {
            channel.put(ev::Successful{i});
        }
        done = true;
    });
    int next = 0;
    // done is read before empty(): once it is true every put is over, so an empty channel is
    // final. In the other order the last puts could slip in between the two checks.
    while (!done || !channel.empty()) {
        for (const Event& event : channel.take_all()) {
            ASSERT_EQ(std::get<ev::Successful>(event).count, next);
            ++next;
        }
    }
    producer.join();
    EXPECT_EQ(next, kCount);
    EXPECT_TRUE(channel.take_all().empty());
    EXPECT_TRUE(channel.empty());
}

TEST(EventChannel, KindNamesAreTheWindowsNames) {
    EXPECT_EQ(velquor::kind_of(Event{ev::SequenceFinished{true}}), "sequence_finished");
    EXPECT_EQ(velquor::kind_of(Event{ev::TcpRawReply{"STATUS", "OK"}}), "tcp_raw_reply");
    EXPECT_EQ(velquor::kind_of(Event{ev::InputCommandFinished{}}), "input_command_finished");
}

}  // namespace
