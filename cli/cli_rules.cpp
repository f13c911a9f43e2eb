/*
 * Turns the text of command-line values into checked numbers; each check answers with the value or
 * with a ValidationFailure holding a title and a Spanish text. The checks for masks, cycles and
 * waits parse first, then test the range on the 64-bit number, and convert to the returned type
 * last. Card IDs and baud rates go through the shared validators, and only the wording of a
 * refusal is adapted here. Nothing is kept between calls.
 */
#include "cli/cli_rules.h"

#include <limits>
#include <optional>
#include <set>
#include <string>

#include "common/ascii_digits.h"
#include "common/numbers.h"

namespace velquor::cli {

namespace {

// "1 y 31".
const std::string ID_BOUNDS = std::to_string(CARD_ID_MIN) + " y " + std::to_string(CARD_ID_MAX);

// "0x05" (or "0X05") as 5: hexadecimal digits of any length, judged by their true value (a value
// beyond int64 saturates, so a range check still calls it out of range). No sign.
std::optional<std::int64_t> parse_hexadecimal(std::string_view digits) {
    const auto value = parse_hex_digits(digits);
    if (!value) {
        return std::nullopt;
    }
    // The clamp comes before the cast, because an unsigned value above the int64 maximum would
    // turn negative: 0xFFFFFFFFFFFFFFFF would become -1.
    constexpr auto limit = std::numeric_limits<std::int64_t>::max();
    return value->saturated > static_cast<std::uint64_t>(limit)
               ? limit
               : static_cast<std::int64_t>(value->saturated);
}

// A mask as typed: decimal as the window takes whole numbers, or hexadecimal after "0x".
std::optional<std::int64_t> parse_mask_number(std::string_view text) {
    const std::string_view trimmed = trim_blanks(text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    // The size test guards the two index reads. A sign before the prefix, as in "-0x05", misses
    // this branch and is left to the decimal rule.
    if (trimmed.size() >= 2 && trimmed[0] == '0' && (trimmed[1] == 'x' || trimmed[1] == 'X')) {
        return parse_hexadecimal(trimmed.substr(2));
    }
    return parse_whole_number(trimmed);
}

}  // namespace

Validated<int> check_mask(std::string_view text) {
    const auto mask = parse_mask_number(text);
    if (!mask) {
        return ValidationFailure{
            "Mascara",
            "La mascara debe ser un numero entero, en decimal (5) o en hexadecimal con 0x (0x05)."};
    }
    // Tested on the 64-bit value: if it were cast to int first, 4294967301 would wrap to 5 and
    // pass. 0x100 is 256 and is refused here.
    if (*mask < 0 || *mask > 255) {
        return ValidationFailure{"Mascara", "La mascara debe estar entre 0 y 255 (0x00 a 0xFF)."};
    }
    return static_cast<int>(*mask);
}

Validated<int> check_bus_baud(std::string_view text, const std::string& title) {
    auto rate = check_baud_rate(text, title);
    if (!rate) {
        return ValidationFailure{rate.failure().title,
                                 rate.failure().text + " Use " + bus_rates_text("o") + "."};
    }
    return rate;
}

Validated<std::int64_t> check_cycles(std::string_view text) {
    const auto cycles = parse_whole_number(text);
    if (!cycles) {
        return ValidationFailure{"Ciclos", "Los ciclos deben ser un numero entero."};
    }
    // There is no upper bound, so the count stays 64 bits wide in the result.
    if (*cycles < 0) {
        return ValidationFailure{"Ciclos", "Los ciclos deben ser 0 (hasta detener) o mas."};
    }
    return *cycles;
}

Validated<std::chrono::milliseconds> check_open_wait_ms(std::string_view text) {
    const auto wait = parse_whole_number(text);
    if (!wait) {
        return ValidationFailure{"Espera al abrir", "La espera debe ser un numero entero."};
    }
    if (*wait < 0 || *wait > OPEN_WAIT_MAX_MS) {
        return ValidationFailure{"Espera al abrir", "La espera debe estar entre 0 y " +
                                                        std::to_string(OPEN_WAIT_MAX_MS) + " ms."};
    }
    return std::chrono::milliseconds(*wait);
}

Validated<int> check_id(std::string_view text) {
    const auto id = check_card_id(text, 1);
    if (!id) {
        // Parsing again only picks the text: a whole number was refused for its range, anything
        // else for its form.
        return ValidationFailure{id.failure().title,
                                 parse_whole_number(text)
                                     ? "El ID debe estar entre " + ID_BOUNDS + "."
                                     : std::string("El ID no es valido.")};
    }
    return *id;
}

Validated<std::vector<CardConfig>> check_ids(const std::string& ids,
                                             const ValidationFailure& when_none) {
    std::vector<CardConfig> cards;
    if (trim_blanks(ids).empty()) {
        return when_none;
    }
    std::set<int> taken;
    std::size_t start = 0;
    for (int index = 0;; ++index) {
        const auto comma = ids.find(',', start);
        // Without a further comma the length is still past the end, so substr takes the rest.
        // After a trailing comma start equals the size, which substr allows: the last item of
        // "1,2," is an empty text and goes through the same check.
        const std::string text = ids.substr(start, comma - start);
        const auto id = check_card_id(text, index + 1);
        if (!id) {
            const std::string where =
                "El ID en la posicion " + std::to_string(index + 1) + " de --ids ";
            return ValidationFailure{
                id.failure().title,
                where + (parse_whole_number(text) ? "debe estar entre " + ID_BOUNDS + "."
                                                  : std::string("no es valido."))};
        }
        // Duplicates are found by number, not by text. In "1,2,1" the third insert finds 1 already
        // there, and the whole list is refused.
        if (!taken.insert(*id).second) {
            return ValidationFailure{"ID duplicado",
                                     "El ID " + std::to_string(*id) + " esta repetido en --ids."};
        }
        // The stored index counts from 0 while the refusals count from 1: "4,7" gives {0, 4} and
        // {1, 7}.
        cards.push_back({index, *id});
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return cards;
}

}  // namespace velquor::cli
