// The number parsers and the guided-command builders over arbitrary text.
//
// Input: a selector byte for the command label (an index into either catalogue, or the next text
// field taken as the label itself), an int64 and a width for the hex formatter, then the text.
//
// Properties, each against the text read as a human would read it (digit strings compared as
// strings, no arithmetic that could overflow the same way):
// - parse_whole_number gives a value exactly for "blanks, optional sign, digits, blanks", the true
//   value when it fits int64 and the saturated bound of its sign otherwise;
// - parse_ascii_digits gives a value exactly for non-empty ASCII digits, the true value or
//   UINT64_MAX, and always the true value's low byte;
// - hex_number reads back to the value it was given, upper case, padded to the width;
// - a command is built exactly when its parameter text is ASCII digits in range, equals its
//   template with that value without leading zeros, and always passes the text client's command
//   check (1 to 63 printable ASCII characters).

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "commands/velquor_commands.h"
#include "commands/velquor_input_commands.h"
#include "common/errors.h"
#include "common/numbers.h"
#include "fuzz/fuzz_support.h"
#include "common/ascii_digits.h"
#include "common/hex_number.h"

namespace {

using velquor::fuzz::InputReader;
using velquor::fuzz::printable;

bool all_digits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string without_leading_zeros(const std::string& digits) {
    const auto first = digits.find_first_not_of('0');
    return first == std::string::npos ? "0" : digits.substr(first);
}

// Digit strings without leading zeros compare as numbers by length, then as text.
bool at_most(const std::string& digits, const std::string& bound) {
    return digits.size() != bound.size() ? digits.size() < bound.size() : digits <= bound;
}

void check_whole_number(const std::string& text) {
    const auto result = velquor::parse_whole_number(text);
    const char* blanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(blanks);
    std::string core = first == std::string::npos
                           ? ""
                           : text.substr(first, text.find_last_not_of(blanks) - first + 1);
    bool negative = false;
    if (!core.empty() && (core[0] == '+' || core[0] == '-')) {
        negative = core[0] == '-';
        core.erase(0, 1);
    }
    if (!all_digits(core)) {
        FUZZ_CHECK(!result, "a number from " + printable(text));
        return;
    }
    FUZZ_CHECK(result.has_value(), "no number from " + printable(text));
    const std::string digits = without_leading_zeros(core);
    if (at_most(digits, "9223372036854775807")) {
        const std::string expected = (negative && digits != "0" ? "-" : "") + digits;
        FUZZ_CHECK(std::to_string(*result) == expected,
                   printable(text) + " read as " + std::to_string(*result));
    } else {
        FUZZ_CHECK(*result == (negative ? std::numeric_limits<std::int64_t>::min()
                                        : std::numeric_limits<std::int64_t>::max()),
                   printable(text) + " not saturated: " + std::to_string(*result));
    }
}

void check_ascii_digits(const std::string& text) {
    const auto result = velquor::parse_ascii_digits(text);
    if (!all_digits(text)) {
        FUZZ_CHECK(!result, "digits from " + printable(text));
        return;
    }
    FUZZ_CHECK(result.has_value(), "no digits from " + printable(text));
    const std::string digits = without_leading_zeros(text);
    if (at_most(digits, "18446744073709551615")) {
        FUZZ_CHECK(std::to_string(result->saturated) == digits, printable(text));
    } else {
        FUZZ_CHECK(result->saturated == std::numeric_limits<std::uint64_t>::max(), printable(text));
    }
    unsigned remainder = 0;  // long division by 256
    for (const char c : digits) {
        remainder = (remainder * 10 + static_cast<unsigned>(c - '0')) % 256;
    }
    FUZZ_CHECK(result->low_byte == remainder, "low byte of " + printable(text));
}

void check_hex_number(std::int64_t value, int width) {
    const std::string text = velquor::hex_number(value, width);
    const bool negative = !text.empty() && text[0] == '-';
    const std::string digits = text.substr(negative ? 1 : 0);
    FUZZ_CHECK(negative == (value < 0), text);
    FUZZ_CHECK(
        !digits.empty() &&
            std::all_of(digits.begin(), digits.end(),
                        [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }),
        text);
    FUZZ_CHECK(static_cast<int>(text.size()) >= width,
               text + " narrower than " + std::to_string(width));
    // Padding only up to the width: a longer text starts with a significant digit.
    FUZZ_CHECK(static_cast<int>(text.size()) <= std::max(width, 1 + (negative ? 1 : 0)) ||
                   digits[0] != '0',
               text);
    std::uint64_t magnitude = 0;
    for (const char c : digits) {
        FUZZ_CHECK(magnitude >> 60 == 0, "too many digits: " + text);
        magnitude = magnitude * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    }
    const std::uint64_t expected =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    FUZZ_CHECK(magnitude == expected, text + " for " + std::to_string(value));
}

std::optional<std::string> built(const auto& build) {
    try {
        return build();
    } catch (const velquor::ValueError&) {
        return std::nullopt;
    }
}

std::string message_of(const auto& build) {
    try {
        build();
    } catch (const velquor::ValueError& error) {
        return error.message();
    }
    return "<built>";
}

void check_line(const std::string& line) {
    FUZZ_CHECK(
        !line.empty() && line.size() <= 63 &&
            std::all_of(line.begin(), line.end(), [](char c) { return c >= 32 && c <= 126; }),
        "command the client would refuse: " + printable(line));
}

template <typename Record>
void check_built(const Record& record, const std::optional<std::string>& line,
                 const std::string& parameter_text, unsigned low, unsigned high) {
    const std::string template_text(record.template_text);
    if (record.parameter.empty()) {
        FUZZ_CHECK(line == template_text, template_text);
        return;
    }
    const bool in_range = all_digits(parameter_text) &&
                          at_most(without_leading_zeros(parameter_text), "999") &&
                          std::stoul(parameter_text) >= low && std::stoul(parameter_text) <= high;
    if (!in_range) {
        FUZZ_CHECK(!line, "built from " + printable(parameter_text));
        return;
    }
    std::string expected = template_text;
    expected.replace(expected.find("{value}"), 7, without_leading_zeros(parameter_text));
    FUZZ_CHECK(line == expected,
               printable(parameter_text) + " gave " + printable(line.value_or("-")));
    check_line(*line);
}

void check_commands(std::uint8_t selector, const std::string& label_text, const std::string& first,
                    const std::string& second) {
    if (selector < 128) {
        const auto& record = velquor::COMMANDS[selector % velquor::COMMANDS.size()];
        const auto line =
            built([&] { return velquor::build_command(record.label, first, second); });
        const bool is_relay = record.parameter == "relay";
        check_built(record, line, is_relay ? first : second, is_relay ? 1 : 0, is_relay ? 8 : 255);
        if (!line && !record.parameter.empty()) {
            FUZZ_CHECK(message_of([&] { velquor::build_command(record.label, first, second); }) ==
                           (is_relay ? "El rele debe ser de 1 a 8."
                                     : "La mascara debe ser un entero decimal de 0 a 255."),
                       "message");
        }
        const auto& input_record =
            velquor::INPUT_COMMANDS[selector % velquor::INPUT_COMMANDS.size()];
        const auto input_line =
            built([&] { return velquor::build_input_command(input_record.label, first); });
        check_built(input_record, input_line, first, 1, 8);
        if (!input_line && !input_record.parameter.empty()) {
            FUZZ_CHECK(message_of([&] {
                           velquor::build_input_command(input_record.label, first);
                       }) == "La entrada debe ser un número del 1 al 8.",
                       "message");
        }
        return;
    }
    // A label typed from nowhere: either it names a record exactly, or it is refused.
    const bool relay_label = velquor::COMMAND_BY_LABEL.count(label_text) != 0;
    const auto line = built([&] { return velquor::build_command(label_text, first, second); });
    if (!relay_label) {
        FUZZ_CHECK(message_of([&] { velquor::build_command(label_text, first, second); }) ==
                       "Seleccione un comando de la lista.",
                   printable(label_text));
    } else if (line) {
        check_line(*line);
    }
    const bool input_label = velquor::INPUT_COMMAND_BY_LABEL.count(label_text) != 0;
    const auto input_line = built([&] { return velquor::build_input_command(label_text, first); });
    if (!input_label) {
        FUZZ_CHECK(message_of([&] { velquor::build_input_command(label_text, first); }) ==
                       "Selecciona un comando de la lista.",
                   printable(label_text));
    } else if (input_line) {
        check_line(*input_line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader input(data, size);
    const std::uint8_t selector = input.byte();
    const auto value = static_cast<std::int64_t>(input.u64());
    const int width = static_cast<std::int8_t>(input.byte());
    const std::string label = selector >= 128 ? input.text() : std::string();
    const std::string first = input.text();
    const velquor::Bytes rest = input.rest();
    const std::string second(rest.begin(), rest.end());

    check_whole_number(first);
    check_whole_number(second);
    check_ascii_digits(first);
    check_ascii_digits(second);
    check_hex_number(value, width);
    check_commands(selector, label, first, second);
    return 0;
}
