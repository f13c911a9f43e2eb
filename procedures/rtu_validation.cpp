/*
 * Checks what was typed for the RTU operations and builds the settings records from it. Small
 * checks each turn one text or one list of rows into a value or a titled failure. The builders at
 * the end run the checks they need, pass the results through first_failure, and read the values
 * only when none failed. The rule for baud rates comes in as a parameter, so the same builders
 * serve callers that accept different rates. No state is kept between calls.
 */
#include "procedures/rtu_validation.h"

#include <algorithm>
#include <set>

#include "common/numbers.h"
#include "rtu/frames.h"

namespace velquor {

namespace {

// Keeps the rows' order and stops at the first bad or repeated ID. `when_none` is the caller's own
// refusal for an empty list, since the wording depends on the operation.
Validated<std::vector<CardConfig>> check_cards(const std::vector<CardIdText>& rows,
                                               ValidationFailure when_none) {
    std::vector<CardConfig> cards;
    std::set<int> taken;
    for (const auto& row : rows) {
        auto id = check_card_id(row.text, row.index + 1);
        if (!id) {
            return id.failure();
        }
        // insert() reports false in `second` when the ID was already in the set, so one call both
        // tests and records it. Rows with IDs 2, 5, 2 fail at the third.
        if (!taken.insert(*id).second) {
            return ValidationFailure{
                "ID duplicado",
                "El ID " + std::to_string(*id) + " esta repetido entre las tarjetas habilitadas."};
        }
        cards.push_back({row.index, *id});
    }
    if (cards.empty()) {
        return when_none;
    }
    return cards;
}

}  // namespace

// The joiner stands only before the last rate: three rates A, B, C with the joiner "o" give "A, B
// o C".
std::string bus_rates_text(std::string_view last_joiner) {
    std::string text;
    for (std::size_t i = 0; i < rtu::RS485_BAUD_RATES.size(); ++i) {
        if (i > 0) {
            text += i + 1 == rtu::RS485_BAUD_RATES.size() ? " " + std::string(last_joiner) + " "
                                                          : std::string(", ");
        }
        text += std::to_string(rtu::RS485_BAUD_RATES[i]);
    }
    return text;
}

// Only an empty name is refused; whether such a port exists is not tested here.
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
    // Returns the table's own entry rather than the parsed number, so no narrowing cast is needed.
    return *supported;
}

Validated<int> check_card_id(std::string_view text, int row) {
    const auto id = parse_whole_number(text);
    if (!id) {
        return ValidationFailure{"ID Modbus",
                                 "El ID de la tarjeta " + std::to_string(row) + " no es valido."};
    }
    // Tested before the cast below, which therefore only sees 1 to 31; 0 and 32 are both refused.
    if (*id < CARD_ID_MIN || *id > CARD_ID_MAX) {
        return ValidationFailure{"ID Modbus", "El ID de la tarjeta " + std::to_string(row) +
                                                  " debe estar entre " +
                                                  std::to_string(CARD_ID_MIN) + " y " +
                                                  std::to_string(CARD_ID_MAX) + "."};
    }
    return static_cast<int>(*id);
}

// Takes every row it is handed as enabled, because CardIdText rows are not filtered here: the
// caller must leave out the disabled ones.
Validated<std::vector<CardConfig>> check_sequence_cards(const std::vector<CardIdText>& rows) {
    return check_cards(rows, {"Secuencia", "Habilite al menos una tarjeta en la columna Sec."});
}

Validated<std::vector<CardConfig>> check_baud_change_cards(const std::vector<CardIdText>& rows) {
    return check_cards(
        rows,
        {"Cambiar baud", "Habilite al menos una tarjeta en la columna Sec. para verificarla."});
}

Validated<RtuLine> rtu_line(const RtuLineInput& input, BaudRateRule rate_rule) {
    const auto port = check_port_name(input.port);
    const auto baud_rate = rate_rule(input.baud_rate, BAUD_RATE_TITLE);
    // Both checks have already run, and neither result is dereferenced until this finds no
    // failure.
    if (const auto failure = first_failure(port, baud_rate)) {
        return *failure;
    }
    return RtuLine{*port, *baud_rate};
}

Validated<SequenceSettings> rtu_sequence_settings(const RtuWalkInput& input,
                                                  const Validated<std::vector<CardConfig>>& cards,
                                                  BaudRateRule rate_rule) {
    const auto line = rtu_line(input.line, rate_rule);
    const auto pause = check_pause_ms(input.pause_ms);
    // The cards arrive as a result, possibly a failure, so their refusal is weighed together with
    // those of the line and the pause.
    if (const auto failure = first_failure(line, pause, cards)) {
        return *failure;
    }
    // Filled by position, so the order must follow the fields of SequenceSettings. cycle_limit is
    // left at its default of 0, which means no limit; a caller that wants one sets it afterwards.
    return SequenceSettings{line->port,   line->baud_rate,        *pause,
                            input.repeat, input.turn_off_on_stop, *cards};
}

Validated<ManualSettings> rtu_manual_settings(const RtuLineInput& line,
                                              const Validated<int>& slave_id,
                                              BaudRateRule rate_rule) {
    const auto checked = rtu_line(line, rate_rule);
    if (const auto failure = first_failure(checked, slave_id)) {
        return *failure;
    }
    return ManualSettings{checked->port, checked->baud_rate, *slave_id};
}

Validated<BaudChangeSettings> baud_change_settings(const BaudChangeInput& input,
                                                   const Validated<std::vector<CardConfig>>& cards,
                                                   BaudRateRule rate_rule) {
    const auto line = rtu_line(input.line, rate_rule);
    // The same rule as for the current rate but under another title, so the message tells which of
    // the two was refused. Equal rates pass, since that request is a check of the cards' rate.
    const auto target = rate_rule(input.target_baud_rate, TARGET_BAUD_RATE_TITLE);
    if (const auto failure = first_failure(line, target, cards)) {
        return *failure;
    }
    return BaudChangeSettings{line->port, line->baud_rate, *target, *cards};
}

}  // namespace velquor
