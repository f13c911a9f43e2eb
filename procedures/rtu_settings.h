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
// Slave IDs of the cards: one card row for each ID the bus's cards take.
inline constexpr int CARD_ID_MIN = 1;
inline constexpr int CARD_ID_MAX = CARD_COUNT;
// The rate of the RTU tab and of the command line's rtu orders until the user picks another: the
// cards leave the factory at it. And the rate the tab offers to move the bus to.
inline constexpr int RTU_DEFAULT_BAUD_RATE = 9600;
inline constexpr int RTU_DEFAULT_TARGET_BAUD_RATE = 19200;
inline constexpr int MAX_RETRIES = 3;
inline constexpr Seconds RETRY_DELAY_S{0.1};

// One card taking part in an RTU run.
struct CardConfig {
    int index = 0;     // row index from 0; the user sees index + 1
    int slave_id = 0;  // CARD_ID_MIN to CARD_ID_MAX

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

// One manual relay command: one mask written to one card, one attempt.
struct ManualSettings {
    std::string port;
    int baud_rate = RTU_DEFAULT_BAUD_RATE;
    int slave_id = CARD_ID_MIN;
};

// One bus baud-rate change (or, at the same rate, a check of the cards' rate).
struct BaudChangeSettings {
    std::string port;
    int current_baud_rate = RTU_DEFAULT_BAUD_RATE;
    int target_baud_rate = RTU_DEFAULT_TARGET_BAUD_RATE;
    std::vector<CardConfig> cards;  // to read before and after, distinct IDs, at least one
};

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
