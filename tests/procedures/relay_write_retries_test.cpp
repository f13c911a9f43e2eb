// The retries both walks share, with the attempts played from a script: what counts as an
// attempt, what a stop abandons and what it never does, and the log lines of a retried write. The
// walks' own tests run the same loop against simulated cards.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "procedures/relay_write_retries.h"

namespace velquor::testing {
namespace {

// What an attempt does: confirm, fail as the bus fails, be cut by a stop, or meet a surprise.
enum class Step { confirm, fail, cut, surprise };

// The write that write_with_retries drives: attempt() plays the next step of the script, and the
// other callbacks record what the loop reports, so a test can compare counts, logs and the final
// outcome once the loop has returned.
struct ScriptedWrite {
    explicit ScriptedWrite(std::deque<Step> steps) : script(std::move(steps)) {}

    std::deque<Step> script;
    StopSignal* stop_on_failure = nullptr;  // set after the first failure, when given
    int attempts_made = 0;
    std::vector<std::string> logs;
    std::vector<velquor::WalkCount> confirmed_counts;
    std::vector<velquor::WalkCount> failed_counts;
    // Stays empty until ended() is called, so comparing it with a pair also proves that the end
    // was reported.
    std::optional<std::pair<bool, int>> end;  // confirmed, attempts

    bool attempt() {
        ++attempts_made;
        // front() on an empty deque is undefined behaviour, so a script needs at least as many
        // steps as the loop will make attempts.
        const Step step = script.front();
        script.pop_front();
        switch (step) {
            case Step::confirm:
                return true;
            case Step::cut:
                return false;
            case Step::fail:
                throw TimeoutError("Sin respuesta");
            case Step::surprise:
                throw std::logic_error("no es un fallo del bus");
        }
        // Each listed step returns or throws inside the switch; this return covers a value outside
        // the enumeration.
        return false;
    }
    // The pointer form of dynamic_cast gives null instead of throwing, so a TimeoutError is
    // retried while the logic_error of a surprise is not.
    bool retried(const std::exception& e) { return dynamic_cast<const TimeoutError*>(&e); }
    void confirmed(WalkCount writes, const std::optional<std::string>& log) {
        confirmed_counts.push_back(writes);
        if (log) {
            logs.push_back(*log);
        }
    }
    void failed(WalkCount errors, const std::string& log, const std::exception&) {
        failed_counts.push_back(errors);
        logs.push_back(log);
        // Setting the stop from inside the failure callback places it exactly between one attempt
        // and the next, without a second thread or any timing.
        if (stop_on_failure != nullptr) {
            stop_on_failure->set();
        }
    }
    void ended(bool confirmed, int attempts) { end = {confirmed, attempts}; }
};

class RelayWriteRetries : public ::testing::Test {
  protected:
    // The mask decides what a stop may do: a value with bits set switches relays on and can be
    // abandoned, while 0 is a switch-off and is carried through.
    bool write(int mask, ScriptedWrite& w) {
        return write_with_retries(stop_, tally_, mask, "Tarjeta 1, K3/bit 2, ID 4", w);
    }

    StopSignal stop_;
    WalkTally tally_{{{.index = 0, .id = 4}}, true};
};

TEST_F(RelayWriteRetries, AWriteConfirmedAtTheThirdAttemptLogsEachFailureAndTheConfirmation) {
    ScriptedWrite w({Step::fail, Step::fail, Step::confirm});
    EXPECT_TRUE(write(0b100, w));
    EXPECT_EQ(w.attempts_made, 3);
    EXPECT_EQ(w.end, (std::pair{true, 3}));
    // The counts handed to the callbacks are running totals, so two failures arrive as 1 and then
    // 2.
    EXPECT_EQ(w.failed_counts, (std::vector<WalkCount>{1, 2}));
    EXPECT_EQ(w.confirmed_counts, (std::vector<WalkCount>{1}));
    EXPECT_EQ(w.logs,
              (std::vector<std::string>{"Tarjeta 1, K3/bit 2, ID 4, intento 1/3: Sin respuesta",
                                        "Tarjeta 1, K3/bit 2, ID 4, intento 2/3: Sin respuesta",
                                        "Tarjeta 1, K3/bit 2, ID 4, confirmado en intento 3."}));
}

TEST_F(RelayWriteRetries, AFirstAttemptThatConfirmsLogsNothing) {
    ScriptedWrite w({Step::confirm});
    EXPECT_TRUE(write(0b1, w));
    EXPECT_EQ(w.end, (std::pair{true, 1}));
    EXPECT_TRUE(w.logs.empty());
}

TEST_F(RelayWriteRetries, ThreeFailuresEndTheWriteUnconfirmedAfterThreeAttempts) {
    // The fourth step would confirm, so a loop that made one attempt too many would return true
    // here.
    ScriptedWrite w({Step::fail, Step::fail, Step::fail, Step::confirm});
    EXPECT_FALSE(write(0b1, w));
    EXPECT_EQ(w.attempts_made, MAX_RETRIES);
    EXPECT_EQ(w.end, (std::pair{false, MAX_RETRIES}));
    EXPECT_TRUE(w.confirmed_counts.empty());
}

TEST_F(RelayWriteRetries, AStopAbandonsASwitchOnBeforeItGoesOut) {
    stop_.set();
    ScriptedWrite w({Step::confirm});
    EXPECT_FALSE(write(0b1, w));
    EXPECT_EQ(w.attempts_made, 0);
    // A write that never went out still reports its end, with zero attempts.
    EXPECT_EQ(w.end, (std::pair{false, 0}));
}

TEST_F(RelayWriteRetries, AStopInThePauseAfterAFailureAbandonsASwitchOn) {
    ScriptedWrite w({Step::fail, Step::confirm});
    w.stop_on_failure = &stop_;
    EXPECT_FALSE(write(0b1, w));
    EXPECT_EQ(w.attempts_made, 1);
    EXPECT_EQ(w.end, (std::pair{false, 1}));
}

TEST_F(RelayWriteRetries, AStopNeverAbandonsASwitchOff) {
    stop_.set();
    ScriptedWrite w({Step::fail, Step::fail, Step::confirm});
    EXPECT_TRUE(write(0, w));
    // The stop was set before the first attempt, yet with mask 0 both failures are retried up to
    // the confirmation.
    EXPECT_EQ(w.attempts_made, 3);
    EXPECT_EQ(w.end, (std::pair{true, 3}));
}

TEST_F(RelayWriteRetries, AnAttemptCutByTheStopIsNotCounted) {
    ScriptedWrite w({Step::fail, Step::cut});
    EXPECT_FALSE(write(0b1, w));
    EXPECT_EQ(w.attempts_made, 2);
    // attempt() ran twice, but the cut one returned false instead of throwing: the reported total
    // stays at 1 and no second failure is recorded.
    EXPECT_EQ(w.end, (std::pair{false, 1}));
    EXPECT_EQ(w.failed_counts, (std::vector<WalkCount>{1}));
}

TEST_F(RelayWriteRetries, ASurpriseIsPassedOnAfterTheWriteIsRecorded) {
    ScriptedWrite w({Step::fail, Step::surprise});
    EXPECT_THROW(write(0b1, w), std::logic_error);
    // The end is recorded before the exception leaves the loop. Unlike a cut, the surprise counts
    // as an attempt, which gives 2.
    EXPECT_EQ(w.end, (std::pair{false, 2}));
}

}  // namespace
}  // namespace velquor::testing
