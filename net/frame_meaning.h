#pragma once
// What one Modbus TCP frame or one text-protocol line says, in the words of the frame trace:
//   "TID 7 · unidad 1 · FC01 leer relés"
//   "TID 7 · unidad 1 · FC01 relés 0x05 [K1 K3]"
//   "orden STATUS"   "respuesta OK · relés 0x05 [K1 K3] · salidas OK"
// A frame the program sent is read as a request, one it received as a reply. Only the layout is
// read; whether a reply is acceptable is the client's judgement, and a frame cut short is named so.

#include <cstdint>
#include <span>
#include <string>

namespace velquor {

std::string modbus_tcp_frame_meaning(std::span<const std::uint8_t> frame, bool from_pc);

std::string text_line_meaning(std::span<const std::uint8_t> line, bool from_pc);

// The bytes of a text line as a person can read them: printable ASCII as it is, a backslash as
// "\\", CR, LF and tab as "\r", "\n", "\t", every other byte as "\xHH".
std::string escaped_text(std::span<const std::uint8_t> bytes);

}  // namespace velquor
