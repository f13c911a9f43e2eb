// velquor-cli inputs watch as a process against simulated input cards on loopback: the changes
// made on the card while it runs, its end on a signal, its JSON form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonArray>

#include <csignal>
#include <functional>
#include <memory>

#include "cli_process.h"
#include "sim/net/modbus_tcp_card.h"
#include "tests/support/simulated_input_cards.h"

namespace velquor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// The simulated card lives in the test process and the watch runs as a separate one, so the tests
// steer by the card's request count and not by sleeping. Each test runs once per kind of card.
class CliInputsWatch : public ::testing::TestWithParam<InputCardCase> {
  protected:
    CliInputsWatch() : card_(GetParam().make()) {}

    std::vector<std::string> args(std::vector<std::string> more) const {
        // 100 ms is the shortest interval the program accepts, which keeps the waits short.
        std::vector<std::string> out = {"inputs",        "watch",
                                        "--protocol",    card_.word,
                                        "--host",        card_.server->host(),
                                        "--port",        std::to_string(card_.server->port()),
                                        "--interval-ms", "100"};
        out.insert(out.end(), more.begin(), more.end());
        return out;
    }

    // Waits (bounded) until the card has served `reads` more reads than it had served when asked:
    // the last of them began after whatever the test did before.
    void wait_for_reads(std::size_t reads) {
        // One read more than asked is waited for, since one may be under way already. If a read
        // took two requests and 5 had been counted, wait_for_reads(1) would wait for 9: the 6th
        // may finish an old read, the 7th and 8th make a whole new one.
        const std::size_t from = card_.server->request_count();
        ASSERT_TRUE(
            card_.server->wait_for_requests(from + (reads + 1) * card_.requests_per_read, 10s))
            << "the watch stopped reading";
    }

    // Runs the watch, makes two changes on the card while it runs, and stops it with SIGINT.
    CliResult watch_two_changes(std::vector<std::string> more) {
        // Set before the process starts, so the first read finds 0x01 and there is no earlier
        // state to report.
        card_.set_inputs(0x01);
        CliProcess cli(args(std::move(more)));
        // A read must come between two changes; otherwise the watch could go from 0x01 straight to
        // 0x84 and report one change instead of two.
        wait_for_reads(1);
        card_.set_inputs(0x05);
        wait_for_reads(1);
        card_.set_inputs(0x84);
        wait_for_reads(1);
        cli.signal(SIGINT);
        return cli.finish();
    }

    // Belongs to the fixture and so outlives the CliProcess objects, which are local to the
    // functions using them.
    SimulatedInputCard card_;
};

TEST_P(CliInputsWatch, SeesTwoChangesMadeWhileItRunsAndExits130OnASignal) {
    const auto r = watch_two_changes({});
    ASSERT_EQ(r.exit_code, 130) << r;
    const auto texts = log_texts(r);
    // First reading, two changes, closing line: reads that find nothing new add no text.
    ASSERT_EQ(texts.size(), 4u) << r;
    EXPECT_EQ(texts[0], "Lectura correcta \u00B7 " + card_.protocol +
                            " \u00B7 m\u00E1scara 0x01; activas: DI1");
    EXPECT_EQ(texts[1], "DI3: inactiva \u2192 activa");
    // Bit 0 is DI1. From 0x05 (DI1, DI3) to 0x84 (DI3, DI8) the differing bits are 0x81, so DI1
    // and DI8 are named and DI3, still active, is not.
    EXPECT_EQ(texts[2], "DI1: activa \u2192 inactiva; DI8: inactiva \u2192 activa");
    EXPECT_THAT(texts[3], StartsWith("Lectura continua detenida: "));
    // The number of good reads depends on timing and is left open; the failed ones must be 0.
    EXPECT_THAT(texts[3], ::testing::EndsWith(" lectura(s) correcta(s), 0 fallida(s)."));
}

TEST_P(CliInputsWatch, JsonGivesEachChangeWithTheInputsThatChanged) {
    const auto r = watch_two_changes({"--json"});
    ASSERT_EQ(r.exit_code, 130) << r;
    std::vector<QJsonObject> changes;
    // Copied, because the next step removes a key from it.
    for (auto line : r.json_lines()) {
        if (line["event"].toString() == "input_watch_change") {
            // The time of the read differs from run to run. It is checked for being there and
            // taken out, so the rest can be compared as a whole object.
            EXPECT_FALSE(line.take("read_at").toString().isEmpty());
            changes.push_back(line);
        }
    }
    EXPECT_THAT(
        changes,
        ElementsAre(
            QJsonObject{{"event", "input_watch_change"},
                        {"previous_mask", 1},
                        {"mask", 5},
                        {"changes", QJsonArray{QJsonObject{{"input", 3}, {"active", true}}}}},
            QJsonObject{{"event", "input_watch_change"},
                        {"previous_mask", 5},
                        {"mask", 0x84},
                        {"changes", QJsonArray{QJsonObject{{"input", 1}, {"active", false}},
                                               QJsonObject{{"input", 8}, {"active", true}}}}}))
        << r;
    EXPECT_EQ(r.json_lines().back(), (QJsonObject{{"event", "result"}, {"exit", 130}}));
}

// Exit 1 and not 130: a signal ends this watch too, but no read had succeeded by then.
TEST_P(CliInputsWatch, ACardThatNeverReadsWellExitsOneAndTellsTheFailureOnce) {
    card_.set_healthy(false);
    CliProcess cli(args({}));
    // Several failed reads are needed to show that the repeated failure is told once.
    wait_for_reads(3);
    cli.signal(SIGTERM);
    const auto r = cli.finish();
    ASSERT_EQ(r.exit_code, 1) << r;
    const auto texts = log_texts(r);
    // One error and the closing line, however many reads failed.
    ASSERT_EQ(texts.size(), 2u) << r;
    EXPECT_THAT(texts[0], StartsWith("Error " + card_.protocol + ": "));
    EXPECT_THAT(texts[1], StartsWith("Lectura continua detenida: 0 lectura(s) correcta(s), "));
}

INSTANTIATE_TEST_SUITE_P(Protocols, CliInputsWatch, both_input_cards(),
                         [](const auto& info) { return info.param.name; });

// 50 ms is below the minimum of 100. The card is really listening at the given address, so a
// request sent before the check would be counted.
TEST(CliInputsWatchValues, AnIntervalOutOfRangeExitsTwoWithNothingSent) {
    sim::ModbusTcpCard card(sim::ModbusCardKind::input);
    const auto r = run_cli({"inputs", "watch", "--protocol", "modbus", "--host", card.host(),
                            "--port", std::to_string(card.port()), "--interval-ms", "50"});
    ASSERT_EQ(r.exit_code, 2) << r;
    EXPECT_EQ(r.err,
              "Velquor Communication Tester: El intervalo debe estar entre 100 y 60000 ms\n");
    EXPECT_EQ(card.request_count(), 0u);
}

}  // namespace
}  // namespace velquor::testing
