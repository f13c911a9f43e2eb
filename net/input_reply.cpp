/*
 * Searches a reply line for the first token made of a given prefix and digits, and turns those
 * digits into a mask. Both parsers share that search: the status parser throws on a line it cannot
 * accept, the other returns nothing.
 */
#include "net/input_reply.h"

#include <string>

#include "common/errors.h"
#include "common/ascii_digits.h"

namespace velquor {

namespace {

// The input card's tokens are delimited more loosely than the relay card's: any of these.
bool is_token_delimiter(char c) {
    const auto code = static_cast<unsigned char>(c);
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' ||
           (code >= 0x1C && code <= 0x1F);
}

// The first token "{prefix}{digits}" of the line.
std::optional<DigitValue> first_token(std::string_view line, std::string_view prefix) {
    std::size_t start = 0;
    // A start equal to line.size() is still valid for substr and gives an empty word; the last
    // token moves start one past that, which ends the loop.
    while (start <= line.size()) {
        std::size_t end = start;
        while (end < line.size() && !is_token_delimiter(line[end])) {
            ++end;
        }
        const std::string_view word = line.substr(start, end - start);
        // The prefix must open the token, so a search for "MASK=" passes over "INPUT_MASK=3".
        if (word.starts_with(prefix)) {
            if (auto value = parse_ascii_digits(word.substr(prefix.size()))) {
                return value;
            }
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

InputTextMask parse_input_text_mask(std::string_view line) {
    const auto value = line.starts_with("OK ") ? first_token(line, "INPUT_MASK=") : std::nullopt;
    if (!value) {
        throw NetworkError("Respuesta STATUS de entradas no válida: " + std::string(line));
    }
    if (!value->within(0, 255)) {
        throw NetworkError("La máscara de entradas está fuera de rango");
    }
    return {static_cast<int>(value->saturated), line.find("IO=OK") != std::string_view::npos};
}

std::optional<int> input_reply_mask(std::string_view line) {
    if (const auto value = first_token(line, "MASK=")) {
        // No range check here: "MASK=300" gives 300 - 256 = 44.
        return value->low_byte;
    }
    return std::nullopt;
}

}  // namespace velquor
