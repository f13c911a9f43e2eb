/*
 * Turns the technician, work order and serial numbers as typed into one checked record, or into
 * the first refusal met. Every text passes the same check, which trims it and limits its
 * characters and length. Serials are then tied to the walk's card IDs, gathered in the order typed
 * and copied out in card order. The first failure ends the work, so a caller gets a complete
 * record or a single message, with no partial result.
 */
#include "procedures/report_fields.h"

#include <QString>

#include <algorithm>

#include "common/numbers.h"

namespace velquor {

namespace {

// A line break, a tab or any other control character, or a line or paragraph separator: what
// would break the report's one-line fields or could not be shown.
bool has_control_character(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        // Works on UTF-16 units: half of a surrogate pair has a category of its own, so characters
        // beyond the basic plane are not refused here.
        const auto category = c.category();
        return category == QChar::Other_Control || category == QChar::Separator_Line ||
               category == QChar::Separator_Paragraph;
    });
}

Validated<std::string> plain_text(const std::string& typed, const std::string& field) {
    const std::string text(trim_blanks(typed));
    const QString q = QString::fromStdString(text);
    if (has_control_character(q)) {
        return ValidationFailure{
            REPORT_FIELDS_TITLE,
            field + ": solo texto en una linea, sin tabuladores ni caracteres de control."};
    }
    // Counts UTF-8 characters by their first bytes, so accented letters do not use up the limit
    // twice. "ñ" is C3 B1: C3 & C0 gives C0 and counts, B1 & C0 gives 80 and does not.
    const auto characters = std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;  // not a continuation byte
    });
    if (characters > REPORT_FIELD_MAX_CHARACTERS) {
        return ValidationFailure{REPORT_FIELDS_TITLE,
                                 field + ": como maximo " +
                                     std::to_string(REPORT_FIELD_MAX_CHARACTERS) + " caracteres."};
    }
    return text;
}

const char* const SERIAL_FIELD = "Numero de serie";

}  // namespace

std::string ReportFields::serial_of(int slave_id) const {
    for (const auto& card : serials) {
        if (card.slave_id == slave_id) {
            return card.serial;
        }
    }
    return {};
}

Validated<ReportFields> report_fields(const ReportFieldsInput& input,
                                      const std::vector<int>& card_ids) {
    ReportFields fields;
    const auto operator_name = plain_text(input.operator_name, "Tecnico");
    if (!operator_name) {
        return operator_name.failure();
    }
    fields.operator_name = *operator_name;
    const auto work_order = plain_text(input.work_order, "Orden de trabajo");
    if (!work_order) {
        return work_order.failure();
    }
    fields.work_order = *work_order;

    std::vector<CardSerial> given;
    for (const auto& typed : input.serials) {
        const auto serial = plain_text(typed.text, SERIAL_FIELD);
        if (!serial) {
            return serial.failure();
        }
        // Skipped before the ID is looked at, so a blank text is accepted even with an unknown or
        // repeated ID.
        if (serial->empty()) {
            continue;
        }
        int id = 0;
        if (!typed.slave_id) {
            // Must come before front(), which needs a card in the list.
            if (card_ids.size() != 1) {
                return ValidationFailure{REPORT_FIELDS_TITLE,
                                         std::string(SERIAL_FIELD) +
                                             ": con varias tarjetas cada numero va con el ID de "
                                             "su tarjeta."};
            }
            id = card_ids.front();
        } else {
            id = *typed.slave_id;
            if (std::find(card_ids.begin(), card_ids.end(), id) == card_ids.end()) {
                return ValidationFailure{REPORT_FIELDS_TITLE,
                                         std::string(SERIAL_FIELD) + ": el ID " +
                                             std::to_string(id) +
                                             " no esta entre las tarjetas del recorrido."};
            }
        }
        // Compares the resolved ID, so a serial typed without one can collide too: with the single
        // card 4, "A1" without ID followed by "B2" for 4 is refused.
        if (std::any_of(given.begin(), given.end(),
                        [id](const CardSerial& card) { return card.slave_id == id; })) {
            return ValidationFailure{REPORT_FIELDS_TITLE, std::string(SERIAL_FIELD) + ": el ID " +
                                                              std::to_string(id) +
                                                              " ya tiene numero de serie."};
        }
        given.push_back({id, *serial});
    }
    // In card order, whatever order they were typed in.
    for (const int id : card_ids) {
        // For cards 3 and 7 with serials typed for 7 and then 3, the result lists 3 and then 7; a
        // card without a serial adds nothing.
        for (const auto& card : given) {
            if (card.slave_id == id) {
                fields.serials.push_back(card);
            }
        }
    }
    return fields;
}

}  // namespace velquor
