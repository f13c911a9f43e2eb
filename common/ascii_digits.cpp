/*
 * Reads decimal and hexadecimal digit strings of any length through one shared loop. Each digit
 * updates two results side by side: the value, held at the 64-bit maximum once it would overflow,
 * and its low byte. One wrong character rejects the whole text.
 */
#include "common/ascii_digits.h"

#include <limits>

namespace velquor {

namespace {

// 0 to 15, or -1 for a character that is not a digit of `base` (10 or 16).
int digit_of(char c, unsigned base) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (base == 16 && c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (base == 16 && c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<DigitValue> parse_digits(std::string_view text, unsigned base) {
    if (text.empty()) {
        return std::nullopt;
    }
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    DigitValue result;
    unsigned low = 0;
    for (const char c : text) {
        const int found = digit_of(c, base);
        if (found < 0) {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(found);
        // Dividing avoids overflowing in the test itself. Once at max the value stays there, as
        // max exceeds this bound for every digit.
        if (result.saturated > (max - digit) / base) {
            result.saturated = max;
        } else {
            result.saturated = result.saturated * base + digit;
        }
        // Reduced at each step, so it stays exact after saturation: "300" goes 3, 30, 44.
        low = (low * base + static_cast<unsigned>(digit)) % 256;
    }
    result.low_byte = static_cast<std::uint8_t>(low);
    return result;
}

}  // namespace

std::optional<DigitValue> parse_ascii_digits(std::string_view text) {
    return parse_digits(text, 10);
}

std::optional<DigitValue> parse_hex_digits(std::string_view text) {
    return parse_digits(text, 16);
}

}  // namespace velquor
