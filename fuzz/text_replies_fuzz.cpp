// The text protocol's reply rules over arbitrary replies in arbitrary pieces, and the relay card's
// token scanners over arbitrary lines.
//
// Input: the arriving pieces (see InputReader::pieces). They are gathered as the client gathers
// them (at most 512 bytes a receive, never more than MAX_REPLY + 1 in all) and judged after each
// piece. The scanners then read the accepted line, or else the first line of the input as it is.
//
// Properties: a line is given only once its line feed is in and the reply is whole and clean: it
// begins "OK ", is ASCII, and the bytes received are the line, any carriage returns, the line feed
// and white space only, at most MAX_REPLY of them; every refusal names its true reason. A mask the
// token scanner returns came from exactly one space-delimited token "MASK=" + digits with that
// value; a refusal means there was not exactly one, or its value passed 255. A status carries that
// mask, the one health token's verdict and the whole line. The input card's scanners, over the
// same lines: "INPUT_MASK=" of a STATUS line is the first such token of digits among words split
// at any white space or 1C to 1F, refused when the line does not begin "OK " or has none, out of
// range above 255 by its true value; "MASK=" of a query reply is its first token's true value's
// low 8 bits.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "fuzz/fuzz_support.h"
#include "net/input_reply.h"
#include "net/text_reply.h"

namespace {

using velquor::Bytes;
using velquor::NetworkError;
using velquor::fuzz::InputReader;
using velquor::fuzz::printable;
namespace tr = velquor::text_reply;

// Runs one parser into `result`: its refusal text when it throws NetworkError, nothing when it
// took the input.
template <typename Value, typename Parse>
std::optional<std::string> refusal_of(std::optional<Value>& result, Parse parse) {
    try {
        result = parse();
        return std::nullopt;
    } catch (const NetworkError& error) {
        return error.message();
    }
}

bool white(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Why these bytes must be refused once judged, or nothing when they hold an acceptable reply (or
// no line feed yet).
std::optional<std::string> reason_to_refuse(const Bytes& received) {
    if (received.size() > tr::MAX_REPLY) {
        return "Respuesta TCP demasiado larga";
    }
    std::size_t lf = 0;
    while (lf < received.size() && received[lf] != '\n') {
        ++lf;
    }
    if (lf == received.size()) {
        return std::nullopt;
    }
    for (std::size_t i = lf + 1; i < received.size(); ++i) {
        if (!white(received[i])) {
            return "Se recibieron respuestas TCP adicionales no solicitadas";
        }
    }
    std::size_t stop = lf;
    while (stop > 0 && received[stop - 1] == '\r') {
        --stop;
    }
    const std::string line(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(stop));
    for (const char c : line) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return "Respuesta TCP no es texto ASCII";
        }
    }
    if (line.compare(0, 4, "ERR ") == 0) {
        return "Tarjeta: " + line;
    }
    if (line.compare(0, 3, "OK ") != 0) {
        return "Respuesta TCP sin prefijo OK: " + line;
    }
    return std::nullopt;
}

std::optional<std::string> judge_pieces(const std::vector<Bytes>& pieces) {
    Bytes received;
    for (const Bytes& piece : pieces) {
        const std::size_t room = std::min<std::size_t>(512, tr::MAX_REPLY + 1 - received.size());
        const std::size_t take = std::min(room, piece.size());
        if (take == 0) {
            continue;  // a receive always brings at least one byte, or the card closed
        }
        const bool had_line_feed =
            std::find(received.begin(), received.end(), '\n') != received.end();
        FUZZ_CHECK(!had_line_feed, "went on reading after a line feed");
        received.insert(received.end(), piece.begin(),
                        piece.begin() + static_cast<std::ptrdiff_t>(take));
        const auto reason = reason_to_refuse(received);
        std::optional<std::string> line;
        const auto refused = refusal_of(line, [&] { return tr::complete_line(received); });
        FUZZ_CHECK(refused == reason, "refused " + printable(refused.value_or("-")) +
                                          ", expected " + printable(reason.value_or("-")) +
                                          " for " +
                                          printable(std::string(received.begin(), received.end())));
        if (refused) {
            return std::nullopt;
        }
        const bool has_line_feed =
            std::find(received.begin(), received.end(), '\n') != received.end();
        FUZZ_CHECK(line.has_value() == has_line_feed,
                   "a line before its line feed, or none after it");
        if (line) {
            // The bytes received are the line, carriage returns, the line feed, white space.
            std::size_t at = line->size();
            FUZZ_CHECK(std::equal(line->begin(), line->end(), received.begin()),
                       "line is not the reply's start");
            while (at < received.size() && received[at] == '\r') {
                ++at;
            }
            FUZZ_CHECK(at < received.size() && received[at] == '\n', "line end is not CR* LF");
            FUZZ_CHECK(line->find('\n') == std::string::npos, "line feed inside the line");
            return line;
        }
    }
    return std::nullopt;
}

std::vector<std::string> words_split_at_spaces(const std::string& line) {
    std::vector<std::string> words(1);
    for (const char c : line) {
        if (c == ' ') {
            words.emplace_back();
        } else {
            words.back().push_back(c);
        }
    }
    return words;
}

void check_tokens(const std::string& line) {
    // Every word that is "MASK=" and ASCII digits alone, with its value reduced to at most
    // 4 digits (anything longer without leading zeros is above 255 anyway).
    int tokens = 0;
    long value = -1;
    int health = 0;
    bool healthy = false;
    for (const std::string& word : words_split_at_spaces(line)) {
        if (word == "IO=OK" || word == "IO=ERROR") {
            ++health;
            healthy = word == "IO=OK";
        }
        if (word.size() <= 5 || word.compare(0, 5, "MASK=") != 0) {
            continue;
        }
        std::string digits = word.substr(5);
        if (!std::all_of(digits.begin(), digits.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        ++tokens;
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        value = digits.size() > 4 ? 99999 : std::stol(digits);
    }
    const bool valid = tokens == 1 && value <= 255;

    std::optional<int> mask;
    auto refused = refusal_of(mask, [&] { return tr::relay_mask(line); });
    if (valid) {
        FUZZ_CHECK(mask == value, "mask of " + printable(line));
    } else {
        FUZZ_CHECK(refused == "La respuesta TCP no contiene una mascara valida de 8 reles",
                   "took a mask from " + printable(line));
    }

    std::optional<velquor::DeviceStatus> status;
    refused = refusal_of(status, [&] { return tr::device_status(line); });
    if (!valid) {
        FUZZ_CHECK(refused == "La respuesta TCP no contiene una mascara valida de 8 reles",
                   "status without a mask from " + printable(line));
    } else if (health != 1) {
        FUZZ_CHECK(refused == "STATUS no incluye la salud del controlador de salidas",
                   "status without one health token from " + printable(line));
    } else {
        FUZZ_CHECK(status && status->mask() == value && status->outputs_ok() == healthy &&
                       status->description() == line,
                   "status of " + printable(line));
    }
}

bool input_delimiter(char c) {
    const auto code = static_cast<unsigned char>(c);
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' ||
           (code >= 0x1C && code <= 0x1F);
}

// The first word "{prefix}{one or more ASCII digits}" of an input card's line, by its true value.
struct InputToken {
    bool above_255 = false;
    int value = 0;     // when not above 255
    int low_byte = 0;  // the true value mod 256
};

std::optional<InputToken> first_input_token(const std::string& line, const std::string& prefix) {
    std::string word;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i < line.size() && !input_delimiter(line[i])) {
            word.push_back(line[i]);
            continue;
        }
        if (word.size() > prefix.size() && word.compare(0, prefix.size(), prefix) == 0) {
            std::string digits = word.substr(prefix.size());
            if (std::all_of(digits.begin(), digits.end(),
                            [](char c) { return c >= '0' && c <= '9'; })) {
                InputToken token;
                for (const char c : digits) {
                    token.low_byte = (token.low_byte * 10 + (c - '0')) % 256;
                }
                digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
                token.above_255 = digits.size() > 3 || std::stoi(digits) > 255;
                token.value = token.above_255 ? 0 : std::stoi(digits);
                return token;
            }
        }
        word.clear();
    }
    return std::nullopt;
}

void check_input_tokens(const std::string& line) {
    const auto token =
        line.compare(0, 3, "OK ") == 0 ? first_input_token(line, "INPUT_MASK=") : std::nullopt;
    std::optional<velquor::InputTextMask> status;
    const auto refused = refusal_of(status, [&] { return velquor::parse_input_text_mask(line); });
    if (!token) {
        FUZZ_CHECK(refused == "Respuesta STATUS de entradas no válida: " + line,
                   "took an input mask from " + printable(line));
    } else if (token->above_255) {
        FUZZ_CHECK(refused == "La máscara de entradas está fuera de rango",
                   "took an input mask above 255 from " + printable(line));
    } else {
        FUZZ_CHECK(status && status->mask == token->value &&
                       status->healthy == (line.find("IO=OK") != std::string::npos),
                   "input status of " + printable(line));
    }

    const auto mask = first_input_token(line, "MASK=");
    const std::optional<int> expected = mask ? std::optional<int>(mask->low_byte) : std::nullopt;
    FUZZ_CHECK(velquor::input_reply_mask(line) == expected, "reply mask of " + printable(line));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader input(data, size);
    const std::vector<Bytes> pieces = input.pieces();
    if (const auto line = judge_pieces(pieces)) {
        check_tokens(*line);
        check_input_tokens(*line);
    }
    // The scanners also meet lines that never passed the reply rules (the event pump reads raw
    // replies): the concatenated pieces up to their first line feed.
    std::string raw;
    for (const Bytes& piece : pieces) {
        raw.append(piece.begin(), piece.end());
    }
    check_tokens(raw.substr(0, raw.find('\n')));
    check_input_tokens(raw);
    return 0;
}
