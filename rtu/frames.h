#pragma once
// Modbus RTU on the relay cards' RS-485 bus: the eight bus rates and their codes,
// CRC-16/MODBUS, and the three requests the program ever sends (function 03 read of one holding
// register, function 06 broadcast of the baud code, function 15 write of the eight relay coils).

#include <array>
#include <cstdint>
#include <map>

#include "common/bytes.h"
#include "common/modbus.h"
#include "common/wait_time.h"

namespace velquor::rtu {

// The only bus rates the program accepts anywhere, in code order: a rate's code is its index.
inline constexpr std::array<int, 8> RS485_BAUD_RATES = {1200,  2400,  4800,  9600,
                                                        19200, 38400, 57600, 115200};
// Baud code of each supported rate; a rate missing from the map is not supported.
extern const std::map<int, int> RS485_BAUD_CODE;

// Holding register that holds a card's baud code.
inline constexpr std::uint16_t BAUD_RATE_REGISTER = 8;
// How long a transaction waits for a valid reply.
inline constexpr Seconds RESPONSE_TIMEOUT_S{0.75};
// Wait after the baud broadcast before the PC side changes its own rate.
inline constexpr Seconds BAUD_CHANGE_SETTLE_S{0.15};

inline constexpr std::uint8_t BROADCAST_ADDRESS = 0x00;
using modbus::EXCEPTION_BIT;
using modbus::FC_READ_HOLDING_REGISTERS;
using modbus::FC_WRITE_MULTIPLE_COILS;
using modbus::FC_WRITE_SINGLE_REGISTER;

// CRC-16/MODBUS: initial 0xFFFF, reflected polynomial 0xA001, no final XOR.
std::uint16_t modbus_crc(const std::uint8_t* data, std::size_t size);
std::uint16_t modbus_crc(const Bytes& data);

// The body followed by its CRC, low byte first.
Bytes add_crc(const Bytes& body);

// True when the frame has at least the two CRC bytes and the CRC over all bytes but the last two
// equals the last two read low byte first.
bool has_valid_crc(const Bytes& frame);

// 8 bytes: slave 03 reg_hi reg_lo 00 01 crc_lo crc_hi.
Bytes build_read_holding_register_request(std::uint8_t slave_id, std::uint16_t register_address);
// 8 bytes: 00 06 00 08 00 code crc_lo crc_hi. The code is not checked here.
Bytes build_baud_broadcast_request(std::uint8_t baud_code);
// 10 bytes: slave 0F 00 00 00 08 01 mask crc_lo crc_hi; only the mask's low 8 bits are sent.
Bytes build_write_relay_mask_request(std::uint8_t slave_id, unsigned int mask);

}  // namespace velquor::rtu
