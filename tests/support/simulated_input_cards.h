#pragma once
// A simulated input card of either protocol behind one face, for the suites that run the same
// case with Modbus TCP and with the text protocol.

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "procedures/tcp_settings.h"
#include "sim/net/modbus_tcp_card.h"
#include "sim/net/text_tcp_card.h"

namespace velquor::testing {

struct SimulatedInputCard {
    std::string word;      // velquor-cli's --protocol
    std::string protocol;  // the tabs' name of it
    std::size_t requests_per_read = 1;
    std::unique_ptr<sim::LoopbackCardServer> server;
    std::function<void(std::uint8_t)> set_inputs;
    std::function<void(bool)> set_healthy;
    std::function<void()> go_silent;  // takes every request and answers none
};

inline SimulatedInputCard modbus_input_card() {
    auto card = std::make_unique<sim::ModbusTcpCard>(sim::ModbusCardKind::input);
    auto* raw = card.get();
    // FC02 for the inputs, then FC03 for their health.
    return {"modbus",
            MODBUS_TCP,
            2,
            std::move(card),
            [raw](std::uint8_t mask) { raw->set_discrete_inputs(mask); },
            [raw](bool ok) { raw->set_holding_register(3, ok ? 1 : 0); },
            [raw] { raw->set_faults({.delivery = {.silent = true}}); }};
}

inline SimulatedInputCard text_input_card() {
    auto card = std::make_unique<sim::TextTcpCard>(sim::TextCardKind::input);
    auto* raw = card.get();
    return {"text",
            TEXT_TCP,
            1,
            std::move(card),
            [raw](std::uint8_t mask) { raw->set_mask(mask); },
            [raw](bool ok) { raw->set_io_ok(ok); },
            [raw] { raw->set_faults({.delivery = {.silent = true}}); }};
}

// A case of a suite run with both protocols.
struct InputCardCase {
    std::string name;
    std::function<SimulatedInputCard()> make;
};

inline void PrintTo(const InputCardCase& c, std::ostream* out) {
    *out << c.name;
}

inline auto both_input_cards() {
    return ::testing::Values(InputCardCase{"ModbusTcp", modbus_input_card},
                             InputCardCase{"TextTcp", text_input_card});
}

}  // namespace velquor::testing
