#pragma once
// The command line of velquor-card-sim: one sub-command per card kind and its switches.
//
//   velquor-card-sim rtu --ids 1,2,3 [--codes 1=3,2=4] [--dead 5] [--echo] [--noise] [--split]
//                        [--delay MS] [--link PATH]
//   velquor-card-sim modbus-relay|modbus-input|text-relay|text-input [--port N] [--unit N]
//                        [--mask N | --inputs N] [--delay MS] [--split] [--exception N]
//                        [--refuse WORD] [--idle-timeout MS]
//
// Switches take their value as the next word or after '=' (--port=1502). Numbers are decimal or
// hexadecimal with 0x, of any length, judged by their true value.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::sim {

enum class SimulatedCardKind { rtu_bus, modbus_relay, modbus_input, text_relay, text_input };

struct RtuBusOptions {
    std::vector<int> ids;           // live cards, in the order given
    std::map<int, int> baud_codes;  // per live card; the others start at code 3 (9600 bit/s)
    std::vector<int> dead;          // cards on the bus that never answer
    bool echo = false;              // the adapter hands every request back
    bool noise = false;             // stray bytes around every reply
    bool split = false;             // replies in small pieces with gaps
    int delay_ms = 0;               // extra wait before every reply
    std::string link;               // empty: no symbolic link to the pty
};

struct EthernetCardOptions {
    std::uint16_t port = 0;  // 0: any free port
    std::uint8_t unit = 1;   // the unit ID a Modbus card reports
    std::uint8_t mask = 0;   // relays or inputs at start
    int delay_ms = 0;
    bool split = false;
    // A client silent this long is let go (0: never); longer than the longest pause of a walk.
    std::int64_t idle_timeout_ms = 120000;
    std::optional<std::uint8_t> exception{};  // Modbus: answer every request with this exception
    std::optional<std::string> refusal{};     // text: answer every command "ERR {refusal}"
};

struct CardSimOptions {
    SimulatedCardKind kind = SimulatedCardKind::rtu_bus;
    RtuBusOptions rtu{};
    EthernetCardOptions ethernet{};
};

struct ParsedCardSimArguments {
    std::optional<CardSimOptions> options{};  // set when the arguments start a card
    bool help = false;                        // --help / -h / help: print the usage, start nothing
    std::string error{};                      // set when the arguments are wrong
};

// args without the program name.
ParsedCardSimArguments parse_card_sim_arguments(const std::vector<std::string>& args);

// The usage text, several lines.
std::string card_sim_usage();

// A whole number in decimal or 0x hexadecimal, any number of digits, within low..high; no value
// otherwise (also for a sign, blanks or other characters).
std::optional<std::uint64_t> parse_card_sim_number(std::string_view text, std::uint64_t low,
                                                   std::uint64_t high);

}  // namespace velquor::sim
