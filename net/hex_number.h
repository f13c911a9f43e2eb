#pragma once
// Whole numbers in messages as upper-case hexadecimal: "0x{value:02X}".

#include <cstdint>
#include <string>

namespace velquor {

// Upper-case hex digits, zero-padded so that sign and digits take at least min_width characters;
// a negative value keeps its sign in front of the digits: (5, 2) -> "05", (0x1FF, 2) -> "1FF",
// (-1, 2) -> "-1", (-5, 3) -> "-05". The whole int64 range is shown exactly.
std::string hex_number(std::int64_t value, int min_width);

}  // namespace velquor
