#include "net/text_reply.h"

#include <algorithm>
#include <vector>

#include "common/errors.h"
#include "common/ascii_digits.h"

namespace velquor::text_reply {

namespace {

bool is_reply_white_space(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The relay-protocol tokens start at the line's start or after a space and end at its end or
// before a space; a tab does not separate. Splitting at every single space gives exactly those.
std::vector<std::string_view> space_separated_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (true) {
        const std::size_t space = line.find(' ', start);
        if (space == std::string_view::npos) {
            words.push_back(line.substr(start));
            return words;
        }
        words.push_back(line.substr(start, space - start));
        start = space + 1;
    }
}

constexpr std::string_view kMaskPrefix = "MASK=";
constexpr std::string_view kHealthOk = "IO=OK";
constexpr std::string_view kHealthError = "IO=ERROR";

}  // namespace

std::optional<std::string> complete_line(const Bytes& received) {
    // The size test comes before the search for the line end: a reply that passes the limit is
    // refused even when its line feed has arrived.
    if (received.size() > MAX_REPLY) {
        throw NetworkError("Respuesta TCP demasiado larga");
    }
    const auto line_end = std::find(received.begin(), received.end(), std::uint8_t{'\n'});
    if (line_end == received.end()) {
        return std::nullopt;
    }
    if (!std::all_of(line_end + 1, received.end(), is_reply_white_space)) {
        throw NetworkError("Se recibieron respuestas TCP adicionales no solicitadas");
    }
    auto line_stop = line_end;
    while (line_stop != received.begin() && *(line_stop - 1) == '\r') {
        --line_stop;
    }
    if (std::any_of(received.begin(), line_stop, [](std::uint8_t c) { return c >= 0x80; })) {
        throw NetworkError("Respuesta TCP no es texto ASCII");
    }
    std::string line(received.begin(), line_stop);
    if (line.starts_with("ERR ")) {
        throw NetworkError("Tarjeta: " + line);
    }
    if (!line.starts_with("OK ")) {
        throw NetworkError("Respuesta TCP sin prefijo OK: " + line);
    }
    return line;
}

int relay_mask(std::string_view line) {
    int tokens = 0;
    std::optional<DigitValue> value;
    for (const std::string_view word : space_separated_words(line)) {
        if (!word.starts_with(kMaskPrefix)) {
            continue;
        }
        if (auto digits = parse_ascii_digits(word.substr(kMaskPrefix.size()))) {
            ++tokens;
            value = digits;
        }
    }
    // Two tokens are refused even when they agree: the card's reply is ambiguous either way.
    if (tokens != 1 || !value->within(0, 255)) {
        throw NetworkError("La respuesta TCP no contiene una mascara valida de 8 reles");
    }
    return static_cast<int>(value->saturated);
}

DeviceStatus device_status(std::string line) {
    const int mask = relay_mask(line);
    int health_tokens = 0;
    bool outputs_ok = false;
    for (const std::string_view word : space_separated_words(line)) {
        if (word == kHealthOk || word == kHealthError) {
            ++health_tokens;
            outputs_ok = word == kHealthOk;
        }
    }
    if (health_tokens != 1) {
        throw NetworkError("STATUS no incluye la salud del controlador de salidas");
    }
    return DeviceStatus(mask, outputs_ok, std::move(line));
}

}  // namespace velquor::text_reply
