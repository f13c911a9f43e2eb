/*
 * Polls the input card at a steady pace and turns each attempt into events. The loop carries the
 * last good mask, the length of the current run of failures and the time the next read is due; the
 * stop signal ends the wait and also aborts a read under way. input_changes stands apart from the
 * loop and puts the difference between two masks into words.
 */
#include "procedures/input_watch_worker.h"

#include <chrono>
#include <exception>

#include "procedures/input_workers.h"

namespace velquor {

namespace {

constexpr int INPUT_COUNT = 8;

const char* state_name(bool active) {
    return active ? "activa" : "inactiva";
}

}  // namespace

std::vector<std::string> input_changes(int previous_mask, int mask) {
    std::vector<std::string> changes;
    // Bit 0 is DI1: going from 0x05 to 0x04 gives just "DI1: activa → inactiva". Bits above the
    // eighth are ignored.
    for (int bit = 0; bit < INPUT_COUNT; ++bit) {
        const bool was = (previous_mask >> bit) & 1;
        const bool is = (mask >> bit) & 1;
        if (was != is) {
            changes.push_back("DI" + std::to_string(bit + 1) + ": " + state_name(was) + " \u2192 " +
                              state_name(is));
        }
    }
    return changes;
}

void input_watch_worker(const InputWatchSettings& settings, StopSignal& stop,
                        InputWatchEventChannel& events) {
    using Clock = std::chrono::steady_clock;
    ev::InputWatchFinished result;
    std::optional<std::chrono::system_clock::time_point> last_good;
    int failures_in_row = 0;
    const auto interval =
        std::chrono::duration_cast<Clock::duration>(bounded_wait(settings.interval_s));
    auto next = Clock::now();
    while (!stop.is_set()) {
        try {
            const int mask = read_input_mask(settings.read, stop.request_abort());
            const auto now = std::chrono::system_clock::now();
            ++result.reads;
            // Posted before last_mask and failures_in_row are updated below, because the first and
            // recovered flags are worked out from their old values.
            events.put(ev::InputWatchRead{mask, now, !result.last_mask.has_value(),
                                          failures_in_row > 0,
                                          input_read_success_text(settings.read.protocol, mask)});
            // The first good read has nothing to differ from. last_mask survives failed reads, so
            // a change during an outage is told by the next good one.
            if (result.last_mask && *result.last_mask != mask) {
                events.put(ev::InputWatchChange{*result.last_mask, mask, now});
            }
            result.last_mask = mask;
            last_good = now;
            failures_in_row = 0;
        } catch (const std::exception& e) {
            if (stop.is_set()) {
                break;  // the stop cut the read: that says nothing about the card
            }
            ++result.failed_reads;
            ++failures_in_row;
            events.put(ev::InputWatchError{input_read_error_text(settings.read.protocol, e),
                                           failures_in_row, last_good});
        }
        next += interval;
        const auto now = Clock::now();
        // A late read restarts the pace from now: with a 500 ms interval and a read of 1200 ms,
        // next moves from 500 to 1200 and the wait is zero.
        if (next < now) {
            next = now;
        }
        if (stop.wait(std::chrono::duration_cast<Seconds>(next - now))) {
            break;
        }
    }
    // Both ways out of the loop lead here, and a read cut by the stop is in neither count.
    events.put(result);
}

}  // namespace velquor
