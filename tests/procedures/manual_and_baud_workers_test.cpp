// The manual relay command and the bus baud-rate change against simulated cards on a
// pseudo-terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "procedures/log_texts.h"
#include "procedures/rtu_workers.h"
#include "rtu/frames.h"
#include "rtu_worker_fixture.h"

namespace velquor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// ---- Manual command

class ManualWorkerTest : public RtuWorkerTest {
  protected:
    // The row, ID and mask are captured by value because the worker thread may run after start()
    // has returned. finish() then hands back the events, so a test looks at them once the worker
    // is done.
    std::vector<Event> press(int card_index, int slave_id, int mask) {
        start([=, this] {
            manual_worker(serial_, events_, bus_.port_path(), 9600, card_index, slave_id, mask);
        });
        return finish();
    }
};

TEST_F(ManualWorkerTest, AConfirmedWriteReportsRowIdAndMask) {
    // With the echo on, the worker reads its own request back ahead of the card's reply and must
    // not take it for the confirmation.
    bus_.set_adapter_faults({.echo = true});
    bus_.add_card({.slave_id = 5});
    const auto events = press(1, 5, 0x04);

    // Exactly one write went out: a confirmed command is not repeated.
    EXPECT_THAT(traffic(), ElementsAre(fc15(5, 0x04)));
    EXPECT_EQ(bus_.card(5).mask, 0x04);
    const auto success = of_kind<ev::ManualSuccess>(events);
    ASSERT_EQ(success.size(), 1u);
    EXPECT_EQ(success[0].card_index, 1);
    EXPECT_EQ(success[0].slave_id, 5);
    EXPECT_EQ(success[0].mask, 0x04);
    EXPECT_TRUE(std::holds_alternative<ev::ManualFinished>(events.back()));
}

TEST_F(ManualWorkerTest, ATimedOutWriteNamesRowAndIdAndKeepsThePortOpen) {
    bus_.set_adapter_faults({.echo = true});
    bus_.add_card({.slave_id = 5});
    // The card stays on the bus but never answers, while the adapter still echoes; the port
    // therefore delivers bytes, none of them a valid reply.
    bus_.set_card_faults(5, {.silent = true});
    const auto events = press(1, 5, 0x04);

    // Only the adapter's echo of the request came back.
    const auto errors = of_kind<ev::ManualError>(events);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].card_index, 1);
    EXPECT_EQ(errors[0].slave_id, 5);
    EXPECT_TRUE(errors[0].names_card);
    // card_index counts from 0 and the text from 1, so index 1 reads "Tarjeta 2". The bytes listed
    // are those received, here the echo alone.
    EXPECT_EQ(log_entry(errors[0]),
              "Tarjeta 2, ID 5: Timeout sin respuesta FC15 valida. Bytes recibidos: 05 0F 00 00 00 "
              "08 01 04 FE A5");
    // Ties the bytes in the message above to the request itself, which shows that they are the
    // echo and not a reply.
    EXPECT_EQ(hex_dump(rtu::build_write_relay_mask_request(5, 0x04)),
              "05 0F 00 00 00 08 01 04 FE A5");
    EXPECT_TRUE(of_kind<ev::ManualSuccess>(events).empty());
    EXPECT_TRUE(std::holds_alternative<ev::ManualFinished>(events.back()));
    // A timeout is the card's failure, not the port's, so the shared port must still be there and
    // open for the next command.
    auto lease = serial_.lock();
    ASSERT_NE(lease.port(), nullptr);
    EXPECT_TRUE(lease.port()->is_open());
}

TEST_F(ManualWorkerTest, AnExceptionReplyIsReportedWithTheCardsCode) {
    bus_.add_card({.slave_id = 3});
    bus_.set_card_faults(3, {.exception_code = 0x02});
    const auto events = press(0, 3, 0xFF);
    const auto errors = of_kind<ev::ManualError>(events);
    ASSERT_EQ(errors.size(), 1u);
    // Index 0 gives "Tarjeta 1", and the code the card sent is shown in hex.
    EXPECT_EQ(log_entry(errors[0]), "Tarjeta 1, ID 3: Excepcion Modbus 0x02");
}

// ---- Bus baud-rate change

class BaudChangeWorkerTest : public RtuWorkerTest {
  protected:
    // The list is moved into a member, which the worker thread reaches through this; the two rates
    // are copied into the lambda.
    std::vector<Event> change(int current, int target, std::vector<CardConfig> cards) {
        cards_ = std::move(cards);
        start([=, this] {
            baud_change_worker(serial_, events_, bus_.port_path(), current, target, cards_);
        });
        return finish();
    }

    std::vector<CardConfig> cards_;
};

// Builds a well-formed reply to a one-register read: ID, function 03, two data bytes, the code in
// the low one, then the CRC. ID 1 with code 4 gives 01 03 02 00 04 and its CRC. The code must fit
// in one byte, as the cast drops the rest.
Bytes fc03_reply(int slave_id, int code) {
    return rtu::add_crc(
        {static_cast<std::uint8_t>(slave_id), 0x03, 0x02, 0x00, static_cast<std::uint8_t>(code)});
}

TEST_F(BaudChangeWorkerTest, MovesTwoCardsAndThePortFrom9600To19200) {
    bus_.set_adapter_faults({.echo = true});
    bus_.add_card({.slave_id = 1, .baud_code = 3});
    bus_.add_card({.slave_id = 2, .baud_code = 3});
    const auto events = change(9600, 19200, {{0, 1}, {1, 2}});

    // The order is the point: both cards are read at the old rate, one broadcast carries code 4
    // while the line is still at 9600, and both are read again at 19200. Reading first means that
    // no card is told to move unless all were confirmed.
    EXPECT_THAT(traffic(), ElementsAre(fc03(1, 9600), fc03(2, 9600), fc06(4, 9600), fc03(1, 19200),
                                       fc03(2, 19200)));
    EXPECT_EQ(bus_.card(1).baud_code, 4);
    EXPECT_EQ(bus_.card(2).baud_code, 4);
    EXPECT_EQ(bus_.line_rate(), 19200);
    EXPECT_THAT(texts<ev::BaudChangeProgress>(events),
                ElementsAre("Velocidad actual confirmada en 2 tarjeta(s).",
                            "Orden enviada; verificando a 19200 baudios..."));
    const auto active = of_kind<ev::BaudActive>(events);
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].baud_rate, 19200);
    const auto success = of_kind<ev::BaudChangeSuccess>(events);
    ASSERT_EQ(success.size(), 1u);
    EXPECT_EQ(success[0].baud_rate, 19200);
    EXPECT_THAT(success[0].confirmed_ids, ElementsAre(1, 2));
    EXPECT_TRUE(of_kind<ev::BaudChangeError>(events).empty());
    EXPECT_TRUE(std::holds_alternative<ev::BaudChangeFinished>(events.back()));
    auto lease = serial_.lock();
    // The host's own port has to follow the cards, or the next command would go out at a rate they
    // no longer hear.
    EXPECT_EQ(lease.port()->baud_rate(), 19200);
}

TEST_F(BaudChangeWorkerTest, EqualRatesOnlyVerify) {
    bus_.add_card({.slave_id = 9, .baud_code = 3});
    const auto events = change(9600, 9600, {{0, 9}});

    // The same two passes as in a real change, before and after, with no FC06 between them.
    EXPECT_THAT(traffic(), ElementsAre(fc03(9), fc03(9)));
    // The port's rate did not change, so no new active rate is announced.
    EXPECT_TRUE(of_kind<ev::BaudActive>(events).empty());
    const auto success = of_kind<ev::BaudChangeSuccess>(events);
    ASSERT_EQ(success.size(), 1u);
    EXPECT_EQ(success[0].baud_rate, 9600);
}

struct PreCheckCase {
    // Code 2 stands for 4800, so the message names the rate; code 9 has no rate, so the message
    // gives the code itself.
    int reported_code;
    std::string message;
};

class BaudPreCheckMismatch : public BaudChangeWorkerTest,
                             public ::testing::WithParamInterface<PreCheckCase> {};

// Card 1 passes the check and card 2 reports a rate other than 9600. One mismatch must stop the
// whole change, since a broadcast reaches every card and cannot leave one out.
TEST_P(BaudPreCheckMismatch, RefusesBeforeAnythingIsSent) {
    bus_.add_card({.slave_id = 1, .baud_code = 3});
    bus_.add_card({.slave_id = 2, .baud_code = 3});
    bus_.add_card({.slave_id = 3, .baud_code = 3});
    // The simulated card really is at code 3 and hears the request; only its answer is replaced.
    bus_.set_card_faults(2, {.raw_reply = fc03_reply(2, GetParam().reported_code)});
    const auto events = change(9600, 19200, {{0, 1}, {1, 2}, {2, 3}});

    EXPECT_THAT(texts<ev::BaudChangeError>(events), ElementsAre(GetParam().message));
    EXPECT_THAT(traffic(), ElementsAre(fc03(1), fc03(2)));  // later cards are not read
    // Card 1 had already been confirmed and still keeps its old rate.
    EXPECT_EQ(bus_.card(1).baud_code, 3);
    EXPECT_TRUE(std::holds_alternative<ev::BaudChangeFinished>(events.back()));
}

INSTANTIATE_TEST_SUITE_P(
    Codes, BaudPreCheckMismatch,
    ::testing::Values(
        PreCheckCase{2, "El ID 2 reporta 4800, no 9600 baudios. No se envio ningun cambio."},
        PreCheckCase{9, "El ID 2 reporta codigo 9, no 9600 baudios. No se envio ningun cambio."}),
    [](const auto& info) { return "code" + std::to_string(info.param.reported_code); });

TEST_F(BaudChangeWorkerTest, ACardAtAnotherRateCannotBeReadAndNothingIsSent) {
    bus_.add_card({.slave_id = 1, .baud_code = 5});  // at 38400, deaf to 9600
    const auto events = change(9600, 19200, {{0, 1}});

    const auto logs = texts<ev::Log>(events);
    // One log entry for each of the three attempts; the closing error below repeats the reason of
    // the last.
    ASSERT_EQ(logs.size(), 3u);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        EXPECT_EQ(logs[attempt - 1],
                  "Comprobacion previa, ID 1, intento " + std::to_string(attempt) +
                      "/3: Timeout sin respuesta FC03 valida del ID 1. Bytes recibidos: ninguno");
    }
    EXPECT_THAT(texts<ev::BaudChangeError>(events),
                ElementsAre("ID 1 no pudo verificarse: Timeout sin respuesta FC03 valida del ID "
                            "1. Bytes recibidos: ninguno"));
    // Only reads may have gone out: a broadcast here would move other cards while this one stays
    // unreachable.
    for (const auto& t : traffic()) {
        EXPECT_NE(t.function, 0x06) << "a broadcast went out";
    }
}

TEST_F(BaudChangeWorkerTest, APostCheckFailureNamesOnlyTheFailingCard) {
    bus_.add_card({.slave_id = 1, .baud_code = 3});
    bus_.add_card({.slave_id = 2, .baud_code = 3});
    bus_.add_card({.slave_id = 3, .baud_code = 3});
    // Card 2 moves with the broadcast but keeps reporting code 3.
    bus_.set_card_faults(2, {.raw_reply = fc03_reply(2, 3)});
    const auto events = change(9600, 19200, {{0, 1}, {1, 2}, {2, 3}});

    // Cards 1 and 3 confirm the new rate and are left out of the message; ID 2 is named with the
    // code it returned.
    EXPECT_THAT(texts<ev::BaudChangeError>(events),
                ElementsAre("El cambio a 19200 fue enviado, pero no pudo confirmarse en todas "
                            "las tarjetas: ID 2 devolvio codigo 3"));
    EXPECT_TRUE(of_kind<ev::BaudChangeSuccess>(events).empty());
    // The port has already moved to 19200 when the check fails, so the new active rate is
    // announced even though the change ends in an error.
    EXPECT_EQ(of_kind<ev::BaudActive>(events).size(), 1u);
    const auto seen = traffic();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), fc03(3, 19200));  // the third card is still read
}

TEST_F(BaudChangeWorkerTest, AMissingPortIsReportedWithItsOwnMessage) {
    cards_ = {{0, 1}};
    // Started directly because change() passes the simulated bus's port path.
    start([this] {
        baud_change_worker(serial_, events_, "/dev/velquor-no-such-port", 9600, 19200, cards_);
    });
    const auto events = finish();
    const auto errors = texts<ev::BaudChangeError>(events);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(errors[0].empty());
    // A port that cannot be opened is a foreseen failure and must not end up under the text for
    // unexpected errors.
    EXPECT_THAT(errors[0], ::testing::Not(StartsWith("Error inesperado")));
    // The closing event comes even when the worker never got as far as the bus.
    EXPECT_TRUE(std::holds_alternative<ev::BaudChangeFinished>(events.back()));
}

}  // namespace
}  // namespace velquor::testing
