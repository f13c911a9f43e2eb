/*
 * Builds the input card's command lines by looking the label up in a map made at program start,
 * then checking and filling the input number where the record takes one.
 */
#include "commands/velquor_input_commands.h"

#include "commands/command_template.h"
#include "common/errors.h"

namespace velquor {

const std::map<std::string_view, InputCommand, std::less<>> INPUT_COMMAND_BY_LABEL = [] {
    std::map<std::string_view, InputCommand, std::less<>> by_label;
    for (const InputCommand& command : INPUT_COMMANDS) {
        by_label.emplace(command.label, command);
    }
    return by_label;
}();

// With "GET {value}", the text "03" gives "GET 3", while "0" and "9" are refused.
std::string build_input_command(std::string_view label, std::string_view input_number) {
    const auto found = INPUT_COMMAND_BY_LABEL.find(label);
    if (found == INPUT_COMMAND_BY_LABEL.end()) {
        throw ValueError("Selecciona un comando de la lista.");
    }
    const InputCommand& command = found->second;
    if (command.parameter.empty()) {
        return std::string(command.template_text);
    }
    // Any parameter kind that is not empty is treated as an input number, so another kind would
    // need its own branch.
    const auto value = digits_in_range(input_number, 1, 8);
    if (!value) {
        throw ValueError("La entrada debe ser un número del 1 al 8.");
    }
    return fill_template(command.template_text, *value);
}

}  // namespace velquor
