// Reading the input card continuously against simulated input cards on loopback, with both
// protocols: changes made on the card while the watch runs, a failed read told at once and read
// again at the next tick, a stop that cuts a read in flight.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "procedures/input_watch_settings.h"
#include "procedures/input_watch_worker.h"
#include "procedures/log_texts.h"
#include "tests/support/simulated_input_cards.h"
#include "worker_fixture.h"

namespace velquor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// Runs input_watch_worker on its own thread against a simulated card, while the test thread
// changes the card's inputs, makes it fail or fall silent, and takes the worker's events. next()
// moves events from watch_events_ into seen_ while it looks for one kind, and log() turns seen_
// into log lines. A test sets the card before watch(), waits for an event between its own steps so
// that the worker has met the new state, and calls stop_and_finish() before it reads the log or
// the totals. The last tests call the settings and change functions directly, with no thread.
class InputWatchTest : public WorkerTest, public ::testing::WithParamInterface<InputCardCase> {
  protected:
    InputWatchTest() : card_(GetParam().make()) {}

    // The settings live in a member because the worker thread reads them after this method has
    // returned.
    void watch(std::chrono::milliseconds interval, Seconds timeout = 1s) {
        settings_ = {{{card_.server->host(), card_.server->port(), timeout}, 1, card_.protocol},
                     interval};
        start([this] { input_watch_worker(settings_, stop_, watch_events_); });
    }

    // Takes events until one satisfies `match` (bounded); every event taken is kept.
    template <typename Kind>
    std::optional<Kind> next(const std::function<bool(const Kind&)>& match = {},
                             std::chrono::milliseconds limit = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            // Returns at the first match and leaves later events in the channel for the next call.
            // Events passed over are in seen_ but no later next() will return them, so calls must
            // follow the order of the events.
            while (auto e = watch_events_.try_take()) {
                seen_.push_back(*e);
                if (const auto* kind = std::get_if<Kind>(&*e); kind && (!match || match(*kind))) {
                    return *kind;
                }
            }
            QThread::msleep(2);
        }
        return std::nullopt;
    }

    // The worker must have ended before the search, so that the channel already holds its last
    // event; the search also drains whatever came before into seen_.
    ev::InputWatchFinished stop_and_finish() {
        stop_.set();
        EXPECT_TRUE(thread_->wait(10000)) << "the watch did not end after the stop";
        const auto end = next<ev::InputWatchFinished>();
        EXPECT_TRUE(end.has_value());
        // An empty result has already failed the test above; the default value lets the caller go
        // on without reading an empty optional.
        return end.value_or(ev::InputWatchFinished{});
    }

    std::vector<std::string> log() const {
        std::vector<std::string> lines;
        for (const auto& e : seen_) {
            // Events without a log line give no text and are skipped.
            if (auto text = log_entry(e)) {
                lines.push_back(*text);
            }
        }
        return lines;
    }

    SimulatedInputCard card_;
    InputWatchSettings settings_;
    InputWatchEventChannel watch_events_;
    std::vector<InputWatchEvent> seen_;
};

TEST_P(InputWatchTest, TwoChangesMadeOnTheCardAreToldInputByInput) {
    card_.set_inputs(0x01);
    watch(100ms);
    const auto first = next<ev::InputWatchRead>();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->first);
    EXPECT_EQ(first->mask, 0x01);

    card_.set_inputs(0x05);
    // Waiting here keeps the two changes apart: were 0x84 set at once, a single read could go from
    // 0x01 straight to it.
    const auto one = next<ev::InputWatchChange>();
    ASSERT_TRUE(one);
    EXPECT_EQ(one->previous_mask, 0x01);
    EXPECT_EQ(one->mask, 0x05);
    // From 0x05 to 0x84 bit 0 falls, bit 2 stays and bit 7 rises, so the log names DI1 and DI8 but
    // not DI3.
    card_.set_inputs(0x84);
    ASSERT_TRUE(next<ev::InputWatchChange>());
    const auto end = stop_and_finish();

    EXPECT_EQ(end.last_mask, 0x84);
    EXPECT_EQ(end.failed_reads, 0);
    // At least one read for each of the three masks; the exact number depends on timing, so the
    // log line below is built from it.
    EXPECT_GE(end.reads, 3);
    EXPECT_THAT(log(), ElementsAre(input_read_success_text(card_.protocol, 0x01) + "; activas: DI1",
                                   "DI3: inactiva \u2192 activa",
                                   "DI1: activa \u2192 inactiva; DI8: inactiva \u2192 activa",
                                   "Lectura continua detenida: " + std::to_string(end.reads) +
                                       " lectura(s) correcta(s), 0 fallida(s)."));
    // Reads that saw no change add nothing but the read itself.
    for (const auto& read : of_kind<ev::InputWatchRead>(seen_)) {
        EXPECT_FALSE(read.recovered);
    }
}

TEST_P(InputWatchTest, AFailedReadIsToldAtOnceAndReadAgainAtTheNextTick) {
    card_.set_inputs(0x02);
    watch(100ms);
    ASSERT_TRUE(next<ev::InputWatchRead>());
    card_.set_healthy(false);
    const auto failed = next<ev::InputWatchError>();
    ASSERT_TRUE(failed);
    EXPECT_THAT(failed->text, StartsWith("Error " + card_.protocol + ": "));
    EXPECT_EQ(failed->failures_in_row, 1);
    EXPECT_TRUE(failed->last_good_read.has_value());
    const auto again = next<ev::InputWatchError>();
    ASSERT_TRUE(again) << "no retry at the next tick";
    EXPECT_EQ(again->failures_in_row, 2);
    // A failed read leaves the time of the last good one as it was.
    EXPECT_EQ(again->last_good_read, failed->last_good_read);

    card_.set_healthy(true);
    const auto back = next<ev::InputWatchRead>();
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->recovered);
    EXPECT_FALSE(back->first);
    const auto end = stop_and_finish();
    // Further ticks may fail before the card is healthy again, so only a lower bound holds.
    EXPECT_GE(end.failed_reads, 2);

    // The log tells the first failure of the run, with the last good read, and the recovery.
    const auto lines = log();
    // First read, first failure, recovery and end: the repeated failure adds no line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_THAT(lines[1], StartsWith(failed->text + " (\u00FAltima lectura correcta "));
    EXPECT_EQ(lines[2], input_read_success_text(card_.protocol, 0x02) + "; activas: DI2");
}

TEST_P(InputWatchTest, AStopCutsAReadThatWaitsAndIsNotCountedAsAFailure) {
    card_.go_silent();
    // The timeout is far longer than the 10 s that stop_and_finish() allows, so only the stop can
    // end the read in time.
    watch(100ms, /*timeout=*/60s);
    // The card has taken the request and will never answer it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Stopping before the request has arrived would test a stop between reads, not one during a
    // read.
    while (card_.server->requests().empty() && std::chrono::steady_clock::now() < deadline) {
        QThread::msleep(2);
    }
    ASSERT_FALSE(card_.server->requests().empty());
    const auto end = stop_and_finish();
    EXPECT_EQ(end.reads, 0);
    EXPECT_EQ(end.failed_reads, 0);
    EXPECT_TRUE(of_kind<ev::InputWatchError>(seen_).empty());
}

INSTANTIATE_TEST_SUITE_P(Protocols, InputWatchTest, both_input_cards(),
                         [](const auto& info) { return info.param.name; });

TEST(InputWatchSettings, TheIntervalIsJudgedAfterTheReadsOwnFields) {
    const InputReadInput read{{"127.0.0.1", "502", "1500"}, "1", MODBUS_TCP};
    // Spaces around the number are accepted, and 100 ms, the lower limit, is itself valid.
    const auto ok = input_watch_settings(read, " 100 ");
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->interval_s, Seconds(0.1));
    EXPECT_EQ(input_watch_settings(read, "60000")->interval_s, Seconds(60));
    const ValidationFailure range{INPUT_DIALOG_TITLE,
                                  "El intervalo debe estar entre 100 y 60000 ms"};
    EXPECT_EQ(input_watch_settings(read, "99").failure(), range);
    EXPECT_EQ(input_watch_settings(read, "60001").failure(), range);
    // Too many digits for an integer still counts as out of range, not as text that is no number.
    EXPECT_EQ(input_watch_settings(read, "99999999999999999999999").failure(), range);
    EXPECT_EQ(input_watch_settings(read, "0.5").failure().text,
              "El intervalo debe ser un número entero de milisegundos.");
    // A bad destination is told first, as the read alone would tell it.
    EXPECT_EQ(input_watch_settings({{" ", "502", "1500"}, "1", MODBUS_TCP}, "50").failure().text,
              "Revisa la dirección IP y el puerto");
}

TEST(InputChanges, NameEveryInputThatChangedInOrder) {
    EXPECT_THAT(input_changes(0x00, 0x00), ElementsAre());
    // Bit 7 falls and bit 0 rises; the list goes by input number, not by direction of change.
    EXPECT_THAT(input_changes(0x80, 0x01),
                ElementsAre("DI1: inactiva \u2192 activa", "DI8: activa \u2192 inactiva"));
}

}  // namespace
}  // namespace velquor::testing
