/*
 * Reads a digit string in one pass, keeping a capped value and a separate remainder, because the
 * capped value loses the low bits.
 */
#include "net/ascii_digits.h"

#include <limits>

namespace velquor {

std::optional<DigitValue> parse_ascii_digits(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    DigitValue result;
    unsigned low = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so the product cannot wrap; once at max, the test holds for
        // every further digit.
        if (result.saturated > (max - digit) / 10) {
            result.saturated = max;
        } else {
            result.saturated = result.saturated * 10 + digit;
        }
        // Reducing at each step keeps this exact: "300" goes 3, 30, 44.
        low = (low * 10 + static_cast<unsigned>(digit)) % 256;
    }
    result.low_byte = static_cast<std::uint8_t>(low);
    return result;
}

}  // namespace velquor
