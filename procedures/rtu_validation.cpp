/*
 * Judges typed text and gives back either a typed value or the failure to show, stopping at the
 * first rule broken. Numeric text is parsed, compared with its range or table at the parsed width,
 * and only then narrowed. The two card-list checks share one loop, which runs the single-ID check
 * on each row before looking for repeats, so a list follows the same ID rules as a lone field.
 */
#include "procedures/rtu_validation.h"

#include <algorithm>
#include <set>

#include "common/numbers.h"
#include "rtu/frames.h"

namespace velquor {

namespace {

Validated<std::vector<CardConfig>> check_cards(const std::vector<CardIdText>& rows,
                                               ValidationFailure when_none) {
    std::vector<CardConfig> cards;
    std::set<int> taken;
    for (const auto& row : rows) {
        // The row index counts from 0, while the message must name the card as the user sees it.
        auto id = check_card_id(row.text, row.index + 1);
        if (!id) {
            return id.failure();
        }
        // insert reports false when the ID is already in the set, so IDs 3, 5, 3 are refused at
        // the third row.
        if (!taken.insert(*id).second) {
            return ValidationFailure{
                "ID duplicado",
                "El ID " + std::to_string(*id) + " esta repetido entre las tarjetas habilitadas."};
        }
        cards.push_back({row.index, *id});
    }
    // A bad row has already returned, so only an empty input list gets here without cards.
    if (cards.empty()) {
        return when_none;
    }
    return cards;
}

}  // namespace

Validated<std::string> check_port_name(std::string_view text) {
    const auto name = trim_blanks(text);
    if (name.empty()) {
        return ValidationFailure{"Puerto", "Seleccione el puerto COM del adaptador RS485."};
    }
    return std::string(name);
}

Validated<int> check_baud_rate(std::string_view text, const std::string& title) {
    const auto rate = parse_whole_number(text);
    if (!rate) {
        return ValidationFailure{title, "Seleccione un baud rate valido."};
    }
    // Compared with the table before narrowing, so a huge number cannot wrap onto a valid rate.
    const auto supported =
        std::find(rtu::RS485_BAUD_RATES.begin(), rtu::RS485_BAUD_RATES.end(), *rate);
    if (supported == rtu::RS485_BAUD_RATES.end()) {
        return ValidationFailure{title, "El baud rate seleccionado no es valido."};
    }
    return *supported;
}

Validated<int> check_card_id(std::string_view text, int row) {
    const auto id = parse_whole_number(text);
    if (!id) {
        return ValidationFailure{"ID Modbus",
                                 "El ID de la tarjeta " + std::to_string(row) + " no es valido."};
    }
    // Must come before the cast, which then keeps the value. The text spells out 31, so it has to
    // change together with CARD_COUNT.
    if (*id < 1 || *id > CARD_COUNT) {
        return ValidationFailure{"ID Modbus", "El ID de la tarjeta " + std::to_string(row) +
                                                  " debe estar entre 1 y 31."};
    }
    return static_cast<int>(*id);
}

Validated<std::chrono::milliseconds> check_pause_ms(std::string_view text) {
    const auto pause = parse_whole_number(text);
    if (!pause) {
        return ValidationFailure{"Pausa", "La pausa debe ser un numero entero."};
    }
    // Zero is accepted and means no pause. The text repeats the limit in digits and must follow
    // PAUSE_MAX_MS.
    if (*pause < 0 || *pause > PAUSE_MAX_MS) {
        return ValidationFailure{"Pausa", "La pausa debe estar entre 0 y 60000 ms."};
    }
    return std::chrono::milliseconds(*pause);
}

Validated<std::vector<CardConfig>> check_sequence_cards(const std::vector<CardIdText>& rows) {
    return check_cards(rows, {"Secuencia", "Habilite al menos una tarjeta en la columna Sec."});
}

Validated<std::vector<CardConfig>> check_baud_change_cards(const std::vector<CardIdText>& rows) {
    return check_cards(
        rows,
        {"Cambiar baud", "Habilite al menos una tarjeta en la columna Sec. para verificarla."});
}

}  // namespace velquor
