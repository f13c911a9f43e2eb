/*
 * Carries out each card operation as one or two request and reply exchanges over a single TCP
 * connection. A public operation builds a request PDU, exchange frames it, sends it and gathers
 * the reply, and the matching check turns the reply PDU into a value or throws. The connection
 * must be opened with connect first, and the transaction identifier is the state that runs on from
 * one request to the next.
 */
#include "net/modbus_tcp_client.h"

#include "net/blocking_tcp_connection.h"
#include "common/hex_number.h"
#include "net/modbus_tcp_frames.h"

namespace velquor {

using namespace modbus_tcp;

namespace {
// A close by the card reads the same whether the send or the receive met it.
constexpr const char* kPeerClosedModbus = "El equipo cerro la conexion";
}  // namespace

ModbusTcpClient::ModbusTcpClient(std::string host, std::uint16_t port, std::uint8_t unit_id,
                                 Seconds timeout_s)
    : host_(std::move(host)), port_(port), unit_id_(unit_id), timeout_s_(timeout_s) {}

// Defined here, where BlockingTcpConnection is a complete type, because the unique_ptr member
// needs that to delete it.
ModbusTcpClient::~ModbusTcpClient() {
    close();
}

void ModbusTcpClient::connect() {
    close();
    // If opening throws, the assignment never happens and sock_ stays null, so is_connected tells
    // the truth after a failed connect.
    sock_ = std::make_unique<BlockingTcpConnection>(
        host_, port_,
        BlockingTcpConnection::Options{.connect_timeout_s = timeout_s_, .abort = abort_});
}

void ModbusTcpClient::close() noexcept {
    sock_.reset();
}

Bytes ModbusTcpClient::exchange(const Bytes& request_pdu) {
    if (!sock_) {
        throw ModbusTcpError("La conexion TCP no esta abierta");
    }
    // One deadline for the whole request: a reply that trickles in byte by byte ends with it.
    const auto deadline = std::chrono::steady_clock::now() + bounded_wait(timeout_s_);
    // Taken before the send, so a request that fails on the way uses up its identifier too. 65534
    // gives 65535, and 65535 gives 0 + 1 = 1.
    transaction_id_ = static_cast<std::uint16_t>(transaction_id_ % 65535 + 1);
    const Bytes request = request_frame(transaction_id_, unit_id_, request_pdu);
    // Reported ahead of the send, so the trace holds the request even when sending it fails.
    tap_->report(FrameLink::modbus_tcp, FrameKind::sent, request);
    if (!sock_->send_all(request, deadline, abort_)) {
        throw ModbusTcpError(kPeerClosedModbus);
    }
    // Header and PDU in one buffer, so the trace shows the reply as one frame, or as much of it as
    // came before a failure.
    Bytes reply;
    try {
        // The first call gathers the 7 header bytes, and the second takes its size from them. An
        // FC01 reply with length 4 has a PDU of 3 bytes, so reply ends at 10 bytes.
        receive_exact(reply, MBAP_HEADER_SIZE, deadline);
        receive_exact(reply, reply_pdu_size(reply, transaction_id_, unit_id_), deadline);
    } catch (...) {
        if (!reply.empty()) {
            tap_->report(FrameLink::modbus_tcp, FrameKind::received, reply);
        }
        throw;
    }
    tap_->report(FrameLink::modbus_tcp, FrameKind::received, reply);
    Bytes reply_pdu(reply.begin() + MBAP_HEADER_SIZE, reply.end());
    // Comes before the operation's own check, which would refuse an exception reply as merely
    // malformed and lose the card's code. Indexing the first byte is valid because reply_pdu_size
    // accepts no empty PDU.
    check_not_exception(reply_pdu);
    return reply_pdu;
}

void ModbusTcpClient::receive_exact(Bytes& gathered, std::size_t size,
                                    std::chrono::steady_clock::time_point deadline) {
    if (!sock_) {
        throw ModbusTcpError("La conexion TCP no esta abierta");
    }
    // Fixed before the loop, since gathered grows with each piece and may already hold the header.
    const std::size_t wanted = gathered.size() + size;
    while (gathered.size() < wanted) {
        // Asks for just the missing bytes, so a piece may be short but the frame's end is not
        // overrun.
        const Bytes piece = sock_->receive_some(wanted - gathered.size(), deadline, abort_);
        if (piece.empty()) {
            throw ModbusTcpError(kPeerClosedModbus);
        }
        gathered.insert(gathered.end(), piece.begin(), piece.end());
    }
}

int ModbusTcpClient::read_relay_mask() {
    return coils_from_reply(exchange(read_request_pdu(FC_READ_COILS, 0, RELAY_COUNT)));
}

int ModbusTcpClient::read_discrete_inputs(int start, int quantity) {
    // The single bounds are tested before the sum, so start + quantity cannot overflow. Start 5
    // with quantity 4 makes 9 and is refused.
    if (start < 0 || start > 7 || quantity < 1 || quantity > 8 || start + quantity > 8) {
        throw ValueError("Rango de entradas no válido");
    }
    const Bytes reply =
        exchange(read_request_pdu(FC_READ_DISCRETE_INPUTS, static_cast<std::uint16_t>(start),
                                  static_cast<std::uint16_t>(quantity)));
    return discrete_inputs_from_reply(reply, quantity);
}

std::vector<std::uint16_t> ModbusTcpClient::read_holding_registers(std::uint16_t address,
                                                                   std::uint16_t quantity) {
    // The same quantity goes into the request and the check, so a returned vector has exactly that
    // many entries and callers may index it without a test of their own.
    return registers_from_reply(
        exchange(read_request_pdu(FC_READ_HOLDING_REGISTERS, address, quantity)), quantity);
}

void ModbusTcpClient::write_relay_mask(std::int64_t mask) {
    check_write_confirmation(exchange(write_coils_request_pdu(mask)));
}

int ModbusTcpClient::verify_relay_mask(std::int64_t expected_mask) {
    const int actual = read_relay_mask();
    // Compares what write_relay_mask would have sent: for 0x1FF the card must read back 0xFF.
    if (actual != (expected_mask & 0xFF)) {
        throw ModbusTcpError("Lectura 0x" + hex_number(actual, 2) + "; se esperaba 0x" +
                             hex_number(expected_mask, 2));
    }
    return actual;
}

DeviceStatus ModbusTcpClient::read_device_status() {
    // The read starts at register 1, so index i holds register i + 1 and health is at index 2.
    const std::vector<std::uint16_t> registers = read_holding_registers(1, 3);
    const std::uint16_t reported_unit = registers[0];
    const std::uint16_t reported_port = registers[1];
    const bool healthy = registers[2] == 1;
    if (reported_unit != unit_id_) {
        throw ModbusTcpError("El equipo reporto Unit ID " + std::to_string(reported_unit) +
                             "; se esperaba " + std::to_string(unit_id_));
    }
    // A second exchange, so the mask is read slightly later than the health; a failure here
    // discards the registers already read.
    const int mask = read_relay_mask();
    return DeviceStatus(mask, healthy,
                        "Modbus TCP · Unit ID " + std::to_string(reported_unit) +
                            " · puerto reportado " + std::to_string(reported_port) +
                            " · IO=" + (healthy ? "OK" : "ERROR"));
}

InputIndicators ModbusTcpClient::read_input_indicators() {
    const int mask = read_discrete_inputs(0, 8);
    // Starts at register 0, unlike the relay status read, so index 3 is register 3 itself.
    const std::vector<std::uint16_t> registers = read_holding_registers(0, 4);
    return InputIndicators{.mask = mask, .healthy = registers[3] == 1};
}

}  // namespace velquor
