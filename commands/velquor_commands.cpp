/*
 * Turns a chosen label and the typed parameter into one command line: look up the record, check
 * the parameter its kind calls for, fill the template. Bad input leaves as ValueError.
 */
#include "commands/velquor_commands.h"

#include "commands/command_template.h"
#include "common/errors.h"

namespace velquor {

// Filled once at program start. emplace keeps the first record of a repeated label, so labels must
// be unique.
const std::map<std::string_view, Command, std::less<>> COMMAND_BY_LABEL = [] {
    std::map<std::string_view, Command, std::less<>> by_label;
    for (const Command& command : COMMANDS) {
        by_label.emplace(command.label, command);
    }
    return by_label;
}();

std::string build_command(std::string_view label, std::string_view relay, std::string_view mask) {
    const auto found = COMMAND_BY_LABEL.find(label);
    if (found == COMMAND_BY_LABEL.end()) {
        throw ValueError("Seleccione un comando de la lista.");
    }
    const Command& command = found->second;
    if (command.parameter.empty()) {
        return std::string(command.template_text);
    }
    if (command.parameter == "relay") {
        const auto value = digits_in_range(relay, 1, 8);
        if (!value) {
            throw ValueError("El rele debe ser de 1 a 8.");
        }
        return fill_template(command.template_text, *value);
    }
    // Every kind other than "" and "relay" is read as a mask, so a new kind needs its own branch
    // above.
    const auto value = digits_in_range(mask, 0, 255);
    if (!value) {
        throw ValueError("La mascara debe ser un entero decimal de 0 a 255.");
    }
    return fill_template(command.template_text, *value);
}

}  // namespace velquor
