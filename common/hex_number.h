#pragma once
// Whole numbers in messages as upper-case hexadecimal: a byte as two digits ("05", a mask, an
// exception code), any other number as many as it takes.

#include <cstdint>
#include <string>

namespace velquor {

// Upper-case hex digits, zero-padded so that sign and digits take at least min_width characters;
// a negative value keeps its sign in front of the digits: (5, 2) -> "05", (0x1FF, 2) -> "1FF",
// (-1, 2) -> "-1", (-5, 3) -> "-05". The whole int64 range is shown exactly.
std::string hex_number(std::int64_t value, int min_width);

// The low byte of `value` as two upper-case hex digits: 5 -> "05", 0x1FF -> "FF".
std::string hex2(unsigned value);

}  // namespace velquor
