/*
 * Trims typed text and reads signed decimal numbers: parse_whole_number drops the blanks, takes
 * off at most one sign, leaves the digits to parse_ascii_digits and then puts the sign back within
 * the limits of int64.
 */
#include "common/numbers.h"

#include "common/ascii_digits.h"

#include <limits>

namespace velquor {

namespace {
constexpr std::string_view TYPED_BLANKS = " \t\n\r\f\v";
}  // namespace

std::string_view trim_blanks(std::string_view text) {
    const auto first = text.find_first_not_of(TYPED_BLANKS);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(TYPED_BLANKS) - first + 1);
}

std::optional<std::int64_t> parse_whole_number(std::string_view text) {
    text = trim_blanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const auto digits = parse_ascii_digits(text);
    if (!digits) {
        return std::nullopt;
    }
    constexpr std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // INT64_MIN's magnitude, 2^63, is one above `limit`, so with a minus sign it takes this branch
    // and still gets its exact value.
    if (digits->saturated > limit) {
        return negative ? std::numeric_limits<std::int64_t>::min()
                        : std::numeric_limits<std::int64_t>::max();
    }
    const auto signed_value = static_cast<std::int64_t>(digits->saturated);
    // The value is at most INT64_MAX here, so negating it cannot overflow.
    return negative ? -signed_value : signed_value;
}

}  // namespace velquor
