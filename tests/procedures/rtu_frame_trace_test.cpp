// The frame trace of the RTU workers on the simulated bus, through the program's serial port:
// every request and every chunk read, decoded, in the order they crossed the line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procedures/frame_lines.h"
#include "procedures/rtu_workers.h"
#include "procedures/scan_validation.h"
#include "procedures/scan_worker.h"
#include "rtu/frames.h"
#include "rtu_worker_fixture.h"
#include "traced_frames.h"

namespace velquor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using namespace std::chrono_literals;

class RtuFrameTraceTest : public RtuWorkerTest {
  protected:
    RtuFrameTraceTest() { serial_.set_frame_tap(&traced_.tap); }
    // The worker reports until it ends; the port must not keep the tap that goes with the test.
    ~RtuFrameTraceTest() override {
        join();
        serial_.set_frame_tap(nullptr);
    }

    std::vector<TracedFrame> frames() { return traced_.take(); }

    static std::vector<std::string> meanings(const std::vector<TracedFrame>& frames,
                                             FrameKind kind) {
        std::vector<std::string> out;
        for (const TracedFrame& frame : frames) {
            if (frame.kind == kind) {
                out.push_back(describe_frame(frame).meaning);
            }
        }
        return out;
    }

    TracedFrames traced_;
};

// A scan of IDs 1 to 5 at 9600 on a bus where only card 3 listens: the trace shows the five
// probes in order and one reply, card 3's baud code; it came alone, so the search has nothing to
// mark.
TEST_F(RtuFrameTraceTest, AScanShowsEveryProbeAndTheOneCardThatAnswers) {
    bus_.add_card({.slave_id = 3, .baud_code = 3});
    ScanSettings s;
    s.port = bus_.port_path();
    s.slave_ids = *check_scan_ids("1-5");
    s.baud_rates = scan_baud_order(9600, *check_scan_bauds("9600"));
    s.margin_s = 150ms;
    ScanEventChannel scan_events;
    start([&] { scan_worker(s, serial_, stop_, scan_events); });
    ASSERT_TRUE(thread_->wait(60000));

    const auto traced = frames();
    std::vector<std::string> probes;
    for (int id = 1; id <= 5; ++id) {
        probes.push_back("ID " + std::to_string(id) +
                         " · FC03 leer registro 8 (código de velocidad) · CRC correcto");
    }
    EXPECT_THAT(meanings(traced, FrameKind::sent), ElementsAreArray(probes));
    EXPECT_THAT(meanings(traced, FrameKind::received),
                ElementsAre("ID 3 · FC03 valor 3 (código de 9600 bit/s) · CRC correcto"));
    // The reply comes right after card 3's probe, before card 4 is asked.
    std::vector<std::string> order;
    for (const TracedFrame& frame : traced) {
        order.push_back(std::string(frame_kind_name(frame.kind)) + " " +
                        std::to_string(frame.bytes.at(0)));
    }
    EXPECT_THAT(order, ElementsAre("sent 1", "sent 2", "sent 3", "received 3", "sent 4", "sent 5"));
    for (const TracedFrame& frame : traced) {
        EXPECT_EQ(frame.link, FrameLink::rtu);
    }
}

// A walk through an adapter that echoes and a line with stray bytes before each reply: every
// request the program sent, and after each of them what came back, as read and as the reply search
// saw it: its own echo, the noise and the card's confirmation, taken as the reply.
TEST_F(RtuFrameTraceTest, AWalkThroughEchoAndNoiseMarksTheEchoTheNoiseAndTheReply) {
    const Bytes noise{0x00, 0xFF, 0x55};
    bus_.set_adapter_faults({.echo = true, .stray_before_reply = noise});
    bus_.add_card({.slave_id = 2});
    start([this] {
        sequence_worker(SequenceSettings{bus_.port_path(), 9600, 0s, false, true, {{0, 2}}},
                        serial_, stop_, events_);
    });
    const auto events = finish();
    ASSERT_FALSE(of_kind<ev::Successful>(events).empty());

    const auto traced = frames();
    std::vector<Bytes> requests;
    std::vector<Bytes> came_back;                 // everything read after each request, joined
    std::vector<std::vector<std::string>> marks;  // the search's marks after each request
    for (const TracedFrame& frame : traced) {
        if (frame.kind == FrameKind::sent) {
            requests.push_back(frame.bytes);
            came_back.emplace_back();
            marks.emplace_back();
            continue;
        }
        ASSERT_FALSE(requests.empty()) << "bytes came before any request";
        if (frame.kind == FrameKind::received) {
            came_back.back().insert(came_back.back().end(), frame.bytes.begin(), frame.bytes.end());
        } else {
            marks.back().push_back(std::string(frame_kind_name(frame.kind)) + ": " +
                                   hex_dump(frame.bytes));
        }
    }
    // The initial switch-off, K1 to K8, the card's switch-off, the final pass.
    ASSERT_EQ(requests.size(), 11u);
    const Bytes confirmation = rtu::add_crc({0x02, 0x0F, 0x00, 0x00, 0x00, 0x08});
    for (std::size_t i = 0; i < requests.size(); ++i) {
        Bytes expected = requests[i];
        expected.insert(expected.end(), noise.begin(), noise.end());
        expected.insert(expected.end(), confirmation.begin(), confirmation.end());
        EXPECT_EQ(hex_dump(came_back[i]), hex_dump(expected)) << "after request " << i;
        EXPECT_THAT(marks[i], ElementsAre("echo: " + hex_dump(requests[i]), "noise: 00 FF 55",
                                          "reply: " + hex_dump(confirmation)))
            << "after request " << i;
    }
    EXPECT_EQ(describe_frame(traced.front()).meaning,
              "ID 2 · FC15 escribir relés 0x00 [-] · CRC correcto");
    EXPECT_EQ(describe_frame({{}, FrameLink::rtu, FrameKind::sent, requests[3]}).meaning,
              "ID 2 · FC15 escribir relés 0x04 [K3] · CRC correcto");
}

// A card that answers under another ID is marked as another ID's frame; one that answers after the
// time-out, as a late reply, which the drain found and nobody took.
TEST_F(RtuFrameTraceTest, AnotherIdsFrameAndALateReplyAreMarkedForWhatTheyAre) {
    bus_.add_card({.slave_id = 1});
    bus_.add_card({.slave_id = 3});
    bus_.set_card_faults(1, {.answer_as_id = 7});
    bus_.set_card_faults(3, {.delay = 1000ms});
    start([this] {
        manual_worker(serial_, events_, bus_.port_path(), 9600, 0, 1, 0x01);
        manual_worker(serial_, events_, bus_.port_path(), 9600, 0, 3, 0x02);
    });
    const auto events = finish(30s);
    EXPECT_TRUE(of_kind<ev::ManualSuccess>(events).empty());

    std::vector<std::string> marks;
    for (const TracedFrame& frame : frames()) {
        if (frame.kind != FrameKind::sent && frame.kind != FrameKind::received) {
            marks.push_back(std::string(frame_kind_name(frame.kind)) + ": " +
                            hex_dump(frame.bytes));
        }
    }
    EXPECT_THAT(marks, ElementsAre("other_id: " + hex_dump(rtu::add_crc({7, 0x0F, 0, 0, 0, 8})),
                                   "late_reply: " + hex_dump(rtu::add_crc({3, 0x0F, 0, 0, 0, 8}))));
}

}  // namespace
}  // namespace velquor::testing
