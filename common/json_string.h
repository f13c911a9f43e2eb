#pragma once
// JSON string literals, for every JSON the programs write (the command line's event lines, the
// self-test's report).

#include <string>
#include <string_view>

namespace velquor {

// `text` (UTF-8) as a JSON string literal, quotes included: quotes, backslashes and control
// characters escaped the standard way (\b \f \n \r \t, the others as \u00xx), everything else
// as its own bytes; a byte that does not start a valid UTF-8 sequence becomes \uFFFD, so the
// result is always valid UTF-8.
std::string json_string(std::string_view text);

// Whether `text` is wholly valid UTF-8 (no stray, overlong or cut sequence, no surrogate).
bool valid_utf8(std::string_view text);

}  // namespace velquor
