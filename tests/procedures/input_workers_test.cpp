// The input card's read and text queries against simulated input cards on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../net/loopback_support.h"
#include "procedures/input_workers.h"
#include "sim/net/modbus_tcp_card.h"
#include "sim/net/text_tcp_card.h"
#include "tests/support/test_helpers.h"
#include "worker_fixture.h"

namespace velquor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// Both helpers store their input in members, start one worker, wait for it through finish() and
// return the events it posted. They also check the rule shared by both workers: the finished event
// comes exactly once and last, after success and failure alike.
class InputWorkerTest : public WorkerTest {
  protected:
    std::vector<Event> read(const InputReadSettings& settings) {
        // Stored before start(), because the worker gets the member and not the caller's argument.
        read_settings_ = settings;
        start([this] { input_read_worker(read_settings_, events_, stop_.request_abort()); });
        auto events = finish();
        EXPECT_FALSE(events.empty());
        // Last as well as single: a status or mask posted after it would reach a receiver that
        // already takes the read as over.
        EXPECT_TRUE(std::holds_alternative<ev::InputReadFinished>(events.back()));
        EXPECT_EQ(of_kind<ev::InputReadFinished>(events).size(), 1u);
        return events;
    }

    std::vector<Event> command(const InputConnectionSettings& settings, const std::string& text) {
        connection_ = settings;
        command_ = text;
        // The lambda captures only this, so the connection and the command must already be in the
        // members when it runs.
        start([this] {
            input_text_command_worker(connection_, command_, events_, stop_.request_abort());
        });
        auto events = finish();
        EXPECT_FALSE(events.empty());
        EXPECT_TRUE(std::holds_alternative<ev::InputCommandFinished>(events.back()));
        EXPECT_EQ(of_kind<ev::InputCommandFinished>(events).size(), 1u);
        return events;
    }

    // Takes host and port from the simulated card. The default of one second suits cards that
    // answer; the tests of silent cards pass a shorter or an enormous value.
    static InputReadSettings modbus_read(const sim::LoopbackCardServer& card,
                                         Seconds timeout_s = 1s) {
        return {{card.host(), card.port(), timeout_s}, 1, MODBUS_TCP};
    }
    static InputReadSettings text_read(const sim::LoopbackCardServer& card,
                                       Seconds timeout_s = 1s) {
        return {{card.host(), card.port(), timeout_s}, 0, TEXT_TCP};
    }
    static InputConnectionSettings at(const sim::LoopbackCardServer& card, Seconds timeout_s = 1s) {
        return {card.host(), card.port(), timeout_s};
    }

    // Keeps the order of the events, so ElementsAre on the result checks the values, their order
    // and that no further mask was posted.
    static std::vector<int> masks(const std::vector<Event>& events) {
        std::vector<int> out;
        for (const auto& m : of_kind<ev::InputMask>(events)) {
            out.push_back(m.mask);
        }
        return out;
    }

    // The running worker reads these three, so they are set before start() and left alone until
    // finish() has returned.
    InputReadSettings read_settings_;
    InputConnectionSettings connection_;
    std::string command_;
};

// ---- The read

TEST_F(InputWorkerTest, ModbusReadShowsTheEightInputsOfAHealthyCard) {
    sim::ModbusTcpCard card(sim::ModbusCardKind::input);
    // 0x81 is 128 + 1, the first and the eighth input, so both ends of the byte are checked. It
    // comes back as 129 in the event and as 0x81 in the status text.
    card.set_discrete_inputs(0x81);
    const auto events = read(modbus_read(card));

    EXPECT_THAT(masks(events), ElementsAre(129));
    EXPECT_THAT(texts<ev::InputStatus>(events),
                ElementsAre("Lectura correcta · Modbus TCP · máscara 0x81"));
    // FC02 then FC03, on one connection that is closed afterwards.
    const auto requests = card.requests();
    // ASSERT rather than EXPECT, since the lines below index both requests.
    ASSERT_EQ(requests.size(), 2u);
    // A Modbus TCP request starts with a seven-byte header, so byte 7 is the function code.
    EXPECT_EQ(requests[0].at(7), 0x02);
    EXPECT_EQ(requests[1].at(7), 0x03);
    // The card notices the close in its own time, so this waits for it up to a limit instead of
    // looking once.
    EXPECT_TRUE(card.wait_for_client_closes(1, 5s));
}

TEST_F(InputWorkerTest, ModbusReadOfAnUnhealthyCardPostsNoMask) {
    sim::ModbusTcpCard card(sim::ModbusCardKind::input);
    card.set_discrete_inputs(0x81);
    // Register 3 is what the worker reads with FC03 to learn the health. The inputs stay at 0x81,
    // so the FC02 reply does carry a mask, and the test shows that it is held back.
    card.set_holding_register(3, 0);
    const auto events = read(modbus_read(card));

    EXPECT_THAT(masks(events), IsEmpty());
    EXPECT_THAT(texts<ev::InputStatus>(events),
                ElementsAre("Error Modbus TCP: FC03 registro 3 indica IO no disponible"));
}

TEST_F(InputWorkerTest, TextReadParsesTheInputMaskOfTheStatusReply) {
    sim::TextTcpCard card(sim::TextCardKind::input);
    card.set_mask(129);
    const auto events = read(text_read(card));

    // One STATUS gives both the mask and the health; Modbus needs two requests for the same.
    EXPECT_THAT(card.commands(), ElementsAre("STATUS"));
    EXPECT_THAT(masks(events), ElementsAre(129));
    EXPECT_THAT(texts<ev::InputStatus>(events),
                ElementsAre("Lectura correcta · TCP de texto · máscara 0x81"));
}

TEST_F(InputWorkerTest, TextReadOfAnUnhealthyCardPostsNoMask) {
    sim::TextTcpCard card(sim::TextCardKind::input);
    // Only the health changes. The reply can still be parsed, so the refusal comes from the worker
    // and not from the parser.
    card.set_io_ok(false);
    const auto events = read(text_read(card));

    EXPECT_THAT(masks(events), IsEmpty());
    EXPECT_THAT(texts<ev::InputStatus>(events),
                ElementsAre("Error TCP de texto: STATUS indica IO no disponible"));
}

TEST_F(InputWorkerTest, TextReadWithAMaskOutOfRange) {
    sim::TextTcpCard card(sim::TextCardKind::input);
    // Replaces the card's own reply with a fixed line, because 300 does not fit the eight inputs.
    // The parser's message arrives unchanged behind the protocol's prefix.
    card.set_faults({.reply_line = "OK INPUT_MASK=300 IO=OK"});
    const auto events = read(text_read(card));

    EXPECT_THAT(masks(events), IsEmpty());
    EXPECT_THAT(texts<ev::InputStatus>(events),
                ElementsAre("Error TCP de texto: La máscara de entradas está fuera de rango"));
}

TEST_F(InputWorkerTest, CardThatDoesNotAnswerEndsTheReadWithinItsTimeout) {
    sim::TextTcpCard text_card(sim::TextCardKind::input);
    // A silent card takes the request but sends nothing back, so the wait for the reply is what
    // runs out.
    text_card.set_faults({.delivery = {.silent = true}});
    auto events = read(text_read(text_card, 200ms));
    EXPECT_THAT(masks(events), IsEmpty());
    EXPECT_THAT(texts<ev::InputStatus>(events),
                ElementsAre("Error TCP de texto: Tiempo de espera agotado"));

    // The same failure over the other protocol: the reason keeps its wording and only the prefix
    // differs.
    sim::ModbusTcpCard modbus_card(sim::ModbusCardKind::input);
    modbus_card.set_faults({.delivery = {.silent = true}});
    events = read(modbus_read(modbus_card, 200ms));
    EXPECT_THAT(masks(events), IsEmpty());
    EXPECT_THAT(texts<ev::InputStatus>(events),
                ElementsAre("Error Modbus TCP: Tiempo de espera agotado"));
}

TEST_F(InputWorkerTest, CardThatRefusesTheConnection) {
    // Built by hand because no card stands behind this port. The refusal has its own message,
    // distinct from the time-out's.
    const InputReadSettings settings{{"127.0.0.1", closed_loopback_port(), 1s}, 1, MODBUS_TCP};
    const auto events = read(settings);
    EXPECT_THAT(masks(events), IsEmpty());
    EXPECT_THAT(texts<ev::InputStatus>(events),
                ElementsAre("Error Modbus TCP: Conexion rechazada"));
}

// ---- Text queries

TEST_F(InputWorkerTest, GuidedGetComesBackInTheReplyWithItsMask) {
    sim::TextTcpCard card(sim::TextCardKind::input);
    // 0x84 is 128 + 4, or 132: inputs 8 and 3. The mask covers the whole card, although GET 8 asks
    // for one input.
    card.set_mask(0x84);
    const auto events = command(at(card), "GET 8");

    EXPECT_THAT(masks(events), ElementsAre(0x84));
    const auto replies = of_kind<ev::InputCommandReply>(events);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].command, "GET 8");
    EXPECT_EQ(replies[0].response, "OK DI8=ON MASK=132");
    EXPECT_THAT(texts<ev::InputCommandError>(events), IsEmpty());
}

TEST_F(InputWorkerTest, GetReplyWithoutAMaskTokenPostsOnlyTheReply) {
    sim::TextTcpCard card(sim::TextCardKind::input);
    // Without a MASK token there is no mask to post, but the query still counts as answered and
    // raises no error.
    card.set_faults({.reply_line = "OK DI3=ON"});
    const auto events = command(at(card), "GET 3");

    EXPECT_THAT(masks(events), IsEmpty());
    ASSERT_EQ(of_kind<ev::InputCommandReply>(events).size(), 1u);
    EXPECT_EQ(of_kind<ev::InputCommandReply>(events)[0].response, "OK DI3=ON");
}

TEST_F(InputWorkerTest, FreeQueryComesBackInTheReplyWithoutAMask) {
    sim::TextTcpCard card(sim::TextCardKind::input);
    const auto events = command(at(card), "HELP");

    // A mask comes only from a reply that carries one, and the HELP line has none.
    EXPECT_THAT(masks(events), IsEmpty());
    const auto replies = of_kind<ev::InputCommandReply>(events);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].command, "HELP");
    EXPECT_EQ(replies[0].response, "OK CMDS=PING,STATUS,GET,HELP");
}

TEST_F(InputWorkerTest, StatusQueryPostsTheMaskOfAHealthyCard) {
    sim::TextTcpCard card(sim::TextCardKind::input);
    card.set_mask(5);
    // For STATUS a healthy card yields two events, the mask (5 is inputs 1 and 3) and the reply
    // itself.
    auto events = command(at(card), "STATUS");
    EXPECT_THAT(masks(events), ElementsAre(5));
    EXPECT_EQ(of_kind<ev::InputCommandReply>(events).size(), 1u);

    // An unhealthy card turns the same query into an error: neither mask nor reply is posted,
    // although the card did answer. The wording differs from that of the read worker.
    card.set_io_ok(false);
    events = command(at(card), "STATUS");
    EXPECT_THAT(masks(events), IsEmpty());
    EXPECT_THAT(of_kind<ev::InputCommandReply>(events), IsEmpty());
    EXPECT_THAT(texts<ev::InputCommandError>(events),
                ElementsAre("Error al enviar STATUS: STATUS indica que las entradas no están "
                            "disponibles"));
}

TEST_F(InputWorkerTest, QueryToAClosedPortFailsWithItsPrefix) {
    const auto events = command({"127.0.0.1", closed_loopback_port(), 1s}, "PING");
    EXPECT_THAT(of_kind<ev::InputCommandReply>(events), IsEmpty());
    // Just the prefix with the command is pinned; the reason after it is left open.
    EXPECT_THAT(texts<ev::InputCommandError>(events),
                ElementsAre(StartsWith("Error al enviar PING: ")));
}

TEST_F(InputWorkerTest, CardRefusalIsReportedWithTheCardsLine) {
    sim::TextTcpCard card(sim::TextCardKind::input);
    // The inputs are numbered 1 to 8, so the simulated card itself refuses 9. Its ERR line follows
    // "Tarjeta: " word for word.
    const auto events = command(at(card), "GET 9");
    EXPECT_THAT(texts<ev::InputCommandError>(events),
                ElementsAre("Error al enviar GET 9: Tarjeta: ERR BAD_ARGUMENT"));
}

TEST_F(InputWorkerTest, ARefusalHoldingANulByteIsReportedWhole) {
    using namespace std::string_literals;
    sim::TextTcpCard card(sim::TextCardKind::input);
    // The s suffix builds the string with its full length. Without it the literal would end at the
    // NUL and both the reply and the expected text would shrink to what stands before it, so the
    // test would prove nothing.
    card.set_faults({.reply_line = "ERR \0busy"s});
    EXPECT_THAT(texts<ev::InputCommandError>(command(at(card), "PING")),
                ElementsAre("Error al enviar PING: Tarjeta: ERR \0busy"s));
}

// The inputs tab sets no upper bound on the time-out: the largest one a user can type must still
// be a (very long) wait, not a wrap into an instant or negative one.
TEST_F(InputWorkerTest, HugeTimeoutIsALongWaitNotAnInstantFailure) {
    // Converted to nanoseconds this value no longer fits 64 bits, so a deadline computed
    // carelessly from it would lie in the past.
    const Seconds huge_timeout_s = std::chrono::milliseconds::max();
    sim::TextTcpCard text_card(sim::TextCardKind::input);
    auto events = command(at(text_card, huge_timeout_s), "PING");
    EXPECT_THAT(texts<ev::InputCommandError>(events), IsEmpty());
    ASSERT_EQ(of_kind<ev::InputCommandReply>(events).size(), 1u);
    EXPECT_EQ(of_kind<ev::InputCommandReply>(events)[0].response, "OK PONG");

    // Modbus goes through another worker and another client path, so the limit is tried there too.
    sim::ModbusTcpCard modbus_card(sim::ModbusCardKind::input);
    modbus_card.set_discrete_inputs(0x03);
    events = read(modbus_read(modbus_card, huge_timeout_s));
    EXPECT_THAT(masks(events), ElementsAre(3));
}

// Nor does a huge time-out outlast an abort (the window's close, a signal to velquor-cli): the
// request that waits ends within the abort's grace, with a message of its own.
TEST_F(InputWorkerTest, AnAbortEndsAReadThatWaitsWhateverItsTimeOut) {
    sim::ModbusTcpCard card(sim::ModbusCardKind::input);
    card.set_faults({.delivery = {.silent = true}});
    read_settings_ = modbus_read(card, std::chrono::milliseconds::max());
    // Started directly and not through read(), which would block in finish() before the abort
    // could be given.
    start([this] { input_read_worker(read_settings_, events_, stop_.request_abort()); });
    // Waits until the card has the request, so the abort meets a worker waiting for its reply and
    // not one that has yet to connect.
    ASSERT_TRUE(card.wait_for_requests(1, 5s));
    const auto stopped = Clock::now();
    stop_.set();
    const auto events = finish(5s);
    // The half second is the promise under test; the 5 s given to finish() only bound a worker
    // that fails to stop.
    EXPECT_LT(seconds_since(stopped), 0.5);
    EXPECT_THAT(masks(events), IsEmpty());
    EXPECT_THAT(texts<ev::InputStatus>(events),
                ElementsAre("Error Modbus TCP: Solicitud cancelada"));
    // Repeats the check that read() makes, as this test bypasses it: an aborted read must still
    // post its finished event last.
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(std::holds_alternative<ev::InputReadFinished>(events.back()));
}

TEST_F(InputWorkerTest, AnAbortEndsAQueryThatWaitsWhateverItsTimeOut) {
    sim::TextTcpCard card(sim::TextCardKind::input);
    card.set_faults({.delivery = {.silent = true}});
    // The members are filled by hand here, in the same order as command() does it: settings and
    // text first, then start().
    connection_ = at(card, std::chrono::milliseconds::max());
    command_ = "PING";
    start([this] {
        input_text_command_worker(connection_, command_, events_, stop_.request_abort());
    });
    ASSERT_TRUE(card.wait_for_requests(1, 5s));
    const auto stopped = Clock::now();
    stop_.set();
    const auto events = finish(5s);
    EXPECT_LT(seconds_since(stopped), 0.5);
    EXPECT_THAT(texts<ev::InputCommandError>(events),
                ElementsAre("Error al enviar PING: Solicitud cancelada"));
    // A cancelled query posts an error and no reply, so the two outcomes stay exclusive.
    EXPECT_TRUE(of_kind<ev::InputCommandReply>(events).empty());
}

}  // namespace
}  // namespace velquor::testing
