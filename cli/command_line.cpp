/*
 * Describes the commands of the program in one table and derives both the parser and the help
 * texts from it, so a command or option added to the table is parsed, listed and explained without
 * further code. parse_command_line walks the words once, finds group, command and options in the
 * table, and fills an Invocation with raw text values, defaults and the first usage error. It does
 * not judge the values themselves: a number out of range passes through it as text. help_text
 * renders the page for the program, a group or a command from the same entries. Apart from the
 * table, which is built once and then only read, no state is shared.
 */
#include "cli/command_line.h"

#include <algorithm>

#include "cli/cli_rules.h"
#include "common/project_version.h"
#include "procedures/rtu_validation.h"
#include "procedures/scan_validation.h"
#include "procedures/shared_serial_port.h"
#include "procedures/tcp_settings.h"

namespace velquor::cli {

namespace {

const char* const PROGRAM = "velquor-cli";

std::string number(int value) {
    return std::to_string(value);
}

// "1 a 31".
const std::string ID_FROM_TO = number(CARD_ID_MIN) + " a " + number(CARD_ID_MAX);

// The fields of an option go by position: name, placeholder of its value, default, whether it is
// required, help text and, where given, whether it may be repeated. Required with an empty
// default, as here, means that the parser reports the option when it is missing.
OptionSpec rtu_port() {
    return {"port", "RUTA", "", true, "Puerto serie del adaptador RS485 (COM3, /dev/ttyUSB0...)."};
}
// Defaults are held as text, because the parser copies them into the same map as typed values. The
// help repeats the number in brackets from the same constant, so the two cannot drift apart.
OptionSpec open_wait_option() {
    return {"open-wait-ms", "MS", number(SERIAL_OPEN_WAIT_MS), false,
            "Espera tras abrir el puerto, de 0 a " + number(OPEN_WAIT_MAX_MS) + " ms (" +
                number(SERIAL_OPEN_WAIT_MS) +
                "), para que arranque un adaptador que se reinicia al abrirse; 0 si no lo "
                "necesita."};
}
OptionSpec rtu_baud() {
    return {"baud", "BAUD", number(RTU_DEFAULT_BAUD_RATE), false,
            "Baud del bus: " + bus_rates_text("o") + " (" + number(RTU_DEFAULT_BAUD_RATE) + ")."};
}
// Required only means that the option must be present: `--ids ""` gets past the parser with an
// empty value, and the refusal of an empty list is left to check_ids.
OptionSpec ids_option(const std::string& help) {
    return {"ids", "ID,ID,...", "", true, help};
}
OptionSpec cycles_option() {
    return {"cycles", "N", "1", false, "Ciclos completos a recorrer (1); 0 repite hasta detener."};
}
OptionSpec pause_option() {
    return {"pause-ms", "MS", number(WALK_PAUSE_DEFAULT_MS), false,
            "Pausa tras cada relevador, de " + number(WALK_PAUSE_MIN_MS) + " a " +
                number(WALK_PAUSE_MAX_MS) + " ms (" + number(WALK_PAUSE_DEFAULT_MS) + ")."};
}
// An empty placeholder makes this a flag: the parser takes no word after it and records it in
// flags instead of values.
OptionSpec keep_on_stop_option() {
    return {"keep-on-stop", "", "", false,
            "No apagar todos los relevadores al terminar (por omision se apagan)."};
}
// Optional and without a default, so values has no entry for it unless it was typed; a lookup must
// allow for that.
OptionSpec report_option() {
    return {"report", "ARCHIVO", "", false,
            "Al terminar el recorrido, termine como termine, guarda su informe: ARCHIVO.pdf, una "
            "pagina para la orden de servicio (necesita el paquete velquor-communication-tester), "
            "o ARCHIVO.json, los mismos datos para otros programas."};
}
// Who and what the report is for; plain text, each optional, only with --report.
OptionSpec operator_option() {
    return {"operator", "TEXTO", "", false,
            "Con --report: el tecnico que firma el informe (hasta 64 caracteres)."};
}
OptionSpec work_order_option() {
    return {"work-order", "TEXTO", "", false,
            "Con --report: la orden de trabajo (hasta 64 caracteres)."};
}
// The one option here marked repeatable. The parser keeps each occurrence in every_value, in the
// order typed, while values holds only the first, so a reader that wants all cards must use
// every_value.
OptionSpec serial_option() {
    return {"serial",
            "[ID=]TEXTO",
            "",
            false,
            "Con --report: el numero de serie de una tarjeta (hasta 64 caracteres); con varias "
            "tarjetas, una vez por tarjeta con su ID delante (--serial 3=VQ-0042).",
            /*repeatable=*/true};
}
OptionSpec protocol_option() {
    return {"protocol", "modbus|text", "", true,
            "Protocolo: modbus (Modbus TCP) o text (TCP de texto)."};
}
OptionSpec host_option() {
    return {"host", "HOST", "", true, "IP o nombre del equipo; no hay valor por omision."};
}
// The default port depends on --protocol, which a fixed default text cannot express. It is
// therefore left empty, and values has no port unless one was typed; whoever reads the option has
// to choose by protocol.
OptionSpec eth_port_option() {
    return {"port", "PUERTO", "", false,
            "Puerto TCP (" + number(TCP_DEFAULT_PORT) + " con modbus, " +
                number(TEXT_TCP_DEFAULT_PORT) + " con text)."};
}
// For the commands that speak only the text protocol and take no --protocol, so the default can be
// fixed. A command lists either this or eth_port_option, as both are named "port" and find_option
// stops at the first match.
OptionSpec text_port_option() {
    return {"port", "PUERTO", number(TEXT_TCP_DEFAULT_PORT), false,
            "Puerto TCP (" + number(TEXT_TCP_DEFAULT_PORT) + ")."};
}
// The default is filled in whatever the protocol is, so its presence in values does not show that
// the user asked for it; the set of given names does.
OptionSpec unit_option() {
    return {"unit", "N", number(TCP_DEFAULT_UNIT_ID), false,
            "Unit ID de Modbus, de " + number(TCP_UNIT_ID_MIN) + " a " + number(TCP_UNIT_ID_MAX) +
                " (" + number(TCP_DEFAULT_UNIT_ID) + "); solo con modbus."};
}
// The help is passed in because the output and input commands state different limits, while the
// name and the default are the same for both.
OptionSpec timeout_option(const std::string& help) {
    return {"timeout-ms", "MS", number(TCP_DEFAULT_TIMEOUT_MS), false, help};
}
const std::string OUTPUT_TIMEOUT = "Tiempo de espera por respuesta, de " +
                                   number(TCP_TIMEOUT_MIN_MS) + " a " + number(TCP_TIMEOUT_MAX_MS) +
                                   " ms (" + number(TCP_DEFAULT_TIMEOUT_MS) + ").";
const std::string INPUT_TIMEOUT = "Tiempo de espera por respuesta en ms, minimo " +
                                  number(TCP_TIMEOUT_MIN_MS) + " (" +
                                  number(TCP_DEFAULT_TIMEOUT_MS) + ").";
OptionSpec mask_option() {
    return {"mask", "M", "", true,
            "Mascara de relevadores, de 0 a 255 en decimal o de 0x00 a 0xFF en hexadecimal (bit 0 "
            "= K1 ... bit 7 = K8)."};
}

// What stops a walk as its tab's stop button does; every walk is stopped alike.
const char* const STOPPING_SIGNALS =
    "tras Ctrl-C, SIGTERM, SIGHUP o SIGQUIT, que actuan como el boton Detener";

// Unlike ids_option this one is optional and its help announces ranges as well as lists. Both are
// named "ids", so the command decides which meaning the text has.
OptionSpec scan_ids_option() {
    return {"ids", "IDS", SCAN_DEFAULT_IDS, false,
            "IDs a probar: lista y rangos de " + number(CARD_ID_MIN) + " a " + number(CARD_ID_MAX) +
                ", como 1,2,5-9 (" + SCAN_DEFAULT_IDS + ")."};
}
OptionSpec scan_bauds_option() {
    return {"bauds", "BAUDS", SCAN_ALL_BAUDS, false,
            std::string("Velocidades a probar: ") + SCAN_ALL_BAUDS +
                " (las ocho) o una lista como 9600,19200 (" + SCAN_ALL_BAUDS + ")."};
}
OptionSpec scan_margin_option() {
    return {"margin-ms", "MS", number(SCAN_MARGIN_MS), false,
            "Espera de cada consulta ademas del tiempo de la peticion y la respuesta en la linea, "
            "de 0 a " +
                number(SCAN_MARGIN_MAX_MS) + " ms (" + number(SCAN_MARGIN_MS) + ")."};
}

// Builds the table. Each entry gives group, name, summary, description, options, operand name,
// operand help and example, by position. The order of entries is visible: groups, command lists
// and "Use ..." messages follow it. The order of options is too: it sets the synopsis, the option
// list and which missing option is reported first, since only the first error is kept.
std::vector<CommandSpec> make_specs() {
    // An empty operand name makes the parser refuse any word after the command. The "yes" options
    // are plain flags and not required, because a run without them must get past the parser in
    // order to explain the change, as the descriptions promise. Descriptions are single paragraphs
    // without line breaks, since wrapped() splits at blanks only.
    return {
        {"rtu",
         "set",
         "escribe la mascara de relevadores de una tarjeta del bus RS485",
         "Escribe la mascara en la tarjeta con una sola orden Modbus (funcion 15), sin "
         "reintentos, y espera su confirmacion, como un boton de relevador de la pestana "
         "RTU.",
         {rtu_port(),
          rtu_baud(),
          {"id", "N", "", true,
           "ID Modbus de la tarjeta, de " + number(CARD_ID_MIN) + " a " + number(CARD_ID_MAX) +
               "."},
          mask_option(),
          open_wait_option()},
         "",
         "",
         "velquor-cli rtu set --port /dev/ttyUSB0 --id 3 --mask 0x05"},
        {"rtu",
         "walk",
         "recorrido automatico de relevadores en el bus RS485",
         "Apaga cada tarjeta, enciende K1 a K8 de una en una con la pausa indicada, apaga la "
         "tarjeta y pasa a la siguiente; cada escritura se confirma, con hasta tres intentos. Al "
         "terminar (tambien " +
             std::string(STOPPING_SIGNALS) + ") apaga todas las tarjetas salvo con --keep-on-stop.",
         {rtu_port(), rtu_baud(),
          ids_option("IDs de las tarjetas, en el orden del recorrido (" + ID_FROM_TO +
                     ", sin repetir)."),
          cycles_option(), pause_option(), keep_on_stop_option(), report_option(),
          operator_option(), work_order_option(), serial_option(), open_wait_option()},
         "",
         "",
         "velquor-cli rtu walk --port /dev/ttyUSB0 --ids 1,2,3 --pause-ms 200"},
        {"rtu",
         "baud",
         "cambia el baud de todo el bus RS485 y lo verifica",
         "Lee el baud de cada tarjeta a la velocidad actual, envia la orden broadcast con la "
         "nueva velocidad (todas las tarjetas del bus cambian, tambien las no listadas), cambia "
         "el puerto y vuelve a leer cada tarjeta. Sin --yes no envia nada: explica lo que haria "
         "y sale con 2.",
         {rtu_port(),
          {"from", "BAUD", "", true, "Baud actual del bus."},
          {"to", "BAUD", "", true, "Baud nuevo del bus."},
          ids_option("IDs de las tarjetas a verificar (" + ID_FROM_TO + ", sin repetir)."),
          {"yes", "", "", false, "Confirma el cambio (la pregunta de la ventana)."},
          open_wait_option()},
         "",
         "",
         "velquor-cli rtu baud --port /dev/ttyUSB0 --from 9600 --to 19200 --ids 1,2,3 --yes"},
        {"rtu",
         "scan",
         "busca las tarjetas del bus RS485 y la velocidad de cada una",
         "A cada velocidad, empezando por " + number(RTU_DEFAULT_BAUD_RATE) +
             ", lee el registro de baud (funcion 03, registro 8) "
             "de cada ID, y espera solo lo que tardan la peticion y la respuesta en la linea mas "
             "el "
             "margen. Muestra cada tarjeta que responde con su velocidad y su codigo (y si ese "
             "codigo es de otra velocidad, a la que pasara al reiniciarse), y al final un resumen. "
             "Un "
             "ID que respondio no se prueba a las demas velocidades, salvo con --thorough. Nunca "
             "escribe ni envia broadcast. Ctrl-C, SIGTERM, SIGHUP o SIGQUIT la detienen entre dos "
             "consultas.",
         {rtu_port(),
          scan_ids_option(),
          scan_bauds_option(),
          scan_margin_option(),
          {"thorough", "", "", false,
           "Prueba cada ID a cada velocidad, tambien los que ya respondieron (encuentra dos "
           "tarjetas con el mismo ID a velocidades distintas)."},
          open_wait_option()},
         "",
         "",
         "velquor-cli rtu scan --port /dev/ttyUSB0 --ids 1-10 --bauds 9600,19200"},
        {"rtu",
         "unify",
         "lleva todas las tarjetas del bus RS485 a una sola velocidad",
         "Busca las tarjetas como rtu scan y, para cada otra velocidad a la que respondieron, por "
         "turno, cambia solo las de esa velocidad como rtu baud: las lee a su velocidad, envia la "
         "orden broadcast a esa velocidad, pasa el puerto a --to y las vuelve a leer. Al final lee "
         "todas a --to. Una linea por grupo; el primer fallo lo detiene y nombra las tarjetas ya "
         "llevadas y las que no. Ctrl-C, SIGTERM, SIGHUP o SIGQUIT lo detienen entre dos grupos. "
         "Sin --yes no envia nada: explica lo que haria y sale con 2.",
         {rtu_port(),
          {"to", "BAUD", "", true, "Velocidad a la que llevar todo el bus."},
          scan_ids_option(),
          scan_bauds_option(),
          scan_margin_option(),
          {"yes", "", "", false, "Confirma los cambios (la pregunta de la ventana)."},
          open_wait_option()},
         "",
         "",
         "velquor-cli rtu unify --port /dev/ttyUSB0 --to 9600 --yes"},
        {"eth",
         "status",
         "lee el estado y la mascara de una tarjeta de salidas Ethernet",
         "Conecta, lee el estado del controlador de salidas y la mascara de relevadores, y "
         "cierra. Nunca escribe en la tarjeta.",
         {protocol_option(), host_option(), eth_port_option(), unit_option(),
          timeout_option(OUTPUT_TIMEOUT)},
         "",
         "",
         "velquor-cli eth status --protocol modbus --host 192.168.0.10"},
        {"eth",
         "set",
         "escribe la mascara de relevadores de una tarjeta Ethernet y la verifica",
         "Conecta, lee el estado, escribe la mascara y la confirma leyendola de vuelta.",
         {protocol_option(), host_option(), eth_port_option(), unit_option(),
          timeout_option(OUTPUT_TIMEOUT), mask_option()},
         "",
         "",
         "velquor-cli eth set --protocol text --host 192.168.0.10 --mask 0x81"},
        {"eth",
         "walk",
         "recorrido automatico de relevadores de una tarjeta Ethernet",
         "Comprueba la conexion y el estado, apaga la tarjeta, enciende K1 a K8 de una en una "
         "confirmando cada escritura con una lectura, y apaga al final de cada ciclo. Al "
         "terminar (tambien " +
             std::string(STOPPING_SIGNALS) + ") apaga todo salvo con --keep-on-stop.",
         {protocol_option(), host_option(), eth_port_option(), unit_option(),
          timeout_option(OUTPUT_TIMEOUT), cycles_option(), pause_option(), keep_on_stop_option(),
          report_option(), operator_option(), work_order_option(), serial_option()},
         "",
         "",
         "velquor-cli eth walk --protocol modbus --host 192.168.0.10 --cycles 0"},
        {"eth",
         "send",
         "envia una orden de texto a una tarjeta de salidas (TCP de texto)",
         "Envia una sola orden ASCII de 1 a 63 caracteres, tal como se escribe, y muestra la "
         "respuesta.",
         {host_option(), text_port_option(), timeout_option(OUTPUT_TIMEOUT)},
         "COMANDO",
         "La orden a enviar, entre comillas si lleva espacios (\"RELAY 3 ON\").",
         "velquor-cli eth send --host 192.168.0.10 \"RELAY 3 ON\""},
        {"inputs",
         "read",
         "lee las ocho entradas de la tarjeta de entradas Ethernet",
         "Conecta, lee DI1 a DI8 y el estado de las entradas, y cierra. Nunca escribe en la "
         "tarjeta.",
         {protocol_option(), host_option(), eth_port_option(), unit_option(),
          timeout_option(INPUT_TIMEOUT)},
         "",
         "",
         "velquor-cli inputs read --protocol modbus --host 192.168.0.20"},
        {"inputs",
         "watch",
         "lee las entradas sin parar y muestra cada cambio",
         "Lee DI1 a DI8 como inputs read, una vez cada --interval-ms, hasta Ctrl-C, SIGTERM, "
         "SIGHUP o SIGQUIT. Muestra la primera lectura, una linea por cada cambio (\"DI3: "
         "inactiva \u2192 activa\"), la primera de una serie de lecturas fallidas (se reintenta "
         "en el intervalo siguiente) y la lectura que vuelve a ser correcta. Nunca escribe en la "
         "tarjeta.",
         {protocol_option(),
          host_option(),
          eth_port_option(),
          unit_option(),
          timeout_option(INPUT_TIMEOUT),
          {"interval-ms", "MS", "500", false,
           "Intervalo entre el comienzo de dos lecturas, de 100 a 60000 ms (500)."}},
         "",
         "",
         "velquor-cli inputs watch --protocol modbus --host 192.168.0.20 --interval-ms 200"},
        {"inputs",
         "send",
         "envia una consulta de texto a la tarjeta de entradas (TCP de texto)",
         "Envia una sola orden ASCII de 1 a 63 caracteres, sin los espacios de los extremos, y "
         "muestra la respuesta; STATUS y GET n muestran tambien la mascara de entradas.",
         {host_option(), text_port_option(), timeout_option(INPUT_TIMEOUT)},
         "COMANDO",
         "La consulta a enviar (PING, STATUS, GET 3, HELP).",
         "velquor-cli inputs send --host 192.168.0.20 STATUS"},
    };
}

// Keeps the order of first appearance in the table, giving rtu, eth, inputs; a sorted set would
// put eth first. The table is small, so a linear search for duplicates is enough.
std::vector<std::string> groups() {
    std::vector<std::string> out;
    for (const auto& entry : command_specs()) {
        if (std::find(out.begin(), out.end(), entry.group) == out.end()) {
            out.push_back(entry.group);
        }
    }
    return out;
}

// The last text is the answer for any name other than "rtu" and "eth", so a new group needs its
// own branch or it would be described as the digital inputs card.
std::string group_summary(const std::string& group) {
    if (group == "rtu") {
        return "tarjetas de relevadores en el bus RS485 (Modbus RTU)";
    }
    if (group == "eth") {
        return "una tarjeta de relevadores por Ethernet (Modbus TCP o TCP de texto)";
    }
    return "la tarjeta de entradas digitales por Ethernet (solo lectura)";
}

// Joins names as a Spanish list: the first gets no separator, the last " o ", those between ", ".
// So {rtu, eth, inputs} becomes "rtu, eth o inputs", a single name stays as it is, and an empty
// list gives an empty text.
std::string names_of(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        out += (i == 0 ? "" : i + 1 == names.size() ? " o " : ", ") + names[i];
    }
    return out;
}

std::vector<std::string> commands_of(const std::string& group) {
    std::vector<std::string> out;
    for (const auto& entry : command_specs()) {
        if (entry.group == group) {
            out.push_back(entry.name);
        }
    }
    return out;
}

// Both parts must match, because names such as "set" and "walk" occur in more than one group. The
// pointer leads into the table, which is never changed after it is built, so it stays valid while
// the program runs; an Invocation keeps it on that ground.
const CommandSpec* find_command(const std::string& group, const std::string& name) {
    for (const auto& entry : command_specs()) {
        if (entry.group == group && entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

// Names must match in full; an abbreviation is not found. The general options --json, --trace and
// --help are not in any command's list, so the parser has to handle them before it comes here.
const OptionSpec* find_option(const CommandSpec& command, const std::string& name) {
    for (const auto& option : command.options) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

// Builds the one-line usage from the option list. Optional parts go in brackets, and a default is
// shown in place of the placeholder: "--port RUTA" for a required option, "[--cycles 1]" for one
// with a default, "[--serial [ID=]TEXTO]..." for a repeatable one.
std::string synopsis(const CommandSpec& c) {
    std::string out = std::string(PROGRAM) + " " + c.group + " " + c.name;
    for (const auto& o : c.options) {
        std::string part = "--" + o.name;
        if (!o.value_name.empty()) {
            part += " " + (o.default_value.empty() ? o.value_name : o.default_value);
        }
        // Appended in steps: " " + a temporary string makes GCC 12 warn falsely (-Wrestrict)
        // at -O2 and above.
        out += ' ';
        out += o.required ? part : "[" + part + "]";
        if (o.repeatable) {
            out += "...";
        }
    }
    // Added by hand since the parser takes these for every command without their being in the
    // table.
    out += " [--json] [--trace]";
    if (!c.operand.empty()) {
        out += " " + c.operand;
    }
    return out;
}

// Wraps `text` at 96 columns, each line indented by `indent` blanks.
std::string wrapped(const std::string& text, std::size_t indent) {
    // Words are gathered in `line` and written out when the next one no longer fits, so what is
    // left after the loop has to be written once more. An empty text gives no line at all.
    std::string out;
    std::string line;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find(' ', start);
        // The last word has no blank after it. Setting end to the size makes start one past the
        // size, which ends the loop.
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string word = text.substr(start, end - start);
        // The 1 is the blank before the word. With an indent of 4 and 85 bytes gathered, a word of
        // 6 gives 96 and fits, while one of 7 starts a new line. The test for an empty line lets a
        // word longer than the width stand alone, unbroken, without a blank line before it. Sizes
        // are bytes, so a line with a non-ASCII character may break a little early.
        if (!line.empty() && indent + line.size() + 1 + word.size() > 96) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    if (!line.empty()) {
        out += std::string(indent, ' ') + line + "\n";
    }
    return out;
}

// One paragraph without line breaks: it goes through wrapped(), which would count a break as part
// of a word.
const char* const COMMON_OUTPUT =
    "Cada linea de registro sale por la salida estandar como en la ventana, \"[HH:MM:SS] "
    "texto\"; el progreso sale por la salida de errores solo cuando es una terminal. Con --json "
    "sale en cambio un objeto JSON por linea por cada evento de los trabajadores (\"event\" es "
    "el tipo de evento, \"time\" el momento en ISO 8601 con milisegundos y desfase de UTC, los "
    "datos van con sus nombres y un dato unico va en \"value\"), y al final siempre "
    "{\"event\": \"result\", \"time\": ..., \"exit\": N}.";

const char* const TRACE_HELP =
    "Muestra cada trama enviada y recibida con su hora en milisegundos, sus bytes (en hexadecimal, "
    "o la linea de texto con los caracteres de control escapados) y lo que dice; en el bus RTU, "
    "tambien los bytes que la busqueda de la respuesta paso por alto (eco propio, ruido, trama de "
    "otro ID, respuesta tardia). Sale por la salida de errores; con --json, como objetos "
    "{\"event\": \"frame\", ...} en orden con los demas (en cualquier lugar).";

// Laid out by hand and printed as it stands, not passed through wrapped(), so each line has to
// carry its own indent and stay within the width. This is the table for commands without one of
// their own, and the one the program's general help shows.
const char* const EXIT_CODES =
    "    0    todo confirmado (en un recorrido, tambien el apagado final en cada tarjeta)\n"
    "    1    la operacion fallo, una tarjeta no confirmo o no se pudo guardar el informe\n"
    "    2    error de uso o de validacion; no se envio nada\n"
    "    3    el puerto serie esta ocupado por otro programa (la ventana, otra orden, un\n"
    "         terminal serie); no se envio nada\n"
    "    130  detenido con Ctrl-C, SIGTERM, SIGHUP o SIGQUIT, con todo lo pedido confirmado\n"
    "    141  la salida estandar se cerro (por ejemplo con | head): se dejo de escribir y el\n"
    "         trabajo se detuvo como con Ctrl-C, con todo lo pedido confirmado\n";

// A scan confirms nothing: what it reports is whether anything answered.
const char* const SCAN_EXIT_CODES =
    "    0    al menos una tarjeta respondio con su codigo\n"
    "    1    ninguna tarjeta dio su codigo (ninguna respondio, o las que respondieron no lo\n"
    "         dieron), o fallo el puerto\n"
    "    2    error de uso o de validacion; no se envio nada\n"
    "    3    el puerto serie esta ocupado por otro programa (la ventana, otra orden, un\n"
    "         terminal serie); no se envio nada\n"
    "    130  detenido con Ctrl-C, SIGTERM, SIGHUP o SIGQUIT tras encontrar al menos una\n"
    "         tarjeta\n"
    "    141  la salida estandar se cerro (por ejemplo con | head): se dejo de escribir y la\n"
    "         busqueda se detuvo como con Ctrl-C, tras encontrar al menos una tarjeta\n";

// The bus is brought to one rate or it is not: a stop counts only where it left no card unsure.
const char* const UNIFY_EXIT_CODES =
    "    0    todas las tarjetas encontradas responden a la velocidad pedida\n"
    "    1    ninguna tarjeta respondio, fallo el puerto, o un grupo o la verificacion final\n"
    "         fallo (el registro nombra las tarjetas ya llevadas y las que no)\n"
    "    2    error de uso o de validacion; no se envio nada\n"
    "    3    el puerto serie esta ocupado por otro programa (la ventana, otra orden, un\n"
    "         terminal serie); no se envio nada\n"
    "    130  detenido con Ctrl-C, SIGTERM, SIGHUP o SIGQUIT durante la busqueda o entre dos\n"
    "         grupos: cada tarjeta quedo llevada y confirmada, o donde se encontro\n"
    "    141  la salida estandar se cerro (por ejemplo con | head): se dejo de escribir y se\n"
    "         detuvo como con Ctrl-C\n";

// A watch ends only when it is stopped: what it reports is whether it ever read the card.
const char* const WATCH_EXIT_CODES =
    "    1    ninguna lectura fue correcta\n"
    "    2    error de uso o de validacion; no se envio nada\n"
    "    130  detenido con Ctrl-C, SIGTERM, SIGHUP o SIGQUIT tras al menos una lectura correcta\n"
    "    141  la salida estandar se cerro (por ejemplo con | head): se dejo de escribir y la\n"
    "         lectura se detuvo como con Ctrl-C, tras al menos una lectura correcta\n";

// Commands whose results mean something else have their own table; the others fall through to the
// common one. Group and name are both compared, as a name alone does not identify a command. A new
// command with different exit codes needs a branch here, otherwise its help would show the common
// ones.
const char* exit_codes_of(const CommandSpec& c) {
    if (c.group == "inputs" && c.name == "watch") {
        return WATCH_EXIT_CODES;
    }
    if (c.group == "rtu" && c.name == "scan") {
        return SCAN_EXIT_CODES;
    }
    if (c.group == "rtu" && c.name == "unify") {
        return UNIFY_EXIT_CODES;
    }
    return EXIT_CODES;
}

// Assembles the page for one command, section by section, in the manner of a manual page. Running
// text is wrapped at an indent of 4 and option help at 8, under its heading; the exit codes and
// the example are inserted as they are.
std::string command_help(const CommandSpec& c) {
    std::string out = "NOMBRE\n    " + std::string(PROGRAM) + " " + c.group + " " + c.name + " - " +
                      c.summary + "\n\nSINOPSIS\n" + wrapped(synopsis(c), 4) + "\nDESCRIPCION\n" +
                      wrapped(c.description, 4) + "\nOPCIONES\n";
    // Captures `out` by reference, so each call appends directly to the page and the order of
    // calls is the order on the page.
    auto option_line = [&out](const std::string& head, const std::string& help) {
        out += "    " + head + "\n" + wrapped(help, 8);
    };
    for (const auto& o : c.options) {
        option_line("--" + o.name + (o.value_name.empty() ? "" : " " + o.value_name), o.help);
    }
    // These three are written out here because the option list of a command does not contain them.
    option_line("--json", "Salida como flujo JSON, un objeto por linea (en cualquier lugar).");
    option_line("--trace", TRACE_HELP);
    option_line("--help", "Muestra esta ayuda.");
    // Only a command that takes an operand has this entry; it comes last, as in the synopsis.
    if (!c.operand.empty()) {
        option_line(c.operand, c.operand_help);
    }
    out += "\nSALIDA\n" + wrapped(COMMON_OUTPUT, 4) + "\nCODIGOS DE SALIDA\n" + exit_codes_of(c) +
           "\nEJEMPLO\n    " + c.example + "\n";
    return out;
}

// One line per order of the group, name and summary, with its example under it.
std::string order_lines(const std::string& group, const std::string& indent) {
    std::string out;
    for (const auto& entry : command_specs()) {
        if (entry.group == group) {
            // Pads the name to eight columns: "set" gets five blanks, "status" two. Capping the
            // length at 7 leaves at least one blank after a longer name and keeps the unsigned
            // subtraction from wrapping round to a huge count.
            out += indent + entry.name +
                   std::string(8 - std::min<std::size_t>(7, entry.name.size()), ' ') +
                   entry.summary + "\n" + indent + "    Ejemplo: " + entry.example + "\n";
        }
    }
    return out;
}

// Expects a group from the table. An unknown one would get an empty command list under the summary
// of the inputs card, which is why the parser stores only known names.
std::string group_help(const std::string& group) {
    std::string out = "Uso: " + std::string(PROGRAM) + " " + group + " ORDEN [opciones]\n\n" +
                      group + ": " + group_summary(group) + ".\n\nORDENES\n";
    out += order_lines(group, "    ");
    out += "\nAyuda de cada orden: " + std::string(PROGRAM) + " " + group + " ORDEN --help\n";
    return out;
}

// Lists each group with its commands at a deeper indent, then the general options, the output
// format and the common exit codes. The tables that differ for some commands appear only in those
// commands' own help.
std::string program_help() {
    std::string out = "Uso: " + std::string(PROGRAM) +
                      " GRUPO ORDEN [opciones] [--json]\n\n"
                      "Los mismos procedimientos de " +
                      PRODUCT_NAME +
                      ", sin ventana, para "
                      "estaciones de prueba y scripts.\n\nGRUPOS Y ORDENES\n";
    for (const auto& group : groups()) {
        out += "    " + group + ": " + group_summary(group) + "\n";
        out += order_lines(group, "        ");
    }
    out +=
        "\nOPCIONES GENERALES\n    --json       flujo JSON, un objeto por linea\n"
        "    --trace      cada trama enviada y recibida, decodificada\n"
        "    --help       ayuda del programa, de un grupo o de una orden\n"
        "    --version    nombre y version del programa\n\nSALIDA\n" +
        wrapped(COMMON_OUTPUT, 4) + "\nCODIGOS DE SALIDA\n" + EXIT_CODES +
        "\nAyuda de un grupo: " + PROGRAM + " GRUPO --help; de una orden: " + PROGRAM +
        " GRUPO ORDEN --help\n";
    return out;
}

// Only the long form counts as an option. The size test leaves out a bare "--", which the parser
// treats as a separator, and a word with a single dash, such as "-5", is positional. Searching
// backwards from position 0 compares just the start of the word.
bool is_option(const std::string& token) {
    return token.size() > 2 && token.rfind("--", 0) == 0;
}

}  // namespace

const std::vector<CommandSpec>& command_specs() {
    // Built on the first call and kept until the program ends, so references and pointers into it
    // stay valid. Building it reads string constants of this file that are themselves set up at
    // program start, so it must not be called from the static initialisation of another file.
    static const std::vector<CommandSpec> specs = make_specs();
    return specs;
}

// The most specific page wins: a command's if there is one, else the group's, else the program's.
// With a command given the group is not looked at, since the entry holds its own.
std::string help_text(const std::string& group, const CommandSpec* command) {
    if (command != nullptr) {
        return command_help(*command);
    }
    if (!group.empty()) {
        return group_help(group);
    }
    return program_help();
}

// Names the help page that fits as much as was understood: after "rtu" with an unknown command it
// gives "velquor-cli rtu --help", and with nothing recognised "velquor-cli --help".
std::string help_command(const Invocation& inv) {
    std::string out = PROGRAM;
    if (!inv.group.empty()) {
        out += " " + inv.group;
    }
    if (inv.command != nullptr) {
        out += " " + inv.command->name;
    }
    return out + " --help";
}

// Expects the arguments without the program's own name. An error does not end the pass: the
// remaining words are still read, so that a later --json, --trace or --help takes effect even when
// the call is refused. The caller must look at usage_error before relying on the rest, which may
// be incomplete once it is set.
Invocation parse_command_line(const std::vector<std::string>& args) {
    Invocation inv;
    // Keeps the first error only, because later ones are often its consequences: for "foo set",
    // the unknown group "foo" is reported and not that "set" is no group either.
    auto fail = [&inv](const std::string& text) {
        if (!inv.usage_error) {
            inv.usage_error = text;
        }
    };
    bool operands_only = false;
    // Needed besides the operand text, because an empty operand given in quotes must count as
    // given.
    bool have_operand = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& token = args[i];
        // After a bare "--" the words are positional, so `inputs send --host H -- --json` takes
        // "--json" as the text to send. A second "--" is then an ordinary word.
        if (!operands_only && token == "--") {
            operands_only = true;
            continue;
        }
        // The general options are tested before the table lookup, so they are accepted anywhere,
        // even before the group. A word taken as another option's value never reaches this test.
        if (!operands_only && (token == "--json")) {
            inv.json = true;
            continue;
        }
        if (!operands_only && token == "--trace") {
            inv.trace = true;
            continue;
        }
        if (!operands_only && (token == "--help" || token == "-h")) {
            inv.help = true;
            continue;
        }
        if (!operands_only && is_option(token)) {
            std::string name = token.substr(2);
            std::optional<std::string> inline_value;
            // Splits at the first "=", so "--serial=3=VQ-0042" gives the name "serial" and the
            // value "3=VQ-0042". The value is copied before the name is cut, as the cut would
            // discard it. "--host=" yields an empty value, which counts as given.
            if (const auto eq = name.find('='); eq != std::string::npos) {
                inline_value = name.substr(eq + 1);
                name.resize(eq);
            }
            // Options can only be looked up once the command is known, as the same name may differ
            // between commands. A value following such a misplaced option is then read as a
            // positional word, but the first error already stands.
            if (inv.command == nullptr) {
                fail("Indique el grupo y la orden antes de la opcion --" + name + ".");
                continue;
            }
            const OptionSpec* option = find_option(*inv.command, name);
            if (option == nullptr) {
                fail("Opcion desconocida para " + inv.group + " " + inv.command->name + ": --" +
                     name + ".");
                continue;
            }
            inv.given.insert(name);
            // Looks in flags and values instead of the given names, since the line above has just
            // added the name there and every option would seem repeated.
            const bool seen = inv.flags.count(name) || inv.values.count(name);
            // A forbidden repetition is recorded but still processed, so that its value is
            // consumed and not mistaken for an operand.
            if (seen && !option->repeatable) {
                fail("La opcion --" + name + " se dio mas de una vez.");
            }
            // A flag with an inline value, as in "--yes=no", is refused but still entered in
            // flags; only usage_error shows the refusal.
            if (option->value_name.empty()) {
                if (inline_value) {
                    fail("La opcion --" + name + " no lleva valor.");
                }
                inv.flags.insert(name);
                continue;
            }
            if (!inline_value) {
                // The next word is the value whatever it looks like: a negative or odd number
                // is for the field's own rule to judge.
                if (i + 1 >= args.size()) {
                    fail("Falta el valor de la opcion --" + name + ".");
                    continue;
                }
                // Advances the loop index too, so the value is not read again as a word of its
                // own. This is why `--host --json` makes "--json" the host and does not switch on
                // JSON output.
                inline_value = args[++i];
            }
            // For a repeated option values keeps the first text while every_value collects them
            // all: after "--serial 1=A --serial 2=B" the first holds "1=A" and the second both, in
            // that order.
            if (!seen) {
                inv.values[name] = *inline_value;
            }
            inv.every_value[name].push_back(*inline_value);
            continue;
        }
        // Positional words fill group, command and operand in that order; the first one still
        // empty decides what the word is taken for.
        if (inv.group.empty()) {
            // Checked before it is stored, so the group of an Invocation is either empty or one
            // from the table.
            const auto known = groups();
            if (std::find(known.begin(), known.end(), token) == known.end()) {
                fail("Grupo desconocido: " + token + ". Use " + names_of(known) + ".");
                continue;
            }
            inv.group = token;
        } else if (inv.command == nullptr) {
            // An unknown name leaves the command null, so the next word is tried as a command
            // again. "rtu foo set" ends with the command "set" and the error about "foo".
            inv.command = find_command(inv.group, token);
            if (inv.command == nullptr) {
                fail("Orden desconocida para " + inv.group + ": " + token + ". Use " +
                     names_of(commands_of(inv.group)) + ".");
            }
        } else if (!inv.command->operand.empty() && !have_operand) {
            inv.operand = token;
            have_operand = true;
        } else {
            // The typical case is a text command typed without quotes: in `eth send RELAY 3 ON`,
            // "RELAY" becomes the operand and "3" arrives here.
            fail("Argumento de mas: " + token + ". Ponga entre comillas una orden con espacios.");
        }
    }
    // Returns before the checks for completeness, so that asking for help with no group, or with
    // required options left out, raises no error. An error found earlier in the words stays
    // recorded.
    if (inv.help) {
        return inv;
    }
    // This return and the next also protect the loop below, which dereferences the command. Their
    // messages have no effect if an unknown name was already reported.
    if (inv.group.empty()) {
        fail("Indique un grupo: " + names_of(groups()) + ".");
        return inv;
    }
    if (inv.command == nullptr) {
        fail("Indique una orden de " + inv.group + ": " + names_of(commands_of(inv.group)) + ".");
        return inv;
    }
    // Completes the values after all words are read, since only then is it known what was left
    // out. Flags are passed over, as are options already present, even with an empty value, so a
    // default never replaces something typed.
    for (const auto& option : inv.command->options) {
        if (option.value_name.empty() || inv.values.count(option.name)) {
            continue;
        }
        if (option.required) {
            fail("Falta la opcion --" + option.name + ".");
        } else if (!option.default_value.empty()) {
            // Defaults go into values alone. The given names and every_value still show just what
            // was typed, which lets a reader tell a default from the same text entered by hand.
            inv.values[option.name] = option.default_value;
        }
    }
    // Comes after the options, so when both are missing the option is the one reported.
    if (!inv.command->operand.empty() && !have_operand) {
        fail("Falta el " + inv.command->operand + " a enviar.");
    }
    return inv;
}

}  // namespace velquor::cli
