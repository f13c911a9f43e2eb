#pragma once
// Filling a guided command's parameter, shared by the two catalogues.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velquor {

// The parameter's value when text is ASCII digits alone with a value from low to high.
std::optional<std::uint64_t> digits_in_range(std::string_view text, std::uint64_t low,
                                             std::uint64_t high);

// template_text with its "{value}" replaced by value in decimal.
std::string fill_template(std::string_view template_text, std::uint64_t value);

}  // namespace velquor
