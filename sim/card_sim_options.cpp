/*
 * Turns the argument words into a filled options struct, a request for help or an error text. The
 * first word picks the card kind; a cursor over the remaining words then feeds one of two readers,
 * for the serial bus or for an Ethernet card, and each reader fills its own struct. Bad input deep
 * inside a helper is thrown as ArgumentError and caught in one place, so callers see the message
 * in the result. The cursor and the helpers work on views into the caller's vector, which must
 * stay unchanged during the parse; the finished options own their strings.
 */
#include "sim/card_sim_options.h"

#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>
#include <utility>

#include "common/ascii_digits.h"

namespace velquor::sim {

namespace {

// One minute. Both this and the range checks keep delays well within int, so the casts after
// number() lose nothing.
constexpr std::uint64_t kMaxDelayMs = 60000;
// A day.
constexpr std::uint64_t kMaxIdleTimeoutMs = 86400000;

// A wrong argument: the message is what the user reads.
struct ArgumentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Expects the digits after the 0x prefix. No digits at all, or one character that is not
// hexadecimal, gives no value.
std::optional<std::uint64_t> parse_hex_digits(std::string_view digits) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    // Each digit moves the value up four bits: "1F" is 1, then 1 * 16 + 15 = 31. A saturated value
    // stays at the maximum, yet the loop goes on, so a bad character at the end of a very long
    // number still makes it invalid.
    for (const char c : digits) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        // Saturate: a longer number is larger than every range, never wrapped around.
        value = value > (std::numeric_limits<std::uint64_t>::max() >> 4)
                    ? std::numeric_limits<std::uint64_t>::max()
                    : (value << 4) | digit;
    }
    return value;
}

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// Turns the empty result of the parser into a message that names the switch, the rejected text and
// both bounds.
std::uint64_t number_or_throw(std::string_view option, std::string_view text, std::uint64_t low,
                              std::uint64_t high) {
    const auto value = parse_card_sim_number(text, low, high);
    if (!value) {
        throw ArgumentError(std::string(option) + ": valor no válido " + quoted(text) +
                            " (se espera un número de " + std::to_string(low) + " a " +
                            std::to_string(high) + ")");
    }
    return *value;
}

// Keeps empty parts: "1,,2" gives three parts and an empty text gives one, so the callers get to
// judge a stray comma instead of it vanishing. The parts are views into text and must not outlive
// it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        // After a trailing separator start equals the length of text, which substr still accepts;
        // the last part is then empty.
        start = end + 1;
    }
}

// Keeps the order given. 1 to 247 are the addresses of single Modbus devices; 0 is the broadcast
// address and cannot belong to a card.
std::vector<int> id_list(std::string_view option, std::string_view text) {
    std::vector<int> ids;
    for (const std::string_view part : split(text, ',')) {
        const int id = static_cast<int>(number_or_throw(option, part, 1, 247));
        // Compares numbers, not text, so "1,0x1" counts as a repeat.
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
            throw ArgumentError(std::string(option) + ": el ID " + std::to_string(id) +
                                " está repetido");
        }
        ids.push_back(id);
    }
    return ids;
}

// Reads pairs such as "1=3,2=4" into {1: 3, 2: 4}. Whether the IDs exist on the bus is checked
// later by rtu_options, once all switches are known.
std::map<int, int> code_list(std::string_view text) {
    std::map<int, int> codes;
    for (const std::string_view part : split(text, ',')) {
        const std::size_t equals = part.find('=');
        if (equals == std::string_view::npos) {
            throw ArgumentError("--codes: se espera ID=CÓDIGO, no " + quoted(part));
        }
        const int id = static_cast<int>(number_or_throw("--codes", part.substr(0, equals), 1, 247));
        const int code =
            static_cast<int>(number_or_throw("--codes", part.substr(equals + 1), 0, 7));
        // emplace leaves an existing entry alone and returns false, so a second code for an ID is
        // an error instead of being dropped silently.
        if (!codes.emplace(id, code).second) {
            throw ArgumentError("--codes: el ID " + std::to_string(id) + " está repetido");
        }
    }
    return codes;
}

// Built on the first call and then shared. The keys view string literals, which last as long as
// the program.
const std::map<std::string_view, SimulatedCardKind>& kinds() {
    static const std::map<std::string_view, SimulatedCardKind> table = {
        {"rtu", SimulatedCardKind::rtu_bus},
        {"modbus-relay", SimulatedCardKind::modbus_relay},
        {"modbus-input", SimulatedCardKind::modbus_input},
        {"text-relay", SimulatedCardKind::text_relay},
        {"text-input", SimulatedCardKind::text_input},
    };
    return table;
}

// Walks the switches after the sub-command; each takes its value as the next word or after '='.
class Switches {
  public:
    explicit Switches(const std::vector<std::string>& args) : args_(args) {}

    // Moves to the next switch; name() and value() refer to it until the next call. The index
    // starts at 0, the sub-command, and is raised before use, so the first word looked at is
    // args[1].
    bool next() {
        if (++index_ >= args_.size()) {
            return false;
        }
        const std::string_view word = args_[index_];
        // Values have been consumed by value() before this point, so a bare word here belongs to
        // no switch, like the "yes" in "--echo yes".
        if (!word.starts_with("--")) {
            throw ArgumentError("argumento inesperado " + quoted(word));
        }
        // "--port=1502" gives the name "--port" and the value "1502". "--port=" holds an empty
        // value, which is not the same as having none.
        const std::size_t equals = word.find('=');
        name_ = word.substr(0, equals);
        inline_value_.reset();
        if (equals != std::string_view::npos) {
            inline_value_ = word.substr(equals + 1);
        }
        return true;
    }
    std::string_view name() const { return name_; }
    // Prefers the value after '='; otherwise it consumes the next word as it stands, even one that
    // begins with "--". Call it once per switch, since each call without an inline value advances
    // the cursor.
    std::string_view value() {
        if (inline_value_) {
            return *std::exchange(inline_value_, std::nullopt);
        }
        if (index_ + 1 >= args_.size()) {
            throw ArgumentError(std::string(name_) + ": falta el valor");
        }
        return args_[++index_];
    }
    // Catches only the "--echo=1" form; a separate word after the flag is caught by next().
    void no_value() const {
        if (inline_value_) {
            throw ArgumentError(std::string(name_) + " no lleva valor");
        }
    }
    std::uint64_t number(std::uint64_t low, std::uint64_t high) {
        return number_or_throw(name_, value(), low, high);
    }

  private:
    const std::vector<std::string>& args_;
    std::size_t index_ = 0;
    std::string_view name_;
    std::optional<std::string_view> inline_value_;
};

// Reads the switches in any order, a repeated one replacing its earlier value. Checks that compare
// --ids, --dead and --codes therefore wait until the loop has ended.
RtuBusOptions rtu_options(Switches& switches) {
    RtuBusOptions bus;
    bool ids_given = false;
    while (switches.next()) {
        const std::string_view name = switches.name();
        if (name == "--ids") {
            bus.ids = id_list(name, switches.value());
            ids_given = true;
        } else if (name == "--codes") {
            bus.baud_codes = code_list(switches.value());
        } else if (name == "--dead") {
            bus.dead = id_list(name, switches.value());
        } else if (name == "--echo") {
            switches.no_value();
            bus.echo = true;
        } else if (name == "--noise") {
            switches.no_value();
            bus.noise = true;
        } else if (name == "--split") {
            switches.no_value();
            bus.split = true;
        } else if (name == "--delay") {
            bus.delay_ms = static_cast<int>(switches.number(0, kMaxDelayMs));
        } else if (name == "--link") {
            bus.link = std::string(switches.value());
            // An empty link means "no link" in the options, so "--link=" has to be refused here or
            // it would be ignored without a word.
            if (bus.link.empty()) {
                throw ArgumentError("--link: falta la ruta");
            }
        } else {
            throw ArgumentError("rtu no admite " + std::string(name));
        }
    }
    // Tested before the dead cards are taken out: "--ids 5 --dead 5" passes and leaves a bus
    // without live cards.
    if (!ids_given) {
        throw ArgumentError("rtu necesita --ids (por ejemplo --ids 1,2,3)");
    }
    // A dead card is not a live one, even when --ids lists it too.
    std::erase_if(bus.ids, [&](int id) {
        return std::find(bus.dead.begin(), bus.dead.end(), id) != bus.dead.end();
    });
    // Runs after the removal above, so a code for a dead card is refused just like one for an
    // unlisted ID.
    for (const auto& [id, code] : bus.baud_codes) {
        if (std::find(bus.ids.begin(), bus.ids.end(), id) == bus.ids.end()) {
            throw ArgumentError("--codes: el ID " + std::to_string(id) +
                                " no es una tarjeta viva de --ids");
        }
    }
    return bus;
}

// The conditions on modbus and relay sit inside the branch tests, so a switch of another card kind
// falls through to the later branch with its own message.
EthernetCardOptions ethernet_options(Switches& switches, SimulatedCardKind kind) {
    const bool modbus =
        kind == SimulatedCardKind::modbus_relay || kind == SimulatedCardKind::modbus_input;
    const bool relay =
        kind == SimulatedCardKind::modbus_relay || kind == SimulatedCardKind::text_relay;
    EthernetCardOptions card;
    while (switches.next()) {
        const std::string_view name = switches.name();
        if (name == "--port") {
            card.port = static_cast<std::uint16_t>(switches.number(0, 65535));
        } else if (name == "--unit" && modbus) {
            card.unit = static_cast<std::uint8_t>(switches.number(1, 247));
        } else if ((name == "--mask" && relay) || (name == "--inputs" && !relay)) {
            // Relays and inputs share this field; the kind decides which of the two switch names
            // is accepted.
            card.mask = static_cast<std::uint8_t>(switches.number(0, 255));
        } else if (name == "--delay") {
            card.delay_ms = static_cast<int>(switches.number(0, kMaxDelayMs));
        } else if (name == "--split") {
            switches.no_value();
            card.split = true;
        } else if (name == "--idle-timeout") {
            card.idle_timeout_ms = static_cast<std::int64_t>(switches.number(0, kMaxIdleTimeoutMs));
        } else if (name == "--exception" && modbus) {
            card.exception = static_cast<std::uint8_t>(switches.number(1, 255));
        } else if (name == "--refuse" && !modbus) {
            const std::string_view word = switches.value();
            // Accepts '!' (33) to '~' (126). Bytes above 127 fail whether char is signed, where
            // they are negative, or unsigned.
            if (word.empty() ||
                std::any_of(word.begin(), word.end(), [](char c) { return c < 33 || c > 126; })) {
                throw ArgumentError("--refuse: se espera una palabra ASCII sin espacios");
            }
            card.refusal = std::string(word);
        } else if (name == "--mask" || name == "--inputs" || name == "--unit" ||
                   name == "--exception" || name == "--refuse") {
            // Reached only when the name is known but belongs to another kind, because the fitting
            // combinations were taken above.
            throw ArgumentError(std::string(name) + " no vale para esta tarjeta (" +
                                (relay ? "relés" : "entradas") + ", " +
                                (modbus ? "Modbus TCP" : "texto") + ")");
        } else {
            throw ArgumentError("opción desconocida " + std::string(name));
        }
    }
    return card;
}

}  // namespace

// Both bounds are included. A hexadecimal number too long for 64 bits saturates and so fails the
// upper check as long as high is below the 64-bit maximum; "0x" alone has no digits and gives no
// value.
std::optional<std::uint64_t> parse_card_sim_number(std::string_view text, std::uint64_t low,
                                                   std::uint64_t high) {
    std::optional<std::uint64_t> value;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        value = parse_hex_digits(text.substr(2));
    } else if (const auto digits = parse_ascii_digits(text)) {
        value = digits->saturated;
    }
    if (!value || *value < low || *value > high) {
        return std::nullopt;
    }
    return value;
}

// Each return leaves exactly one of options, help and error set. Only ArgumentError is turned into
// an error text; other exceptions pass through.
ParsedCardSimArguments parse_card_sim_arguments(const std::vector<std::string>& args) {
    ParsedCardSimArguments parsed;
    if (args.empty()) {
        parsed.error = "falta el tipo de tarjeta";
        return parsed;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        parsed.help = true;
        return parsed;
    }
    const auto kind = kinds().find(args[0]);
    if (kind == kinds().end()) {
        parsed.error = "tipo de tarjeta desconocido " + quoted(args[0]);
        return parsed;
    }
    // Looked for before the switches are read, so help wins even when another argument is wrong.
    // The short forms "-h" and "help" count only as the first word.
    if (std::find(args.begin() + 1, args.end(), "--help") != args.end()) {
        parsed.help = true;
        return parsed;
    }
    try {
        Switches switches(args);
        CardSimOptions options;
        options.kind = kind->second;
        if (options.kind == SimulatedCardKind::rtu_bus) {
            options.rtu = rtu_options(switches);
        } else {
            options.ethernet = ethernet_options(switches, options.kind);
        }
        // Assigned last, so a throw from either reader leaves options empty. The struct of the
        // other card family keeps its defaults.
        parsed.options = options;
    } catch (const ArgumentError& error) {
        parsed.error = error.what();
    }
    return parsed;
}

// Plain text, not derived from the code: a changed switch, or a new default such as the 120000 ms
// idle timeout, must be repeated here by hand.
std::string card_sim_usage() {
    return "Uso:\n"
           "  velquor-card-sim rtu --ids 1,2,3 [--codes 1=3,2=4] [--dead 5] [--echo] [--noise]\n"
           "                   [--split] [--delay MS] [--link RUTA]\n"
           "      Bus RS-485 de tarjetas de relés en un pseudoterminal; escribe READY <ruta>.\n"
           "      --codes ID=CÓDIGO: código de velocidad (0=1200 ... 3=9600 ... 7=115200).\n"
           "      --dead: tarjetas que nunca responden. --link: enlace simbólico al pty.\n"
           "  velquor-card-sim modbus-relay|modbus-input|text-relay|text-input [--port N]\n"
           "                   [--unit N] [--mask N | --inputs N] [--delay MS] [--split]\n"
           "                   [--exception N (Modbus)] [--refuse PALABRA (texto)]\n"
           "                   [--idle-timeout MS]\n"
           "      Una tarjeta Ethernet en 127.0.0.1 (--port 0: cualquier puerto libre);\n"
           "      escribe READY <puerto>. --idle-timeout: cierra la conexión de un cliente\n"
           "      que calla tanto tiempo (120000 ms; 0: nunca).\n"
           "  Órdenes por la entrada estándar: escriba help. Fin: Ctrl-C, Ctrl-D o SIGTERM.\n"
           "  velquor-card-sim --help | --version: esta ayuda, o el nombre y la versión.\n";
}

}  // namespace velquor::sim
