// The relay walk against simulated cards on a pseudo-terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "procedures/rtu_workers.h"
#include "rtu_worker_fixture.h"

namespace velquor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// Runs sequence_worker in the background against simulated cards and checks it from two sides: the
// requests recorded on the bus and the events it posts. A test adds its cards, builds settings,
// calls start_walk, may change faults or set stop_ while the walk runs, and then calls finish to
// collect the events. A walk without faults switches each card off, lights the relays card by card
// with a zero after each card, and ends with a final pass of zeros. Failures and stops are checked
// as departures from that order. The later tests read the same facts from the WalkOutcome inside
// the finish event.
class SequenceWorkerTest : public RtuWorkerTest {
  protected:
    // The defaults give the shortest complete walk: no pause, one cycle, final pass on. A card is
    // given as {zero-based index, slave ID}, so {0, 7} appears in the messages as "Tarjeta 1" with
    // "ID 7".
    SequenceSettings settings(std::vector<CardConfig> cards, Seconds pause_s = 0s,
                              bool repeat = false, bool turn_off = true) {
        return SequenceSettings{bus_.port_path(), 9600, pause_s, repeat, turn_off, cards};
    }

    void start_walk(SequenceSettings s) {
        // The lambda captures only `this`, so the settings must sit in the fixture before it
        // starts; a reference to the parameter would dangle once start_walk returns.
        walk_settings_ = std::move(s);
        start([this] { sequence_worker(walk_settings_, serial_, stop_, events_); });
    }

    // The running walk can still read this after start_walk has returned, so leave it unchanged
    // until finish.
    SequenceSettings walk_settings_;
};

// Nine writes: masks 1, 2, 4 up to 128, then 0. Each mask has a single bit, so the write that
// lights one relay also drops the one before it, and no zero is needed between them.
std::vector<Traffic> one_card_cycle(int id) {
    std::vector<Traffic> out;
    for (int bit = 0; bit < 8; ++bit) {
        out.push_back(fc15(id, 1 << bit));
    }
    out.push_back(fc15(id, 0));
    return out;
}

TEST_F(SequenceWorkerTest, OneCycleOverTwoCardsWalksEveryRelayInOrderThenSwitchesAllOff) {
    // An echoing adapter sends the worker its own request back, which must not be taken for the
    // card's reply.
    bus_.set_adapter_faults({.echo = true});
    bus_.add_card({.slave_id = 1});
    bus_.add_card({.slave_id = 2});
    start_walk(settings({{0, 1}, {1, 2}}));
    const auto events = finish();

    // Both cards are switched off before the first relay of either one is lit.
    std::vector<Traffic> expected = {fc15(1, 0), fc15(2, 0)};
    for (int id : {1, 2}) {
        for (const auto& t : one_card_cycle(id)) {
            expected.push_back(t);
        }
    }
    expected.push_back(fc15(1, 0));  // the final pass
    expected.push_back(fc15(2, 0));
    // The whole list is compared, so a retry, a missing write or a swapped pair fails here.
    EXPECT_EQ(traffic(), expected);

    // Counters: 2 initial + 18 per-card writes are confirmed; the final pass is not counted.
    const auto successful = of_kind<ev::Successful>(events);
    ASSERT_FALSE(successful.empty());
    EXPECT_EQ(successful.back().count, 20);
    EXPECT_TRUE(of_kind<ev::Errors>(events).empty());
    const auto cycles = of_kind<ev::Cycles>(events);
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0].count, 1);

    // Progress: step restarts at 1 each cycle, total = cards x 8.
    const auto relays = of_kind<ev::Relay>(events);
    // Fatal on mismatch, because the loop below indexes up to relays[15].
    ASSERT_EQ(relays.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        // For i = 11 the event must say step 12 of 16, card_index 1 and bit 3, which is K4 of the
        // second card.
        EXPECT_EQ(relays[i].step, i + 1);
        EXPECT_EQ(relays[i].total, 16);
        EXPECT_EQ(relays[i].card_index, i / 8);
        EXPECT_EQ(relays[i].bit, i % 8);
    }
    // No later status text replaces the running one; the end of the walk is told by
    // SequenceFinished, which must be the last event.
    EXPECT_EQ(of_kind<ev::Status>(events).back().text, "Secuencia en ejecucion");
    ASSERT_TRUE(std::holds_alternative<ev::SequenceFinished>(events.back()));
    EXPECT_FALSE(std::get<ev::SequenceFinished>(events.back()).failed);
    EXPECT_TRUE(std::get<ev::SequenceFinished>(events.back()).unconfirmed_switch_off_ids().empty());
    EXPECT_EQ(bus_.card(1).mask, 0);
    EXPECT_EQ(bus_.card(2).mask, 0);
}

TEST_F(SequenceWorkerTest, ACycleLimitEndsARepeatingWalkAfterThatManyCyclesWithNoStrayStep) {
    bus_.add_card({.slave_id = 4});
    auto s = settings({{0, 4}}, 0s, /*repeat=*/true);
    s.cycle_limit = 2;
    start_walk(s);
    const auto events = finish();

    std::vector<Traffic> expected = {fc15(4, 0)};
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (const auto& t : one_card_cycle(4)) {
            expected.push_back(t);
        }
    }
    expected.push_back(fc15(4, 0));  // the final pass, and no K1 of a third cycle before it
    EXPECT_EQ(traffic(), expected);
    const auto cycles = of_kind<ev::Cycles>(events);
    ASSERT_EQ(cycles.size(), 2u);
    // The count is a running total, so the second event carries 2.
    EXPECT_EQ(cycles.back().count, 2);
    // The limit ends the walk from inside the worker; the stop signal shared with the caller stays
    // clear.
    EXPECT_FALSE(stop_.is_set());
    EXPECT_FALSE(std::get<ev::SequenceFinished>(events.back()).failed);
}

TEST_F(SequenceWorkerTest, StopDuringAPauseEndsItAtOnceAndSwitchesTheCardOff) {
    bus_.add_card({.slave_id = 1});
    bus_.add_card({.slave_id = 2});
    // The 30 s pause is longer than the 10 s given to finish, so the walk can end in time only if
    // the stop cuts the pause short.
    start_walk(settings({{0, 1}, {1, 2}}, /*pause_s=*/30s, /*repeat=*/true));
    ASSERT_TRUE(wait_for_traffic(fc15(1, 0x01)));  // K1 of card 1 is on, the walk pauses 30 s
    // Read before the stop is set, so the 3 s bound covers the wake-up and the switch-off writes
    // that follow.
    const auto stopped_at = std::chrono::steady_clock::now();
    stop_.set();
    const auto events = finish(10s);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 3s);

    EXPECT_THAT(traffic(), ElementsAre(fc15(1, 0), fc15(2, 0), fc15(1, 1),
                                       fc15(1, 0),                // the card's own switch-off
                                       fc15(1, 0), fc15(2, 0)));  // the final pass
    // A cycle cut short by a stop is not counted.
    EXPECT_TRUE(of_kind<ev::Cycles>(events).empty());
    EXPECT_FALSE(std::get<ev::SequenceFinished>(events.back()).failed);
}

TEST_F(SequenceWorkerTest, WithoutSwitchOffOnStopOnlyTheCardSwitchOffRuns) {
    bus_.add_card({.slave_id = 1});
    start_walk(settings({{0, 1}}, 30s, true, /*turn_off=*/false));
    ASSERT_TRUE(wait_for_traffic(fc15(1, 0x01)));
    stop_.set();
    const auto events = finish(10s);
    // The last zero is the card's own switch-off. With turn_off set, a second fc15(1, 0) would
    // follow it, as in the test above.
    EXPECT_THAT(traffic(), ElementsAre(fc15(1, 0), fc15(1, 1), fc15(1, 0)));
    // No final switch-off was asked for, so none is missing.
    EXPECT_TRUE(std::get<ev::SequenceFinished>(events.back()).unconfirmed_switch_off_ids().empty());
}

TEST_F(SequenceWorkerTest, ARelayThatFailsThreeTimesIsFatalAndTheCardStillGoesOff) {
    bus_.add_card({.slave_id = 7});
    // The pause after K1 leaves half a second to install the fault before K2 is written.
    start_walk(settings({{0, 7}}, /*pause_s=*/500ms));
    ASSERT_TRUE(wait_for_traffic(fc15(7, 0x01)));
    // From K2 on the card refuses every write with an exception.
    bus_.set_card_faults(7, {.exception_code = 0x04});
    const auto events = finish();

    EXPECT_THAT(texts<ev::Fatal>(events),
                ElementsAre("Secuencia detenida: Tarjeta 1, K2/bit 1 fallo tres veces."));
    // Two writes of three attempts each give six numbered lines. The final pass tries once and
    // logs a line without an attempt number.
    EXPECT_THAT(texts<ev::Log>(events),
                ElementsAre("Tarjeta 1, K2/bit 1, ID 7, intento 1/3: Excepcion Modbus 0x04",
                            "Tarjeta 1, K2/bit 1, ID 7, intento 2/3: Excepcion Modbus 0x04",
                            "Tarjeta 1, K2/bit 1, ID 7, intento 3/3: Excepcion Modbus 0x04",
                            "Apagado de tarjeta 1, ID 7, intento 1/3: Excepcion Modbus 0x04",
                            "Apagado de tarjeta 1, ID 7, intento 2/3: Excepcion Modbus 0x04",
                            "Apagado de tarjeta 1, ID 7, intento 3/3: Excepcion Modbus 0x04",
                            "No se confirmo apagado final del ID 7: Excepcion Modbus 0x04"));
    // Three failed attempts for K2 and three for the switch-off; the failed try in the final pass
    // is not counted.
    EXPECT_EQ(of_kind<ev::Errors>(events).back().count, 6);
    EXPECT_TRUE(std::get<ev::SequenceFinished>(events.back()).failed);
    EXPECT_THAT(std::get<ev::SequenceFinished>(events.back()).unconfirmed_switch_off_ids(),
                ElementsAre(7));
    // The switch-off was still tried three times after the failure, then once in the final pass.
    const auto seen = traffic();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), fc15(7, 0x02)), 3);
    // The first 1 is the initial switch-off, confirmed before the fault was set.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), fc15(7, 0x00)), 1 + 3 + 1);
}

TEST_F(SequenceWorkerTest, AFailedInitialSwitchOffIsFatalButTheFinalPassCoversEveryCard) {
    bus_.add_card({.slave_id = 1});
    bus_.add_card({.slave_id = 2, .baud_code = 4});  // at 19200 it never hears a 9600 request
    bus_.add_card({.slave_id = 3});
    start_walk(settings({{0, 1}, {1, 2}, {2, 3}}));
    const auto events = finish();

    EXPECT_THAT(texts<ev::Fatal>(events), ElementsAre("No se pudo preparar la tarjeta 2, ID 2."));
    // Card 1 is prepared, card 2 uses up its three attempts, and the worker gives up before card 3
    // is prepared. The final pass then writes to all three, so card 3 gets its only request there.
    EXPECT_THAT(traffic(), ElementsAre(fc15(1, 0), fc15(2, 0), fc15(2, 0), fc15(2, 0), fc15(1, 0),
                                       fc15(2, 0), fc15(3, 0)));
    const auto logs = texts<ev::Log>(events);
    ASSERT_EQ(logs.size(), 4u);
    EXPECT_EQ(logs[0],
              "Apagado inicial de tarjeta 2, ID 2, intento 1/3: Timeout sin respuesta FC15 "
              "valida. Bytes recibidos: ninguno");
    EXPECT_THAT(logs[3], StartsWith("No se confirmo apagado final del ID 2: Timeout"));
    // The failure comes during preparation, so no relay step is announced.
    EXPECT_TRUE(of_kind<ev::Relay>(events).empty());
    EXPECT_TRUE(std::get<ev::SequenceFinished>(events.back()).failed);
    EXPECT_THAT(std::get<ev::SequenceFinished>(events.back()).unconfirmed_switch_off_ids(),
                ElementsAre(2));
}

TEST_F(SequenceWorkerTest, AWriteConfirmedAtTheSecondAttemptIsCountedBothWays) {
    bus_.add_card({.slave_id = 4});
    bus_.set_card_faults(4, {.silent = true});
    start_walk(settings({{0, 4}}));
    // The fault may be lifted only after the first request is on the bus; sooner, the first
    // attempt could be answered and there would be no retry to check.
    ASSERT_TRUE(wait_for_traffic(fc15(4, 0)));
    bus_.set_card_faults(4, {});  // answers from the second attempt on
    const auto events = finish();

    const auto logs = texts<ev::Log>(events);
    ASSERT_GE(logs.size(), 2u);
    EXPECT_THAT(logs[0], StartsWith("Apagado inicial de tarjeta 1, ID 4, intento 1/3: Timeout"));
    EXPECT_EQ(logs[1], "Apagado inicial de tarjeta 1, ID 4, confirmado en intento 2.");
    EXPECT_EQ(of_kind<ev::Errors>(events).back().count, 1);
    // One initial switch-off plus the nine writes of the cycle. The retried write counts once
    // here, and its failed attempt counts once under Errors.
    EXPECT_EQ(of_kind<ev::Successful>(events).back().count, 10);
    EXPECT_FALSE(std::get<ev::SequenceFinished>(events.back()).failed);
}

TEST_F(SequenceWorkerTest, AMissingPortIsFatalAndLeavesNoPortCached) {
    auto s = settings({{0, 1}});
    s.port = "/dev/velquor-no-such-port";
    start_walk(s);
    const auto events = finish();

    const auto fatal = texts<ev::Fatal>(events);
    ASSERT_EQ(fatal.size(), 1u);
    EXPECT_THAT(fatal[0], StartsWith("Error del puerto /dev/velquor-no-such-port: "));
    // Some reason must follow the prefix, but its wording is left open.
    EXPECT_GT(fatal[0].size(), std::string("Error del puerto /dev/velquor-no-such-port: ").size());
    EXPECT_TRUE(std::get<ev::SequenceFinished>(events.back()).failed);
    // No card was written to, so none can have been left on.
    EXPECT_TRUE(std::get<ev::SequenceFinished>(events.back()).unconfirmed_switch_off_ids().empty());
    // With nothing cached, the next operation has to open its port afresh.
    EXPECT_EQ(serial_.lock().port(), nullptr);
}

TEST_F(SequenceWorkerTest, AnAdapterUnpluggedMidWalkEndsTheWalkAsAFailure) {
    bus_.add_card({.slave_id = 1});
    // With repeat on and no cycle limit, the walk cannot finish by itself before the adapter is
    // unplugged.
    start_walk(settings({{0, 1}}, 200ms, true));
    ASSERT_TRUE(wait_for_traffic(fc15(1, 0x02)));
    bus_.unplug();
    const auto events = finish(15s);

    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(std::get<ev::SequenceFinished>(events.back()).failed);
    const auto fatal = texts<ev::Fatal>(events);
    ASSERT_FALSE(fatal.empty());
    // Which relay is hit depends on when the unplugging lands, so only the fixed part of the text
    // is checked.
    EXPECT_THAT(fatal[0], HasSubstr("fallo tres veces"));
}

// What the walk proved travels in its finish event, for the report.
const WalkOutcome& outcome_of(const std::vector<Event>& events) {
    // Static, so that the reference returned after a failed check stays valid. Otherwise the
    // result points into `events`, which the caller must keep alive while using it.
    static const WalkOutcome none;
    const auto* finished = std::get_if<ev::SequenceFinished>(&events.back());
    EXPECT_NE(finished, nullptr);
    return finished != nullptr ? finished->outcome : none;
}

// The FC15 request of `slave_id` that writes `mask`.
bool writes(const sim::BusExchange& exchange, int slave_id, int mask) {
    // In an FC15 request, byte 7 is the first data byte, after the ID, function, address, quantity
    // and byte count. Eight relays fit in it, and the size check keeps f[7] in range.
    const Bytes& f = exchange.request;
    return f.size() >= 8 && f[0] == slave_id && f[1] == 0x0F && f[7] == mask;
}

TEST_F(SequenceWorkerTest, ACardGoingSilentIsInTheOutcomeRelayByRelay) {
    for (int id : {1, 2, 3}) {
        bus_.add_card({.slave_id = id});
    }
    // Card 2 answers up to its K3, then nothing more.
    bus_.set_trace([this](const sim::BusExchange& exchange) {
        // Acting only once K3 has its reply keeps K3 confirmed and makes K4 the first write to go
        // unanswered.
        if (writes(exchange, 2, 0x04) && exchange.reply) {
            bus_.set_card_faults(2, {.silent = true});
        }
    });
    start_walk(settings({{0, 1}, {1, 2}, {2, 3}}));
    const auto events = finish(30s);
    const WalkOutcome& o = outcome_of(events);

    EXPECT_EQ(o.ending, WalkEnding::failed);
    EXPECT_THAT(o.failures,
                ElementsAre("Secuencia detenida: Tarjeta 2, K4/bit 3 fallo tres veces."));
    EXPECT_EQ(o.failures, texts<ev::Fatal>(events));
    // Card 1 was walked in full, but a cycle counts only when the walk has gone through all the
    // cards.
    EXPECT_EQ(o.cycles, 0);
    // Here that is 3 initial switch-offs, 9 writes to card 1 and K1 to K3 of card 2, so 15. The
    // failed attempts are 3 for K4 and 3 for the switch-off after it, so 6.
    EXPECT_EQ(o.confirmed_writes, of_kind<ev::Successful>(events).back().count);
    EXPECT_EQ(o.failed_attempts, of_kind<ev::Errors>(events).back().count);
    ASSERT_EQ(o.cards.size(), 3u);

    const CardOutcome& first = o.cards[0];
    EXPECT_EQ(first.id, 1);
    for (const RelayOutcome& relay : first.relays) {
        EXPECT_EQ(relay, (RelayOutcome{1, 1, 1, 1}));
    }
    // The initial switch-off and the one after K8. The final pass is kept apart, in
    // final_switch_off.
    EXPECT_EQ(first.switch_offs, 2);
    EXPECT_EQ(first.confirmed_switch_offs, 2);
    EXPECT_EQ(first.final_switch_off, FinalSwitchOff::confirmed);

    const CardOutcome& silent = o.cards[1];
    EXPECT_EQ(silent.index, 1);
    EXPECT_EQ(silent.id, 2);
    for (int bit = 0; bit < 3; ++bit) {
        EXPECT_EQ(silent.relays[bit], (RelayOutcome{1, 1, 1, 1})) << "K" << bit + 1;
    }
    // K4 was written once, was not confirmed, and took three attempts.
    EXPECT_EQ(silent.relays[3], (RelayOutcome{1, 0, 3, 3}));
    for (int bit = 4; bit < RELAY_COUNT; ++bit) {
        EXPECT_FALSE(silent.relays[bit].tested()) << "K" << bit + 1;
    }
    EXPECT_EQ(silent.switch_offs, 2);  // the initial one, and the one after its K4 failed
    EXPECT_EQ(silent.confirmed_switch_offs, 1);
    EXPECT_EQ(silent.final_switch_off, FinalSwitchOff::not_confirmed);

    const CardOutcome& never_walked = o.cards[2];
    // Its relays equal those of a fresh CardOutcome, yet the card still has its initial switch-off
    // and its place in the final pass.
    EXPECT_EQ(never_walked.relays, CardOutcome{}.relays);
    EXPECT_EQ(never_walked.switch_offs, 1);
    EXPECT_EQ(never_walked.final_switch_off, FinalSwitchOff::confirmed);
}

TEST_F(SequenceWorkerTest, AWholeCycleWithARetryIsCompletedAndCountsTheRetry) {
    bus_.add_card({.slave_id = 6});
    // The first attempt of K5 goes unanswered, the second is answered.
    bus_.set_trace([this](const sim::BusExchange& exchange) {
        // 0x08 is K4: its reply turns the silence on. 0x10 is K5: its first unanswered request
        // turns the silence off again, so exactly one attempt fails.
        if (writes(exchange, 6, 0x08) && exchange.reply) {
            bus_.set_card_faults(6, {.silent = true});
        } else if (writes(exchange, 6, 0x10) && !exchange.reply) {
            bus_.set_card_faults(6, {});
        }
    });
    // Index 4 on the only card shows that the outcome keeps the configured index and not the
    // position in the list.
    start_walk(settings({{4, 6}}));
    const auto events = finish();
    const WalkOutcome& o = outcome_of(events);

    EXPECT_EQ(o.ending, WalkEnding::completed);
    EXPECT_EQ(o.cycles, 1);
    EXPECT_EQ(o.failed_attempts, 1);
    EXPECT_EQ(o.confirmed_writes, 10);
    const CardOutcome& card = o.cards.at(0);
    EXPECT_EQ(card.index, 4);
    EXPECT_EQ(card.relays[4], (RelayOutcome{1, 1, 2, 2}));
    EXPECT_EQ(card.relays[5], (RelayOutcome{1, 1, 1, 1}));
    EXPECT_EQ(card.final_switch_off, FinalSwitchOff::confirmed);
}

// A card that falls behind: from K2 on it answers each write only after the reply time-out. A
// late reply belongs to the write before, so it must confirm neither that write nor the next
// attempt or request to the same card; each one is logged as discarded.
TEST_F(SequenceWorkerTest, RepliesAfterTheTimeOutConfirmNothingAndAreLoggedAsDiscarded) {
    bus_.add_card({.slave_id = 1});
    bus_.set_trace([this](const sim::BusExchange& exchange) {
        if (writes(exchange, 1, 0x01) && exchange.reply) {
            bus_.set_card_faults(1, {.delay = 900ms});
        }
    });
    start_walk(settings({{0, 1}}, /*pause_s=*/100ms));
    const auto events = finish(30s);
    const WalkOutcome& o = outcome_of(events);

    // Only what the card answered in time is confirmed: the initial switch-off and K1.
    const auto masks = of_kind<ev::Mask>(events);
    ASSERT_EQ(masks.size(), 2u);
    EXPECT_EQ(masks[0].mask, 0);
    EXPECT_EQ(masks[1].mask, 0x01);
    EXPECT_THAT(texts<ev::Fatal>(events),
                ElementsAre("Secuencia detenida: Tarjeta 1, K2/bit 1 fallo tres veces."));
    EXPECT_EQ(o.confirmed_writes, 2);
    EXPECT_EQ(o.cards.at(0).relays[1].confirmed_writes, 0);
    EXPECT_NE(o.cards.at(0).final_switch_off, FinalSwitchOff::confirmed);

    // Three attempts of K2, three of the card's switch-off, one final switch-off: each timed out,
    // and each reply that came afterwards is named as discarded, right after its attempt.
    const auto logs = texts<ev::Log>(events);
    for (const auto& line : logs) {
        EXPECT_THAT(line, ::testing::Not(HasSubstr("confirmado en intento"))) << line;
    }
    const std::string late_k2 =
        "Tarjeta 1, K2/bit 1, ID 1: respuesta tardia descartada: 01 0F 00 00 00 08 54 0D";
    const std::string late_off =
        "Apagado de tarjeta 1, ID 1: respuesta tardia descartada: 01 0F 00 00 00 08 54 0D";
    EXPECT_EQ(std::count(logs.begin(), logs.end(), late_k2), 3) << ::testing::PrintToString(logs);
    EXPECT_EQ(std::count(logs.begin(), logs.end(), late_off), 3);
    ASSERT_GE(logs.size(), 2u);
    EXPECT_THAT(logs[0], StartsWith("Tarjeta 1, K2/bit 1, ID 1, intento 1/3: Timeout"));
    EXPECT_EQ(logs[1], late_k2);
}

// A slow card that still answers within the time-out: every write is confirmed at its first
// attempt and the next request follows its reply at once, with no wait for a late reply.
TEST_F(SequenceWorkerTest, ASlowCardWithinTheTimeOutIsConfirmedWithoutAnyWaitForLateReplies) {
    bus_.add_card({.slave_id = 1});
    bus_.set_card_faults(1, {.delay = 500ms});
    start_walk(settings({{0, 1}}));
    const auto events = finish(30s);

    EXPECT_TRUE(texts<ev::Log>(events).empty()) << ::testing::PrintToString(texts<ev::Log>(events));
    EXPECT_EQ(outcome_of(events).confirmed_writes, 10);
    const auto frames = bus_.received();
    ASSERT_EQ(frames.size(), 11u);
    for (std::size_t i = 1; i < frames.size(); ++i) {
        // The card's 500 ms and the round trip; a wait for a late reply would add 750 ms.
        EXPECT_LT(frames[i].time - frames[i - 1].time, 500ms + 350ms) << "request " << i;
    }
}

TEST_F(SequenceWorkerTest, AStopAfterAWholeCycleEndsTheOutcomeAsStopped) {
    bus_.add_card({.slave_id = 1});
    start_walk(settings({{0, 1}}, /*pause_s=*/50ms, /*repeat=*/true));
    // Initial switch-off, a whole cycle, and the K1 of the second.
    ASSERT_TRUE(bus_.wait_for_frames(1 + 9 + 1, 10s));
    stop_.set();
    const auto events = finish();
    const WalkOutcome& o = outcome_of(events);

    EXPECT_EQ(o.ending, WalkEnding::stopped);
    // Compared with the posted count and not with a fixed number, since the walk may go on a
    // little before the stop takes hold.
    EXPECT_EQ(o.cycles, of_kind<ev::Cycles>(events).back().count);
    EXPECT_GE(o.cycles, 1);
    // K1 was lit in the finished cycle and again in the one that followed.
    EXPECT_GE(o.cards.at(0).relays[0].writes, 2);
    EXPECT_TRUE(o.cards.at(0).relays[0].confirmed());
    EXPECT_EQ(o.cards.at(0).final_switch_off, FinalSwitchOff::confirmed);
}

TEST_F(SequenceWorkerTest, APortThatDoesNotOpenLeavesAFailedOutcomeWithNothingConfirmed) {
    auto s = settings({{0, 1}, {1, 2}});
    s.port = "/dev/velquor-no-such-port";
    start_walk(s);
    const auto events = finish();
    const WalkOutcome& o = outcome_of(events);

    EXPECT_EQ(o.ending, WalkEnding::failed);
    EXPECT_EQ(o.failures, texts<ev::Fatal>(events));
    // Each configured card has an entry even though the port did not open.
    ASSERT_EQ(o.cards.size(), 2u);
    for (const CardOutcome& card : o.cards) {
        EXPECT_EQ(card.switch_offs, 0);
        EXPECT_EQ(card.final_switch_off, FinalSwitchOff::not_confirmed);
    }
    // The report says so, yet no card was written to: none is named as maybe left on.
    EXPECT_FALSE(o.cards_reached);
    EXPECT_TRUE(o.unconfirmed_switch_off_ids().empty());
}

}  // namespace
}  // namespace velquor::testing
