#pragma once
// Settings records of the Ethernet operations and the validation that turns the texts typed in a
// window (or on a command line) into them. Validation is pure: it returns either the record or the
// failure with the title and text of the dialog the window shows (a command-line front end prints
// the text). Nothing here talks to a card.
//
//   const auto settings = tcp_sequence_settings({.connection = {.host = "127.0.0.1", ...}, ...});
//   if (!settings) {
//       show_error(settings.failure().title, settings.failure().text);
//       return;
//   }
//   start_worker(*settings);
//
// Typed numbers are judged by their true value, however many digits they have: a huge port is out
// of range, never wrapped into range, and a huge input time-out stays a huge time-out (the clients
// bound it only where it becomes a clock duration). A time typed in whole milliseconds becomes the
// record's Seconds here, once; nothing after validation converts it again.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/frame_trace.h"
#include "common/wait_time.h"
#include "procedures/validation.h"
#include "procedures/walk_pause.h"

namespace velquor {

inline constexpr char MODBUS_TCP[] = "Modbus TCP";
inline constexpr char TEXT_TCP[] = "TCP de texto";
// In the order of the protocol lists of both Ethernet tabs.
inline constexpr std::array<std::string_view, 2> NETWORK_PROTOCOLS = {MODBUS_TCP, TEXT_TCP};
inline constexpr char NETWORK_ETHERNET[] = "Ethernet";

// Defaults of both Ethernet tabs.
inline constexpr char TCP_DEFAULT_HOST[] = "192.168.0.10";
inline constexpr int TCP_DEFAULT_PORT = 502;
inline constexpr int TCP_DEFAULT_UNIT_ID = 1;
inline constexpr int TEXT_TCP_DEFAULT_PORT = 5000;
inline constexpr int TCP_DEFAULT_TIMEOUT_MS = 1500;

// Limits of the destination fields, which the tabs' spin boxes and the command line's help read
// too.
inline constexpr int TCP_PORT_MIN = 1;
inline constexpr int TCP_PORT_MAX = 65535;
inline constexpr int TCP_UNIT_ID_MIN = 1;
inline constexpr int TCP_UNIT_ID_MAX = 247;
// The outputs tab's time-out; the inputs tab raises a shorter one to the minimum and has no
// maximum.
inline constexpr int TCP_TIMEOUT_MIN_MS = 100;
inline constexpr int TCP_TIMEOUT_MAX_MS = 10000;

// The inputs tab titles its error dialogs with the program's name.
inline constexpr char INPUT_DIALOG_TITLE[] = "Velquor Communication Tester";

// The validated destination of the Ethernet outputs tab (relay walk and manual actions).
struct TcpConnectionSettings {
    std::string host;                   // trimmed, not empty, no white space, no "/", "?" or "#"
    int port = TCP_DEFAULT_PORT;        // 1 to 65535
    int unit_id = TCP_DEFAULT_UNIT_ID;  // 1 to 247; always 1 with the text protocol
    Seconds timeout_s = std::chrono::milliseconds(TCP_DEFAULT_TIMEOUT_MS);  // 0.1 to 10.0
    std::string protocol = MODBUS_TCP;  // one of NETWORK_PROTOCOLS
    std::string network = NETWORK_ETHERNET;
    // Where the connections' frames are reported, set by the front end after validation; none: no
    // trace. The tap outlives the worker.
    const FrameTap* trace = nullptr;

    bool operator==(const TcpConnectionSettings&) const = default;
};

// One Ethernet relay walk.
struct TcpSequenceSettings {
    TcpConnectionSettings connection;
    Seconds pause_s = std::chrono::milliseconds(WALK_PAUSE_DEFAULT_MS);  // after each relay
    bool repeat = true;            // cycle until stopped; false: one cycle
    bool turn_off_on_stop = true;  // final switch-off however the walk ends
    // With repeat: end after this many completed cycles, as if stopped without a stop request
    // (0: until stopped). Lets a script ask for a number of cycles without racing the walk.
    std::int64_t cycle_limit = 0;

    bool operator==(const TcpSequenceSettings&) const = default;
};

// The validated destination of one request of the inputs tab.
struct InputConnectionSettings {
    std::string host;  // trimmed, not empty; otherwise unchecked
    int port = TCP_DEFAULT_PORT;
    Seconds timeout_s =
        std::chrono::milliseconds(TCP_DEFAULT_TIMEOUT_MS);  // at least 0.1, no upper bound
    const FrameTap* trace = nullptr;                        // as in TcpConnectionSettings

    bool operator==(const InputConnectionSettings&) const = default;
};

// One read of the input card.
struct InputReadSettings {
    InputConnectionSettings connection;
    // 1 to 247 with Modbus TCP; with the text protocol any whole number (it is not used).
    std::int64_t unit_id = TCP_DEFAULT_UNIT_ID;
    // "Modbus TCP" reads by FC02 + FC03; anything else by the text protocol.
    std::string protocol = MODBUS_TCP;

    bool operator==(const InputReadSettings&) const = default;
};

// The texts of the destination fields of the Ethernet outputs tab, as typed.
struct TcpConnectionInput {
    std::string host;
    std::string port;
    std::string unit_id;     // read only with "Modbus TCP"
    std::string timeout_ms;  // whole milliseconds
    std::string protocol;
};

struct TcpSequenceInput {
    TcpConnectionInput connection;
    std::string pause_ms;  // whole milliseconds
    bool repeat = true;
    bool turn_off_on_stop = true;
};

// The texts of the destination fields of the inputs tab, as typed.
struct InputConnectionInput {
    std::string host;
    std::string port;
    std::string timeout_ms;
};

struct InputReadInput {
    InputConnectionInput connection;
    std::string unit_id;  // parsed with either protocol
    std::string protocol;
};

// The checks of the outputs tab, in order, each with its own dialog:
//   host empty, with white space or with "/", "?", "#":  "Direccion TCP"
//   port, unit ID (Modbus TCP only) or time-out not a whole number:  "Parametros TCP"
//   port outside 1 to 65535: "Puerto TCP"; unit ID outside 1 to 247: "Unit ID";
//   time-out outside 100 to 10000 ms: "Timeout"; protocol not in NETWORK_PROTOCOLS: "Red".
Validated<TcpConnectionSettings> tcp_connection_settings(const TcpConnectionInput& input);

// The connection checks, then the walk's pause (check_pause_ms).
Validated<TcpSequenceSettings> tcp_sequence_settings(const TcpSequenceInput& input);

// The looser checks of the inputs tab, all under INPUT_DIALOG_TITLE: a port or time-out that is
// not a whole number gets the number parser's message; an empty host or a port outside 1 to 65535
// "Revisa la dirección IP y el puerto". A time-out under 100 ms is raised to 0.1 s.
Validated<InputConnectionSettings> input_connection_settings(const InputConnectionInput& input);

// The connection checks with the unit ID parsed too, then (Modbus TCP only) the unit ID's range:
// "El Unit ID debe estar entre 1 y 247".
Validated<InputReadSettings> input_read_settings(const InputReadInput& input);

// The free command of the outputs tab, exactly as typed (not trimmed): 1 to 63 characters of codes
// 32 to 126, else the "Comando TCP" dialog.
Validated<std::string> tcp_raw_command(std::string_view typed);

// The free command of the inputs tab, trimmed of white space first; same limits, else the
// "Comando TCP de texto" dialog.
Validated<std::string> input_raw_command(std::string_view typed);

}  // namespace velquor
