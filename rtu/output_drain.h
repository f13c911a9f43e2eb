#pragma once
// Waiting until the last written byte has left a serial line, within a time limit (POSIX).
//
// tcdrain() has no limit of its own: a USB bridge that stops taking data keeps it waiting for
// ever, and with it the serial lock and the window's close. The wait is cut short by a signal sent
// to the draining thread when the limit passes; the bytes still queued are then dropped so they
// cannot trail into the next request.

#include <chrono>

namespace velquor::rtu {

// Returns once every byte written to fd has been sent. Raises SerialPortError "Tiempo de escritura
// agotado" when that takes longer than `limit`, or the system's text when the drain fails.
void drain_output(int fd, std::chrono::milliseconds limit);

}  // namespace velquor::rtu
