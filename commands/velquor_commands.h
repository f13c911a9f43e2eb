#pragma once
// The guided text commands of the relay-output card, in the order of the window's choice list, and
// the builder that turns a choice and the parameter text typed in the window into a command line.
// Building neither sends nor switches anything.

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace velquor {

// template_text is the command line with "{value}" where the parameter goes. parameter is the
// parameter kind: "" (none), "relay" (1 to 8) or "mask" (0 to 255).
struct Command {
    std::string_view label;
    std::string_view template_text;
    std::string_view description;
    std::string_view parameter;
};

inline constexpr std::array<Command, 10> COMMANDS{{
    {"Probar conexion", "PING", "Comprueba que la tarjeta responde. No cambia las salidas.", ""},
    {"Consultar estado general", "STATUS",
     "Lee firmware, mascara de salidas, estado de E/S y tiempo encendida.", ""},
    {"Consultar comandos disponibles", "HELP",
     "Solicita a la tarjeta la lista de comandos que admite.", ""},
    {"Consultar un rele", "GET {value}", "Lee el estado del rele seleccionado, sin modificarlo.",
     "relay"},
    {"Activar un rele", "RELAY {value} ON", "Activa el rele seleccionado y conserva los demas.",
     "relay"},
    {"Apagar un rele", "RELAY {value} OFF", "Apaga el rele seleccionado y conserva los demas.",
     "relay"},
    {"Activar todos los reles", "ALL ON", "ACTIVA las 8 salidas reales al pulsar Enviar.", ""},
    {"Apagar todos los reles", "ALL OFF", "Apaga las 8 salidas al pulsar Enviar.", ""},
    {"Aplicar mascara de salidas", "MASK {value}",
     "Reemplaza TODAS las salidas: 0=apagadas, 255=encendidas; bit 0=K1, bit 7=K8.", "mask"},
    {"Renovar tiempo de comunicacion", "HEARTBEAT",
     "Renueva el temporizador de seguridad, si esta habilitado; no cambia las salidas.", ""},
}};

// Each label of COMMANDS to its record.
extern const std::map<std::string_view, Command, std::less<>> COMMAND_BY_LABEL;

// The command line (without CR LF) for the record labelled label. A record without a parameter
// ignores relay and mask. The parameter text must be ASCII digits alone (no sign, no blanks) with a
// value in range; leading zeros are dropped. ValueError with the message for the technician:
// "Seleccione un comando de la lista.", "El rele debe ser de 1 a 8." or "La mascara debe ser un
// entero decimal de 0 a 255.".
std::string build_command(std::string_view label, std::string_view relay = "1",
                          std::string_view mask = "0");

}  // namespace velquor
