#pragma once
// Byte strings as they travel on the serial line and on TCP, and their hex dump for messages.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace velquor {

using Bytes = std::vector<std::uint8_t>;

// Modbus's 16-bit fields, high byte first: the one starting at byte `at`, and one appended.
std::uint16_t get_u16(const Bytes& bytes, std::size_t at);
void put_u16(Bytes& bytes, std::uint16_t value);

// Two upper-case hexadecimal digits per byte, one blank between bytes, no prefix: "01 0F 00 08".
std::string hex_dump(const Bytes& bytes);

}  // namespace velquor
