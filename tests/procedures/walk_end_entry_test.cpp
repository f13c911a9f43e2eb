// The line that closes every walk's log: how the walk ended and, card by card, whether its final
// switch-off was confirmed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procedures/events.h"
#include "procedures/log_texts.h"

namespace velquor {
namespace {

// Checks the closing line of a walk as text, without running one. Each row of a table pairs a
// WalkOutcome, built by outcome_of from short card lists, with the two lines expected from it: one
// for the RTU walk, which names the cards, and one for the Ethernet walk, which has a single card
// and names none. A last test ties those lines to the log entries of the events that finish each
// walk.
struct Card {
    int id;
    FinalSwitchOff final_switch_off;
};

// Builds an outcome from a list of IDs and switch-off results. The index is the position in the
// list, not the ID: in the stopped_mixed row, card 7 gets index 2. Pass reached as false for a
// walk that wrote to no card.
WalkOutcome outcome_of(WalkEnding ending, const std::vector<Card>& cards, bool reached = true) {
    WalkOutcome outcome;
    outcome.ending = ending;
    outcome.cards_reached = reached;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        CardOutcome card;
        card.index = static_cast<int>(i);
        card.id = cards[i].id;
        card.final_switch_off = cards[i].final_switch_off;
        outcome.cards.push_back(card);
    }
    return outcome;
}

constexpr auto CONFIRMED = FinalSwitchOff::confirmed;
constexpr auto UNCONFIRMED = FinalSwitchOff::not_confirmed;
constexpr auto KEPT = FinalSwitchOff::not_requested;

struct EndCase {
    const char* name;
    WalkOutcome outcome;
    // Shows in the text only when the walk was stopped. The failed_none_confirmed row passes
    // close, yet its line does not mention the window.
    WalkStopCause cause;
    std::string rtu;       // the line of the RTU walk
    std::string ethernet;  // the line of the Ethernet walk, with the first card as its card
};

class WalkEndEntryTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(WalkEndEntryTest, SaysHowTheWalkEndedAndWhichSwitchOffsWereConfirmed) {
    const EndCase& c = GetParam();
    EXPECT_EQ(walk_end_entry(c.outcome, c.cause), c.rtu);
    WalkOutcome one = c.outcome;
    // Works on a copy because the parameter is const and shared. Every row lists at least one
    // card, so this only ever cuts the list down: stopped_mixed keeps card 1 and its Ethernet line
    // reads as confirmed, whatever the others did.
    one.cards.resize(1);
    EXPECT_EQ(tcp_walk_end_entry(one, c.cause), c.ethernet);
}

// The rows cover the choices in the wording: one card gives "ID 5", several give "IDs 1, 7"; a
// mixed result lists confirmed cards before unconfirmed ones; and a walk that reached no card says
// so instead of reporting its card as unconfirmed. The lambda turns each row's name into the
// test's name, so names must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Endings, WalkEndEntryTest,
    ::testing::Values(
        EndCase{"completed", outcome_of(WalkEnding::completed, {{1, CONFIRMED}, {2, CONFIRMED}}),
                WalkStopCause::user,
                "Fin de la secuencia: completada; apagado final confirmado en IDs 1, 2.",
                "Fin de la secuencia: completada; apagado final confirmado."},
        EndCase{"stopped_mixed",
                outcome_of(WalkEnding::stopped,
                           {{1, CONFIRMED}, {2, UNCONFIRMED}, {7, CONFIRMED}, {3, UNCONFIRMED}}),
                WalkStopCause::user,
                "Fin de la secuencia: detenida por el usuario; apagado final confirmado en IDs "
                "1, 7; sin confirmar en IDs 2, 3.",
                "Fin de la secuencia: detenida por el usuario; apagado final confirmado."},
        EndCase{"stopped_by_close",
                outcome_of(WalkEnding::stopped, {{4, UNCONFIRMED}, {5, CONFIRMED}}),
                WalkStopCause::close,
                "Fin de la secuencia: detenida al cerrar la ventana; apagado final confirmado en "
                "ID 5; sin confirmar en ID 4.",
                "Fin de la secuencia: detenida al cerrar la ventana; apagado final sin "
                "confirmar."},
        EndCase{"failed_none_confirmed",
                outcome_of(WalkEnding::failed, {{1, UNCONFIRMED}, {2, UNCONFIRMED}}),
                WalkStopCause::close,
                "Fin de la secuencia: terminada con una falla; apagado final sin confirmar en "
                "IDs 1, 2.",
                "Fin de la secuencia: terminada con una falla; apagado final sin confirmar."},
        EndCase{"kept_on", outcome_of(WalkEnding::stopped, {{1, KEPT}, {2, KEPT}}),
                WalkStopCause::user,
                "Fin de la secuencia: detenida por el usuario; sin apagado final: los reles "
                "quedan como estaban.",
                "Fin de la secuencia: detenida por el usuario; sin apagado final: los reles "
                "quedan como estaban."},
        EndCase{"never_reached",
                outcome_of(WalkEnding::failed, {{1, UNCONFIRMED}}, /*reached=*/false),
                WalkStopCause::user,
                "Fin de la secuencia: terminada con una falla; no se escribio en ninguna "
                "tarjeta.",
                "Fin de la secuencia: terminada con una falla; no se escribio en ninguna "
                "tarjeta."}),
    [](const auto& info) { return std::string(info.param.name); });

// The command line prints the log entries of the events: the finish of each walk brings the line.
TEST(WalkEndEntryTest, IsTheLogEntryOfEachWalksFinish) {
    // A single card serves both walks. It also pairs a completed ending with an unconfirmed
    // switch-off, which no row of the table does.
    const WalkOutcome outcome = outcome_of(WalkEnding::completed, {{9, UNCONFIRMED}});
    EXPECT_EQ(log_entry(Event{ev::SequenceFinished{false, outcome}}),
              walk_end_entry(outcome, WalkStopCause::user));
    EXPECT_EQ(log_entry(Event{ev::TcpSequenceFinished{false, outcome}}),
              tcp_walk_end_entry(outcome, WalkStopCause::user));
}

}  // namespace
}  // namespace velquor
