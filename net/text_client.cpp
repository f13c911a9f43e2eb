#include "net/text_client.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "net/ascii_digits.h"
#include "net/blocking_tcp_connection.h"

namespace velquor {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadPiece = 512;
// A close by the card reads the same whether the send or the receive met it.
constexpr const char* kPeerClosed = "El equipo cerro TCP antes de terminar su respuesta";

bool is_reply_white_space(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_blank_host(const std::string& host) {
    const QString text = QString::fromStdString(host);
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        // The information separators 1C to 1F are white space too when a host text is trimmed.
        return c.isSpace() || (c.unicode() >= 0x1C && c.unicode() <= 0x1F);
    });
}

// The relay-protocol tokens start at the line's start or after a space and end at its end or
// before a space; a tab does not separate. Splitting at every single space gives exactly those.
std::vector<std::string_view> space_separated_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (true) {
        const std::size_t space = line.find(' ', start);
        if (space == std::string_view::npos) {
            words.push_back(line.substr(start));
            return words;
        }
        words.push_back(line.substr(start, space - start));
        start = space + 1;
    }
}

constexpr std::string_view kMaskPrefix = "MASK=";
constexpr std::string_view kHealthOk = "IO=OK";
constexpr std::string_view kHealthError = "IO=ERROR";

}  // namespace

VelquorTextClient::VelquorTextClient(std::string host, int port, double timeout_s)
    : host_(std::move(host)), port_(port), timeout_s_(timeout_s) {
    if (is_blank_host(host_) || port_ < 1 || port_ > 65535 || !(timeout_s_ > 0.0)) {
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
        BlockingTcpConnection::Options{
            .connect_timeout_s = timeout_s_, .no_delay = true, .read_buffer_limit = MAX_REPLY + 1});
}

void VelquorTextClient::close() noexcept {
    sock_.reset();
}

std::string VelquorTextClient::send_command(std::string_view command) {
    const bool printable = std::all_of(command.begin(), command.end(), [](char c) {
        const auto code = static_cast<unsigned char>(c);
        return code >= 32 && code <= 126;
    });
    if (command.empty() || command.size() > MAX_COMMAND || !printable) {
        throw ValueError("Escriba una sola orden ASCII de 1 a 63 caracteres, sin saltos de linea");
    }
    if (!sock_) {
        throw NetworkError("La conexion TCP no esta abierta");
    }
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(timeout_s_));
    try {
        std::string request(command);
        request += "\r\n";
        if (!sock_->send_all(request, timeout_s_)) {
            throw NetworkError(kPeerClosed);
        }

        Bytes buffer;
        buffer.reserve(MAX_REPLY + 1);
        while (true) {
            const std::chrono::duration<double> remaining = deadline - Clock::now();
            if (remaining.count() <= 0.0) {
                throw TimeoutError("Timeout esperando la respuesta TCP completa");
            }
            const std::size_t room = std::min(kReadPiece, MAX_REPLY + 1 - buffer.size());
            const Bytes piece = sock_->receive_some(room, remaining.count());
            if (piece.empty()) {
                throw NetworkError(kPeerClosed);
            }
            buffer.insert(buffer.end(), piece.begin(), piece.end());
            // The size test comes before the search for the line end: a reply that passes the
            // limit is refused even when its line feed has arrived.
            if (buffer.size() > MAX_REPLY) {
                throw NetworkError("Respuesta TCP demasiado larga");
            }
            const auto line_end = std::find(buffer.begin(), buffer.end(), std::uint8_t{'\n'});
            if (line_end == buffer.end()) {
                continue;
            }
            if (!std::all_of(line_end + 1, buffer.end(), is_reply_white_space)) {
                throw NetworkError("Se recibieron respuestas TCP adicionales no solicitadas");
            }
            auto line_stop = line_end;
            while (line_stop != buffer.begin() && *(line_stop - 1) == '\r') {
                --line_stop;
            }
            if (std::any_of(buffer.begin(), line_stop, [](std::uint8_t c) { return c >= 0x80; })) {
                throw NetworkError("Respuesta TCP no es texto ASCII");
            }
            std::string line(buffer.begin(), line_stop);
            if (line.starts_with("ERR ")) {
                throw NetworkError("Tarjeta: " + line);
            }
            if (!line.starts_with("OK ")) {
                throw NetworkError("Respuesta TCP sin prefijo OK: " + line);
            }
            return line;
        }
    } catch (const OsError&) {
        close();
        throw;
    } catch (const NetworkError&) {
        close();
        throw;
    }
}

int VelquorTextClient::response_mask(std::string_view response) {
    int tokens = 0;
    std::optional<DigitValue> value;
    for (const std::string_view word : space_separated_words(response)) {
        if (!word.starts_with(kMaskPrefix)) {
            continue;
        }
        if (auto digits = parse_ascii_digits(word.substr(kMaskPrefix.size()))) {
            ++tokens;
            value = digits;
        }
    }
    // Two tokens are refused even when they agree: the card's reply is ambiguous either way.
    if (tokens != 1 || !value->within(0, 255)) {
        throw NetworkError("La respuesta TCP no contiene una mascara valida de 8 reles");
    }
    return static_cast<int>(value->saturated);
}

DeviceStatus VelquorTextClient::read_device_status() {
    std::string line = send_command("STATUS");
    const int mask = response_mask(line);
    int health_tokens = 0;
    bool outputs_ok = false;
    for (const std::string_view word : space_separated_words(line)) {
        if (word == kHealthOk || word == kHealthError) {
            ++health_tokens;
            outputs_ok = word == kHealthOk;
        }
    }
    if (health_tokens != 1) {
        throw NetworkError("STATUS no incluye la salud del controlador de salidas");
    }
    return DeviceStatus(mask, outputs_ok, std::move(line));
}

int VelquorTextClient::read_relay_mask() {
    const DeviceStatus status = read_device_status();
    if (!status.outputs_ok()) {
        throw NetworkError("El controlador de salidas reporta una falla");
    }
    return status.mask();
}

void VelquorTextClient::write_relay_mask(std::int64_t mask) {
    if (mask < 0 || mask > 255) {
        throw ValueError("La mascara debe estar entre 0 y 255");
    }
    const std::string reply = send_command("MASK " + std::to_string(mask));
    if (response_mask(reply) != mask) {
        throw NetworkError("TCP no confirmo la mascara enviada");
    }
}

int VelquorTextClient::verify_relay_mask(std::int64_t expected_mask) {
    const int actual = read_relay_mask();
    if (actual != expected_mask) {
        throw NetworkError("Mascara leida " + std::to_string(actual) + ", esperada " +
                           std::to_string(expected_mask));
    }
    return actual;
}

}  // namespace velquor
