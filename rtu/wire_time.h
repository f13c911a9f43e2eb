#pragma once
// How long characters take on the RS-485 line. Every bus rate carries 8E1 characters: a start bit,
// eight data bits, the parity bit and a stop bit.

#include <cstddef>

#include "common/wait_time.h"

namespace velquor::rtu {

inline constexpr int BITS_PER_CHARACTER = 11;

// The time `characters` take on the line at `baud_rate` bit/s.
constexpr Seconds wire_time_s(std::size_t characters, int baud_rate) {
    return Seconds{static_cast<double>(characters) * BITS_PER_CHARACTER / baud_rate};
}

}  // namespace velquor::rtu
