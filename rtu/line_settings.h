#pragma once
// What a serial line must hold for the RTU link on POSIX systems, and the check of what a line
// really took. The descriptor port sets its line through here; the Qt port checks what Qt set.
//
// A pseudo-terminal keeps no parity bit, and Debian's C library reads a line back after setting it
// and reports "Invalid argument" when the parity bit did not stick, although everything else did
// (a line that another program set to raw 9600 first leaves nothing else to change). Other Modbus
// masters use such a line, and so does this program: what counts is what the line holds
// afterwards, not the call's return code alone.

#include <termios.h>

namespace velquor::rtu {

// The termios speed of one of the rates the port takes, or B0 for any other.
speed_t termios_speed(int baud_rate);

// `base` made raw: 8 data bits, even parity, 1 stop bit, no flow control, receiver on, modem lines
// ignored, reads that never block, `speed` both ways.
termios raw_8e1(termios base, speed_t speed);

// True when `held` (the line as read back) keeps everything of `wanted` the RTU link relies on: the
// rate both ways, 8 data bits, 1 stop bit, receiver on, no flow control, bytes passed untouched
// both ways, reads that never block. The parity bits are not compared.
bool holds_all_but_parity(const termios& held, const termios& wanted);

// Sets the line to `wanted` and reads it back. 0 when the line holds all of it but perhaps parity;
// otherwise the error number to report: the call's own, or EINVAL when the call said yes and the
// line did not take the settings.
int apply_line_settings(int fd, const termios& wanted);

}  // namespace velquor::rtu
