#pragma once
// Text typed by the user: the blanks around it, and whole numbers (decimal, optionally signed,
// surrounding blanks ignored).

#include <cstdint>
#include <optional>
#include <string_view>

namespace velquor {

// Typed text without the blanks around it (space, tab, line feed, carriage return, form feed,
// vertical tab): "  12 \t" as "12"; a text of blanks only as "".
std::string_view trim_blanks(std::string_view text);

// Parses "  -12 " as -12. Empty text, fractions ("9600.5"), letters, inner blanks or a sign with no
// digits give no value. A digit string of any length is judged by its true value: one beyond the
// range of int64 saturates to INT64_MAX / INT64_MIN, so every range check still calls it out of
// range and it is never mistaken for "not a number" or wrapped around.
std::optional<std::int64_t> parse_whole_number(std::string_view text);

}  // namespace velquor
