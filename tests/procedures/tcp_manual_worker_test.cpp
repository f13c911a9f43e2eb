// The Ethernet manual actions against simulated relay cards on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../net/loopback_support.h"
#include "procedures/tcp_workers.h"
#include "tcp_card_fixture.h"
#include "tests/support/test_helpers.h"

namespace velquor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// Each test drives one manual action through run, which returns the events in order, then checks
// two sides: what the worker reported (success_of or error_of) and what reached the card
// (requests, written_masks, card_mask). Most expectations hold for both protocols; modbus() picks
// the value where the wire traffic or the wording differs.
class TcpManualWorkerTest : public TcpCardTest {
  protected:
    std::vector<Event> run(const TcpManualAction& action) { return run(connection(), action); }
    // Runs the action to its end and checks what holds for all of them: TcpManualFinished comes
    // exactly once and last, after success and failure alike. The arguments are first stored in
    // members because the worker's lambda captures only this.
    std::vector<Event> run(const TcpConnectionSettings& settings, const TcpManualAction& action) {
        settings_ = settings;
        action_ = action;
        start([this] { tcp_manual_worker(settings_, action_, events_, stop_.request_abort()); });
        auto events = finish();
        EXPECT_FALSE(events.empty());
        EXPECT_TRUE(std::holds_alternative<ev::TcpManualFinished>(events.back()));
        EXPECT_EQ(of_kind<ev::TcpManualFinished>(events).size(), 1u);
        return events;
    }

    // The one outcome of a relay action: success or error, nothing else.
    static ev::TcpManualSuccess success_of(const std::vector<Event>& events) {
        EXPECT_THAT(texts<ev::TcpManualError>(events), ElementsAre());
        const auto success = of_kind<ev::TcpManualSuccess>(events);
        EXPECT_EQ(success.size(), 1u);
        // With no success event the count check above has already failed the test; the default
        // value lets the caller's comparisons go on instead of indexing an empty vector.
        return success.empty() ? ev::TcpManualSuccess{} : success[0];
    }
    // The counterpart of success_of: a failed action gives exactly one error and neither a success
    // nor a raw reply.
    static std::string error_of(const std::vector<Event>& events) {
        EXPECT_TRUE(of_kind<ev::TcpManualSuccess>(events).empty());
        EXPECT_TRUE(of_kind<ev::TcpRawReply>(events).empty());
        const auto errors = texts<ev::TcpManualError>(events);
        EXPECT_EQ(errors.size(), 1u);
        return errors.empty() ? std::string() : errors[0];
    }

    // Every action ends by closing its one connection. (The card may accept a connection only
    // after the client is done with it, so the count is taken once it has seen the close.)
    void expect_connection_closed() {
        EXPECT_TRUE(card().wait_for_client_closes(1, 5s));
        EXPECT_EQ(card().connections_accepted(), 1u);
    }

    // The card's health as a status read with the relays at `mask` gives it: after a write the
    // text card's names the mask the read-back found, not the one read before the write.
    std::string health_text(int mask = 5) {
        return modbus() ? "Modbus TCP · Unit ID 1 · puerto reportado 502 · IO=OK"
                        : "OK FW=2.7.4 MASK=" + std::to_string(mask) + " IO=OK UPTIME=3600";
    }

    // The running worker reads these through this, so they must keep their values from start until
    // finish has returned.
    TcpConnectionSettings settings_;
    TcpManualAction action_;
};

// Toggle takes a zero-based bit: 2 is K3, value 0x04. The card's 0x05 with that bit flipped is
// 0x01, so K3 goes off and K1 stays on. A mask assumed to be 0 would have given 0x04 instead.
TEST_P(TcpManualWorkerTest, ToggleFlipsTheRelayOfTheMaskReadFromTheCard) {
    set_card_mask(0x05);  // whatever the window last showed, the card has K1 and K3 on
    const auto events = run(TcpManualAction::toggle(2));

    const auto success = success_of(events);
    EXPECT_EQ(success.mask, 0x01);
    EXPECT_EQ(success.description, "K3 conmutado");
    EXPECT_EQ(success.health_text, health_text(0x01));
    EXPECT_EQ(card_mask(), 0x01);
    if (modbus()) {
        // The health check takes the status registers and a coil read; the second read fetches the
        // mask to flip, and the last one confirms the write. On the text protocol a single STATUS
        // answers both health and mask, hence one request fewer before the write.
        EXPECT_THAT(requests(), ElementsAre("status", "read", "read", "write 1", "read"));
    } else {
        EXPECT_THAT(requests(), ElementsAre("STATUS", "STATUS", "write 1", "STATUS"));
    }
    expect_connection_closed();
}

TEST_P(TcpManualWorkerTest, ReadReportsTheMaskAndTheHealthWithoutWriting) {
    set_card_mask(0x05);
    const auto events = run(TcpManualAction::read());

    const auto success = success_of(events);
    EXPECT_EQ(success.mask, 0x05);
    EXPECT_EQ(success.description, "Estado leido");
    EXPECT_EQ(success.health_text, health_text());
    EXPECT_TRUE(written_masks().empty());
    expect_connection_closed();
}

TEST_P(TcpManualWorkerTest, AllOffWritesZeroAndConfirmsIt) {
    // Starting with all eight relays on makes the final 0 a proof that the write took effect.
    set_card_mask(0xFF);
    const auto events = run(TcpManualAction::off());

    const auto success = success_of(events);
    EXPECT_EQ(success.mask, 0);
    EXPECT_EQ(success.description, "Todos los relevadores apagados");
    EXPECT_EQ(written_masks(), std::vector<int>{0});
    EXPECT_EQ(card_mask(), 0);
}

// Set replaces the whole mask: K1 and K8 (0x81) go on and K3 goes off, where merging with the old
// 0x05 would leave 0x85. The request list shows the same mask in decimal, 129.
TEST_P(TcpManualWorkerTest, SetWritesTheMaskAndConfirmsItByReadingItBack) {
    set_card_mask(0x05);
    const auto events = run(TcpManualAction::set(0x81));

    const auto success = success_of(events);
    EXPECT_EQ(success.mask, 0x81);
    EXPECT_EQ(success.description, "Mascara 0x81 aplicada");
    EXPECT_EQ(success.health_text, health_text(0x81));
    EXPECT_EQ(card_mask(), 0x81);
    if (modbus()) {
        EXPECT_THAT(requests(), ElementsAre("status", "read", "read", "write 129", "read"));
    } else {
        EXPECT_THAT(requests(), ElementsAre("STATUS", "STATUS", "write 129", "STATUS"));
    }
    expect_connection_closed();
}

// The card takes the write but its relays read back as all off: the read-back, not the write's
// own reply, decides.
TEST_P(TcpManualWorkerTest, SetThatTheReadBackDoesNotShowIsAnError) {
    if (modbus()) {
        // The PDU is function code 1, one data byte, all coils off; byte 7 of the request is its
        // function code, after the 7-byte header. The fault also answers the coil reads before the
        // write, which accept 0 as a valid mask, so only the read-back fails.
        modbus_card_->set_faults(
            {.reply_pdu = Bytes{0x01, 0x01, 0x00},
             .when = [](const Bytes& adu) { return adu.size() > 7 && adu[7] == 0x01; }});
    } else {
        // IO=OK stays in the line so that the health check passes and the action gets as far as
        // its write.
        text_card_->set_faults({.reply_line = "OK FW=2.7.4 MASK=0 IO=OK UPTIME=1",
                                .when = [](std::string_view c) { return c == "STATUS"; }});
    }
    const auto events = run(TcpManualAction::set(0x10));
    // The same pair of masks is worded in hexadecimal by one protocol and in decimal by the other:
    // 0x10 is 16.
    const std::string expected = modbus() ? "Error Modbus TCP: Lectura 0x00; se esperaba 0x10"
                                          : "Error TCP de texto: Mascara leida 0, esperada 16";
    EXPECT_EQ(error_of(events), expected);
    // One write only: a manual action does not retry after a failed confirmation, unlike the relay
    // walk.
    EXPECT_EQ(written_masks(), std::vector<int>{0x10});
    expect_connection_closed();
}

TEST_P(TcpManualWorkerTest, SetOfAMaskOutsideEightRelaysIsRefusedBeforeAnyWrite) {
    // The nearest values on either side of the valid range 0 to 255. Both passes use the same
    // card, so its request list is cleared before each.
    for (int mask : {-1, 256}) {
        SCOPED_TRACE(mask);
        card().clear_requests();
        const auto events = run(TcpManualAction::set(mask));
        EXPECT_EQ(error_of(events), "Error " + protocol() + ": Mascara de relevadores invalida");
        EXPECT_TRUE(written_masks().empty());
    }
}

TEST_P(TcpManualWorkerTest, UnhealthyOutputsRefuseTheActionBeforeAnyWrite) {
    set_card_mask(0x05);
    set_outputs_healthy(false);
    const auto events = run(TcpManualAction::off());

    EXPECT_EQ(error_of(events),
              "Error " + protocol() + ": El controlador de salidas reporta una falla");
    EXPECT_TRUE(written_masks().empty());
    EXPECT_EQ(card_mask(), 0x05);
    expect_connection_closed();
}

TEST_P(TcpManualWorkerTest, ARelayOutsideK1ToK8IsRefusedBeforeAnyWrite) {
    // Bits run from 0 to 7, so 8 is the first one past K8.
    const auto events = run(TcpManualAction::toggle(8));
    EXPECT_EQ(error_of(events), "Error " + protocol() + ": Numero de relevador invalido");
    EXPECT_TRUE(written_masks().empty());
}

TEST_P(TcpManualWorkerTest, WriteNotConfirmedIsAnError) {
    // The card starts with all relays off, so toggling bit 0 writes exactly 0x01, the mask this
    // fault refuses.
    refuse_writes_of(0x01);
    const auto events = run(TcpManualAction::toggle(0));
    const std::string expected = modbus() ? "Error Modbus TCP: Excepcion Modbus 0x04"
                                          : "Error TCP de texto: Tarjeta: ERR BUSY";
    EXPECT_EQ(error_of(events), expected);
    expect_connection_closed();
}

TEST_P(TcpManualWorkerTest, CardThatRefusesTheConnection) {
    TcpConnectionSettings settings = connection();
    settings.port = closed_loopback_port();
    const auto events = run(settings, TcpManualAction::read());
    EXPECT_EQ(error_of(events), "Error " + protocol() + ": Conexion rechazada");
}

// A manual action has no stop; the window's close (or a signal) cuts a request of it that waits,
// instead of leaving it to its time-out.
TEST_P(TcpManualWorkerTest, AnAbortCutsAnActionThatWaits) {
    card().leave_unanswered(1000);
    // The time-out is far above the 0.5 s allowed below, so a quick end can only come from the
    // abort.
    settings_ = connection(10s);
    action_ = TcpManualAction::off();
    start([this] { tcp_manual_worker(settings_, action_, events_, stop_.request_abort()); });
    // The abort must find a request already waiting for its reply; set earlier, it could act
    // before anything was sent.
    ASSERT_TRUE(card().wait_for_requests(1, 5s));
    const auto stopped = Clock::now();
    stop_.set();
    const auto events = finish(5s);
    EXPECT_LT(seconds_since(stopped), 0.5);
    EXPECT_EQ(error_of(events), "Error " + protocol() + ": Solicitud cancelada");
    EXPECT_TRUE(written_masks().empty());
    expect_connection_closed();
}

TEST_P(TcpManualWorkerTest, RawCommandNeedsTheTextProtocol) {
    const auto events = run(TcpManualAction::raw("HELP"));
    if (modbus()) {
        // The connection is made before the protocol is looked at.
        EXPECT_EQ(error_of(events),
                  "Error Modbus TCP: Seleccione TCP de texto para enviar comandos");
        EXPECT_TRUE(requests().empty());
    } else {
        const auto replies = of_kind<ev::TcpRawReply>(events);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].command, "HELP");
        EXPECT_EQ(replies[0].response, "OK CMDS=PING,STATUS,HELP,GET,RELAY,ALL,MASK,HEARTBEAT");
        EXPECT_EQ(replies[0].mask, std::nullopt) << "the reply carries no relay mask";
        EXPECT_TRUE(texts<ev::TcpManualError>(events).empty());
        EXPECT_THAT(requests(), ElementsAre("HELP"));
    }
    expect_connection_closed();
}

// Runs each TEST_P once per protocol. The protocol strings contain spaces, which test names may
// not, so protocol_name supplies the suffix.
INSTANTIATE_TEST_SUITE_P(Protocols, TcpManualWorkerTest,
                         ::testing::Values(std::string(MODBUS_TCP), std::string(TEXT_TCP)),
                         protocol_name);

// Raw commands exist only on the text protocol, so this fixture is not parameterized and owns a
// text card directly.
class TcpManualRawTest : public WorkerTest {
  protected:
    // Can be called repeatedly in one test: each call runs a new worker against the same card and
    // returns that run's events.
    std::vector<Event> send(const std::string& command) {
        settings_ = {card_.host(), card_.port(), 1, 1s, TEXT_TCP, NETWORK_ETHERNET};
        action_ = TcpManualAction::raw(command);
        start([this] { tcp_manual_worker(settings_, action_, events_, stop_.request_abort()); });
        return finish();
    }

    sim::TextTcpCard card_{sim::TextCardKind::relay};
    TcpConnectionSettings settings_;
    TcpManualAction action_;
};

TEST_F(TcpManualRawTest, ARawCommandIsSentExactlyAsGivenAndItsReplyComesBackWhole) {
    // 85 is 0x55: K1, K3, K5 and K7 on.
    const auto events = send("MASK 85");
    const auto replies = of_kind<ev::TcpRawReply>(events);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].response, "OK MASK=85");
    EXPECT_EQ(replies[0].mask, 85) << "the reply's relay mask travels with it";
    EXPECT_EQ(card_.mask(), 85);
    EXPECT_TRUE(std::holds_alternative<ev::TcpManualFinished>(events.back()));
}

TEST_F(TcpManualRawTest, ACardRefusalIsReportedWithTheCardsLine) {
    // The spaces show that nothing is trimmed on the way: the card knows PING but not this padded
    // form, so it refuses it.
    const auto events = send(" PING ");
    EXPECT_THAT(card_.commands(), ElementsAre(" PING "));
    EXPECT_THAT(texts<ev::TcpManualError>(events),
                ElementsAre("Error TCP de texto: Tarjeta: ERR UNKNOWN_COMMAND"));
    EXPECT_TRUE(of_kind<ev::TcpRawReply>(events).empty());
}

// A garbled reply may hold NUL bytes: the technician must see the line as it came, not one cut
// short at the NUL ("OK\0X" must not read as a bare "OK").
TEST_F(TcpManualRawTest, AReplyHoldingANulByteIsReportedWhole) {
    using namespace std::string_literals;
    struct Case {
        std::string line;
        std::string error;
    };
    // The s suffix keeps each literal's full length; built from a plain literal, the string would
    // end at the NUL and the case would test nothing.
    for (const Case& c :
         {Case{"OK\0X"s, "Error TCP de texto: Respuesta TCP sin prefijo OK: OK\0X"s},
          Case{"ERR \0busy"s, "Error TCP de texto: Tarjeta: ERR \0busy"s}}) {
        card_.set_faults({.reply_line = c.line});
        EXPECT_THAT(texts<ev::TcpManualError>(send("PING")), ElementsAre(c.error));
    }
}

}  // namespace
}  // namespace velquor::testing
