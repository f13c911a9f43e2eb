#pragma once
// The guided text commands of the digital-input card (all of them only read), in the order of the
// window's choice list, and their builder.

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace velquor {

// template_text is the command line with "{value}" where the parameter goes. parameter is ""
// (none) or "input" (1 to 8).
struct InputCommand {
    std::string_view label;
    std::string_view template_text;
    std::string_view description;
    std::string_view parameter;
};

inline constexpr std::array<InputCommand, 4> INPUT_COMMANDS{{
    {"Probar conexión", "PING", "Comprueba que la tarjeta responde; no cambia las entradas.", ""},
    {"Consultar estado de entradas", "STATUS",
     "Lee firmware, máscara de entradas, estado de E/S y tiempo activa.", ""},
    {"Consultar una entrada", "GET {value}", "Lee una entrada digital específica, sin modificarla.",
     "input"},
    {"Consultar comandos disponibles", "HELP",
     "Solicita la lista de comandos TCP de texto disponibles.", ""},
}};

// Each label of INPUT_COMMANDS to its record.
extern const std::map<std::string_view, InputCommand, std::less<>> INPUT_COMMAND_BY_LABEL;

// The command line (without CR LF) for the record labelled label; a record without a parameter
// ignores input_number. ValueError "Selecciona un comando de la lista." or "La entrada debe ser un
// número del 1 al 8.".
std::string build_input_command(std::string_view label, std::string_view input_number = "1");

}  // namespace velquor
