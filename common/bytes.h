#pragma once
// Byte strings as they travel on the serial line and on TCP, and their hex dump for messages.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace velquor {

using Bytes = std::vector<std::uint8_t>;

// Two upper-case hexadecimal digits per byte, one blank between bytes, no prefix: "01 0F 00 08".
std::string hex_dump(const Bytes& bytes);

}  // namespace velquor
