// What a front end gets from the frame trace: the frames a tap reports, kept in order with the
// events they came between, bounded, and nothing at all while no observer is attached.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QThread>

#include <memory>
#include <vector>

#include "common/frame_trace.h"
#include "procedures/frame_recorder.h"

namespace velquor {
namespace {

using ::testing::ElementsAre;

void report(const FrameTap& tap, std::uint8_t first_byte) {
    const Bytes bytes{first_byte, 0x0F};
    tap.report(FrameLink::rtu, FrameKind::sent, bytes);
}

std::vector<int> first_bytes(const FrameRecorder::Batch& batch) {
    std::vector<int> out;
    for (const auto& recorded : batch.frames) {
        out.push_back(recorded.frame.bytes.at(0));
    }
    return out;
}

TEST(FrameRecorder, KeepsEveryFrameWithItsLinkKindBytesAndTimeOldestFirst) {
    FrameTap tap;
    FrameRecorder recorder;
    tap.attach(&recorder);
    const auto before = std::chrono::system_clock::now();
    const Bytes reply{0x01, 0x0F, 0x00, 0x00, 0x00, 0x08, 0x54, 0x0D};
    report(tap, 1);
    tap.report(FrameLink::text, FrameKind::received, reply);
    const FrameRecorder::Batch batch = recorder.take_all();
    ASSERT_EQ(batch.frames.size(), 2u);
    EXPECT_EQ(batch.frames[1].frame.link, FrameLink::text);
    EXPECT_EQ(batch.frames[1].frame.kind, FrameKind::received);
    EXPECT_EQ(batch.frames[1].frame.bytes, reply);
    EXPECT_GE(batch.frames[0].frame.time, before);
    EXPECT_LE(batch.frames[0].frame.time, batch.frames[1].frame.time);
    EXPECT_EQ(batch.dropped, 0u);
    EXPECT_TRUE(recorder.take_all().frames.empty()) << "a take empties the recorder";
}

// A tap reports only to the observer attached at that moment: none at the start, none after a
// detach, so a front end that switches the trace off stops recording at once.
TEST(FrameRecorder, ATapWithoutAnObserverReportsNothing) {
    FrameTap tap;
    FrameRecorder recorder;
    EXPECT_FALSE(tap.attached());
    report(tap, 1);
    tap.attach(&recorder);
    report(tap, 2);
    tap.attach(nullptr);
    report(tap, 3);
    EXPECT_THAT(first_bytes(recorder.take_all()), ElementsAre(2));
    EXPECT_FALSE(tap_or_none(nullptr).attached());
}

TEST(FrameRecorder, BoundedItKeepsTheNewestAndCountsWhatItLetGo) {
    FrameTap tap;
    FrameRecorder recorder(3);
    tap.attach(&recorder);
    for (std::uint8_t i = 1; i <= 100; ++i) {
        report(tap, i);
    }
    const FrameRecorder::Batch batch = recorder.take_all();
    EXPECT_THAT(first_bytes(batch), ElementsAre(98, 99, 100));
    EXPECT_EQ(batch.dropped, 97u);
    report(tap, 7);
    const FrameRecorder::Batch next = recorder.take_all();
    EXPECT_THAT(first_bytes(next), ElementsAre(7));
    EXPECT_EQ(next.dropped, 0u) << "the count starts again after each take";
}

// The command line shows frames among the events: each frame carries how many events each
// channel had been given when it came, whichever thread took them off.
TEST(FrameRecorder, NotesHowManyEventsOfEachChannelCameBeforeEachFrame) {
    FrameTap tap;
    FrameRecorder recorder;
    EventChannel events;
    ScanEventChannel scan_events;
    recorder.order_after(&events, &scan_events);
    tap.attach(&recorder);
    report(tap, 1);
    events.put(ev::Status{"uno"});
    events.put(ev::Status{"dos"});
    report(tap, 2);
    scan_events.put(ev::ScanProbe{9600, 1, 1, 1});
    static_cast<void>(events.take_all());
    report(tap, 3);
    const auto batch = recorder.take_all();
    ASSERT_EQ(batch.frames.size(), 3u);
    EXPECT_EQ(batch.frames[0].events_before, 0u);
    EXPECT_EQ(batch.frames[1].events_before, 2u);
    EXPECT_EQ(batch.frames[1].side_events_before, 0u);
    EXPECT_EQ(batch.frames[2].events_before, 2u) << "taking events does not change the count";
    EXPECT_EQ(batch.frames[2].side_events_before, 1u);
}

// Several links report at once (the window's RTU and Ethernet workers): nothing is lost or torn.
TEST(FrameRecorder, TakesReportsFromSeveralThreadsAtOnce) {
    FrameTap tap;
    FrameRecorder recorder;
    tap.attach(&recorder);
    std::vector<std::unique_ptr<QThread>> threads;
    for (std::uint8_t t = 1; t <= 4; ++t) {
        threads.emplace_back(QThread::create([&tap, t] {
            for (int i = 0; i < 2000; ++i) {
                report(tap, t);
            }
        }));
        threads.back()->start();
    }
    std::size_t taken = 0;
    std::vector<int> per_thread(5, 0);
    for (const auto& thread : threads) {
        ASSERT_TRUE(thread->wait(20000));
    }
    for (const auto& recorded : recorder.take_all().frames) {
        ASSERT_EQ(recorded.frame.bytes.size(), 2u);
        ++per_thread.at(recorded.frame.bytes[0]);
        ++taken;
    }
    EXPECT_EQ(taken, 8000u);
    EXPECT_THAT(per_thread, ElementsAre(0, 2000, 2000, 2000, 2000));
}

}  // namespace
}  // namespace velquor
