#pragma once
// The cards velquor-card-sim runs: the simulated RTU bus and the simulated Ethernet cards of the
// sim libraries, started from the command line's options, each printing one line per request it
// serves and obeying the typed commands (RunningCard).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/frame_words.h"
#include "sim/card_sim_console.h"
#include "sim/card_sim_options.h"

namespace velquor::sim {

// Whole lines to standard output from any thread: the cards' serving threads print their traces
// while the command loop prints acknowledgements. Unbuffered, so a reader sees each line at once.
class LinePrinter {
  public:
    void print(std::string_view text);

  private:
    std::mutex mutex_;
};

// Starts the card (or the bus) the options describe; it serves until destroyed. Throws
// std::exception with a readable message when it cannot start (no pty, the port taken, the link
// path in use).
std::unique_ptr<RunningCard> start_simulated_card(const CardSimOptions& options,
                                                  LinePrinter& printer);

std::unique_ptr<RunningCard> start_simulated_rtu_bus(const RtuBusOptions& options,
                                                     LinePrinter& printer);
std::unique_ptr<RunningCard> start_simulated_ethernet_card(SimulatedCardKind kind,
                                                           const EthernetCardOptions& options,
                                                           LinePrinter& printer);

// A mask and the names of its set bits, "0x05 [K1 K3]", as the program's frame trace reads it.
using velquor::mask_with_names;
// "0x05".
std::string hex_byte(unsigned value);

// The eight relays or inputs, or the part of them a request names by its start address (from 0)
// and quantity: "" for all eight from K1, else " K4 a K5" (" K4" for one).
std::string bit_range(int start, int quantity, std::string_view prefix);
// Values of the objects start .. start + quantity - 1, packed from bit 0 of the first byte as
// Modbus packs them, and the names of those set: "0x03 [K4 K5]" for K4 and K5 from start 3.
std::string bits_with_names(const Bytes& packed, int start, int quantity, std::string_view prefix);

}  // namespace velquor::sim
