// What the trace is told of the bytes a reply scan held: the frame taken, our own echo, another
// ID's frame, a late reply and noise, each run where it lies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/frame_trace.h"
#include "rtu/search_verdict.h"
#include "tests/support/hex_bytes.h"

namespace velquor::rtu {
namespace {

using velquor::testing::from_hex;

class Collect final : public FrameObserver {
  public:
    void on_frame(const FrameView& frame) noexcept override {
        seen.push_back(std::string(frame_kind_name(frame.kind)) + ": " +
                       hex_dump(Bytes(frame.bytes.begin(), frame.bytes.end())));
    }
    std::vector<std::string> seen;
};

struct VerdictCase {
    std::string name;
    std::string held;
    int slave_id;
    std::optional<TakenFrame> taken;
    std::vector<std::string> marks;
};

void PrintTo(const VerdictCase& c, std::ostream* os) {
    *os << c.name;
}

class SearchVerdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(SearchVerdict, MarksEveryRunOfTheHeldBytesInOrder) {
    const VerdictCase& c = GetParam();
    FrameTap tap;
    Collect seen;
    tap.attach(&seen);
    const Bytes held = c.held.empty() ? Bytes{} : from_hex(c.held);
    report_search_verdict(tap, held, static_cast<std::uint8_t>(c.slave_id), c.taken);
    EXPECT_EQ(seen.seen, c.marks);
}

INSTANTIATE_TEST_SUITE_P(
    Scans, SearchVerdict,
    ::testing::Values(
        VerdictCase{"echo_then_reply",
                    "01 0F 00 00 00 08 01 05 3E 96 01 0F 00 00 00 08 54 0D",
                    1,
                    TakenFrame{10, 8},
                    {"echo: 01 0F 00 00 00 08 01 05 3E 96", "reply: 01 0F 00 00 00 08 54 0D"}},
        VerdictCase{"echo_noise_reply",
                    "02 0F 00 00 00 08 01 05 7E 83 00 FF 55 02 0F 00 00 00 08 54 3E",
                    2,
                    TakenFrame{13, 8},
                    {"echo: 02 0F 00 00 00 08 01 05 7E 83", "noise: 00 FF 55",
                     "reply: 02 0F 00 00 00 08 54 3E"}},
        VerdictCase{"read_echo_and_code",
                    "01 03 00 08 00 01 05 C8 01 03 02 00 04 B9 87",
                    1,
                    TakenFrame{8, 7},
                    {"echo: 01 03 00 08 00 01 05 C8", "reply: 01 03 02 00 04 B9 87"}},
        // Card 2's reply on a bus where ID 1 was asked, then the right one.
        VerdictCase{"another_id_first",
                    "02 0F 00 00 00 08 54 3E 01 0F 00 00 00 08 54 0D",
                    1,
                    TakenFrame{8, 8},
                    {"other_id: 02 0F 00 00 00 08 54 3E", "reply: 01 0F 00 00 00 08 54 0D"}},
        // A reply of the right ID that the scan did not take: an exception of the other function.
        VerdictCase{"unexpected_exception_then_time_out",
                    "01 83 02 C0 F1",
                    1,
                    std::nullopt,
                    {"late_reply: 01 83 02 C0 F1"}},
        VerdictCase{"echo_alone_times_out",
                    "01 0F 00 00 00 08 01 05 3E 96",
                    1,
                    std::nullopt,
                    {"echo: 01 0F 00 00 00 08 01 05 3E 96"}},
        // A spoilt CRC makes the reply noise; nothing was taken.
        VerdictCase{"bad_crc_is_noise",
                    "01 0F 00 00 00 08 54 0C",
                    1,
                    std::nullopt,
                    {"noise: 01 0F 00 00 00 08 54 0C"}},
        VerdictCase{"noise_after_the_reply",
                    "01 0F 00 00 00 08 54 0D 00 FF",
                    1,
                    TakenFrame{0, 8},
                    {"reply: 01 0F 00 00 00 08 54 0D", "noise: 00 FF"}},
        VerdictCase{"broadcast_echo",
                    "00 06 00 08 00 04 08 1A",
                    1,
                    std::nullopt,
                    {"echo: 00 06 00 08 00 04 08 1A"}},
        VerdictCase{"nothing_held", "", 1, std::nullopt, {}},
        // What was read already shows a reply that came alone.
        VerdictCase{"reply_alone", "01 0F 00 00 00 08 54 0D", 1, TakenFrame{0, 8}, {}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velquor::rtu
