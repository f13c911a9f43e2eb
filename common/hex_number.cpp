/*
 * Writes hexadecimal from one digit table: hex2 picks out the two low nibbles, while hex_number
 * collects its digits lowest first and reverses them at the end.
 */
#include "common/hex_number.h"

#include <algorithm>

namespace velquor {

namespace {
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
}  // namespace

std::string hex2(unsigned value) {
    return {HEX_DIGITS[(value >> 4) & 0xFU], HEX_DIGITS[value & 0xFU]};
}

std::string hex_number(std::int64_t value, int min_width) {
    // Work on the magnitude as unsigned so INT64_MIN needs no special case.
    const bool negative = value < 0;
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits;
    // The body runs at least once, so zero still gets a digit.
    do {
        digits.push_back(HEX_DIGITS[magnitude % 16]);
        magnitude /= 16;
    } while (magnitude != 0);
    const int sign_width = negative ? 1 : 0;
    // (-5, 3) leaves one '0' to add, and "50-" is reversed into "-05". A number already wide
    // enough would go negative here, hence the max.
    const int padding = std::max(0, min_width - sign_width - static_cast<int>(digits.size()));
    digits.append(static_cast<std::size_t>(padding), '0');
    if (negative) {
        digits.push_back('-');
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
}

}  // namespace velquor
