#pragma once
// The bus scan's settings record, made and validated on the UI thread (or by the command line) and
// handed, immutable, to the worker.

#include <chrono>
#include <string>
#include <vector>

#include "common/wait_time.h"

namespace velquor {

// What a probe waits beyond the request's and the reply's time on the wire: the adapter's and the
// card's own delays.
inline constexpr int SCAN_MARGIN_MS = 50;
inline constexpr int SCAN_MARGIN_MAX_MS = 5000;

struct ScanSettings {
    std::string port;
    // The rates to try, in probe order, none twice. The port is opened at the first, so a scan
    // that starts with the line's current rate changes nothing before its first probe.
    std::vector<int> baud_rates;
    std::vector<int> slave_ids;  // 1 to 31, ascending, none twice
    Seconds margin_s = std::chrono::milliseconds(SCAN_MARGIN_MS);
    // false: an ID that answered is not probed at the remaining rates. true: every rate x ID pair
    // is probed, which finds two cards that share an ID at different rates.
    bool thorough = false;
};

}  // namespace velquor
