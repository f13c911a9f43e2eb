/*
 * Checks a typed parameter against its range and puts a number into a command's text.
 */
#include "commands/command_template.h"

#include "common/ascii_digits.h"

namespace velquor {

std::optional<std::uint64_t> digits_in_range(std::string_view text, std::uint64_t low,
                                             std::uint64_t high) {
    const auto value = parse_ascii_digits(text);
    // With 1 to 8, "08" gives 8, while "9", "+3" and an empty text give nothing.
    if (!value || !value->within(low, high)) {
        return std::nullopt;
    }
    return value->saturated;
}

std::string fill_template(std::string_view template_text, std::uint64_t value) {
    constexpr std::string_view placeholder = "{value}";
    std::string line(template_text);
    const auto at = line.find(placeholder);
    // Only the first placeholder is replaced; a template without one comes back unchanged.
    if (at != std::string::npos) {
        line.replace(at, placeholder.size(), std::to_string(value));
    }
    return line;
}

}  // namespace velquor
