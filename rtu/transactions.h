#pragma once
// The RTU transactions on an open serial port: changing the port's own rate, the
// function-03 read of one holding register, the function-06 baud broadcast and the function-15
// write of the relay mask, with the reply scanners that pick a reply out of a noisy byte stream
// (echo of the request, stray bytes, other cards' frames).
//
// They keep no state and lock nothing: the caller holds the serial lock around each whole call.
// Errors: TimeoutError (no valid reply in time), RuntimeError (an exception reply or an unexpected
// body), ValueError (a rate outside RS485_BAUD_CODE, an ID or register outside its byte range);
// SerialPortError from the port passes through unchanged. No operation retries or closes the port.
//
// A reply that comes after its time-out answers that request, not the next one, yet nothing in an
// RTU reply tells them apart. So after a time-out the read and the write go on listening for the
// late reply, up to LATE_REPLY_DRAIN_S, stop as soon as it is in, and clear the input: the next
// request starts on a quiet line. The time-out then comes as LateReplyError when the reply came
// meanwhile (it was thrown away), as plain TimeoutError when nothing did. A reply in time costs
// nothing more; a time-out costs up to LATE_REPLY_DRAIN_S more before the caller may retry.

#include <chrono>
#include <cstdint>

#include "common/bytes.h"
#include "common/wait_time.h"
#include "rtu/frames.h"
#include "rtu/serial_port.h"

namespace velquor::rtu {

// Candidate start positions each scanner tries after a read: the last 64 (function 03) or the
// last 32 (function 15) bytes of its buffer.
inline constexpr std::size_t FC03_SCAN_WINDOW = 64;
inline constexpr std::size_t FC15_SCAN_WINDOW = 32;
// A buffer longer than this after a read is cut to its last SCAN_TRIM_KEEP bytes.
inline constexpr std::size_t SCAN_TRIM_THRESHOLD = 512;
inline constexpr std::size_t SCAN_TRIM_KEEP = 64;
// The pause between two polls of a scan that bring nothing.
inline constexpr std::chrono::milliseconds SCAN_POLL_INTERVAL{1};
// Wait after an actual change of the port's rate.
inline constexpr Seconds BAUD_SWITCH_WAIT_S{0.075};
// How long a read or a write goes on listening after its time-out for a reply that comes late:
// as long again as the reply had.
inline constexpr Seconds LATE_REPLY_DRAIN_S = RESPONSE_TIMEOUT_S;

// Clears both buffers, changes the port's rate only when it differs (then waits 0.075 s), and
// clears both buffers again. ValueError "Baud rate RS485 no admitido: {baud_rate}" before touching
// the port when the rate is not supported.
void set_serial_baud(SerialPort& port, int baud_rate);

// Scans what arrives for a function-03 frame (0x03, length 5 + byte count, or 0x83, length 5) from
// slave_id with a good CRC and returns it, CRC included. TimeoutError "Timeout sin respuesta FC03
// valida del ID {slave_id}. Bytes recibidos: {hex dump or "ninguno"}" when none comes in time.
Bytes read_holding_register_response(SerialPort& port, int slave_id, Seconds timeout_s);

// Sends the function-03 read of one register and returns its value. RuntimeError
// "ID {slave_id}: excepcion Modbus 0x{code:02X}" on an exception reply and
// "ID {slave_id}: respuesta FC03 inesperada: {hex}" on a reply of another length or byte count.
std::uint16_t read_holding_register(SerialPort& port, int slave_id, int register_address);

// How long a read waits for its reply: until `total_s` after the request was handed to the port,
// but never less than `after_sent_s` once the port has sent it (flush returned), so a hand-over
// that is slow for any reason cannot eat the card's time to answer. An adapter that reports the
// request sent while it is still on the wire gets the whole of `total_s`.
// After a time-out the read drains the line for a late reply for `drain_s` (none when 0).
struct ReplyWait {
    Seconds total_s{0};
    Seconds after_sent_s = RESPONSE_TIMEOUT_S;
    Seconds drain_s = LATE_REPLY_DRAIN_S;
};

// read_holding_register with its own reply wait; the plain one waits RESPONSE_TIMEOUT_S once the
// request has been sent. The same errors, the time-out naming the slave ID.
std::uint16_t read_holding_register(SerialPort& port, int slave_id, int register_address,
                                    const ReplyWait& wait);

// Sends the function-06 broadcast that moves every card to baud_rate's code; reads nothing.
// ValueError as set_serial_baud, before anything is sent.
void broadcast_baud_change(SerialPort& port, int baud_rate);

// Scans what arrives for a function-15 frame (0x0F, length 8, or 0x8F, length 5) from slave_id with
// a good CRC. TimeoutError "Timeout sin respuesta FC15 valida. Bytes recibidos: {hex or
// "ninguno"}".
Bytes read_fc15_response(SerialPort& port, int slave_id, Seconds timeout_s);

// Writes the eight relay coils (low 8 bits of mask) and returns once the card confirmed.
// RuntimeError "Excepcion Modbus 0x{code:02X}" on an exception reply and
// "Respuesta FC15 inesperada: {hex}" when address or quantity in the reply differ.
void write_relay_mask(SerialPort& port, int slave_id, unsigned int mask);

}  // namespace velquor::rtu
