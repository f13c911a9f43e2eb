#pragma once
// What Modbus RTU and Modbus TCP share in this program: the function codes it uses and the size
// of a relay card.

#include <cstdint>

namespace velquor {

// Every relay card has eight relays, K1 to K8: coils 0 to 7, bits 0 to 7 of a mask.
inline constexpr int RELAY_COUNT = 8;

namespace modbus {

inline constexpr std::uint8_t FC_READ_COILS = 0x01;
inline constexpr std::uint8_t FC_READ_DISCRETE_INPUTS = 0x02;
inline constexpr std::uint8_t FC_READ_HOLDING_REGISTERS = 0x03;
inline constexpr std::uint8_t FC_WRITE_SINGLE_REGISTER = 0x06;
inline constexpr std::uint8_t FC_WRITE_MULTIPLE_COILS = 0x0F;
// Set in the function code of an exception reply.
inline constexpr std::uint8_t EXCEPTION_BIT = 0x80;

}  // namespace modbus

}  // namespace velquor
