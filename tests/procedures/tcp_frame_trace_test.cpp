// The frame trace of the Ethernet workers against simulated cards on 127.0.0.1: each request and
// each reply of both protocols, decoded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procedures/frame_lines.h"
#include "procedures/input_workers.h"
#include "procedures/tcp_workers.h"
#include "sim/net/modbus_tcp_card.h"
#include "sim/net/text_tcp_card.h"
#include "traced_frames.h"
#include "worker_fixture.h"

namespace velquor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

class TcpFrameTraceTest : public WorkerTest {
  protected:
    // The worker reports until it ends.
    ~TcpFrameTraceTest() override { join(); }

    std::vector<TracedFrame> frames() { return traced_.take(); }

    TracedFrames traced_;
    RequestAbort no_abort_;
};

unsigned transaction_id(const TracedFrame& frame) {
    return static_cast<unsigned>(frame.bytes.at(0) << 8 | frame.bytes.at(1));
}

// One cycle of a Modbus TCP walk: each request carries the next transaction ID from 1 on, and
// each reply, the whole frame, carries the ID of the request just before it.
TEST_F(TcpFrameTraceTest, AModbusWalkShowsEachRequestAndItsReplyUnderOneTransactionId) {
    sim::ModbusTcpCard card(sim::ModbusCardKind::relay);
    TcpSequenceSettings walk;
    walk.connection = {card.host(), card.port(), 1, 1s, MODBUS_TCP, NETWORK_ETHERNET, &traced_.tap};
    walk.pause_s = 0s;
    walk.repeat = false;
    start([&] { tcp_sequence_worker(walk, stop_, events_); });
    const auto events = finish();
    ASSERT_FALSE(of_kind<ev::TcpSuccessful>(events).empty());

    const auto traced = frames();
    ASSERT_EQ(traced.size() % 2, 0u);
    ASSERT_GE(traced.size(), 2u * 18);  // health check, 8 writes read back, switch-offs
    for (std::size_t i = 0; i < traced.size(); i += 2) {
        EXPECT_EQ(traced[i].link, FrameLink::modbus_tcp);
        EXPECT_EQ(traced[i].kind, FrameKind::sent);
        EXPECT_EQ(traced[i + 1].kind, FrameKind::received);
        EXPECT_EQ(transaction_id(traced[i]), i / 2 + 1) << "request " << i / 2;
        EXPECT_EQ(transaction_id(traced[i + 1]), i / 2 + 1) << "reply " << i / 2;
        EXPECT_EQ(traced[i + 1].bytes.size(), 7u + (traced[i + 1].bytes.at(5) - 1u))
            << "the reply is traced whole, header and PDU";
    }
    // The health check opens the walk: registers 1 to 3, then the coils.
    EXPECT_EQ(describe_frame(traced[0]).meaning, "TID 1 · unidad 1 · FC03 leer registros 1 a 3");
    EXPECT_EQ(describe_frame(traced[3]).meaning, "TID 2 · unidad 1 · FC01 relés 0x00 [-]");
    bool wrote_k3 = false;
    for (const TracedFrame& frame : traced) {
        wrote_k3 =
            wrote_k3 || describe_frame(frame).meaning.ends_with("FC15 escribir relés 0x04 [K3]");
    }
    EXPECT_TRUE(wrote_k3);
}

// A reply with control characters in it is shown with them escaped, and the client still judges
// it as it always does.
TEST_F(TcpFrameTraceTest, ATextReplyWithControlCharactersIsShownEscaped) {
    sim::TextTcpCard card(sim::TextCardKind::relay);
    card.set_faults({.reply_line = std::string("OK A\tB\x01\x1B[2J MASK=5")});
    TcpConnectionSettings connection{card.host(), card.port(),      1,           1s,
                                     TEXT_TCP,    NETWORK_ETHERNET, &traced_.tap};
    start([&] { tcp_manual_worker(connection, TcpManualAction::raw("PING"), events_, no_abort_); });
    const auto events = finish();
    ASSERT_EQ(of_kind<ev::TcpRawReply>(events).size(), 1u);

    const auto traced = frames();
    ASSERT_EQ(traced.size(), 2u);
    const FrameLine sent = describe_frame(traced[0]);
    EXPECT_EQ(sent.link, "Texto");
    EXPECT_EQ(sent.kind, "TX");
    EXPECT_EQ(sent.bytes, "PING\\r\\n");
    EXPECT_EQ(sent.meaning, "orden PING");
    const FrameLine reply = describe_frame(traced[1]);
    EXPECT_EQ(reply.kind, "RX");
    EXPECT_EQ(reply.bytes, "OK A\\tB\\x01\\x1B[2J MASK=5\\r\\n");
    EXPECT_EQ(reply.meaning, "respuesta OK · relés 0x05 [K1 K3]");
    EXPECT_EQ(reply.text().find('\x1B'), std::string::npos) << "no escape code reaches a terminal";
}

// The input card's requests are traced the same way, and a reply cut short still shows what came.
TEST_F(TcpFrameTraceTest, AnInputReadCutShortShowsTheBytesThatCame) {
    sim::TextTcpCard card(sim::TextCardKind::input);
    card.set_faults({.delivery = {.cut_after = 9}});
    InputReadSettings read;
    read.connection = {card.host(), card.port(), 1s, &traced_.tap};
    read.protocol = TEXT_TCP;
    start([&] { input_read_worker(read, events_, no_abort_); });
    finish();

    const auto traced = frames();
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_EQ(describe_frame(traced[0]).bytes, "STATUS\\r\\n");
    const FrameLine cut = describe_frame(traced[1]);
    EXPECT_EQ(cut.bytes, "OK FW=1.3");
    EXPECT_THAT(cut.meaning, HasSubstr("sin fin de línea"));
}

}  // namespace
}  // namespace velquor::testing
