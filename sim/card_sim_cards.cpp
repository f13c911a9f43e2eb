/*
 * Prints whole trace lines, words the bit ranges and masks shown in them, and chooses which kind
 * of simulated card to start.
 */
#include "sim/card_sim_cards.h"

#include <unistd.h>

#include "common/hex_number.h"

namespace velquor::sim {

void LinePrinter::print(std::string_view text) {
    if (text.empty()) {
        return;
    }
    std::string line(text);
    line += '\n';
    std::lock_guard lock(mutex_);
    // write() may take only part of the line, so the rest is sent in further rounds. The lock is
    // held throughout, which keeps lines from different threads apart.
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
        if (n <= 0) {
            return;  // nobody reads any more: the card goes on serving regardless
        }
        done += static_cast<std::size_t>(n);
    }
}

std::string hex_byte(unsigned value) {
    return "0x" + hex_number(value, 2);
}

std::string bit_range(int start, int quantity, std::string_view prefix) {
    if (start == 0 && quantity == 8) {
        return "";
    }
    const std::string first = std::string(prefix) + std::to_string(start + 1);
    if (quantity == 1) {
        return " " + first;
    }
    return " " + first + " a " + std::string(prefix) + std::to_string(start + quantity);
}

std::string bits_with_names(const Bytes& packed, int start, int quantity, std::string_view prefix) {
    std::string names;
    // Bit i belongs to object start + i + 1: 0x05 from start 2 with quantity 3 gives "0x05 [K3
    // K5]". The size test stops at the last byte when the quantity claims more bits than were
    // sent.
    for (int i = 0; i < quantity && static_cast<std::size_t>(i / 8) < packed.size(); ++i) {
        if ((packed[static_cast<std::size_t>(i / 8)] >> (i % 8)) & 1) {
            names +=
                (names.empty() ? "" : " ") + std::string(prefix) + std::to_string(start + i + 1);
        }
    }
    const std::string values = packed.size() == 1 ? hex_byte(packed[0]) : hex_dump(packed);
    return values + " [" + (names.empty() ? "-" : names) + "]";
}

std::unique_ptr<RunningCard> start_simulated_card(const CardSimOptions& options,
                                                  LinePrinter& printer) {
    // The bus is singled out first because the Ethernet starter treats every kind that is not
    // Modbus as a text card.
    if (options.kind == SimulatedCardKind::rtu_bus) {
        return start_simulated_rtu_bus(options.rtu, printer);
    }
    return start_simulated_ethernet_card(options.kind, options.ethernet, printer);
}

}  // namespace velquor::sim
