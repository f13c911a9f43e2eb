// The text-protocol client's whole request over any reply bytes in any pieces: its send, its read
// loop gathering the reply, the reply rules and the relay operations on top, one or two requests on
// one connection (so the bytes a card sent too many stay for the next request).
//
// Input: a byte whose low three bits choose the first operation (STATUS read, mask read, mask
// write, mask check, a PING), whose bit 3 asks for a second operation, whose bit 4 has the card
// close the connection after its last piece (else it stays silent until the deadline); a mask
// byte; when asked for, the second operation's byte and mask byte; then the pieces the card sends
// (fuzz_support.h), where an empty piece is the request's deadline passing at that point.
//
// Properties: every request ends (no receive loop without progress); an operation succeeds only
// on a reply line that says so: it begins "OK ", its line feed arrived with nothing but white
// space after it, a write was sent as "MASK n" and echoed as the token MASK=n, a mask read
// returns a MASK= token's value, a check returns the mask it was given. Every failure is one of
// the client's own messages, and a failure met while the reply was read closes the connection.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/errors.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/scripted_connection.h"
#include "net/text_client.h"

namespace {

using velquor::Bytes;
using velquor::fuzz::connection_script;
using velquor::fuzz::InputReader;
using velquor::fuzz::printable;

enum class Operation { status, read_mask, write_mask, verify_mask, ping };

Operation operation_of(std::uint8_t byte) {
    switch (byte & 0x07) {
        case 0:
        case 5:
            return Operation::status;
        case 1:
        case 6:
            return Operation::read_mask;
        case 2:
        case 7:
            return Operation::write_mask;
        case 3:
            return Operation::verify_mask;
        default:
            return Operation::ping;
    }
}

bool white(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The reply line of a request that succeeded, after checking that the bytes it was handed make a
// whole, clean reply.
std::string accepted_line(const Bytes& received) {
    std::size_t lf = 0;
    while (lf < received.size() && received[lf] != '\n') {
        ++lf;
    }
    FUZZ_CHECK(lf < received.size(), "a request succeeded before its line feed arrived: " +
                                         printable(std::string(received.begin(), received.end())));
    for (std::size_t i = lf + 1; i < received.size(); ++i) {
        FUZZ_CHECK(white(received[i]),
                   "a request succeeded with more than white space after its "
                   "line");
    }
    std::size_t stop = lf;
    while (stop > 0 && received[stop - 1] == '\r') {
        --stop;
    }
    const std::string line(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(stop));
    FUZZ_CHECK(line.rfind("OK ", 0) == 0,
               "a request succeeded on a line without OK: " + printable(line));
    return line;
}

// True when the line holds the space-delimited token "MASK=" followed by digits of that value.
bool has_mask_token(const std::string& line, int mask) {
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        const std::string_view token(line.data() + start, end - start);
        if (token.rfind("MASK=", 0) == 0 && token.size() > 5) {
            const std::string_view digits = token.substr(5);
            bool all_digits = true;
            unsigned long long value = 0;
            for (const char c : digits) {
                all_digits = all_digits && c >= '0' && c <= '9';
                if (value < 1000) {
                    value = value * 10 + static_cast<unsigned>(c - '0');
                }
            }
            if (all_digits && value == static_cast<unsigned long long>(mask)) {
                return true;
            }
        }
        start = end + 1;
    }
    return false;
}

// The messages a failure met while sending or reading the reply may carry; each closes the
// connection.
bool is_request_failure(const std::string& message) {
    return message == "Tiempo de espera agotado" ||
           message == "Timeout esperando la respuesta TCP completa" ||
           message == "El equipo cerro TCP antes de terminar su respuesta" ||
           message == "Respuesta TCP demasiado larga" ||
           message == "Se recibieron respuestas TCP adicionales no solicitadas" ||
           message == "Respuesta TCP no es texto ASCII" || message.rfind("Tarjeta: ", 0) == 0 ||
           message.rfind("Respuesta TCP sin prefijo OK: ", 0) == 0;
}

// The messages of a reply that was read whole but does not say what the operation needs.
bool is_reply_content_failure(const std::string& message) {
    return message == "La respuesta TCP no contiene una mascara valida de 8 reles" ||
           message == "STATUS no incluye la salud del controlador de salidas" ||
           message == "El controlador de salidas reporta una falla" ||
           message == "TCP no confirmo la mascara enviada" ||
           message.rfind("Mascara leida ", 0) == 0;
}

void run(velquor::VelquorTextClient& client, Operation operation, int mask) {
    auto& script = connection_script();
    if (!client.is_connected()) {
        client.connect();
    }
    script.exchanges.clear();
    // Every operation sends exactly one command; what it was handed is that request's reply.
    const auto sent = [&] { return script.exchanges.at(0).sent; };
    const auto received = [&] { return script.exchanges.at(0).received; };
    try {
        switch (operation) {
            case Operation::status: {
                const velquor::DeviceStatus status = client.read_device_status();
                const std::string line = accepted_line(received());
                FUZZ_CHECK(status.description() == line, "the status is not the whole line");
                FUZZ_CHECK(has_mask_token(line, status.mask()),
                           "the status mask is no MASK= token");
                break;
            }
            case Operation::read_mask: {
                const int read = client.read_relay_mask();
                FUZZ_CHECK(read >= 0 && read <= 255, "a mask out of range");
                FUZZ_CHECK(has_mask_token(accepted_line(received()), read),
                           "the mask read is no MASK= token of the reply");
                break;
            }
            case Operation::write_mask: {
                client.write_relay_mask(mask);
                const std::string request = "MASK " + std::to_string(mask) + "\r\n";
                FUZZ_CHECK(sent() == Bytes(request.begin(), request.end()),
                           "the write sent something else");
                FUZZ_CHECK(has_mask_token(accepted_line(received()), mask),
                           "a write was confirmed by a reply that does not echo its mask");
                break;
            }
            case Operation::verify_mask: {
                const int read = client.verify_relay_mask(mask);
                FUZZ_CHECK(read == mask, "a check passed on another mask");
                FUZZ_CHECK(has_mask_token(accepted_line(received()), mask),
                           "a check passed without the mask in the reply");
                break;
            }
            case Operation::ping: {
                const std::string line = client.send_command("PING");
                FUZZ_CHECK(accepted_line(received()) == line, "the reply is not its line");
                break;
            }
        }
        FUZZ_CHECK(script.exchanges.size() == 1, "an operation sent more than one command");
    } catch (const velquor::Error& error) {
        const std::string& message = error.message();
        if (is_request_failure(message)) {
            FUZZ_CHECK(!client.is_connected(),
                       "a failed request left its connection open: " + message);
        } else {
            FUZZ_CHECK(is_reply_content_failure(message),
                       "not a message of the client: " + printable(message));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader in(data, size);
    const std::uint8_t first = in.byte();
    const int first_mask = in.byte();
    const bool second_asked = (first & 0x08) != 0;
    const std::uint8_t second = second_asked ? in.byte() : 0;
    const int second_mask = second_asked ? in.byte() : 0;

    auto& script = connection_script();
    script = {};
    script.closes_after_last_piece = (first & 0x10) != 0;
    for (Bytes& piece : in.pieces()) {
        script.pieces.push_back(std::move(piece));
    }

    velquor::VelquorTextClient client("card.invalid", 5000, velquor::Seconds{1.5});
    run(client, operation_of(first), first_mask);
    if (second_asked) {
        run(client, operation_of(second), second_mask);
    }
    return 0;
}
