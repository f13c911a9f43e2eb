#pragma once
// For the suites that put simulated cards at several rates on one bus.

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

#include "rtu/frames.h"
#include "sim/rtu/simulated_rtu_bus.h"

namespace velquor::testing {

// The baud code a card listening at `baud_rate` holds: its place in the table of rates. Usable in
// constants, which the table's map (initialised at start-up) is not.
constexpr int code_of(int baud_rate) {
    for (std::size_t code = 0; code < rtu::RS485_BAUD_RATES.size(); ++code) {
        if (rtu::RS485_BAUD_RATES[code] == baud_rate) {
            return static_cast<int>(code);
        }
    }
    throw std::out_of_range("not a bus rate");
}

inline constexpr int CODE_1200 = code_of(1200);
inline constexpr int CODE_9600 = code_of(9600);
inline constexpr int CODE_19200 = code_of(19200);
inline constexpr int CODE_38400 = code_of(38400);

// Runs `action` once, on the bus's thread, right after the first broadcast the bus carries out.
inline void after_first_broadcast(sim::SimulatedRtuBus& bus, std::function<void()> action) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    bus.set_trace([done, action = std::move(action)](const sim::BusExchange& exchange) {
        if (exchange.request.at(0) == 0 && !done->exchange(true)) {
            action();
        }
    });
}

}  // namespace velquor::testing
