#pragma once
// Reading the input card continuously: the settings record, made on the UI thread (or by the
// command line) from the inputs tab's fields and the interval between reads.

#include <string_view>

#include "common/wait_time.h"
#include "procedures/tcp_settings.h"
#include "procedures/validation.h"

namespace velquor {

inline constexpr int INPUT_WATCH_INTERVAL_MS = 500;
inline constexpr int INPUT_WATCH_INTERVAL_MIN_MS = 100;
inline constexpr int INPUT_WATCH_INTERVAL_MAX_MS = 60000;

struct InputWatchSettings {
    InputReadSettings read;
    // From the start of one read to the start of the next.
    Seconds interval_s = std::chrono::milliseconds(INPUT_WATCH_INTERVAL_MS);

    bool operator==(const InputWatchSettings&) const = default;
};

// The read's checks (input_read_settings), then the interval in whole milliseconds: not a whole
// number, or outside INPUT_WATCH_INTERVAL_MIN_MS to INPUT_WATCH_INTERVAL_MAX_MS, is refused under
// INPUT_DIALOG_TITLE.
Validated<InputWatchSettings> input_watch_settings(const InputReadInput& input,
                                                   std::string_view interval_ms);

}  // namespace velquor
