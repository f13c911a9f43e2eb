/*
 * Builds request bytes and takes reply bytes apart without touching a connection. A request starts
 * as a PDU and is then wrapped in its header; a reply is measured from its header first, then
 * tested for an exception, then matched against the exact shape the request calls for. The later
 * checks index into the PDU on the strength of the earlier ones, so the order matters.
 */
#include "net/modbus_tcp_frames.h"

#include "common/errors.h"
#include "common/hex_number.h"

namespace velquor::modbus_tcp {

Bytes read_request_pdu(std::uint8_t function, std::uint16_t address, std::uint16_t quantity) {
    Bytes pdu{function};
    put_u16(pdu, address);
    put_u16(pdu, quantity);
    return pdu;
}

Bytes write_coils_request_pdu(std::int64_t mask) {
    // An FC15 request opens with the same three fields as a read, followed by a byte count of 1
    // and the mask: mask 5 gives 0F 00 00 00 08 01 05.
    Bytes pdu = read_request_pdu(FC_WRITE_MULTIPLE_COILS, 0, RELAY_COUNT);
    pdu.push_back(1);
    pdu.push_back(static_cast<std::uint8_t>(mask & 0xFF));
    return pdu;
}

Bytes request_frame(std::uint16_t transaction_id, std::uint8_t unit_id, const Bytes& pdu) {
    Bytes request;
    request.reserve(MBAP_HEADER_SIZE + pdu.size());
    put_u16(request, transaction_id);
    put_u16(request, 0);
    // The length also counts the unit byte that follows it, so a 5-byte read PDU is announced as
    // 6.
    put_u16(request, static_cast<std::uint16_t>(pdu.size() + 1));
    request.push_back(unit_id);
    request.insert(request.end(), pdu.begin(), pdu.end());
    return request;
}

std::size_t reply_pdu_size(const Bytes& header, std::uint16_t transaction_id,
                           std::uint8_t unit_id) {
    // The caller must have gathered all 7 header bytes, as the reads below go up to header[6].
    if (get_u16(header, 0) != transaction_id) {
        throw ModbusTcpError("Transaction ID inesperado");
    }
    const std::uint16_t protocol = get_u16(header, 2);
    const std::uint16_t length = get_u16(header, 4);
    if (protocol != 0 || header[6] != unit_id || length < 2 || length > 254) {
        throw ModbusTcpError("Encabezado MBAP invalido");
    }
    // Takes off the unit byte, already part of the header: length 4 leaves a PDU of 3. The lower
    // limit of 2 guarantees at least one byte.
    return length - 1u;
}

void check_not_exception(const Bytes& pdu) {
    if (pdu[0] & modbus::EXCEPTION_BIT) {
        const int code = pdu.size() > 1 ? pdu[1] : -1;
        throw ModbusTcpError("Excepcion Modbus 0x" + hex_number(code, 2));
    }
}

int coils_from_reply(const Bytes& pdu) {
    // The size test stands first so that a short PDU is refused before its bytes are indexed.
    if (pdu.size() != 3 || pdu[0] != FC_READ_COILS || pdu[1] != 1) {
        throw ModbusTcpError("Respuesta de lectura de coils invalida");
    }
    return pdu[2];
}

int discrete_inputs_from_reply(const Bytes& pdu, int quantity) {
    // Rounds up to whole bytes: 1 to 8 inputs give 1, and 9 would give 2.
    const std::size_t byte_count = (static_cast<std::size_t>(quantity) + 7) / 8;
    if (pdu.size() != byte_count + 2 || pdu[0] != FC_READ_DISCRETE_INPUTS || pdu[1] != byte_count) {
        throw ModbusTcpError("Respuesta FC02 de entradas discretas invalida");
    }
    return pdu[2];
}

std::vector<std::uint16_t> registers_from_reply(const Bytes& pdu, std::uint16_t quantity) {
    const std::size_t data_size = 2u * quantity;
    // Three registers need a count of 6 and a PDU of 8 bytes. The count is a single byte, so a
    // quantity of 128 or more can never match.
    if (pdu.size() != data_size + 2 || pdu[0] != FC_READ_HOLDING_REGISTERS || pdu[1] != data_size) {
        throw ModbusTcpError("Respuesta de registros invalida");
    }
    std::vector<std::uint16_t> registers;
    registers.reserve(quantity);
    for (std::size_t i = 0; i < quantity; ++i) {
        registers.push_back(get_u16(pdu, 2 + 2 * i));
    }
    return registers;
}

void check_write_confirmation(const Bytes& pdu) {
    const Bytes confirmation{FC_WRITE_MULTIPLE_COILS, 0x00, 0x00, 0x00, RELAY_COUNT};
    // The confirmation repeats the address and quantity but not the mask, so it does not show
    // which relays are on; verify_relay_mask reads that back.
    if (pdu != confirmation) {
        throw ModbusTcpError("El equipo no confirmo la escritura FC15");
    }
}

}  // namespace velquor::modbus_tcp
