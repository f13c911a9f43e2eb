#pragma once
// Digit strings from card replies, from the window and from the command line, judged by their true
// value however long they are: a value beyond every range is out of range, never "not a number"
// and never wrapped around. The one digit parser of the program: whole numbers as typed
// (common/numbers.h) and hexadecimal masks read their digits here.

#include <cstdint>
#include <optional>
#include <string_view>

namespace velquor {

struct DigitValue {
    // The value, or UINT64_MAX when the true value is at least that large.
    std::uint64_t saturated = 0;
    // The true value's low 8 bits (true value mod 256), exact for any length.
    std::uint8_t low_byte = 0;

    // True when the value lies from low to high inclusive.
    bool within(std::uint64_t low, std::uint64_t high) const {
        return saturated >= low && saturated <= high;
    }
};

// Accepts only a non-empty run of the ASCII digits 0 to 9: no sign, no blanks, no digits of other
// scripts. Leading zeros are allowed. Anything else gives no value.
std::optional<DigitValue> parse_ascii_digits(std::string_view text);

// The same for hexadecimal digits, 0 to 9 and a to f in either case: "1F" as 31. No prefix.
std::optional<DigitValue> parse_hex_digits(std::string_view text);

}  // namespace velquor
