/*
 * Sends one text command at a time over TCP and waits for one complete reply line. Every card
 * operation goes through send_command, and the text_reply functions read the line it returns.
 * Reading the relays is a full status read, so it also refreshes the stored last status. A failed
 * exchange closes the connection, and the caller must connect again before the next command.
 */
#include "net/text_client.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <chrono>

#include "net/blocking_tcp_connection.h"
#include "net/text_reply.h"

namespace velquor {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadPiece = 512;
// A close by the card reads the same whether the send or the receive met it.
constexpr const char* kPeerClosedMidReply = "El equipo cerro TCP antes de terminar su respuesta";

bool is_blank_host(const std::string& host) {
    const QString text = QString::fromStdString(host);
    // all_of holds for an empty range, so an empty host counts as blank too.
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        // The information separators 1C to 1F are white space too when a host text is trimmed.
        return c.isSpace() || (c.unicode() >= 0x1C && c.unicode() <= 0x1F);
    });
}

}  // namespace

VelquorTextClient::VelquorTextClient(std::string host, int port, Seconds timeout_s)
    : host_(std::move(host)), port_(port), timeout_s_(timeout_s) {
    // The port is held as an int, so this check is what lets connect narrow it to 16 bits without
    // changing it.
    if (is_blank_host(host_) || port_ < 1 || port_ > 65535 || !(timeout_s_ > Seconds::zero())) {
        throw ValueError("Host, puerto o timeout invalido");
    }
}

VelquorTextClient::~VelquorTextClient() {
    close();
}

void VelquorTextClient::connect() {
    close();
    sock_ = std::make_unique<BlockingTcpConnection>(
        host_, static_cast<std::uint16_t>(port_),
        BlockingTcpConnection::Options{.connect_timeout_s = timeout_s_,
                                       .no_delay = true,
                                       .read_buffer_limit = MAX_REPLY + 1,
                                       .abort = abort_});
}

void VelquorTextClient::close() noexcept {
    sock_.reset();
}

std::string VelquorTextClient::send_command(std::string_view command) {
    const bool printable = std::all_of(command.begin(), command.end(), [](char c) {
        const auto code = static_cast<unsigned char>(c);
        return code >= 32 && code <= 126;
    });
    // Refused before anything is sent and outside the try block, so a bad command leaves the
    // connection open. The range 32 to 126 shuts out CR and LF, which keeps one call to one
    // command; the line end is added below.
    if (command.empty() || command.size() > MAX_COMMAND || !printable) {
        throw ValueError("Escriba una sola orden ASCII de 1 a 63 caracteres, sin saltos de linea");
    }
    if (!sock_) {
        throw NetworkError("La conexion TCP no esta abierta");
    }
    const auto deadline = Clock::now() + bounded_wait(timeout_s_);
    // Local to the call, so each command gathers its reply from an empty buffer.
    Bytes buffer;
    // What came is traced once, as the whole reply or as much of it as came before a failure.
    const auto trace_reply = [&] {
        if (!buffer.empty()) {
            tap_->report(FrameLink::text, FrameKind::received, buffer);
        }
    };
    try {
        std::string request(command);
        request += "\r\n";
        tap_->report(FrameLink::text, FrameKind::sent, wire_bytes(request));
        if (!sock_->send_all(request, deadline, abort_)) {
            throw NetworkError(kPeerClosedMidReply);
        }

        buffer.reserve(MAX_REPLY + 1);
        while (true) {
            // Tested on every round, so a card that keeps sending pieces without ever ending its
            // line cannot stretch the wait.
            if (Clock::now() >= deadline) {
                throw TimeoutError("Timeout esperando la respuesta TCP completa");
            }
            // Caps the buffer at MAX_REPLY + 1 bytes in all, one over the limit, so that a reply
            // which is too long can be told from one that just fits.
            const std::size_t room = std::min(kReadPiece, MAX_REPLY + 1 - buffer.size());
            const Bytes piece = sock_->receive_some(room, deadline, abort_);
            if (piece.empty()) {
                throw NetworkError(kPeerClosedMidReply);
            }
            buffer.insert(buffer.end(), piece.begin(), piece.end());
            // Tried on the whole buffer after each piece, because the line end may arrive split
            // from the text or in a later piece.
            if (auto line = text_reply::complete_line(buffer)) {
                trace_reply();
                return *std::move(line);
            }
        }
    } catch (const OsError&) {
        trace_reply();
        // Drops whatever of this reply is still on its way; on an open connection it could be
        // taken for the answer to the next command.
        close();
        throw;
    } catch (const NetworkError&) {
        trace_reply();
        close();
        throw;
    }
}

int VelquorTextClient::response_mask(std::string_view response) {
    return text_reply::relay_mask(response);
}

DeviceStatus VelquorTextClient::read_device_status() {
    // Assigned only once the exchange and the parsing have both succeeded, so a failure keeps the
    // earlier status. A parsing error arises outside send_command and does not close the
    // connection.
    last_status_ = text_reply::device_status(send_command("STATUS"));
    return *last_status_;
}

int VelquorTextClient::read_relay_mask() {
    const DeviceStatus status = read_device_status();
    // A reported output fault becomes an error here, so no mask is returned, though last_status_
    // already holds the faulty status.
    if (!status.outputs_ok()) {
        throw NetworkError("El controlador de salidas reporta una falla");
    }
    return status.mask();
}

void VelquorTextClient::write_relay_mask(std::int64_t mask) {
    // Values outside the range are refused, not cut to their low 8 bits as in the Modbus client.
    if (mask < 0 || mask > 255) {
        throw ValueError("La mascara debe estar entre 0 y 255");
    }
    const std::string reply = send_command("MASK " + std::to_string(mask));
    // The reply has to name the same mask: after "MASK 5", any mask but 5 counts as unconfirmed.
    if (response_mask(reply) != mask) {
        throw NetworkError("TCP no confirmo la mascara enviada");
    }
}

int VelquorTextClient::verify_relay_mask(std::int64_t expected_mask) {
    const int actual = read_relay_mask();
    // Compares with the whole expected_mask, with no reduction to 8 bits. An output fault has
    // already thrown in read_relay_mask, so a match also means the outputs reported no failure.
    if (actual != expected_mask) {
        throw NetworkError("Mascara leida " + std::to_string(actual) + ", esperada " +
                           std::to_string(expected_mask));
    }
    return actual;
}

}  // namespace velquor
