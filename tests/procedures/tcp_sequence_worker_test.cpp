// The Ethernet relay walk against simulated cards on loopback, by Modbus TCP and by the text
// protocol.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../net/loopback_support.h"
#include "procedures/tcp_workers.h"
#include "tcp_card_fixture.h"

namespace velquor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using namespace std::chrono_literals;

class TcpSequenceWorkerTest : public TcpCardTest {
  protected:
    void start_walk(TcpSequenceSettings settings) {
        settings_ = std::move(settings);
        start([this] { tcp_sequence_worker(settings_, stop_, events_); });
    }

    TcpSequenceSettings walk(Seconds pause_s, bool repeat, bool turn_off) {
        return {connection(), pause_s, repeat, turn_off};
    }

    static bool failed(const std::vector<Event>& events) {
        EXPECT_FALSE(events.empty());
        const auto* finished = std::get_if<ev::TcpSequenceFinished>(&events.back());
        EXPECT_NE(finished, nullptr) << "the last event is " << kind_of(events.back());
        EXPECT_EQ(of_kind<ev::TcpSequenceFinished>(events).size(), 1u);
        return finished != nullptr && finished->failed;
    }

    // Whether the finish event says the final switch-off was asked for and not confirmed.
    static bool switch_off_unconfirmed(const std::vector<Event>& events) {
        const auto* finished = std::get_if<ev::TcpSequenceFinished>(&events.back());
        return finished != nullptr && finished->switch_off_unconfirmed();
    }

    std::string connecting() {
        return "Conectando a 127.0.0.1:" + std::to_string(card().port()) + "...";
    }

    TcpSequenceSettings settings_;
};

const std::vector<int> kOneCycle = {0, 1, 2, 4, 8, 16, 32, 64, 128, 0};

// What the walk proved travels in its finish event, for the report.
const WalkOutcome& tcp_walk_outcome_of(const std::vector<Event>& events) {
    static const WalkOutcome none;
    const auto* finished = std::get_if<ev::TcpSequenceFinished>(&events.back());
    return finished != nullptr ? finished->outcome : none;
}

TEST_P(TcpSequenceWorkerTest, OneCycleWithoutRepeatConfirmsElevenCommands) {
    set_card_mask(0xA5);
    start_walk(walk(0s, false, true));
    const auto events = finish();

    EXPECT_FALSE(failed(events));
    EXPECT_FALSE(switch_off_unconfirmed(events));
    std::vector<int> expected_writes = kOneCycle;
    expected_writes.push_back(0);  // the final switch-off
    EXPECT_EQ(written_masks(), expected_writes);
    EXPECT_EQ(card_mask(), 0);
    EXPECT_EQ(card().connections_accepted(), 1u);

    // Every write is read back: the health check, then a write and a read per command.
    std::vector<std::string> expected_requests;
    if (modbus()) {
        expected_requests = {"status", "read"};
        for (int mask : expected_writes) {
            expected_requests.push_back("write " + std::to_string(mask));
            expected_requests.push_back("read");
        }
    } else {
        expected_requests = {"STATUS"};
        for (int mask : expected_writes) {
            expected_requests.push_back("write " + std::to_string(mask));
            expected_requests.push_back("STATUS");
        }
    }
    EXPECT_EQ(requests(), expected_requests);

    const auto successful = of_kind<ev::TcpSuccessful>(events);
    ASSERT_EQ(successful.size(), 11u);
    EXPECT_EQ(successful.back().count, 11);
    std::vector<int> masks;
    for (const auto& m : of_kind<ev::TcpMask>(events)) {
        masks.push_back(m.mask);
    }
    EXPECT_EQ(masks, expected_writes);
    const auto relays = of_kind<ev::TcpRelay>(events);
    ASSERT_EQ(relays.size(), 8u);
    for (int bit = 0; bit < 8; ++bit) {
        EXPECT_EQ(relays[bit].bit, bit);
        EXPECT_EQ(relays[bit].step, bit + 1);
        EXPECT_EQ(relays[bit].total, 8);
    }
    const auto cycles = of_kind<ev::TcpCycles>(events);
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0].count, 1);
    EXPECT_TRUE(of_kind<ev::TcpErrors>(events).empty());
    EXPECT_TRUE(texts<ev::TcpLog>(events).empty());
    EXPECT_TRUE(texts<ev::TcpFatal>(events).empty());
    EXPECT_THAT(texts<ev::TcpStatus>(events),
                ElementsAre(connecting(), "Conexion y hardware de salidas OK"));
    const auto health = texts<ev::TcpHealth>(events);
    ASSERT_EQ(health.size(), 1u);
    if (modbus()) {
        EXPECT_EQ(health[0], "Modbus TCP · Unit ID 1 · puerto reportado 502 · IO=OK");
    } else {
        EXPECT_THAT(health[0], StartsWith("OK FW=2.7.4 MASK=165 IO=OK"));
    }
}

TEST_P(TcpSequenceWorkerTest, WithoutFinalSwitchOffTenCommands) {
    start_walk(walk(0s, false, false));
    const auto events = finish();
    EXPECT_FALSE(failed(events));
    EXPECT_EQ(written_masks(), kOneCycle);
    EXPECT_EQ(of_kind<ev::TcpSuccessful>(events).back().count, 10);
}

TEST_P(TcpSequenceWorkerTest, RelayFailingOnceIsConfirmedOnAFreshConnection) {
    silence_writes_of(0x10, 1);
    start_walk(walk(0s, false, true));
    const auto events = finish();

    EXPECT_FALSE(failed(events));
    const auto logs = texts<ev::TcpLog>(events);
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_THAT(logs[0], StartsWith("K5/bit 4, intento 1/3: "));
    EXPECT_EQ(logs[1], "K5/bit 4, confirmado en intento 2.");
    const auto errors = of_kind<ev::TcpErrors>(events);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].count, 1);
    // The failed attempt dropped the connection; the retry made a new one.
    EXPECT_EQ(card().connections_accepted(), 2u);
    EXPECT_THAT(texts<ev::TcpStatus>(events),
                ElementsAre(connecting(), "Conexion y hardware de salidas OK", connecting()));
    EXPECT_EQ(of_kind<ev::TcpSuccessful>(events).back().count, 11);
    EXPECT_EQ(card_mask(), 0);
}

TEST_P(TcpSequenceWorkerTest, RelayFailingThreeTimesEndsTheWalkAndTheFinalSwitchOffRuns) {
    refuse_writes_of(0x04);
    start_walk(walk(0s, true, true));
    const auto events = finish();

    EXPECT_TRUE(failed(events));
    EXPECT_THAT(texts<ev::TcpFatal>(events),
                ElementsAre("Error " + protocol() + ": K3 fallo despues de 3 intentos"));
    EXPECT_EQ(written_masks(), (std::vector<int>{0, 1, 2, 4, 4, 4, 0}));
    EXPECT_EQ(of_kind<ev::TcpErrors>(events).back().count, 3);
    EXPECT_EQ(card().connections_accepted(), 4u);
    EXPECT_TRUE(of_kind<ev::TcpCycles>(events).empty());
    EXPECT_EQ(card_mask(), 0);
}

TEST_P(TcpSequenceWorkerTest, ACycleLimitEndsARepeatingWalkAfterThatManyCyclesWithNoStrayStep) {
    auto settings = walk(0s, /*repeat=*/true, /*turn_off=*/true);
    settings.cycle_limit = 3;
    start_walk(settings);
    const auto events = finish();

    EXPECT_FALSE(failed(events));
    std::vector<int> expected_writes = {0};  // the initial switch-off
    for (int cycle = 0; cycle < 3; ++cycle) {
        expected_writes.insert(expected_writes.end(), kOneCycle.begin() + 1, kOneCycle.end());
    }
    expected_writes.push_back(0);  // the final switch-off, and no K1 of a fourth cycle before it
    EXPECT_EQ(written_masks(), expected_writes);
    const auto cycles = of_kind<ev::TcpCycles>(events);
    ASSERT_EQ(cycles.size(), 3u);
    EXPECT_EQ(cycles.back().count, 3);
    EXPECT_EQ(of_kind<ev::TcpRelay>(events).size(), 24u);
    EXPECT_FALSE(stop_.is_set());
    EXPECT_EQ(card_mask(), 0);
}

TEST_P(TcpSequenceWorkerTest, ACycleLimitDoesNotOutlastAStop) {
    auto settings = walk(30s, /*repeat=*/true, /*turn_off=*/true);
    settings.cycle_limit = 5;
    start_walk(settings);
    ASSERT_TRUE(wait_for_card_mask(0x01));
    stop_.set();
    const auto events = finish();

    EXPECT_FALSE(failed(events));
    EXPECT_EQ(written_masks(), (std::vector<int>{0, 1, 0}));
    EXPECT_TRUE(of_kind<ev::TcpCycles>(events).empty());
}

// The pause is long enough that the stop always lands in the pause after K1 (or in K1's read-back,
// which ends the same way).
TEST_P(TcpSequenceWorkerTest, StopDuringAPauseWithoutTurnOffLeavesTheRelayOn) {
    start_walk(walk(30s, true, false));
    ASSERT_TRUE(wait_for_card_mask(0x01));
    stop_.set();
    const auto events = finish();

    EXPECT_FALSE(failed(events));
    // The relay stays on as asked: no switch-off was due.
    EXPECT_FALSE(switch_off_unconfirmed(events));
    EXPECT_EQ(written_masks(), (std::vector<int>{0, 1}));
    EXPECT_EQ(card_mask(), 0x01);
    EXPECT_TRUE(of_kind<ev::TcpCycles>(events).empty());
    EXPECT_EQ(of_kind<ev::TcpSuccessful>(events).back().count, 2);
    EXPECT_EQ(card().connections_accepted(), 1u);
}

TEST_P(TcpSequenceWorkerTest, StopDuringAPauseWithTurnOffSwitchesAllOff) {
    start_walk(walk(30s, true, true));
    ASSERT_TRUE(wait_for_card_mask(0x01));
    stop_.set();
    const auto events = finish();

    EXPECT_FALSE(failed(events));
    EXPECT_EQ(written_masks(), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(card_mask(), 0);
    EXPECT_TRUE(of_kind<ev::TcpCycles>(events).empty());
    EXPECT_EQ(of_kind<ev::TcpSuccessful>(events).back().count, 3);
    EXPECT_EQ(of_kind<ev::TcpMask>(events).back().mask, 0);
}

TEST_P(TcpSequenceWorkerTest, StopDuringTheInitialSwitchOffDoesNotEndItsAttempts) {
    silence_writes_of(0x00, 1);
    stop_.set();
    start_walk(walk(0s, true, true));
    const auto events = finish();

    EXPECT_FALSE(failed(events));
    // Initial switch-off on its second attempt, no cycle, then the final switch-off.
    EXPECT_EQ(written_masks(), (std::vector<int>{0, 0, 0}));
    EXPECT_THAT(texts<ev::TcpLog>(events),
                ElementsAre(StartsWith("Apagado inicial, intento 1/3: "),
                            "Apagado inicial, confirmado en intento 2."));
    EXPECT_TRUE(of_kind<ev::TcpRelay>(events).empty());
    EXPECT_EQ(of_kind<ev::TcpSuccessful>(events).back().count, 2);
}

// A card that stops answering relay writes, with the longest time-out the tab allows: the stop
// cuts the write that waits instead of sitting out its time-out, and the final switch-off still
// runs, on a fresh connection. A cut request is the stop taking effect, not a failed attempt.
TEST_P(TcpSequenceWorkerTest, AStopCutsARelayWriteThatWaitsAndTheFinalSwitchOffStillRuns) {
    silence_writes_of(0x01, 1);
    start_walk({connection(10s), 0s, true, true});
    ASSERT_TRUE(wait_for_card_mask(0x01));  // the unanswered write is still carried out
    const auto stopped = std::chrono::steady_clock::now();
    stop_.set();
    const auto events = finish(std::chrono::seconds(5));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - stopped;

    EXPECT_LT(took.count(), 0.5);
    EXPECT_FALSE(failed(events));
    EXPECT_EQ(written_masks(), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(card_mask(), 0);
    EXPECT_TRUE(texts<ev::TcpLog>(events).empty());
    EXPECT_TRUE(of_kind<ev::TcpErrors>(events).empty());
    EXPECT_TRUE(texts<ev::TcpFatal>(events).empty());
    EXPECT_EQ(card().connections_accepted(), 2u);
    // For the report: a walk the user stopped, whose cut K1 write is no attempt of the card's.
    const WalkOutcome& o = tcp_walk_outcome_of(events);
    EXPECT_EQ(o.ending, WalkEnding::stopped);
    EXPECT_EQ(o.failed_attempts, 0);
    EXPECT_FALSE(o.cards.at(0).relays[0].tested());
    EXPECT_EQ(o.cards.at(0).final_switch_off, FinalSwitchOff::confirmed);
}

// The same while the walk still checks the card: the status read that waits is cut, no relay is
// switched on, and the final switch-off runs.
TEST_P(TcpSequenceWorkerTest, AStopCutsTheHealthCheckThatWaits) {
    if (modbus()) {
        modbus_card_->set_faults({.delivery = {.silent = true}, .times = 1});
    } else {
        text_card_->set_faults({.delivery = {.silent = true}, .times = 1});
    }
    set_card_mask(0x20);
    start_walk({connection(10s), 0s, true, true});
    ASSERT_TRUE(card().wait_for_requests(1, std::chrono::seconds(5)));
    const auto stopped = std::chrono::steady_clock::now();
    stop_.set();
    const auto events = finish(std::chrono::seconds(5));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - stopped;

    EXPECT_LT(took.count(), 0.5);
    EXPECT_FALSE(failed(events));
    EXPECT_TRUE(of_kind<ev::TcpRelay>(events).empty());
    EXPECT_TRUE(texts<ev::TcpHealth>(events).empty());
    EXPECT_EQ(written_masks(), (std::vector<int>{0}));
    EXPECT_EQ(card_mask(), 0);
    // The cut request's reply could still come: the switch-off does not wait behind it.
    EXPECT_EQ(card().connections_accepted(), 2u);
    EXPECT_EQ(tcp_walk_outcome_of(events).ending, WalkEnding::stopped);
}

TEST_P(TcpSequenceWorkerTest, OutputsReportedUnhealthyAtStartEndTheWalkBeforeAnyRelay) {
    set_outputs_healthy(false);
    start_walk(walk(0s, true, true));
    const auto events = finish();

    EXPECT_TRUE(failed(events));
    EXPECT_TRUE(of_kind<ev::TcpRelay>(events).empty());
    EXPECT_TRUE(texts<ev::TcpHealth>(events).empty());
    const auto fatal = texts<ev::TcpFatal>(events);
    ASSERT_FALSE(fatal.empty());
    EXPECT_EQ(fatal[0], "Error " + protocol() + ": El controlador de salidas reporta una falla");
    if (modbus()) {
        // The Modbus read-back does not look at the health register: the switch-off is confirmed.
        EXPECT_EQ(fatal.size(), 1u);
        EXPECT_EQ(written_masks(), (std::vector<int>{0}));
        EXPECT_FALSE(switch_off_unconfirmed(events));
    } else {
        // The text read-back requires IO=OK, so the final switch-off cannot be confirmed.
        EXPECT_EQ(fatal.size(), 2u);
        EXPECT_EQ(fatal.back(), "No se pudo confirmar el apagado final. Revise la tarjeta.");
        EXPECT_EQ(written_masks(), (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(of_kind<ev::TcpErrors>(events).back().count, 3);
        EXPECT_TRUE(switch_off_unconfirmed(events));
    }
}

TEST_P(TcpSequenceWorkerTest, CardThatRefusesTheConnection) {
    TcpSequenceSettings settings = walk(0s, true, true);
    settings.connection.port = closed_loopback_port();
    start_walk(settings);
    const auto events = finish();

    EXPECT_TRUE(failed(events));
    EXPECT_TRUE(switch_off_unconfirmed(events));
    const auto fatal = texts<ev::TcpFatal>(events);
    ASSERT_EQ(fatal.size(), 2u);
    EXPECT_THAT(fatal[0], StartsWith("Error " + protocol() + ": "));
    EXPECT_EQ(fatal[1], "No se pudo confirmar el apagado final. Revise la tarjeta.");
    // The failed connect's client is still held, so the first attempt of the final switch-off
    // fails at once; the other two connect anew.
    const auto logs = texts<ev::TcpLog>(events);
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[0], "Apagado final, intento 1/3: La conexion TCP no esta abierta");
    EXPECT_THAT(logs[1], StartsWith("Apagado final, intento 2/3: "));
    EXPECT_THAT(logs[2], StartsWith("Apagado final, intento 3/3: "));
    EXPECT_EQ(texts<ev::TcpStatus>(events).size(), 3u);
}

TEST_P(TcpSequenceWorkerTest, AWholeCleanCycleIsInTheOutcomeRelayByRelay) {
    start_walk(walk(0s, false, true));
    const auto events = finish();
    ASSERT_FALSE(failed(events));
    const WalkOutcome& o = tcp_walk_outcome_of(events);

    EXPECT_EQ(o.ending, WalkEnding::completed);
    EXPECT_EQ(o.cycles, 1);
    EXPECT_EQ(o.confirmed_writes, of_kind<ev::TcpSuccessful>(events).back().count);
    EXPECT_EQ(o.failed_attempts, 0);
    EXPECT_TRUE(o.failures.empty());
    ASSERT_EQ(o.cards.size(), 1u);
    const CardOutcome& card = o.cards[0];
    // Only Modbus TCP names the card by a unit ID.
    EXPECT_EQ(card.id, modbus() ? 1 : 0);
    for (const RelayOutcome& relay : card.relays) {
        EXPECT_EQ(relay, (RelayOutcome{1, 1, 1, 1}));
    }
    EXPECT_EQ(card.switch_offs, 2);  // before the cycle and after it
    EXPECT_EQ(card.confirmed_switch_offs, 2);
    EXPECT_EQ(card.final_switch_off, FinalSwitchOff::confirmed);
    EXPECT_LE(o.started_at, o.ended_at);
}

TEST_P(TcpSequenceWorkerTest, ARelayThatFailsIsInTheOutcomeWithItsAttemptsAndTheFatalText) {
    silence_writes_of(0x02, 1);  // K2 is confirmed at its second attempt
    refuse_writes_of(0x04);      // K3 never is
    start_walk(walk(0s, true, true));
    const auto events = finish();
    ASSERT_TRUE(failed(events));
    const WalkOutcome& o = tcp_walk_outcome_of(events);

    EXPECT_EQ(o.ending, WalkEnding::failed);
    EXPECT_EQ(o.failures, texts<ev::TcpFatal>(events));
    EXPECT_EQ(o.failed_attempts, of_kind<ev::TcpErrors>(events).back().count);
    EXPECT_EQ(o.confirmed_writes, of_kind<ev::TcpSuccessful>(events).back().count);
    EXPECT_EQ(o.cycles, 0);
    const CardOutcome& card = o.cards.at(0);
    EXPECT_EQ(card.relays[0], (RelayOutcome{1, 1, 1, 1}));
    EXPECT_EQ(card.relays[2], (RelayOutcome{1, 0, 3, 3}));
    for (int bit = 3; bit < RELAY_COUNT; ++bit) {
        EXPECT_FALSE(card.relays[bit].tested()) << "K" << bit + 1;
    }
    EXPECT_EQ(card.switch_offs, 1);
    EXPECT_EQ(card.final_switch_off, FinalSwitchOff::confirmed);
}

TEST_P(TcpSequenceWorkerTest, AStopEndsTheOutcomeAsStoppedAndAFinalSwitchOffNotAskedForIsSaidSo) {
    start_walk(walk(30s, true, false));
    ASSERT_TRUE(wait_for_card_mask(0x01));
    stop_.set();
    const auto events = finish();
    const WalkOutcome& o = tcp_walk_outcome_of(events);

    EXPECT_EQ(o.ending, WalkEnding::stopped);
    EXPECT_EQ(o.cycles, 0);
    EXPECT_EQ(o.cards.at(0).relays[0], (RelayOutcome{1, 1, 1, 1}));
    EXPECT_FALSE(o.cards.at(0).relays[1].tested());
    EXPECT_EQ(o.cards.at(0).final_switch_off, FinalSwitchOff::not_requested);
}

INSTANTIATE_TEST_SUITE_P(Protocols, TcpSequenceWorkerTest,
                         ::testing::Values(std::string(MODBUS_TCP), std::string(TEXT_TCP)),
                         protocol_name);

// Only Modbus TCP carries a unit ID.
class TcpSequenceUnitIdTest : public WorkerTest {};

TEST_F(TcpSequenceUnitIdTest, ReportedUnitIdMismatchEndsTheWalkBeforeAnyRelayCommand) {
    sim::ModbusTcpCard card(sim::ModbusCardKind::relay, 3);
    const TcpSequenceSettings settings{
        {card.host(), card.port(), 1, 1s, MODBUS_TCP, NETWORK_ETHERNET}, 0s, true, false};
    start([&] { tcp_sequence_worker(settings, stop_, events_); });
    const auto events = finish();

    EXPECT_THAT(texts<ev::TcpFatal>(events),
                ElementsAre("Error Modbus TCP: El equipo reporto Unit ID 3; se esperaba 1"));
    ASSERT_TRUE(std::holds_alternative<ev::TcpSequenceFinished>(events.back()));
    EXPECT_TRUE(std::get<ev::TcpSequenceFinished>(events.back()).failed);
    EXPECT_TRUE(of_kind<ev::TcpRelay>(events).empty());
    // Only the status registers were asked for: no coil read, no write.
    const auto requests = card.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].at(7), 0x03);
}

}  // namespace
}  // namespace velquor::testing
