#pragma once
// One traced frame as the front ends show it, decoded:
//   [10:42:07.318] RTU TX      01 0F 00 00 00 08 01 05 3E 96 | ID 1 · FC15 escribir relés ...
//   [10:42:07.321] RTU eco     01 0F 00 00 00 08 01 05 3E 96 | ID 1 · solicitud FC15 ...
//   [10:42:07.355] Texto RX    OK MASK=5 IO=OK\r\n | respuesta OK · relés 0x05 [K1 K3] · ...
// The bytes are a hex dump on the Modbus links and the line with its control characters escaped
// on the text protocol. Nothing here depends on a window, so the window's traffic view and the
// command line show the same lines.

#include <string>

#include "common/frame_trace.h"

namespace velquor {

struct FrameLine {
    std::string time;     // local time of day with milliseconds, "10:42:07.318"
    std::string link;     // "RTU", "Modbus TCP", "Texto"
    std::string kind;     // "TX", "RX", "respuesta", "eco", "ruido", "otro ID", "tardía"
    std::string bytes;    // hex dump, or the escaped text line
    std::string meaning;  // the frame decoded, one line

    // The whole line as above, without a line break.
    std::string text() const;
};

FrameLine describe_frame(const TracedFrame& frame);

}  // namespace velquor
