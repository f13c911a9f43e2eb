#include "net/modbus_tcp_client.h"

#include "net/blocking_tcp_connection.h"
#include "net/hex_number.h"

namespace velquor {

namespace {

constexpr std::uint8_t kReadCoils = 0x01;
constexpr std::uint8_t kReadDiscreteInputs = 0x02;
constexpr std::uint8_t kReadHoldingRegisters = 0x03;
constexpr std::uint8_t kWriteMultipleCoils = 0x0F;
constexpr std::uint8_t kRelayCount = 8;
constexpr std::size_t kHeaderSize = 7;
// A close by the card reads the same whether the send or the receive met it.
constexpr const char* kPeerClosed = "El equipo cerro la conexion";

void put_u16(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

std::uint16_t get_u16(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

}  // namespace

ModbusTcpClient::ModbusTcpClient(std::string host, std::uint16_t port, std::uint8_t unit_id,
                                 double timeout_s)
    : host_(std::move(host)), port_(port), unit_id_(unit_id), timeout_s_(timeout_s) {}

ModbusTcpClient::~ModbusTcpClient() {
    close();
}

void ModbusTcpClient::connect() {
    close();
    sock_ = std::make_unique<BlockingTcpConnection>(
        host_, port_, BlockingTcpConnection::Options{.connect_timeout_s = timeout_s_});
}

void ModbusTcpClient::close() noexcept {
    sock_.reset();
}

Bytes ModbusTcpClient::exchange(const Bytes& request_pdu) {
    if (!sock_) {
        throw ModbusTcpError("La conexion TCP no esta abierta");
    }
    transaction_id_ = static_cast<std::uint16_t>(transaction_id_ % 65535 + 1);
    Bytes request;
    request.reserve(kHeaderSize + request_pdu.size());
    put_u16(request, transaction_id_);
    put_u16(request, 0);
    put_u16(request, static_cast<std::uint16_t>(request_pdu.size() + 1));
    request.push_back(unit_id_);
    request.insert(request.end(), request_pdu.begin(), request_pdu.end());
    if (!sock_->send_all(request, timeout_s_)) {
        throw ModbusTcpError(kPeerClosed);
    }

    const Bytes header = receive_exact(kHeaderSize);
    // The identifier is judged first: a reply to some other request says nothing trustworthy
    // about the rest of its header.
    if (get_u16(header, 0) != transaction_id_) {
        throw ModbusTcpError("Transaction ID inesperado");
    }
    const std::uint16_t protocol = get_u16(header, 2);
    const std::uint16_t length = get_u16(header, 4);
    if (protocol != 0 || header[6] != unit_id_ || length < 2 || length > 254) {
        throw ModbusTcpError("Encabezado MBAP invalido");
    }
    Bytes reply_pdu = receive_exact(length - 1u);
    if (reply_pdu[0] & 0x80) {
        const int code = reply_pdu.size() > 1 ? reply_pdu[1] : -1;
        throw ModbusTcpError("Excepcion Modbus 0x" + hex_number(code, 2));
    }
    return reply_pdu;
}

Bytes ModbusTcpClient::receive_exact(std::size_t size) {
    if (!sock_) {
        throw ModbusTcpError("La conexion TCP no esta abierta");
    }
    Bytes gathered;
    gathered.reserve(size);
    while (gathered.size() < size) {
        const Bytes piece = sock_->receive_some(size - gathered.size(), timeout_s_);
        if (piece.empty()) {
            throw ModbusTcpError(kPeerClosed);
        }
        gathered.insert(gathered.end(), piece.begin(), piece.end());
    }
    return gathered;
}

int ModbusTcpClient::read_relay_mask() {
    Bytes request{kReadCoils};
    put_u16(request, 0);
    put_u16(request, kRelayCount);
    const Bytes reply = exchange(request);
    if (reply.size() != 3 || reply[0] != kReadCoils || reply[1] != 1) {
        throw ModbusTcpError("Respuesta de lectura de coils invalida");
    }
    return reply[2];
}

int ModbusTcpClient::read_discrete_inputs(int start, int quantity) {
    if (start < 0 || start > 7 || quantity < 1 || quantity > 8 || start + quantity > 8) {
        throw ValueError("Rango de entradas no válido");
    }
    Bytes request{kReadDiscreteInputs};
    put_u16(request, static_cast<std::uint16_t>(start));
    put_u16(request, static_cast<std::uint16_t>(quantity));
    const Bytes reply = exchange(request);
    const std::size_t byte_count = (static_cast<std::size_t>(quantity) + 7) / 8;
    if (reply.size() != byte_count + 2 || reply[0] != kReadDiscreteInputs ||
        reply[1] != byte_count) {
        throw ModbusTcpError("Respuesta FC02 de entradas discretas invalida");
    }
    return reply[2];
}

std::vector<std::uint16_t> ModbusTcpClient::read_holding_registers(std::uint16_t address,
                                                                   std::uint16_t quantity) {
    Bytes request{kReadHoldingRegisters};
    put_u16(request, address);
    put_u16(request, quantity);
    const Bytes reply = exchange(request);
    const std::size_t data_size = 2u * quantity;
    if (reply.size() != data_size + 2 || reply[0] != kReadHoldingRegisters ||
        reply[1] != data_size) {
        throw ModbusTcpError("Respuesta de registros invalida");
    }
    std::vector<std::uint16_t> registers;
    registers.reserve(quantity);
    for (std::size_t i = 0; i < quantity; ++i) {
        registers.push_back(get_u16(reply, 2 + 2 * i));
    }
    return registers;
}

void ModbusTcpClient::write_relay_mask(std::int64_t mask) {
    Bytes request{kWriteMultipleCoils};
    put_u16(request, 0);
    put_u16(request, kRelayCount);
    request.push_back(1);
    request.push_back(static_cast<std::uint8_t>(mask & 0xFF));
    const Bytes reply = exchange(request);
    const Bytes confirmation{kWriteMultipleCoils, 0x00, 0x00, 0x00, kRelayCount};
    if (reply != confirmation) {
        throw ModbusTcpError("El equipo no confirmo la escritura FC15");
    }
}

int ModbusTcpClient::verify_relay_mask(std::int64_t expected_mask) {
    const int actual = read_relay_mask();
    if (actual != (expected_mask & 0xFF)) {
        throw ModbusTcpError("Lectura 0x" + hex_number(actual, 2) + "; se esperaba 0x" +
                             hex_number(expected_mask, 2));
    }
    return actual;
}

DeviceStatus ModbusTcpClient::read_device_status() {
    const std::vector<std::uint16_t> registers = read_holding_registers(1, 3);
    const std::uint16_t reported_unit = registers[0];
    const std::uint16_t reported_port = registers[1];
    const bool healthy = registers[2] == 1;
    if (reported_unit != unit_id_) {
        throw ModbusTcpError("El equipo reporto Unit ID " + std::to_string(reported_unit) +
                             "; se esperaba " + std::to_string(unit_id_));
    }
    const int mask = read_relay_mask();
    return DeviceStatus(mask, healthy,
                        "Modbus TCP · Unit ID " + std::to_string(reported_unit) +
                            " · puerto reportado " + std::to_string(reported_port) +
                            " · IO=" + (healthy ? "OK" : "ERROR"));
}

InputIndicators ModbusTcpClient::read_input_indicators() {
    const int mask = read_discrete_inputs(0, 8);
    const std::vector<std::uint16_t> registers = read_holding_registers(0, 4);
    return InputIndicators{.mask = mask, .healthy = registers[3] == 1};
}

}  // namespace velquor
