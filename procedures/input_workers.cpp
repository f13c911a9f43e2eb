/*
 * Runs single requests against the input card and reports how they ended. read_input_mask picks
 * Modbus TCP or the text protocol and either returns a mask or throws; the two workers turn an
 * exception into an error event and post their finish event after the try block, so it follows
 * success and failure alike. The continuous read uses read_input_mask and the two status texts as
 * well, which keeps its wording the same as that of a single read.
 */
#include "procedures/input_workers.h"

#include <exception>
#include <vector>

#include "common/errors.h"
#include "common/hex_number.h"
#include "net/modbus_tcp_client.h"
#include "net/scoped_connection.h"
#include "net/text_client.h"

namespace velquor {

namespace {

int read_modbus_inputs(const InputReadSettings& settings, const RequestAbort& abort) {
    const InputConnectionSettings& c = settings.connection;
    // Checked while the values are still int: the casts below would wrap silently, turning port
    // 65537 into 1.
    if (settings.unit_id < 1 || settings.unit_id > 247 || c.port < 1 || c.port > 65535) {
        throw ValueError("Puerto o Unit ID fuera de rango");
    }
    ModbusTcpClient client(c.host, static_cast<std::uint16_t>(c.port),
                           static_cast<std::uint8_t>(settings.unit_id), c.timeout_s);
    // The abort and the trace are set before the connection object exists, so they are in place
    // for the whole exchange.
    client.set_abort(&abort);
    client.set_frame_tap(c.trace);
    InputIndicators indicators;
    {
        // The inner block ends the connection's scope before the card's health is judged.
        ScopedConnection<ModbusTcpClient> connection(client);
        indicators = client.read_input_indicators();
    }
    if (!indicators.healthy) {
        // Thrown rather than returned, so a caller cannot take the mask of an unavailable card for
        // real inputs.
        throw ModbusTcpError("FC03 registro 3 indica IO no disponible");
    }
    return indicators.mask;
}

std::string send_one_command(const InputConnectionSettings& c, std::string_view command,
                             const RequestAbort& abort) {
    VelquorTextClient client(c.host, c.port, c.timeout_s);
    client.set_abort(&abort);
    client.set_frame_tap(c.trace);
    // Declared after the client, so it is destroyed first, while the client it refers to still
    // exists.
    ScopedConnection<VelquorTextClient> connection(client);
    return client.send_command(command);
}

}  // namespace

int read_input_mask(const InputReadSettings& settings, const RequestAbort& abort) {
    if (settings.protocol == MODBUS_TCP) {
        return read_modbus_inputs(settings, abort);
    }
    const InputTextMask status =
        parse_input_text_mask(send_one_command(settings.connection, "STATUS", abort));
    if (!status.healthy) {
        throw NetworkError("STATUS indica IO no disponible");
    }
    return status.mask;
}

std::string input_read_success_text(const std::string& protocol, int mask) {
    return "Lectura correcta · " + protocol + " · máscara 0x" + hex_number(mask, 2);
}

std::string input_read_error_text(const std::string& protocol, const std::exception& error) {
    return "Error " + protocol + ": " + error_text(error);
}

void input_read_worker(const InputReadSettings& settings, EventChannel& events,
                       const RequestAbort& abort) {
    try {
        // Nothing is posted until the read has succeeded, so a failed one leaves no mask event
        // behind.
        const int mask = read_input_mask(settings, abort);
        events.put(ev::InputMask{mask});
        events.put(ev::InputStatus{input_read_success_text(settings.protocol, mask)});
    } catch (const std::exception& e) {
        events.put(ev::InputStatus{input_read_error_text(settings.protocol, e)});
    }
    events.put(ev::InputReadFinished{});
}

void input_text_command_worker(const InputConnectionSettings& settings, const std::string& command,
                               EventChannel& events, const RequestAbort& abort) {
    try {
        const std::string reply = send_one_command(settings, command, abort);
        if (command == "STATUS") {
            const InputTextMask status = parse_input_text_mask(reply);
            if (!status.healthy) {
                // Caught below: the user gets InputCommandError in place of both the mask and the
                // reply.
                throw NetworkError("STATUS indica que las entradas no están disponibles");
            }
            events.put(ev::InputMask{status.mask});
        } else if (command.starts_with("GET ")) {
            // A reply without a mask is no error here; the reply itself is still posted.
            if (const auto mask = input_reply_mask(reply)) {
                events.put(ev::InputMask{*mask});
            }
        }
        events.put(ev::InputCommandReply{command, reply});
    } catch (const std::exception& e) {
        events.put(ev::InputCommandError{"Error al enviar " + command + ": " + error_text(e)});
    }
    events.put(ev::InputCommandFinished{});
}

}  // namespace velquor
