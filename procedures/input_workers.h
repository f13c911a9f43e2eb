#pragma once
// Worker bodies of the input card: the read of the eight inputs and the read-only text queries.
// Each request opens one connection of its own and closes it, with no retries; every failure ends
// in one event with the request's own prefix, and the last event is the finish event, whatever
// happened. The time-out of these requests has no upper bound; `abort` (a close request, a
// signal) ends them all the same, within its grace.

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "net/input_reply.h"
#include "net/request_abort.h"
#include "procedures/event_channel.h"
#include "procedures/tcp_settings.h"

namespace velquor {

// One read of the eight inputs, as input_read_worker makes it: the input mask of a healthy card,
// or the error that ended the read (a card reporting its inputs unavailable included).
int read_input_mask(const InputReadSettings& settings, const RequestAbort& abort);

// "Lectura correcta · {protocol} · máscara 0x{mask:02X}" and "Error {protocol}: {message}": what
// the inputs tab's status shows after a read.
std::string input_read_success_text(const std::string& protocol, int mask);
std::string input_read_error_text(const std::string& protocol, const std::exception& error);

// "Modbus TCP": FC02 inputs 0 to 7 and FC03 registers 0 to 3, refusing a card whose register 3 is
// not 1; any other protocol: "STATUS" over the text protocol, refusing a card without "IO=OK".
// Posts InputMask{mask} then InputStatus "Lectura correcta · {protocol} · máscara 0x{mask:02X}", or
// only InputStatus "Error {protocol}: {message}"; last event: InputReadFinished.
void input_read_worker(const InputReadSettings& settings, EventChannel& events,
                       const RequestAbort& abort);

// Sends one text command (already validated) and reports its reply line. "STATUS" (exactly) also
// posts the input mask of a healthy card, and a "GET " command the reply's "MASK=" token when it
// has one. Posts InputCommandReply{command, reply} or InputCommandError "Error al enviar
// {command}: {message}"; last event: InputCommandFinished.
void input_text_command_worker(const InputConnectionSettings& settings, const std::string& command,
                               EventChannel& events, const RequestAbort& abort);

}  // namespace velquor
