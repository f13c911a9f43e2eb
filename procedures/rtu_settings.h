#pragma once
// Settings records of the RTU operations, made and validated on the UI thread and handed,
// immutable, to the worker.

#include <cstdint>
#include <string>
#include <vector>

#include "common/modbus.h"
#include "common/wait_time.h"

namespace velquor {

inline constexpr int CARD_COUNT = 31;
inline constexpr int MAX_RETRIES = 3;
inline constexpr Seconds RETRY_DELAY_S{0.1};

// One card taking part in an RTU run.
struct CardConfig {
    int index = 0;     // row index from 0; the user sees index + 1
    int slave_id = 0;  // 1 to 31

    bool operator==(const CardConfig&) const = default;
};

// The slave IDs of the cards, in card order.
inline std::vector<int> slave_ids(const std::vector<CardConfig>& cards) {
    std::vector<int> ids;
    for (const auto& card : cards) {
        ids.push_back(card.slave_id);
    }
    return ids;
}

// One relay walk.
struct SequenceSettings {
    std::string port;
    int baud_rate = 0;
    Seconds pause_s{0};  // pause after each single-relay step
    bool repeat = true;  // cycle until stopped; false: one cycle
    bool turn_off_on_stop = true;
    std::vector<CardConfig> cards;  // enabled rows in row order, distinct IDs, at least one
    // With repeat: end after this many completed cycles, as if stopped without a stop request
    // (0: until stopped). Lets a script ask for a number of cycles without racing the walk.
    std::int64_t cycle_limit = 0;
};

}  // namespace velquor
