#pragma once
// Text as a JSON string literal, for every JSON the programs write. Texts from cards and the
// platform may hold any bytes: whatever is not valid UTF-8 becomes U+FFFD, so the document stays
// valid JSON whatever a card answered.

#include <string>
#include <string_view>

namespace velquor {

// `text` as a JSON string literal, quotes included.
std::string json_string(std::string_view text);

}  // namespace velquor
