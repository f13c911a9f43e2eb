#pragma once
// Whole numbers typed by the user: decimal, optionally signed, surrounding blanks ignored.

#include <cstdint>
#include <optional>
#include <string_view>

namespace velquor {

// Parses "  -12 " as -12. Empty text, fractions ("9600.5"), letters, inner blanks or a sign with no
// digits give no value. A digit string of any length is judged by its true value: one beyond the
// range of int64 saturates to INT64_MAX / INT64_MIN, so every range check still calls it out of
// range and it is never mistaken for "not a number" or wrapped around.
std::optional<std::int64_t> parse_whole_number(std::string_view text);

}  // namespace velquor
