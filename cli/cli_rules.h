#pragma once
// The rules for the values only the command line takes (the window has buttons for masks and a
// check box for repetition): a relay mask and a number of cycles; and the card IDs, which the
// window takes from its card rows and the command line from --id and --ids. Like the window's
// rules they judge a digit string of any length by its true value.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "procedures/rtu_validation.h"
#include "procedures/validation.h"

namespace velquor::cli {

inline constexpr int OPEN_WAIT_MAX_MS = 10000;

// A relay mask, 0 to 255: a whole number as the window takes them (decimal, optionally signed),
// or hexadecimal after "0x" or "0X", the form every mask is shown in.
Validated<int> check_mask(std::string_view text);

// A bus rate by the window's rule, which picks it from a list; the command line has no list to
// show, so a refusal names the rates there are.
Validated<int> check_bus_baud(std::string_view text, const std::string& title);

// Cycles to walk: 0 (until stopped) or more.
Validated<std::int64_t> check_cycles(std::string_view text);

// The wait after the serial port opens, 0 to OPEN_WAIT_MAX_MS (SERIAL_OPEN_WAIT_MS unless told
// otherwise): an adapter that restarts when it is opened (a microcontroller bridge) boots
// meanwhile, as in the window; a plain USB adapter or a pseudo-terminal needs none, so a script or
// a test station may skip it.
Validated<std::chrono::milliseconds> check_open_wait_ms(std::string_view text);

// The ID of the one card an order addresses, CARD_ID_MIN to CARD_ID_MAX, by the window's rule. The
// command line has no card rows, so a refusal names none.
Validated<int> check_id(std::string_view text);

// "1,2,3": the cards of a walk or of a bus baud-rate change, in that order, each ID judged by the
// window's rule, none twice. A refusal names the ID's position in --ids; an empty list gets
// `when_none`.
Validated<std::vector<CardConfig>> check_ids(const std::string& ids,
                                             const ValidationFailure& when_none);

}  // namespace velquor::cli
