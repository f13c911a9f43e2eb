// velquor-cli rtu unify as a process against simulated cards at several rates on a
// pseudo-terminal bus: the scan, the moves group by group, where a failure or a stop leaves the
// cards, and the question asked without --yes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonArray>

#include <csignal>
#include <string>
#include <vector>

#include "cli_process.h"
#include "sim/rtu/simulated_rtu_bus.h"
#include "tests/support/bus_rates.h"

namespace velquor::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Each test gets its own bus, runs the program against that bus's port and then compares three
// things: the rate each card ended at, the frames the bus logged and what the program printed.
// Every card sits at a different rate, so each group holds a single ID. Card 1 is already at the
// target, which leaves three groups to move, in the order 5, 2, 9.
class CliUnifyTest : public ::testing::Test {
  protected:
    // Card 1 at the factory's 9600, card 5 at 1200, card 2 at 19200, card 9 at 38400.
    void SetUp() override {
        bus_.add_card({.slave_id = 1, .baud_code = CODE_9600});
        bus_.add_card({.slave_id = 2, .baud_code = CODE_19200});
        bus_.add_card({.slave_id = 5, .baud_code = CODE_1200});
        bus_.add_card({.slave_id = 9, .baud_code = CODE_38400});
    }

    // A scan of IDs 1-10 at the four rates, with a margin no loaded machine can beat.
    std::vector<std::string> args(std::vector<std::string> more) const {
        std::vector<std::string> out = {"rtu",
                                        "unify",
                                        "--port",
                                        bus_.port_path(),
                                        "--to",
                                        "9600",
                                        "--ids",
                                        "1-10",
                                        "--bauds",
                                        "1200,9600,19200,38400",
                                        "--margin-ms",
                                        "150",
                                        "--open-wait-ms",
                                        "0"};
        // The extra flags go last, so a test picks only how the run is confirmed and printed; the
        // target, the IDs and the rates are the same for all tests.
        out.insert(out.end(), more.begin(), more.end());
        return out;
    }

    // Counts the logged frames whose first byte, the Modbus slave address, is 0, which is the
    // broadcast address. The scan's queries go to IDs 1-10 and are not counted, so the result
    // tells how many orders to change rate were sent.
    int broadcasts() const {
        int count = 0;
        for (const auto& logged : bus_.received()) {
            count += logged.frame.at(0) == 0 ? 1 : 0;
        }
        return count;
    }

    sim::SimulatedRtuBus bus_;
};

// The 34 queries follow from dropping each ID once it is found: 10 at 9600 (finds 1), 9 at 1200
// (finds 5), 8 at 19200 (finds 2) and 7 at 38400 (finds 9). Asking for all ten IDs at all four
// rates would take 40.
TEST_F(CliUnifyTest, ABusAtFourRatesEndsWithEveryCardAt9600AndOneLinePerGroup) {
    const auto r = run_cli(args({"--yes"}), std::chrono::seconds(60));
    ASSERT_EQ(r.exit_code, 0) << r;
    for (const int id : {1, 2, 5, 9}) {
        EXPECT_EQ(bus_.card(id).baud_code, CODE_9600) << "ID " << id;
    }
    const auto texts = log_texts(r);
    // The scan's lines, then the plan, one line per group in the order the scan found them, and
    // the final check.
    EXPECT_THAT(texts, Contains("Busqueda terminada: 34 consulta(s); 4 tarjeta(s): ID 1 a 9600 "
                                "bit/s, ID 5 a 1200 bit/s, ID 2 a 19200 bit/s, ID 9 a 38400 "
                                "bit/s."));
    // Keeps only the lines that open like a plan, a group or an ending, so the exact list below
    // does not depend on the scan's own lines. "Unificacion" opens the message of a stopped run;
    // keeping it makes such a line fail the comparison.
    std::vector<std::string> after_scan;
    for (const auto& text : texts) {
        if (text.starts_with("Llevar todas") || text.starts_with("Grupo de") ||
            text.starts_with("Bus unificado") || text.starts_with("Unificacion")) {
            after_scan.push_back(text);
        }
    }
    EXPECT_THAT(after_scan,
                ElementsAre("Llevar todas a 9600 bit/s en " + bus_.port_path() +
                                ": IDs 5 desde 1200 bit/s; IDs 2 desde 19200 bit/s; IDs 9 desde "
                                "38400 bit/s; IDs 1 ya a 9600 bit/s.",
                            "Grupo de 1200 bit/s: IDs 5 responden ahora a 9600 bit/s.",
                            "Grupo de 19200 bit/s: IDs 2 responden ahora a 9600 bit/s.",
                            "Grupo de 38400 bit/s: IDs 9 responden ahora a 9600 bit/s.",
                            "Bus unificado: IDs 1, 5, 2, 9 responden a 9600 bit/s."))
        << r;
    // One broadcast for each group that had to move; card 1, already at 9600, costs none.
    EXPECT_EQ(broadcasts(), 3);
}

// The groups go 1200, 19200, 38400, so silencing card 2 after the first order breaks the run at
// its second group. Card 5 has moved by then, and card 9 must stay where it was although it still
// answers.
TEST_F(CliUnifyTest, ACardThatStopsAnsweringInTheMiddleExitsOneNamingTheMovedAndUnmovedCards) {
    // Card 2 answered the scan and goes quiet once the first group has been sent its order.
    after_first_broadcast(bus_, [this] { bus_.set_card_faults(2, {.silent = true}); });
    const auto r = run_cli(args({"--yes", "--json"}), std::chrono::seconds(60));
    ASSERT_EQ(r.exit_code, 1) << r;
    EXPECT_EQ(bus_.card(5).baud_code, CODE_9600);
    EXPECT_EQ(bus_.card(2).baud_code, CODE_19200);
    EXPECT_EQ(bus_.card(9).baud_code, CODE_38400);
    // The single broadcast belongs to the 1200 group. Card 2 fails its check before its own
    // group's order goes out, so that order must not be in the log.
    EXPECT_EQ(broadcasts(), 1) << "nothing was sent after the failure";

    // The ending is read from the back, because the number of scan lines before it does not matter
    // here: the error, then the summary, then the result. The size check comes first since the
    // indexes below reach back three lines.
    const auto lines = r.json_lines();
    ASSERT_GE(lines.size(), 3u) << r;
    EXPECT_EQ(lines.back(), (QJsonObject{{"event", "result"}, {"exit", 1}}));
    const QJsonObject error = lines[lines.size() - 3];
    EXPECT_EQ(error["event"].toString(), "unify_error");
    EXPECT_THAT(error["value"].toString().toStdString(),
                MatchesRegex("ID 2 no pudo verificarse: .*\\. Llevadas a 9600 bit/s: IDs 5; sin "
                             "mover: IDs 2, 9\\."));
    EXPECT_EQ(lines[lines.size() - 2], (QJsonObject{{"event", "unify_finished"},
                                                    {"baud_rate", 9600},
                                                    {"moved_ids", QJsonArray{5}},
                                                    {"unconfirmed_ids", QJsonArray{}},
                                                    {"unmoved_ids", QJsonArray{2, 9}},
                                                    {"failed", true}}));
}

TEST_F(CliUnifyTest, ASignalDuringAGroupLetsItFinishAndStopsBeforeTheNext) {
    // The hook has to be in place before the process starts, yet it needs that process to signal
    // it. It therefore captures this pointer by reference, and the pointer is filled in right
    // after the start, while the first broadcast comes only once the scan is over.
    CliProcess* running = nullptr;
    after_first_broadcast(bus_, [&running] { running->signal(SIGTERM); });
    CliProcess cli(args({"--yes"}));
    running = &cli;
    const auto r = cli.finish(std::chrono::seconds(60));
    // The expected code is 130 for SIGTERM as well, not the 143 (128 + 15) a shell reports for a
    // process that SIGTERM killed.
    ASSERT_EQ(r.exit_code, 130) << r;
    EXPECT_EQ(broadcasts(), 1);
    EXPECT_EQ(bus_.card(5).baud_code, CODE_9600);
    EXPECT_EQ(bus_.card(2).baud_code, CODE_19200);
    const auto texts = log_texts(r);
    ASSERT_GE(texts.size(), 2u) << r;
    // The signal arrives with the 1200 group's order already on the bus, so that group's
    // confirmation must still be printed before the message about stopping.
    EXPECT_EQ(texts[texts.size() - 2], "Grupo de 1200 bit/s: IDs 5 responden ahora a 9600 bit/s.");
    EXPECT_EQ(texts.back(),
              "Unificacion detenida antes del grupo de 19200 bit/s. Llevadas a 9600 bit/s: IDs 5; "
              "sin mover: IDs 2, 9.");
}

TEST_F(CliUnifyTest, WithoutYesItAsksExitsTwoAndSendsNothing) {
    const auto r = run_cli(args({"--json"}));
    ASSERT_EQ(r.exit_code, 2) << r;
    // The log holds every frame, not just broadcasts, so this also proves that the scan does not
    // start before the confirmation.
    EXPECT_TRUE(bus_.received().empty());
    const auto lines = r.json_lines();
    ASSERT_EQ(lines.size(), 2u) << r;
    EXPECT_EQ(lines[0]["event"].toString(), "confirmation_required");
    EXPECT_EQ(lines[0]["title"].toString(), "Llevar todas a 9600 bit/s");
    EXPECT_THAT(lines[0]["text"].toString().toStdString(),
                HasSubstr("Se buscaran las tarjetas del bus en " + bus_.port_path() +
                          " y se llevaran todas a 9600 bit/s"));
}

// The cards are taken off after SetUp, so the scan runs in full and finds nobody. An empty result
// counts as a failure, with its message on the error output, and not as a bus that is already
// unified.
TEST_F(CliUnifyTest, ABusWhereNothingAnswersExitsOneWithoutABroadcast) {
    for (const int id : {1, 2, 5, 9}) {
        bus_.remove_card(id);
    }
    const auto r = run_cli(args({"--yes"}), std::chrono::seconds(60));
    ASSERT_EQ(r.exit_code, 1) << r;
    EXPECT_EQ(broadcasts(), 0);
    EXPECT_THAT(r.err, HasSubstr("No hay tarjetas encontradas que llevar a 9600 bit/s."));
}

}  // namespace
}  // namespace velquor::testing
