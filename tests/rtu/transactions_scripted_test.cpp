// The RTU transactions on a scripted in-memory port (ScriptedPort): the exact byte cases of the
// reply scanners, the transactions' port operations in order, and their error messages. Real time
// is used; a scan that must run out uses a short time-out, except where the test is about
// RESPONSE_TIMEOUT_S.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "rtu/frames.h"
#include "rtu/transactions.h"
#include "scripted_port.h"
#include "tests/support/case_names.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/test_helpers.h"

using velquor::Bytes;
using velquor::hex_dump;
using velquor::RuntimeError;
using velquor::Seconds;
using velquor::SerialPortError;
using velquor::TimeoutError;
using velquor::ValueError;
using velquor::rtu::testing::ScriptedPort;
using velquor::testing::from_hex;
namespace rtu = velquor::rtu;

namespace {

using velquor::testing::message_of;

using Clock = std::chrono::steady_clock;
// Scans that are meant to fail run to this limit, so each costs about 50 ms. An empty poll of the
// scripted port takes at least 1 ms, which leaves room for some 50 polls.
constexpr Seconds SHORT_TIMEOUT_S{0.05};

// The scripted port hands over one arrive() as one read. Joining frames here therefore puts them
// in the scanner's buffer together, while separate arrive() calls bring them one after the other.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Filler that never holds ID 1 (nor any ID up to 0x0F), so it starts no candidate of its own.
Bytes filler(std::size_t n) {
    Bytes out;
    for (std::size_t i = 0; i < n; ++i) {
        // The bytes run from 0x10 to 0xFF and start over: i = 239 gives 0xFF, i = 240 gives 0x10
        // again. The sum never passes 0xFF, so the cast loses nothing and the low values stay out
        // even in long fillers.
        out.push_back(static_cast<std::uint8_t>(0x10 + (i % 0xF0)));
    }
    return out;
}

// Whole frames, CRC included, low byte first. The first six bytes of the request are also those of
// its reply; only then do they part, 01 05 (byte count and mask) against the CRC 54 0D. An echo is
// therefore told from a confirmation by the CRC, not by its beginning.
const Bytes FC15_REQUEST_ID1_MASK05 = from_hex("01 0F 00 00 00 08 01 05 3E 96");
const Bytes FC15_REPLY_ID1 = from_hex("01 0F 00 00 00 08 54 0D");
// A reply with a correct CRC that differs from the one above in its address, so a scanner that
// passes over it does so because of the ID.
const Bytes FC15_REPLY_ID2 = from_hex("02 0F 00 00 00 08 54 3E");
const Bytes FC03_REQUEST_ID1 = from_hex("01 03 00 08 00 01 05 C8");
// The register value sits in bytes 3 and 4, high byte first: 00 04 is code 4. The frame is 7 bytes
// long, 3 of header, 2 of data and 2 of CRC.
const Bytes FC03_REPLY_ID1_CODE4 = from_hex("01 03 02 00 04 B9 87");

// --- Worked examples -----------------------------------------------------------------------

TEST(ScriptedPortWriteRelayMask, EchoThenReplyInSeparateReadsIsConfirmed) {
    // The echo comes first, then three polls that find nothing, then the reply. The scan has to
    // keep waiting after the echo instead of judging the first bytes it gets.
    ScriptedPort port;
    port.arrive(FC15_REQUEST_ID1_MASK05);
    port.arrive_nothing(3);
    port.arrive(FC15_REPLY_ID1);
    rtu::write_relay_mask(port, 1, 0x05);
    // The list is exact, so it also says that a confirmed write ends at the reply: no drain and no
    // second clear_input follow the flush.
    EXPECT_EQ(port.calls(), (std::vector<std::string>{
                                "clear_input", "write 01 0F 00 00 00 08 01 05 3E 96", "flush"}));
    EXPECT_EQ(port.reads(), 2);
}

// Here the reply starts at byte 10 of a single read. The scan must go on searching the bytes it
// already holds after turning down the echo, since nothing more will come to wake it.
TEST(ScriptedPortWriteRelayMask, EchoAndReplyInOneReadIsConfirmed) {
    ScriptedPort port;
    port.arrive(concat({FC15_REQUEST_ID1_MASK05, FC15_REPLY_ID1}));
    rtu::write_relay_mask(port, 1, 0x05);
    EXPECT_EQ(port.reads(), 1);
}

// The echo 01 03 00 08 00 01 05 C8 starts with the right ID and function, and its third byte reads
// as a byte count of 0. Only the failing CRC of that five-byte candidate keeps the echo from being
// taken for a reply.
TEST(ScriptedPortReadHoldingRegister, EchoThenReplyReturnsTheCode) {
    ScriptedPort port;
    port.arrive(FC03_REQUEST_ID1);
    port.arrive(FC03_REPLY_ID1_CODE4);
    EXPECT_EQ(rtu::read_holding_register(port, 1, rtu::BAUD_RATE_REGISTER), 4);
    // Only the input buffer is cleared before the request.
    EXPECT_EQ(port.calls(),
              (std::vector<std::string>{"clear_input", "write 01 03 00 08 00 01 05 C8", "flush"}));
}

TEST(ScriptedPortReadHoldingRegister, ReplySplitOverManyPollsIsTakenWhenItsLastByteIsIn) {
    ScriptedPort port;
    // One byte per read with two empty polls after each, as on a slow line. A candidate that is
    // still too short must be kept and tried again when more bytes are in.
    for (std::uint8_t byte : FC03_REPLY_ID1_CODE4) {
        port.arrive({byte});
        port.arrive_nothing(2);
    }
    EXPECT_EQ(rtu::read_holding_register(port, 1, 8), 4);
    // Seven bytes make seven reads; the empty polls in between cause none.
    EXPECT_EQ(port.reads(), 7);
}

TEST(ScriptedPortReadHoldingRegister, BytesWaitingBeforeTheRequestAreDiscarded) {
    ScriptedPort port;
    // Preloaded bytes are there before the request, while those given to arrive() come only after
    // it. If clear_input were left out or moved behind the write, this valid frame would be taken
    // and the result would be 7.
    port.preload(rtu::add_crc({0x01, 0x03, 0x02, 0x00, 0x07}));  // stale reply: code 7
    port.arrive(FC03_REPLY_ID1_CODE4);
    EXPECT_EQ(rtu::read_holding_register(port, 1, 8), 4);
}

TEST(ScriptedPortReadHoldingRegister, ALateReplyToAnEarlierRequestIsStillAccepted) {
    // Nothing but address, function, length and CRC ties a reply to its request.
    ScriptedPort port;
    // The data bytes 12 34 come back as 0x1234: high byte first, and the whole 16-bit value
    // without a check that it is a known rate code.
    port.arrive(rtu::add_crc({0x01, 0x03, 0x02, 0x12, 0x34}));
    EXPECT_EQ(rtu::read_holding_register(port, 1, 8), 0x1234);
}

// --- Passing over what is not the reply ----------------------------------------------------

TEST(ScriptedPortScanner, StrayBytesAndOtherIdsFramesArePassedOver) {
    ScriptedPort port;
    // The piece 01 FF 01 sets two traps: an ID followed by a function that is no reply, and an ID
    // directly in front of the real frame. The scan has to move on by single bytes; skipping a
    // whole frame length after a false start would jump over the reply.
    port.arrive(concat({from_hex("00 FF"), FC15_REPLY_ID2, from_hex("01 FF 01"), FC15_REPLY_ID1}));
    EXPECT_EQ(rtu::read_fc15_response(port, 1, SHORT_TIMEOUT_S), FC15_REPLY_ID1);
}

// The exception 01 8F comes from the right card with a correct CRC, but it answers function 0x0F.
// Each scanner accepts only its own function and that function with the top bit set, here 0x03 and
// 0x83.
TEST(ScriptedPortScanner, Fc03ScannerPassesOverOtherIdsAndTheFc15Exception) {
    ScriptedPort port;
    port.arrive(concat({rtu::add_crc({0x02, 0x03, 0x02, 0x00, 0x05}), from_hex("01 8F 01 85 F0"),
                        FC03_REPLY_ID1_CODE4}));
    EXPECT_EQ(rtu::read_holding_register_response(port, 1, SHORT_TIMEOUT_S), FC03_REPLY_ID1_CODE4);
}

// The same five bytes are a valid exception for the read transaction further down, so it is the
// function code that turns them away here. They still appear in the time-out message.
TEST(ScriptedPortScanner, Fc15ScannerNeverTakesTheFc03Exception) {
    ScriptedPort port;
    port.arrive(from_hex("01 83 02 C0 F1"));
    EXPECT_EQ(message_of<TimeoutError>([&] { rtu::read_fc15_response(port, 1, SHORT_TIMEOUT_S); }),
              "Timeout sin respuesta FC15 valida. Bytes recibidos: 01 83 02 C0 F1");
}

TEST(ScriptedPortScanner, BadCrcIsNeverAccepted) {
    ScriptedPort port;
    // Equal to FC15_REPLY_ID1 but for the last byte, 0E in place of 0D, so nothing except the CRC
    // check can refuse it.
    port.arrive(from_hex("01 0F 00 00 00 08 54 0E"));
    EXPECT_THROW(rtu::read_fc15_response(port, 1, SHORT_TIMEOUT_S), TimeoutError);
}

// --- Candidate windows ---------------------------------------------------------------------

struct WindowCase {
    const char* name;
    // Picks the scanner as well as the reply it is given, and with them the wording of the
    // expected time-out.
    bool fc03;
    // Filler bytes that come behind the reply in the same read. The scanner first sees the reply
    // with all of them already after it.
    std::size_t further_bytes;
    bool accepted;
    friend void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
};

class ScriptedPortWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(ScriptedPortWindow, ReplyFollowedInTheSameReadByFurtherBytes) {
    const WindowCase& c = GetParam();
    const Bytes reply = c.fc03 ? FC03_REPLY_ID1_CODE4 : FC15_REPLY_ID1;
    // One read matters here: if the filler came later, the reply would be found while it was still
    // at the end of the buffer.
    const Bytes arrived = concat({reply, filler(c.further_bytes)});
    ScriptedPort port;
    port.arrive(arrived);
    const auto scan = [&] {
        return c.fc03 ? rtu::read_holding_register_response(port, 1, SHORT_TIMEOUT_S)
                      : rtu::read_fc15_response(port, 1, SHORT_TIMEOUT_S);
    };
    if (c.accepted) {
        EXPECT_EQ(scan(), reply);
    } else {
        // A reply outside the window is not lost from the buffer, so the message lists it along
        // with the filler. The FC03 text names the ID, the FC15 text does not.
        const std::string expected =
            std::string(c.fc03 ? "Timeout sin respuesta FC03 valida del ID 1"
                               : "Timeout sin respuesta FC15 valida") +
            ". Bytes recibidos: " + hex_dump(arrived);
        EXPECT_EQ(message_of<TimeoutError>([&] { scan(); }), expected);
    }
}

// The distance counts from the reply's first byte to the end of the buffer. FC15 allows 32 bytes:
// 8 + 24 = 32 is taken, 8 + 25 = 33 is not. FC03 allows 64: 7 + 57 = 64 is taken, 7 + 58 = 65 is
// not.
INSTANTIATE_TEST_SUITE_P(
    Limits, ScriptedPortWindow,
    ::testing::Values(WindowCase{"Fc15With24FurtherBytesInside", false, 24, true},
                      WindowCase{"Fc15With25FurtherBytesOutside", false, 25, false},
                      WindowCase{"Fc03With57FurtherBytesInside", true, 57, true},
                      WindowCase{"Fc03With58FurtherBytesOutside", true, 58, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptedPortScanner, APositionThatLeftTheWindowIsNeverTriedAgain) {
    // The reply's start is inside the window while it is incomplete; when its last byte comes
    // with 25 more, the start is 33 bytes from the end and the reply is not taken.
    ScriptedPort port;
    port.arrive(Bytes(FC15_REPLY_ID1.begin(), FC15_REPLY_ID1.end() - 1));
    port.arrive(concat({Bytes{FC15_REPLY_ID1.back()}, filler(25)}));
    EXPECT_THROW(rtu::read_fc15_response(port, 1, SHORT_TIMEOUT_S), TimeoutError);
}

// --- Trimming ------------------------------------------------------------------------------

TEST(ScriptedPortScanner, BufferPast512IsCutToItsLast64) {
    // 600 bytes pass the limit of 512 in one read. The time-out message prints what the buffer
    // holds at the end, which makes the cut visible from outside.
    const Bytes noise = filler(600);
    ScriptedPort port;
    port.arrive(noise);
    EXPECT_EQ(message_of<TimeoutError>([&] { rtu::read_fc15_response(port, 1, SHORT_TIMEOUT_S); }),
              "Timeout sin respuesta FC15 valida. Bytes recibidos: " +
                  hex_dump(Bytes(noise.end() - 64, noise.end())));
}

TEST(ScriptedPortScanner, BufferOfExactly512IsKept) {
    const Bytes noise = filler(512);
    ScriptedPort port;
    // 500 and then 12 bytes reach 512 without passing it. The limit is what the buffer holds in
    // total, not the size of one read, and reaching it cuts nothing.
    port.arrive(Bytes(noise.begin(), noise.begin() + 500));
    port.arrive(Bytes(noise.begin() + 500, noise.end()));
    EXPECT_EQ(message_of<TimeoutError>(
                  [&] { rtu::read_holding_register_response(port, 1, SHORT_TIMEOUT_S); }),
              "Timeout sin respuesta FC03 valida del ID 1. Bytes recibidos: " + hex_dump(noise));
}

TEST(ScriptedPortScanner, TrimmingHappensAfterTheReadThatPassesTheLimitAndGrowsAgain) {
    const Bytes noise = filler(513);
    const Bytes later = filler(10);
    ScriptedPort port;
    port.arrive(Bytes(noise.begin(), noise.begin() + 512));
    port.arrive(Bytes(noise.begin() + 512, noise.end()));  // 513: cut to 64
    port.arrive(later);                                    // 74
    // What is left are the last 64 of the 513 bytes, then the 10 later ones. At 74 bytes the
    // buffer is far below the limit again, so no second cut happens.
    Bytes expected(noise.end() - 64, noise.end());
    expected.insert(expected.end(), later.begin(), later.end());
    EXPECT_EQ(message_of<TimeoutError>([&] { rtu::read_fc15_response(port, 1, SHORT_TIMEOUT_S); }),
              "Timeout sin respuesta FC15 valida. Bytes recibidos: " + hex_dump(expected));
}

TEST(ScriptedPortScanner, AReplyArrivingAfterTrimmingIsStillFound) {
    ScriptedPort port;
    // After the cut the buffer holds 64 bytes, and the reply starts at index 64. A search position
    // kept from before the cut, up to 700, would lie beyond the 72 bytes now held and miss it.
    port.arrive(filler(700));
    port.arrive(FC15_REPLY_ID1);
    EXPECT_EQ(rtu::read_fc15_response(port, 1, SHORT_TIMEOUT_S), FC15_REPLY_ID1);
}

// --- Time-out messages ---------------------------------------------------------------------

TEST(ScriptedPortScanner, NothingArrivedSaysNinguno) {
    // An empty buffer is reported with a word instead of an empty list. The FC03 message gives the
    // ID in decimal, 17 and not 0x11.
    ScriptedPort fc15;
    EXPECT_EQ(message_of<TimeoutError>([&] { rtu::read_fc15_response(fc15, 1, SHORT_TIMEOUT_S); }),
              "Timeout sin respuesta FC15 valida. Bytes recibidos: ninguno");
    ScriptedPort fc03;
    EXPECT_EQ(message_of<TimeoutError>(
                  [&] { rtu::read_holding_register_response(fc03, 17, SHORT_TIMEOUT_S); }),
              "Timeout sin respuesta FC03 valida del ID 17. Bytes recibidos: ninguno");
}

TEST(ScriptedPortScanner, TimeOutIsHonouredAndPollsAreNotBusy) {
    ScriptedPort port;
    const auto start = Clock::now();
    EXPECT_THROW(rtu::read_fc15_response(port, 1, Seconds{0.1}), TimeoutError);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // The lower bound is strict, since a scan must not give up early. The upper one is loose,
    // because a sleeping thread may be woken late.
    EXPECT_GE(elapsed, 0.1);
    EXPECT_LT(elapsed, 0.5);
    // Each empty poll waits about 1 ms in the port: at most ~100 polls, never thousands.
    EXPECT_LE(port.polls(), 110);
}

// The time-out names what was there at RESPONSE_TIMEOUT_S; the write returns once the line has
// been drained for a late reply as well.
TEST(ScriptedPortWriteRelayMask, EchoAloneTimesOutAfterTheResponseTimeoutListingTheEcho) {
    ScriptedPort port;
    port.arrive(FC15_REQUEST_ID1_MASK05);
    const auto start = Clock::now();
    EXPECT_EQ(message_of<TimeoutError>([&] { rtu::write_relay_mask(port, 1, 0x05); }),
              "Timeout sin respuesta FC15 valida. Bytes recibidos: 01 0F 00 00 00 08 01 05 3E 96");
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // The echo is not a reply, so it ends neither the wait nor the drain, and the write takes the
    // full length of both.
    const double drained = (rtu::RESPONSE_TIMEOUT_S + rtu::LATE_REPLY_DRAIN_S).count();
    EXPECT_GE(elapsed, drained);
    EXPECT_LT(elapsed, drained + 0.5);
    // The input is cleared after the drain, not before it, so that whatever came in meanwhile
    // cannot meet the next request.
    EXPECT_EQ(port.calls().back(), "clear_input");
}

// --- A reply after its time-out ------------------------------------------------------------

// More empty polls than fit in SHORT_TIMEOUT_S: each one takes at least a millisecond.
constexpr int POLLS_PAST_SHORT_TIMEOUT = 80;

// The read of register 8 from ID 1 with a short reply wait and a long drain, to the late reply it
// names; a reply taken, or a time-out naming none, fails the test.
velquor::LateReplyError read_to_a_late_reply(ScriptedPort& port) {
    try {
        // The wait for the reply ends after 50 ms, the drain only after 5 s. A test that returns
        // quickly therefore shows that the late reply itself ended the drain.
        rtu::read_holding_register(port, 1, 8,
                                   rtu::ReplyWait{SHORT_TIMEOUT_S, SHORT_TIMEOUT_S, Seconds{5}});
        ADD_FAILURE() << "a late reply was taken";
    } catch (const velquor::LateReplyError& e) {
        return e;
    }
    // Reached only after the failure above, which does not leave the function. The empty texts
    // make the caller's comparisons fail too.
    return velquor::LateReplyError("", "");
}

TEST(ScriptedPortLateReply, IsDrainedAsSoonAsItIsInThrownAwayAndNamed) {
    ScriptedPort port;
    // 80 empty polls of at least 1 ms each last 80 ms or more, past the 50 ms wait. The reply
    // therefore falls into the drain.
    port.arrive_nothing(POLLS_PAST_SHORT_TIMEOUT);
    port.arrive(FC03_REPLY_ID1_CODE4);
    const auto start = Clock::now();
    const auto late = read_to_a_late_reply(port);
    // The message keeps what was there at the time-out, so it still says that nothing came,
    // although the late reply is known by the time the error is thrown.
    EXPECT_EQ(late.message(),
              "Timeout sin respuesta FC03 valida del ID 1. Bytes recibidos: ninguno");
    EXPECT_EQ(late.late_reply(), "01 03 02 00 04 B9 87");
    // The drain ended with the late reply, far from its 5 s, and the line was cleared after it.
    EXPECT_LT(velquor::testing::seconds_since(start), 2.5);
    EXPECT_EQ(port.calls(),
              (std::vector<std::string>{"clear_input", "write 01 03 00 08 00 01 05 C8", "flush",
                                        "clear_input"}));
}

TEST(ScriptedPortLateReply, CutByTheDeadlineIsCompletedInTheDrain) {
    ScriptedPort port;
    // Three bytes make the deadline and four do not. The message lists the three, while the late
    // reply is the whole frame, so the drain has to carry on with the bytes the scan already held.
    port.arrive(Bytes(FC03_REPLY_ID1_CODE4.begin(), FC03_REPLY_ID1_CODE4.begin() + 3));
    port.arrive_nothing(POLLS_PAST_SHORT_TIMEOUT);
    port.arrive(Bytes(FC03_REPLY_ID1_CODE4.begin() + 3, FC03_REPLY_ID1_CODE4.end()));
    const auto late = read_to_a_late_reply(port);
    EXPECT_EQ(late.message(),
              "Timeout sin respuesta FC03 valida del ID 1. Bytes recibidos: 01 03 02");
    EXPECT_EQ(late.late_reply(), "01 03 02 00 04 B9 87");
}

TEST(ScriptedPortLateReply, SilenceDrainsTheWholeDrainTimeThenClearsTheInput) {
    ScriptedPort port;
    const auto start = Clock::now();
    try {
        // 50 ms of waiting and 200 ms of drain give the 0.25 s asserted below. With nothing on the
        // line, no frame can end the drain early.
        rtu::read_holding_register(port, 1, 8,
                                   rtu::ReplyWait{SHORT_TIMEOUT_S, SHORT_TIMEOUT_S, Seconds{0.2}});
        ADD_FAILURE() << "nothing was thrown";
    } catch (const velquor::LateReplyError& e) {
        // Handlers are tried in order, so a reported late reply is caught here as a failure. The
        // plain time-out below is the expected outcome and needs no further check.
        ADD_FAILURE() << "nothing came, yet: " << e.late_reply();
    } catch (const TimeoutError&) {
    }
    const double elapsed = velquor::testing::seconds_since(start);
    EXPECT_GE(elapsed, 0.25);
    EXPECT_LT(elapsed, 0.75);
    EXPECT_EQ(port.calls().back(), "clear_input");
}

// Without a drain (the bus scan's probes) the time-out comes at once and leaves the input alone.
TEST(ScriptedPortLateReply, NoDrainTimeOutLeavesTheLineAsItIs) {
    ScriptedPort port;
    port.arrive_nothing(POLLS_PAST_SHORT_TIMEOUT);
    port.arrive(FC03_REPLY_ID1_CODE4);
    // A drain of zero turns the draining off. The reply still queued in the port is neither read
    // nor named, and the exact call list shows that no clear_input follows the flush.
    EXPECT_THROW(rtu::read_holding_register(
                     port, 1, 8, rtu::ReplyWait{SHORT_TIMEOUT_S, SHORT_TIMEOUT_S, Seconds::zero()}),
                 TimeoutError);
    EXPECT_EQ(port.calls(),
              (std::vector<std::string>{"clear_input", "write 01 03 00 08 00 01 05 C8", "flush"}));
}

TEST(ScriptedPortScanner, EchoOfTheReadRequestAloneIsListed) {
    ScriptedPort port;
    port.arrive(FC03_REQUEST_ID1);
    EXPECT_EQ(
        message_of<TimeoutError>(
            [&] { rtu::read_holding_register_response(port, 1, SHORT_TIMEOUT_S); }),
        "Timeout sin respuesta FC03 valida del ID 1. Bytes recibidos: 01 03 00 08 00 01 05 C8");
}

// --- Replies the transactions reject -------------------------------------------------------

TEST(ScriptedPortWriteRelayMask, ExceptionReply) {
    ScriptedPort port;
    // The exception comes behind the echo: 8F is function 0F with the top bit set, and the next
    // byte, 01, is the code in the message.
    port.arrive(concat({FC15_REQUEST_ID1_MASK05, from_hex("01 8F 01 85 F0")}));
    EXPECT_EQ(message_of<RuntimeError>([&] { rtu::write_relay_mask(port, 1, 0x05); }),
              "Excepcion Modbus 0x01");
}

TEST(ScriptedPortReadHoldingRegister, ExceptionReply) {
    ScriptedPort port;
    port.arrive(from_hex("01 83 02 C0 F1"));
    EXPECT_EQ(message_of<RuntimeError>([&] { rtu::read_holding_register(port, 1, 8); }),
              "ID 1: excepcion Modbus 0x02");
}

TEST(ScriptedPortReadHoldingRegister, ExceptionCodeIsTwoUpperCaseHexDigits) {
    ScriptedPort port;
    // ID 0x1F is printed in decimal as 31, the code in hexadecimal. 0xAB has letters in both
    // digits, so lower case would show.
    port.arrive(rtu::add_crc({0x1F, 0x83, 0xAB}));
    EXPECT_EQ(message_of<RuntimeError>([&] { rtu::read_holding_register(port, 31, 8); }),
              "ID 31: excepcion Modbus 0xAB");
}

// The frame length follows from its own byte count: 3 + 4 + 2 = 9. The scanner accepts it as a
// well-formed frame, and the transaction then rejects it because one register needs a byte count
// of 2.
TEST(ScriptedPortReadHoldingRegister, ByteCountFourIsANineByteFrameAndUnexpected) {
    const Bytes reply = rtu::add_crc({0x01, 0x03, 0x04, 0x00, 0x04, 0x00, 0x00});
    ScriptedPort port;
    port.arrive(reply);
    EXPECT_EQ(message_of<RuntimeError>([&] { rtu::read_holding_register(port, 1, 8); }),
              "ID 1: respuesta FC03 inesperada: " + hex_dump(reply));
    EXPECT_EQ(reply.size(), 9U);
}

// The smallest case of the same rule, 3 + 0 + 2 = 5 bytes. There is no data to decode, so the
// length must be checked before the value is read.
TEST(ScriptedPortReadHoldingRegister, ByteCountZeroIsAFiveByteFrameAndUnexpected) {
    const Bytes reply = rtu::add_crc({0x01, 0x03, 0x00});
    ScriptedPort port;
    port.arrive(reply);
    EXPECT_EQ(message_of<RuntimeError>([&] { rtu::read_holding_register(port, 1, 8); }),
              "ID 1: respuesta FC03 inesperada: " + hex_dump(reply));
}

struct UnexpectedFc15Case {
    const char* name;
    // The frame without its CRC, which the test adds.
    Bytes body;
    friend void PrintTo(const UnexpectedFc15Case& c, std::ostream* os) { *os << hex_dump(c.body); }
};

class ScriptedPortUnexpectedFc15 : public ::testing::TestWithParam<UnexpectedFc15Case> {};

TEST_P(ScriptedPortUnexpectedFc15, IsRejectedWithTheWholeFrame) {
    // With a correct CRC the frame passes the scanner, so the error comes from comparing its
    // contents. A wrong CRC would end in a time-out instead.
    const Bytes reply = rtu::add_crc(GetParam().body);
    ScriptedPort port;
    port.arrive(reply);
    EXPECT_EQ(message_of<RuntimeError>([&] { rtu::write_relay_mask(port, 1, 0x05); }),
              "Respuesta FC15 inesperada: " + hex_dump(reply));
}

// Each body differs in one byte from the expected 01 0F 00 00 00 08. QuantityHigh is 0x0108, or
// 264: its low byte is still 08, so a comparison of the low byte alone would let it through.
INSTANTIATE_TEST_SUITE_P(
    BodyDiffers, ScriptedPortUnexpectedFc15,
    ::testing::Values(UnexpectedFc15Case{"Quantity16", {0x01, 0x0F, 0x00, 0x00, 0x00, 0x10}},
                      UnexpectedFc15Case{"StartAddress1", {0x01, 0x0F, 0x00, 0x01, 0x00, 0x08}},
                      UnexpectedFc15Case{"QuantityHigh", {0x01, 0x0F, 0x00, 0x00, 0x01, 0x08}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Rate changes and the broadcast --------------------------------------------------------

TEST(ScriptedPortSetSerialBaud, SameRateClearsBothBuffersTwiceAndDoesNotWait) {
    ScriptedPort port(9600);
    const auto start = Clock::now();
    rtu::set_serial_baud(port, 9600);
    // The limit lies below the 75 ms that a real change waits, so passing it shows that the wait
    // was skipped. The call list shows no set_baud_rate either.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 0.05);
    EXPECT_EQ(port.calls(), (std::vector<std::string>{"clear_input", "clear_output", "clear_input",
                                                      "clear_output"}));
    EXPECT_EQ(port.baud_rate(), 9600);
}

TEST(ScriptedPortSetSerialBaud, NewRateIsSetBetweenTheClearsThenWaits75Ms) {
    ScriptedPort port(9600);
    const auto start = Clock::now();
    rtu::set_serial_baud(port, 19200);
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - start).count(), 0.075);
    // Bytes from before the change are dropped first, and anything that gathered around the switch
    // is dropped by the second pair, so no byte read at the wrong rate reaches the next
    // transaction.
    EXPECT_EQ(port.calls(),
              (std::vector<std::string>{"clear_input", "clear_output", "set_baud_rate 19200",
                                        "clear_input", "clear_output"}));
    EXPECT_EQ(port.baud_rate(), 19200);
}

class ScriptedPortUnsupportedRate : public ::testing::TestWithParam<int> {};

// The rate is checked before the port is used. A refused rate leaves no cleared buffer, no frame
// on the line and the old speed in place, for the setter and the broadcast alike.
TEST_P(ScriptedPortUnsupportedRate, IsAValueErrorThatTouchesNothing) {
    const int rate = GetParam();
    const std::string expected = "Baud rate RS485 no admitido: " + std::to_string(rate);
    ScriptedPort port(9600);
    EXPECT_EQ(message_of<ValueError>([&] { rtu::set_serial_baud(port, rate); }), expected);
    EXPECT_EQ(message_of<ValueError>([&] { rtu::broadcast_baud_change(port, rate); }), expected);
    EXPECT_TRUE(port.calls().empty());
    EXPECT_EQ(port.baud_rate(), 9600);
}

// 14400 lies between two supported rates and 9601 is one off 9600, so neither rounding nor a
// simple range check would pass. Zero and a negative rate must get the same error text.
INSTANTIATE_TEST_SUITE_P(Rates, ScriptedPortUnsupportedRate,
                         ::testing::Values(14400, 0, -9600, 300, 230400, 9601),
                         velquor::test::described_by([](int rate) {
                             return "rate " + std::to_string(rate);
                         }));

TEST(ScriptedPortBroadcast, ClearsInputWritesFlushesAndReadsNothing) {
    ScriptedPort port(9600);
    // A reply is made available on purpose: the broadcast must leave it alone, because cards do
    // not answer address 0. The frame writes code 4, for 19200, to register 8.
    port.arrive(FC15_REPLY_ID1);
    rtu::broadcast_baud_change(port, 19200);
    EXPECT_EQ(port.calls(),
              (std::vector<std::string>{"clear_input", "write 00 06 00 08 00 04 08 1A", "flush"}));
    EXPECT_EQ(port.polls(), 0);
    EXPECT_EQ(port.baud_rate(), 9600);  // the port's own rate is not changed here
}

// --- Port errors pass through unchanged ----------------------------------------------------

TEST(ScriptedPortWriteRelayMask, SerialPortErrorPassesThrough) {
    ScriptedPort port;
    // The text must arrive word for word, so the transaction neither wraps the port's error nor
    // turns it into a time-out.
    port.fail_next_write("Operation timed out");
    EXPECT_EQ(message_of<SerialPortError>([&] { rtu::write_relay_mask(port, 1, 0); }),
              "Operation timed out");
}

TEST(ScriptedPortReadHoldingRegister, RegisterOutsideSixteenBitsIsAValueError) {
    ScriptedPort port;
    // 65536 is the first value that no longer fits; cut to 16 bits it would read register 0, and
    // -1 would read 65535. The check comes before clear_input, hence the empty call list.
    EXPECT_THROW(rtu::read_holding_register(port, 1, 65536), ValueError);
    EXPECT_THROW(rtu::read_holding_register(port, 1, -1), ValueError);
    EXPECT_TRUE(port.calls().empty());
}

}  // namespace

namespace {

// A time-out of any size is a wait for the reply, never one that has passed before the first
// poll: the reply that comes a few polls later is taken.
class HugeScanTimeout : public ::testing::TestWithParam<double> {};

TEST_P(HugeScanTimeout, StillWaitsForTheReply) {
    ScriptedPort port;
    port.arrive_nothing(3);
    port.arrive(rtu::add_crc({0x01, 0x0F, 0x00, 0x00, 0x00, 0x08}));
    EXPECT_EQ(hex_dump(rtu::read_fc15_response(port, 1, Seconds{GetParam()})),
              "01 0F 00 00 00 08 54 0D");
    // Three empty polls and the one that finds the reply.
    EXPECT_EQ(port.polls(), 4);
}

// A signed 64-bit count of nanoseconds ends near 9.2e9 seconds, and all four values are far beyond
// it. Converted without a limit, such a time-out could turn into a deadline already in the past.
INSTANTIATE_TEST_SUITE_P(Seconds, HugeScanTimeout,
                         ::testing::Values(1e300, std::numeric_limits<double>::infinity(),
                                           std::numeric_limits<double>::max(),
                                           9.223372036854775807e15),
                         velquor::test::described_by([](double seconds) {
                             return "seconds " + ::testing::PrintToString(seconds);
                         }));

}  // namespace

namespace {

// The scanners pace their polls themselves: a port whose bytes_waiting() never waits gets about
// one poll per millisecond, not a busy loop, and the reply is still taken when it comes.
TEST(ScanPacing, APortThatNeverWaitsIsNotPolledInABusyLoop) {
    ScriptedPort silent;
    silent.never_wait();
    const auto start = Clock::now();
    EXPECT_THROW(rtu::read_fc15_response(silent, 1, Seconds{0.1}), TimeoutError);
    const double elapsed = velquor::testing::seconds_since(start);
    EXPECT_GE(elapsed, 0.1);
    EXPECT_GE(silent.polls(), 10);
    // One poll at the start, then at most one for each full millisecond: 0.1 s allows 101. The
    // bound uses the measured time, so a slow machine does not break it.
    EXPECT_LE(silent.polls(), 1 + static_cast<int>(elapsed / 0.001));

    ScriptedPort answering;
    answering.never_wait();
    answering.arrive_nothing(20);
    answering.arrive(rtu::add_crc({0x01, 0x0F, 0x00, 0x00, 0x00, 0x08}));
    const auto asked = Clock::now();
    EXPECT_EQ(hex_dump(rtu::read_fc15_response(answering, 1, Seconds{1.0})),
              "01 0F 00 00 00 08 54 0D");
    // 20 empty polls and the one with the reply. Between 21 polls lie 20 pauses of about 1 ms,
    // which is where the 19 ms below come from, with one to spare.
    EXPECT_EQ(answering.polls(), 21);
    EXPECT_GE(velquor::testing::seconds_since(asked), 0.019);
}

}  // namespace

namespace {

// A port that waits as long as the scan lets it when nothing is in, the way the program's own port
// waits on a quiet line, and records every wait it was offered.
class PatientPort : public ScriptedPort {
  public:
    // Turns off the base port's own wait, so that the sleep in bytes_waiting_within() is the only
    // one and the times add up.
    PatientPort() { never_wait(); }
    std::size_t bytes_waiting_within(std::chrono::milliseconds up_to) override {
        offered.push_back(up_to);
        const std::size_t waiting = bytes_waiting();
        // Sleeps only when nothing is in, and then for the whole time offered. It returns the
        // count taken before the sleep, so the scan has to poll again to see later bytes.
        if (waiting == 0) {
            std::this_thread::sleep_for(up_to);
        }
        return waiting;
    }
    std::vector<std::chrono::milliseconds> offered;
};

// The scan offers the port the time left to its deadline, and a port that uses every wait it is
// offered still ends the scan at its deadline, not later.
TEST(ScanPacing, APortMayWaitUpToTheDeadlineAndNoLonger) {
    PatientPort silent;
    const auto start = Clock::now();
    EXPECT_THROW(rtu::read_fc15_response(silent, 1, Seconds{0.2}), TimeoutError);
    const double elapsed = velquor::testing::seconds_since(start);
    EXPECT_GE(elapsed, 0.2);
    EXPECT_LT(elapsed, 0.5);
    ASSERT_FALSE(silent.offered.empty());
    // The first offer is nearly the whole 200 ms; the 10 ms of slack cover the time spent before
    // the first poll.
    EXPECT_GE(silent.offered.front(), std::chrono::milliseconds(190));
    std::chrono::milliseconds all_offered{0};
    for (const auto offered : silent.offered) {
        all_offered += offered;
    }
    // Every offer is slept through in full, so together they must fit in the time-out. An offer
    // rounded up or not reduced by the time already spent would push the sum past 200 ms.
    EXPECT_LE(all_offered, std::chrono::milliseconds(200));
    // With long waits a handful of polls is enough, where a pace of 1 ms would take about 200.
    EXPECT_LE(silent.polls(), 5);
}

}  // namespace

namespace {

// A port whose flush returns only after `hand_over`, like an adapter that takes its time.
class SlowFlushPort : public ScriptedPort {
  public:
    explicit SlowFlushPort(std::chrono::milliseconds hand_over) : hand_over_(hand_over) {}
    void flush() override {
        // The delay comes before the base call, so "flush" enters the call log only when the
        // hand-over is done.
        std::this_thread::sleep_for(hand_over_);
        ScriptedPort::flush();
    }

  private:
    std::chrono::milliseconds hand_over_;
};

// A read with its own reply wait waits until total_s after the hand-over began, but always at
// least after_sent_s once the request is out, however long the hand-over took.
TEST(ScriptedPortReadHoldingRegister, AnOwnReplyWaitCountsFromTheHandOverAndKeepsTheRepliesShare) {
    ScriptedPort quick;
    auto start = Clock::now();
    EXPECT_EQ(message_of<TimeoutError>([&] {
                  // The hand-over takes almost no time, so the total of 0.15 s decides; 0.02 s
                  // after sending would have ended much sooner.
                  rtu::read_holding_register(
                      quick, 7, 8, rtu::ReplyWait{Seconds{0.15}, Seconds{0.02}, Seconds::zero()});
              }),
              "Timeout sin respuesta FC03 valida del ID 7. Bytes recibidos: ninguno");
    double elapsed = velquor::testing::seconds_since(start);
    EXPECT_GE(elapsed, 0.15);
    EXPECT_LT(elapsed, 0.6);

    // The flush alone takes 0.2 s, longer than the total of 0.15 s. Now the share after sending
    // decides: 0.2 + 0.1 = 0.3 s. Without it the deadline would have passed before the first poll.
    SlowFlushPort slow(std::chrono::milliseconds(200));
    start = Clock::now();
    EXPECT_THROW(rtu::read_holding_register(
                     slow, 7, 8, rtu::ReplyWait{Seconds{0.15}, Seconds{0.1}, Seconds::zero()}),
                 TimeoutError);
    elapsed = velquor::testing::seconds_since(start);
    EXPECT_GE(elapsed, 0.3);
    EXPECT_LT(elapsed, 0.8);

    // A reply inside the wait is returned as usual, and no clear_input comes after the flush.
    ScriptedPort answering;
    answering.arrive_nothing(2);
    answering.arrive(FC03_REPLY_ID1_CODE4);
    EXPECT_EQ(
        rtu::read_holding_register(answering, 1, 8, rtu::ReplyWait{Seconds{0.5}, Seconds{0.05}}),
        4);
    EXPECT_EQ(answering.calls(),
              (std::vector<std::string>{"clear_input", "write 01 03 00 08 00 01 05 C8", "flush"}));
}

}  // namespace
