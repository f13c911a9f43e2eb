#pragma once
// The Modbus TCP frames the client sends and the checks every reply must pass, apart from the
// socket that carries them. ModbusTcpClient applies them in this order: the MBAP header, the
// exception bit, then the check of the operation that was asked. They keep no state; every
// refusal is ModbusTcpError with the message the technician sees.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "common/modbus.h"

namespace velquor::modbus_tcp {

inline constexpr std::size_t MBAP_HEADER_SIZE = 7;
using modbus::FC_READ_COILS;
using modbus::FC_READ_DISCRETE_INPUTS;
using modbus::FC_READ_HOLDING_REGISTERS;
using modbus::FC_WRITE_MULTIPLE_COILS;

// Request PDU of a read (FC01, FC02, FC03): function, start address, quantity.
Bytes read_request_pdu(std::uint8_t function, std::uint16_t address, std::uint16_t quantity);
// Request PDU of the FC15 write of coils 0 to 7 with the low 8 bits of mask.
Bytes write_coils_request_pdu(std::int64_t mask);

// The MBAP header (identifier, protocol 0, length = PDU size + 1, unit) followed by the PDU.
Bytes request_frame(std::uint16_t transaction_id, std::uint8_t unit_id, const Bytes& pdu);

// Size of the PDU that follows a 7-byte reply header. "Transaction ID inesperado" when the
// identifier is not the one sent (judged first: a reply to some other request says nothing
// trustworthy about the rest of its header); "Encabezado MBAP invalido" when the protocol is not 0,
// the unit is not unit_id or the length lies outside 2 to 254.
std::size_t reply_pdu_size(const Bytes& header, std::uint16_t transaction_id, std::uint8_t unit_id);

// "Excepcion Modbus 0x{code:02X}" when the PDU's function byte has bit 7 set; the code is the
// second byte, or -1 ("0x-1") when there is none. The PDU holds at least one byte.
void check_not_exception(const Bytes& pdu);

// FC01 of coils 0 to 7: exactly 01 01 mask; returns the mask.
// "Respuesta de lectura de coils invalida".
int coils_from_reply(const Bytes& pdu);
// FC02 of `quantity` inputs (1 to 8, as the request allows): exactly 02, the byte count, the data;
// returns the first data byte as received. "Respuesta FC02 de entradas discretas invalida".
int discrete_inputs_from_reply(const Bytes& pdu, int quantity);
// FC03 of `quantity` registers: exactly 03, 2 x quantity, the registers big-endian.
// "Respuesta de registros invalida".
std::vector<std::uint16_t> registers_from_reply(const Bytes& pdu, std::uint16_t quantity);
// FC15 of coils 0 to 7: exactly 0F 00 00 00 08. "El equipo no confirmo la escritura FC15".
void check_write_confirmation(const Bytes& pdu);

}  // namespace velquor::modbus_tcp
