/*
 * Turns typed texts into settings records, or into the first failure met, so the order of the
 * checks decides which dialog appears. The outputs tab's functions parse the numbers before they
 * judge any range and refuse a time-out outside its limits. The inputs tab's functions share a
 * parse step and a check step, kept apart so that the unit ID can be parsed between them. Numbers
 * stay 64-bit until their range is known, and only then are they narrowed.
 */
#include "procedures/tcp_settings.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <chrono>
#include <optional>

#include "common/numbers.h"

namespace velquor {

namespace {

// The same white space as the text client's host check: Qt's, plus the information separators
// 1C to 1F.
bool is_white_space(QChar c) {
    return c.isSpace() || (c.unicode() >= 0x1C && c.unicode() <= 0x1F);
}

// Works on UTF-16 units rather than bytes, so a non-ASCII blank such as a no-break space, two
// bytes in UTF-8, is trimmed whole. A text of nothing but blanks gives an empty string: the first
// loop runs to the end and the second has nothing left to do.
std::string trimmed_qt_white_space(std::string_view text) {
    const QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    qsizetype begin = 0;
    qsizetype end = q.size();
    while (begin < end && is_white_space(q[begin])) {
        ++begin;
    }
    while (end > begin && is_white_space(q[end - 1])) {
        --end;
    }
    return q.mid(begin, end - begin).toStdString();
}

bool has_white_space(const std::string& text) {
    const QString q = QString::fromStdString(text);
    return std::any_of(q.begin(), q.end(), is_white_space);
}

bool within(std::int64_t value, std::int64_t low, std::int64_t high) {
    return value >= low && value <= high;
}

// The limit counts bytes. An accented letter is refused whatever the length, since its UTF-8 bytes
// are all above 126; so are tabs and line breaks, which lie below 32.
bool is_one_ascii_command(std::string_view command) {
    return !command.empty() && command.size() <= 63 &&
           std::all_of(command.begin(), command.end(), [](char c) {
               const auto code = static_cast<unsigned char>(c);
               return code >= 32 && code <= 126;
           });
}

// The inputs tab raises a shorter time-out to this instead of refusing it.
constexpr std::chrono::milliseconds INPUT_TIMEOUT_FLOOR{TCP_TIMEOUT_MIN_MS};

// "1 y 65535", "1 y 247".
const std::string PORT_RANGE = std::to_string(TCP_PORT_MIN) + " y " + std::to_string(TCP_PORT_MAX);
// Built from the same constants the range checks use, so the message follows a change of limits.
const std::string UNIT_ID_RANGE =
    std::to_string(TCP_UNIT_ID_MIN) + " y " + std::to_string(TCP_UNIT_ID_MAX);

ValidationFailure input_failure(std::string text) {
    return {INPUT_DIALOG_TITLE, std::move(text)};
}

// The inputs tab's fields parsed in the tab's order; the first that is not a number wins.
struct ParsedInputConnection {
    std::string host;
    std::int64_t port = 0;
    std::int64_t timeout_ms = 0;
};

// Judges no range and no host, only whether the numbers are whole. With an empty host and port
// "abc", the user is told about the port first.
Validated<ParsedInputConnection> parse_input_connection(const InputConnectionInput& input) {
    const auto port = parse_whole_number(input.port);
    if (!port) {
        return input_failure("El puerto debe ser un número entero.");
    }
    const auto timeout_ms = parse_whole_number(input.timeout_ms);
    if (!timeout_ms) {
        return input_failure("El timeout debe ser un número entero.");
    }
    return ParsedInputConnection{trimmed_qt_white_space(input.host), *port, *timeout_ms};
}

// Expects numbers already parsed. A time-out of 20 becomes 100 ms, and so does zero or a negative
// one, because only the larger of the value and the floor is kept.
Validated<InputConnectionSettings> checked_input_connection(const ParsedInputConnection& parsed) {
    if (parsed.host.empty() || !within(parsed.port, TCP_PORT_MIN, TCP_PORT_MAX)) {
        return input_failure("Revisa la dirección IP y el puerto");
    }
    // Compared as whole milliseconds, so even INT64_MAX of them is a plain number here; as Seconds
    // (a double) it stays a huge time-out and cannot overflow.
    const auto timeout_ms = std::max<std::chrono::milliseconds>(
        std::chrono::milliseconds(parsed.timeout_ms), INPUT_TIMEOUT_FLOOR);
    return InputConnectionSettings{parsed.host, static_cast<int>(parsed.port), timeout_ms};
}

}  // namespace

Validated<TcpConnectionSettings> tcp_connection_settings(const TcpConnectionInput& input) {
    const std::string host = trimmed_qt_white_space(input.host);
    if (host.empty() || has_white_space(host) || host.find_first_of("/?#") != std::string::npos) {
        return ValidationFailure{"Direccion TCP",
                                 "Escriba la IP o nombre del equipo, sin http://, espacios ni "
                                 "rutas."};
    }
    const ValidationFailure not_whole{"Parametros TCP",
                                      "Puerto, Unit ID y timeout deben ser enteros."};
    const auto port = parse_whole_number(input.port);
    if (!port) {
        return not_whole;
    }
    // With any protocol but Modbus TCP this default stays, so whatever the unit ID field holds is
    // ignored and the range check below passes.
    std::optional<std::int64_t> unit_id = TCP_DEFAULT_UNIT_ID;
    if (input.protocol == MODBUS_TCP) {
        unit_id = parse_whole_number(input.unit_id);
        if (!unit_id) {
            return not_whole;
        }
    }
    const auto timeout_ms = parse_whole_number(input.timeout_ms);
    if (!timeout_ms) {
        return not_whole;
    }
    // Ranges are judged only after every number has parsed: port "70000" with time-out "abc" gives
    // the "Parametros TCP" dialog, not the port's.
    if (!within(*port, TCP_PORT_MIN, TCP_PORT_MAX)) {
        return ValidationFailure{"Puerto TCP", "El puerto debe estar entre " + PORT_RANGE + "."};
    }
    if (!within(*unit_id, TCP_UNIT_ID_MIN, TCP_UNIT_ID_MAX)) {
        return ValidationFailure{"Unit ID", "El Unit ID debe estar entre " + UNIT_ID_RANGE + "."};
    }
    if (!within(*timeout_ms, TCP_TIMEOUT_MIN_MS, TCP_TIMEOUT_MAX_MS)) {
        return ValidationFailure{"Timeout", "El timeout debe estar entre " +
                                                std::to_string(TCP_TIMEOUT_MIN_MS) + " y " +
                                                std::to_string(TCP_TIMEOUT_MAX_MS) + " ms."};
    }
    // An unknown protocol gets this far because it skipped the unit ID parsing above; it is
    // reported only when all the other fields are good.
    if (std::find(NETWORK_PROTOCOLS.begin(), NETWORK_PROTOCOLS.end(), input.protocol) ==
        NETWORK_PROTOCOLS.end()) {
        return ValidationFailure{"Red", "Seleccione un protocolo Ethernet valido."};
    }
    // The casts to int lose nothing, as both values have passed their range checks.
    return TcpConnectionSettings{host,
                                 static_cast<int>(*port),
                                 static_cast<int>(*unit_id),
                                 std::chrono::milliseconds(*timeout_ms),
                                 input.protocol,
                                 NETWORK_ETHERNET};
}

Validated<TcpSequenceSettings> tcp_sequence_settings(const TcpSequenceInput& input) {
    const auto connection = tcp_connection_settings(input.connection);
    if (!connection) {
        return connection.failure();
    }
    const auto pause = check_pause_ms(input.pause_ms);
    if (!pause) {
        return pause.failure();
    }
    // cycle_limit is not among the typed fields and keeps its default of 0, so a caller that wants
    // a limit sets it on the returned record.
    return TcpSequenceSettings{*connection, *pause, input.repeat, input.turn_off_on_stop};
}

Validated<InputConnectionSettings> input_connection_settings(const InputConnectionInput& input) {
    const auto parsed = parse_input_connection(input);
    if (!parsed) {
        return parsed.failure();
    }
    return checked_input_connection(*parsed);
}

Validated<InputReadSettings> input_read_settings(const InputReadInput& input) {
    const auto parsed = parse_input_connection(input.connection);
    if (!parsed) {
        return parsed.failure();
    }
    // Parsed before the host and the port's range are checked, so with an empty host and unit ID
    // "x" the unit ID message wins. The text protocol needs a whole number here too, although its
    // range is not checked.
    const auto unit_id = parse_whole_number(input.unit_id);
    if (!unit_id) {
        return input_failure("El Unit ID debe ser un número entero.");
    }
    const auto connection = checked_input_connection(*parsed);
    if (!connection) {
        return connection.failure();
    }
    if (input.protocol == MODBUS_TCP && !within(*unit_id, TCP_UNIT_ID_MIN, TCP_UNIT_ID_MAX)) {
        return input_failure("El Unit ID debe estar entre " + UNIT_ID_RANGE);
    }
    // The unit ID stays 64-bit because with the text protocol it may be any size: 300 passes there
    // and is refused with Modbus TCP.
    return InputReadSettings{*connection, *unit_id, input.protocol};
}

Validated<std::string> tcp_raw_command(std::string_view typed) {
    // Outer spaces count towards the 63 and are kept in the command; a trailing line break is
    // refused, not removed.
    if (!is_one_ascii_command(typed)) {
        return ValidationFailure{
            "Comando TCP", "Use una sola orden ASCII de 1 a 63 caracteres, sin saltos de linea."};
    }
    return std::string(typed);
}

Validated<std::string> input_raw_command(std::string_view typed) {
    // Trimming comes before the length check, so 63 characters with a space on each side pass, and
    // a pasted trailing line break is dropped. Blanks alone become empty and are refused.
    std::string command = trimmed_qt_white_space(typed);
    if (!is_one_ascii_command(command)) {
        return ValidationFailure{
            "Comando TCP de texto",
            "Usa una sola orden ASCII de 1 a 63 caracteres, sin saltos de línea."};
    }
    return command;
}

}  // namespace velquor
