#include "cli/cli_rules.h"

#include "common/numbers.h"

namespace velquor::cli {

Validated<int> check_mask(std::string_view text) {
    const auto mask = parse_whole_number(text);
    if (!mask) {
        return ValidationFailure{"Mascara", "La mascara debe ser un numero entero."};
    }
    if (*mask < 0 || *mask > 255) {
        return ValidationFailure{"Mascara", "La mascara debe estar entre 0 y 255."};
    }
    return static_cast<int>(*mask);
}

Validated<std::int64_t> check_cycles(std::string_view text) {
    const auto cycles = parse_whole_number(text);
    if (!cycles) {
        return ValidationFailure{"Ciclos", "Los ciclos deben ser un numero entero."};
    }
    if (*cycles < 0) {
        return ValidationFailure{"Ciclos", "Los ciclos deben ser 0 (hasta detener) o mas."};
    }
    return *cycles;
}

std::vector<CardIdText> card_rows(const std::string& ids) {
    std::vector<CardIdText> rows;
    if (ids.find_first_not_of(" \t") == std::string::npos) {
        return rows;  // no card at all, as no row ticked in the window
    }
    std::size_t start = 0;
    for (int index = 0;; ++index) {
        const auto comma = ids.find(',', start);
        rows.push_back({index, ids.substr(start, comma - start)});
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return rows;
}

}  // namespace velquor::cli
