#pragma once
// The words the frame trace puts to what a Modbus frame carries, shared by the RTU and the Modbus
// TCP descriptions.

#include <cstdint>
#include <string>
#include <string_view>

namespace velquor {

// "0x05 [K1 K3]" for (0x05, "K"), "0x81 [DI1 DI8]" for (0x81, "DI"), "0x00 [-]" when none is set.
std::string mask_with_names(std::uint8_t mask, std::string_view prefix);

// "0x{value:02X}".
std::string hex_byte(std::uint8_t value);

// An exception reply: "excepción 0x02 (dirección no válida)"; codes without a standard meaning
// are shown by number alone.
std::string modbus_exception_words(std::uint8_t code);

}  // namespace velquor
