#pragma once
// The retries of one confirmed relay write in a walk, the same on the RS-485 bus and over
// Ethernet: up to MAX_RETRIES attempts, RETRY_DELAY_S apart, each counted in the walk's tally and
// each failure logged. A stop abandons a write that would switch a relay on (before an attempt, or
// in the pause after a failed one), but never a switch-off (mask 0): that one makes all its
// attempts, only without waiting the pauses out.
//
// What one attempt is, and how its results are posted, is the walk's: `write` provides
//   bool attempt()                         the write and its confirmation; true when confirmed,
//                                          false when a stop cut the request short (not counted
//                                          as an attempt); throws on a failure
//   bool retried(const std::exception&)    whether a failure is one the walk retries (else it is
//                                          passed on, after ended)
//   void confirmed(WalkCount confirmed_writes, const std::optional<std::string>& log)
//                                          posts the success, and `log` when it took a retry
//   void failed(WalkCount failed_attempts, const std::string& log, const std::exception& failure)
//                                          posts the failed attempt
//   void ended(bool confirmed, int attempts)
//                                          records the write's end in the tally, however it ended

#include <exception>
#include <optional>
#include <string>

#include "common/errors.h"
#include "procedures/rtu_settings.h"
#include "procedures/stop_signal.h"
#include "procedures/walk_outcome.h"

namespace velquor {

// `description` names the write in the log lines: "Tarjeta 1, K3/bit 2, ID 4", "K3/bit 2".
template <class Write>
bool write_with_retries(StopSignal& stop, WalkTally& tally, int mask,
                        const std::string& description, Write& write) {
    int attempts = 0;
    const auto ended = [&](bool confirmed) {
        write.ended(confirmed, attempts);
        return confirmed;
    };
    for (int attempt = 1; attempt <= MAX_RETRIES; ++attempt) {
        if (stop.is_set() && mask != 0) {
            return ended(false);
        }
        attempts = attempt;
        try {
            if (!write.attempt()) {
                --attempts;
                return ended(false);
            }
            write.confirmed(
                tally.count_confirmed_write(),
                attempt > 1 ? std::optional<std::string>(description + ", confirmado en intento " +
                                                         std::to_string(attempt) + ".")
                            : std::nullopt);
            return ended(true);
        } catch (const std::exception& e) {
            if (!write.retried(e)) {
                ended(false);
                throw;
            }
            write.failed(tally.count_failed_attempt(),
                         description + ", intento " + std::to_string(attempt) + "/" +
                             std::to_string(MAX_RETRIES) + ": " + error_text(e),
                         e);
        }
        if (attempt < MAX_RETRIES && stop.wait(RETRY_DELAY_S) && mask != 0) {
            return ended(false);
        }
    }
    return ended(false);
}

}  // namespace velquor
