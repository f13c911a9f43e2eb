#pragma once
// What one RTU frame says, in the words of the frame trace:
//   "ID 1 · FC15 escribir relés 0x05 [K1 K3] · CRC correcto"
//   "difusión · FC06 código de velocidad 4 (19200 bit/s) · CRC correcto"
//   "ID 1 · FC03 valor 4 (código de 19200 bit/s) · CRC incorrecto"
// A frame the program sent is read as a request. Bytes off the line are read as a reply first and
// as a request when only that layout fits (an adapter's echo, another master), marked
// "solicitud"; what fits neither is named by its function and size, or, off the line with a bad
// CRC, by its size alone (most often several frames in one read). Nothing here judges whether the
// frame answers anything: that is the reply search's part.

#include <cstdint>
#include <span>
#include <string>

namespace velquor::rtu {

std::string rtu_frame_meaning(std::span<const std::uint8_t> frame, bool from_pc);

}  // namespace velquor::rtu
