// Bringing a bus whose cards listen at several rates to one rate, against simulated cards on a
// pseudo-terminal: the traffic of each group, where a failure leaves every card, a stop between
// two groups.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "procedures/log_texts.h"
#include "procedures/unify_worker.h"
#include "rtu/frames.h"
#include "rtu_worker_fixture.h"
#include "tests/support/bus_rates.h"

namespace velquor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Optional;

// Drives unify_worker against simulated cards and compares three views of one run: the frames on
// the line, the code each card holds afterwards and the events and log lines reported. SetUp fills
// both the bus and found_, the scan result the worker is told about; a test may then arrange a
// fault or a stop before calling unify(), which runs the worker and collects its events. The
// helpers finished() and unify_log() read what unify() gathered, so they come after it. The last
// test needs no bus: it checks how settings are grouped, worded and refused.
class UnifyWorkerTest : public RtuWorkerTest {
  protected:
    // Cards 1 at 9600, 2 and 6 at 19200, 5 at 1200, 9 at 38400, found in that order.
    void SetUp() override {
        bus_.add_card({.slave_id = 1, .baud_code = CODE_9600});
        bus_.add_card({.slave_id = 2, .baud_code = CODE_19200});
        bus_.add_card({.slave_id = 5, .baud_code = CODE_1200});
        bus_.add_card({.slave_id = 6, .baud_code = CODE_19200});
        bus_.add_card({.slave_id = 9, .baud_code = CODE_38400});
        // Must mirror the cards added above, in the same order, because the worker gets its cards
        // from this list. The order also decides the groups: 19200 comes first through ID 2, then
        // 1200, then 38400.
        found_ = {{1, 9600, CODE_9600},
                  {2, 19200, CODE_19200},
                  {5, 1200, CODE_1200},
                  {6, 19200, CODE_19200},
                  {9, 38400, CODE_38400}};
    }

    // Runs one whole unification of found_ to the target and returns the events of the general
    // channel; those of the unification itself are left in unify_. Whatever the outcome, the run
    // has to end with exactly one UnifyFinished, so every test that calls this checks that too.
    std::vector<Event> unify(int target) {
        const auto settings = unify_settings(bus_.port_path(), target, unify_cards(found_));
        EXPECT_TRUE(settings.ok());
        settings_ = *settings;
        // The worker is handed members rather than locals of this method, so what it refers to
        // lives as long as the fixture.
        start([this] { unify_worker(settings_, serial_, stop_, events_, unify_events_); });
        auto events = finish(std::chrono::seconds(30));
        // Drained only after finish(), so that the closing event is among those taken.
        while (auto e = unify_events_.try_take()) {
            unify_.push_back(std::move(*e));
        }
        EXPECT_FALSE(unify_.empty());
        // back() on an empty vector is undefined, and the expectation above does not leave the
        // method, hence the guard.
        if (!unify_.empty()) {
            EXPECT_TRUE(std::holds_alternative<ev::UnifyFinished>(unify_.back()));
        }
        EXPECT_EQ(of_kind<ev::UnifyFinished>(unify_).size(), 1u);
        return events;
    }

    // Needs a preceding unify(), since back() requires at least one UnifyFinished in unify_.
    ev::UnifyFinished finished() const { return of_kind<ev::UnifyFinished>(unify_).back(); }

    std::vector<std::string> unify_log() const {
        std::vector<std::string> lines;
        for (const auto& e : unify_) {
            // An event without a log text is skipped, so the line count can be smaller than the
            // event count.
            if (auto text = log_entry(e)) {
                lines.push_back(*text);
            }
        }
        return lines;
    }

    std::vector<ev::ScanCard> found_;
    UnifySettings settings_;
    // Carries the progress and the end of the unification; the BaudActive and Log events that the
    // tests count arrive through the other channel, events_.
    UnifyEventChannel unify_events_;
    std::vector<UnifyEvent> unify_;
};

TEST_F(UnifyWorkerTest, ABusAtFourRatesIsMovedGroupByGroupAndCheckedAtTheTarget) {
    const auto events = unify(9600);

    // Each group: its check at its rate, the broadcast at that rate, its check at the target;
    // then every card at the target. Card 1, already there, is only read at the end.
    EXPECT_THAT(traffic(), ElementsAre(fc03(2, 19200), fc03(6, 19200), fc06(CODE_9600, 19200),
                                       fc03(2), fc03(6), fc03(5, 1200), fc06(CODE_9600, 1200),
                                       fc03(5), fc03(9, 38400), fc06(CODE_9600, 38400), fc03(9),
                                       fc03(1), fc03(2), fc03(5), fc03(6), fc03(9)));
    for (const int id : {1, 2, 5, 6, 9}) {
        EXPECT_EQ(bus_.card(id).baud_code, CODE_9600) << "ID " << id;
    }
    // The group lines come in the order the groups ran, 19200, 1200, 38400, and the closing line
    // also names card 1, which was never moved.
    EXPECT_THAT(unify_log(),
                ElementsAre("Grupo de 19200 bit/s: IDs 2, 6 responden ahora a 9600 "
                            "bit/s.",
                            "Grupo de 1200 bit/s: IDs 5 responden ahora a 9600 bit/s.",
                            "Grupo de 38400 bit/s: IDs 9 responden ahora a 9600 bit/s.",
                            "Bus unificado: IDs 1, 2, 5, 6, 9 responden a 9600 bit/s."));
    const auto end = finished();
    EXPECT_FALSE(end.failed);
    EXPECT_EQ(end.stopped_before, std::nullopt);
    // Ascending by ID, not in the order moved, which was 2, 6, 5, 9. Card 1 is absent because it
    // was at the target from the start.
    EXPECT_THAT(end.moved_ids, ElementsAre(2, 5, 6, 9));
    EXPECT_THAT(end.unconfirmed_ids, IsEmpty());
    EXPECT_THAT(end.unmoved_ids, IsEmpty());
    // The window follows the port's rate after every group, as after a baud change.
    EXPECT_EQ(of_kind<ev::BaudActive>(events).size(), 3u);
    EXPECT_TRUE(of_kind<ev::BaudChangeError>(events).empty());
}

TEST_F(UnifyWorkerTest, ACardThatStopsAnsweringBeforeItsGroupEndsTheRunWithNothingSentToIt) {
    // Card 5 answered the scan, then went quiet.
    after_first_broadcast(bus_, [this] { bus_.set_card_faults(5, {.silent = true}); });
    const auto events = unify(9600);

    // The 19200 group moved; the 1200 group's check failed three times, so no broadcast went out
    // at 1200 and the 38400 group was never touched.
    EXPECT_THAT(traffic(),
                ElementsAre(fc03(2, 19200), fc03(6, 19200), fc06(CODE_9600, 19200), fc03(2),
                            fc03(6), fc03(5, 1200), fc03(5, 1200), fc03(5, 1200)));
    // One card from each group shows how far the run got: 2 was moved, while 5 and 9 keep their
    // old codes.
    EXPECT_EQ(bus_.card(2).baud_code, CODE_9600);
    EXPECT_EQ(bus_.card(5).baud_code, CODE_1200);
    EXPECT_EQ(bus_.card(9).baud_code, CODE_38400);
    const auto lines = unify_log();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Grupo de 19200 bit/s: IDs 2, 6 responden ahora a 9600 bit/s.");
    // The pattern has to match the whole line; only the reason for the failed read is left open by
    // the wildcard.
    EXPECT_THAT(lines[1], MatchesRegex("Unificacion no completada: ID 5 no pudo verificarse: .*\\. "
                                       "Llevadas a 9600 bit/s: IDs 2, 6; sin mover: IDs 5, 9\\."));
    const auto end = finished();
    EXPECT_TRUE(end.failed);
    EXPECT_THAT(end.moved_ids, ElementsAre(2, 6));
    EXPECT_THAT(end.unconfirmed_ids, IsEmpty());
    // Card 5 counts as unmoved, not unconfirmed, because no order was sent at its rate. Card 9
    // belongs to the group that never began.
    EXPECT_THAT(end.unmoved_ids, ElementsAre(5, 9));
    EXPECT_EQ(texts<ev::Log>(events).size(), 3u) << "one line per failed read";
}

TEST_F(UnifyWorkerTest, ACardThatStopsAnsweringAfterTheBroadcastIsNamedAsSentButUnconfirmed) {
    // Card 6 takes the order of the first broadcast and is not heard from again.
    after_first_broadcast(bus_, [this] { bus_.set_card_faults(6, {.silent = true}); });
    unify(9600);

    EXPECT_EQ(bus_.card(6).baud_code, CODE_9600) << "it obeyed, its answers are lost";
    const auto lines = unify_log();
    // A single line: the 19200 group gets no success line although card 2 answered, since card 6
    // of the same group did not.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0],
                MatchesRegex("Unificacion no completada: El cambio a 9600 fue enviado, pero no "
                             "pudo confirmarse en todas las tarjetas: ID 6 no pudo verificarse: "
                             ".*\\. Llevadas a 9600 bit/s: IDs 2; sin confirmar: IDs 6 "
                             "\\(recibieron la orden\\); sin mover: IDs 5, 9\\."));
    const auto end = finished();
    // The group is split card by card: 2 was read at 9600, 6 received the order without a
    // confirmed answer, and 5 and 9 were never sent one.
    EXPECT_THAT(end.moved_ids, ElementsAre(2));
    EXPECT_THAT(end.unconfirmed_ids, ElementsAre(6));
    EXPECT_THAT(end.unmoved_ids, ElementsAre(5, 9));
    EXPECT_EQ(bus_.card(5).baud_code, CODE_1200);
}

TEST_F(UnifyWorkerTest, AStopDuringAGroupLetsItFinishAndEndsBeforeTheNext) {
    // The stop is raised once the first broadcast is out, when the 19200 cards have their order
    // but have not yet been checked at 9600.
    after_first_broadcast(bus_, [this] { stop_.set(); });
    unify(9600);

    // Both checks at 9600 still follow the broadcast, so no card of the group is left in doubt.
    // Nothing is sent at 1200, and the final pass over all cards is left out.
    EXPECT_THAT(traffic(), ElementsAre(fc03(2, 19200), fc03(6, 19200), fc06(CODE_9600, 19200),
                                       fc03(2), fc03(6)));
    EXPECT_THAT(unify_log(),
                ElementsAre("Grupo de 19200 bit/s: IDs 2, 6 responden ahora a 9600 bit/s.",
                            "Unificacion detenida antes del grupo de 1200 bit/s. Llevadas a 9600 "
                            "bit/s: IDs 2, 6; sin mover: IDs 5, 9."));
    const auto end = finished();
    // A requested stop is not a failure: stopped_before tells it apart by holding the rate of the
    // group that would have been next.
    EXPECT_FALSE(end.failed);
    EXPECT_THAT(end.stopped_before, Optional(1200));
    EXPECT_TRUE(of_kind<ev::UnifySuccess>(unify_).empty());
}

TEST_F(UnifyWorkerTest, CardsAllAtTheTargetAreOnlyCheckedAndACardThatFailsThereIsNamed) {
    // Replaces the list from SetUp, so the cards at other rates stay on the bus but are not part
    // of this run.
    found_ = {{1, 9600, CODE_9600}, {4, 9600, CODE_9600}};
    bus_.add_card({.slave_id = 4, .baud_code = CODE_9600});
    bus_.set_card_faults(4, {.silent = true});
    unify(9600);

    // With no group to move there is no broadcast, only the final check: card 1 answers at once,
    // card 4 is tried three times.
    EXPECT_THAT(traffic(), ElementsAre(fc03(1), fc03(4), fc03(4), fc03(4)));
    const auto lines = unify_log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], MatchesRegex("Unificacion no completada: No todas las tarjetas "
                                       "responden a 9600 bit/s: ID 4 no pudo verificarse: .*"));
    EXPECT_TRUE(finished().failed);
}

TEST(UnifySettings, GroupsFollowTheOrderFoundAndRefusalsNameTheirCause) {
    // Each row is ID, rate and baud code. The IDs are deliberately unsorted, so that found order
    // and ascending order give different results.
    const auto cards = unify_cards({{3, 19200, 4}, {1, 9600, 3}, {7, 1200, 0}, {2, 19200, 4}});
    const auto settings = unify_settings("/dev/pts/9", 9600, cards);
    ASSERT_TRUE(settings.ok());
    // Each pair is the card's position in the found list and its ID: ID 2 is the fourth card, so
    // it appears as {3, 2}. Position 1 is in no group, because ID 1 is already at 9600.
    EXPECT_THAT(unify_groups(*settings),
                ElementsAre(UnifyGroup{19200, {{0, 3}, {3, 2}}}, UnifyGroup{1200, {{2, 7}}}));
    EXPECT_EQ(unify_started_entry(*settings),
              "Llevar todas a 9600 bit/s en /dev/pts/9: IDs 3, 2 desde 19200 bit/s; IDs 7 desde "
              "1200 bit/s; IDs 1 ya a 9600 bit/s.");
    // The IDs to verify follow the found order, 3, 1, 7, 2, and include ID 1, which needs no move.
    EXPECT_EQ(unify_question(*settings),
              "Se llevaran todas las tarjetas encontradas a 9600 bit/s, una velocidad tras "
              "otra:\n\n- IDs 3, 2: de 19200 a 9600 bit/s\n- IDs 7: de 1200 a 9600 bit/s\n\nCada "
              "orden es broadcast a la velocidad de su grupo: cambiaran tambien las relevadoras "
              "no encontradas que escuchen a esa velocidad.\n\nSe verificaran a 9600 bit/s estos "
              "IDs: 3, 1, 7, 2.\n\n\u00BFContinuar?");

    EXPECT_EQ(unify_settings("p", 9600, {}).failure(),
              (ValidationFailure{"Llevar todas a 9600 bit/s",
                                 "No hay tarjetas encontradas que llevar a 9600 bit/s."}));
    // The same ID at two rates is refused even though the two entries would fall into different
    // groups.
    EXPECT_EQ(unify_settings("p", 9600, unify_cards({{3, 19200, 4}, {3, 1200, 0}})).failure().title,
              "ID duplicado");
    // These cards were accepted with 9600 above, so the refusal comes from the target alone; the
    // next line puts 14400 on the card's side instead.
    EXPECT_FALSE(unify_settings("p", 14400, cards).ok());
    EXPECT_FALSE(unify_settings("p", 9600, unify_cards({{3, 14400, 4}})).ok());
}

}  // namespace
}  // namespace velquor::testing
