#pragma once
// The rules a reply of the cards' text protocol must pass, apart from the socket that brings it:
// the framing of the one reply line and the relay card's tokens in it. VelquorTextClient applies
// them to what it receives; they keep no state.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "net/device_status.h"

namespace velquor::text_reply {

// Longest reply in bytes, its line feed and any white space after it included.
inline constexpr std::size_t MAX_REPLY = 4096;

// Judges everything received so far of one reply. Nothing while no line feed has come (and the
// limit is not passed); the line, without its line end, once it is complete and acceptable.
// NetworkError: more than MAX_REPLY bytes (even when the line feed is in), anything but white
// space after the first line feed, a byte of 80 hex or above in the line, a line beginning "ERR "
// (the card's refusal) or one that does not begin "OK ".
std::optional<std::string> complete_line(const Bytes& received);

// The value of the line's one relay-mask token ("MASK=" and ASCII digits, 0 to 255, starting at
// the line's start or after a space and ending at its end or before a space). NetworkError unless
// there is exactly one such token with a value in range.
int relay_mask(std::string_view line);

// A STATUS reply: its relay mask (as relay_mask) and its one health token, "IO=OK" or "IO=ERROR",
// delimited the same way; the description is the whole line. NetworkError when the mask is not
// valid or the health token is missing or repeated. A faulty driver is returned, not raised.
DeviceStatus device_status(std::string line);

}  // namespace velquor::text_reply
