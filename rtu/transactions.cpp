/*
 * Runs request and reply exchanges over a SerialPort. A transaction checks its arguments, builds
 * the request, empties the input, sends, and then gathers incoming bytes in one buffer until a
 * frame with the right ID, function, length and CRC appears in it. A Scanner carries what differs
 * between functions 03 and 15, so both share the same polling loop. The scan settles only that a
 * frame is well formed; the transaction then judges exception replies and the body. The public
 * response readers use the scan alone, without sending or draining.
 */
#include "rtu/transactions.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <span>
#include <string>

#include "common/errors.h"
#include "common/hex_number.h"
#include "common/pause.h"
#include "common/wait_time.h"
#include "rtu/frames.h"
#include "rtu/search_verdict.h"

namespace velquor::rtu {
namespace {

using Clock = std::chrono::steady_clock;

std::string hex_or_ninguno(const Bytes& buffer) {
    return buffer.empty() ? std::string("ninguno") : hex_dump(buffer);
}

// Also serves as the check for a supported rate: set_serial_baud calls it only for its throw.
int baud_code_of(int baud_rate) {
    const auto found = RS485_BAUD_CODE.find(baud_rate);
    if (found == RS485_BAUD_CODE.end()) {
        throw ValueError("Baud rate RS485 no admitido: " + std::to_string(baud_rate));
    }
    return found->second;
}

// The range is checked before the cast, which would otherwise turn 256 into 0. It admits every
// byte value, 0 included.
std::uint8_t checked_slave_id(int slave_id) {
    if (slave_id < 0 || slave_id > 0xFF) {
        throw ValueError("ID Modbus fuera de rango: " + std::to_string(slave_id));
    }
    return static_cast<std::uint8_t>(slave_id);
}

// Old bytes are dropped first, so only what answers this request is scanned.
void send_request(SerialPort& port, const Bytes& request) {
    port.clear_input();
    port.write(request);
    // Reported once the write has returned and before the flush: a write that raises leaves no
    // sent entry, while a flush that raises still does.
    port.frame_tap().report(FrameLink::rtu, FrameKind::sent, request);
    port.flush();
}

// Length of the frame that starts with this function byte, or nothing when the scanner does not
// accept the function. `count` is the byte after the function, when it has arrived.
using FrameLength = std::optional<std::size_t> (*)(std::uint8_t function,
                                                   std::optional<std::uint8_t> count);

std::optional<std::size_t> fc03_length(std::uint8_t function, std::optional<std::uint8_t> count) {
    if (function == FC_READ_HOLDING_REGISTERS) {
        // Without the count byte the length is unknown. The frame is not refused for good: the
        // bytes stay in the buffer and are tried again after the next read.
        if (!count) {
            return std::nullopt;
        }
        // ID, function, count and two CRC bytes make 5; one register adds a count of 2, giving 7.
        return 5 + static_cast<std::size_t>(*count);
    }
    if (function == (FC_READ_HOLDING_REGISTERS | EXCEPTION_BIT)) {
        return 5;
    }
    return std::nullopt;
}

// Both layouts have a fixed length, so the count is ignored.
std::optional<std::size_t> fc15_length(std::uint8_t function, std::optional<std::uint8_t>) {
    if (function == FC_WRITE_MULTIPLE_COILS) {
        return 8;
    }
    if (function == (FC_WRITE_MULTIPLE_COILS | EXCEPTION_BIT)) {
        return 5;
    }
    return std::nullopt;
}

// Where in the buffer the first acceptable frame lies, if one does.
std::optional<TakenFrame> find_frame(const Bytes& buffer, std::uint8_t slave_id, std::size_t window,
                                     FrameLength frame_length) {
    // The window is measured back from the end of the buffer: with 100 bytes and a window of 64,
    // the first start tried is 36.
    const std::size_t first = buffer.size() > window ? buffer.size() - window : 0;
    for (std::size_t start = first; start < buffer.size(); ++start) {
        if (buffer[start] != slave_id || start + 1 >= buffer.size()) {
            continue;
        }
        std::optional<std::uint8_t> count;
        if (start + 2 < buffer.size()) {
            count = buffer[start + 2];
        }
        const auto length = frame_length(buffer[start + 1], count);
        // A frame that is still incomplete is passed over in the same way as a false start, and
        // later starts are tried. More bytes may complete it by the next call.
        if (!length || start + *length > buffer.size()) {
            continue;
        }
        Bytes candidate(buffer.begin() + static_cast<std::ptrdiff_t>(start),
                        buffer.begin() + static_cast<std::ptrdiff_t>(start + *length));
        if (has_valid_crc(candidate)) {
            return TakenFrame{start, *length};
        }
    }
    return std::nullopt;
}

// The frame must refer to the buffer as it stands now. scan_until returns a frame before it trims,
// so its offsets still hold here.
Bytes frame_in(const Bytes& buffer, TakenFrame frame) {
    const auto start = buffer.begin() + static_cast<std::ptrdiff_t>(frame.start);
    return Bytes(start, start + static_cast<std::ptrdiff_t>(frame.size));
}

// Tells the trace, when someone listens, what the scan made of `held`.
void trace_verdict(const SerialPort& port, std::uint8_t slave_id,
                   std::span<const std::uint8_t> held,
                   std::optional<TakenFrame> taken = std::nullopt) {
    if (port.frame_tap().attached()) {
        report_search_verdict(port.frame_tap(), held, slave_id, taken);
    }
}

// The scan shared by both scanners, until `deadline`, on `buffer`. Each poll lets the port wait
// for the first byte up to the deadline, so a reply is taken the moment it is in. A poll that
// brings nothing is followed by the rest of SCAN_POLL_INTERVAL: a port that waited costs no extra
// sleep, and one that does not wait cannot turn the scan into a busy loop.
std::optional<TakenFrame> scan_until(SerialPort& port, std::uint8_t slave_id,
                                     Clock::time_point deadline, std::size_t window,
                                     FrameLength frame_length, Bytes& buffer) {
    // The deadline is looked at only between polls, and the buffer belongs to the caller, so a
    // second call with a later deadline carries on from the bytes already in.
    for (auto poll_start = Clock::now(); poll_start < deadline; poll_start = Clock::now()) {
        // Rounded down so that the port is not asked to wait past the deadline; with 0.4 ms left
        // it is asked for 0 ms.
        const std::size_t waiting = port.bytes_waiting_within(
            std::chrono::floor<std::chrono::milliseconds>(deadline - poll_start));
        if (waiting == 0) {
            pause_until(poll_start + SCAN_POLL_INTERVAL);
            continue;
        }
        const Bytes chunk = port.read(waiting);
        port.frame_tap().report(FrameLink::rtu, FrameKind::received, chunk);
        buffer.insert(buffer.end(), chunk.begin(), chunk.end());
        // Searched before the trim below, which could cut a complete frame or shift its offsets.
        if (auto frame = find_frame(buffer, slave_id, window, frame_length)) {
            return frame;
        }
        if (buffer.size() > SCAN_TRIM_THRESHOLD) {
            // The bytes about to go are traced now, since later verdicts see only what is kept: of
            // 513 bytes, the first 449 are told and the last 64 stay. This has to come before the
            // erase because the span points into the buffer.
            trace_verdict(port, slave_id, std::span(buffer.data(), buffer.size() - SCAN_TRIM_KEEP));
            buffer.erase(buffer.begin(),
                         buffer.end() - static_cast<std::ptrdiff_t>(SCAN_TRIM_KEEP));
        }
    }
    return std::nullopt;
}

// What sets one function's scan apart from the other's. The time-out text is a prefix, completed
// with the dump of the bytes held.
struct Scanner {
    std::uint8_t slave_id;
    std::size_t window;
    FrameLength frame_length;
    std::string timeout_text;
};

// Neither drains nor clears the input after a time-out. The verdict is traced before the throw, so
// a failed scan shows up as well.
Bytes scan_for_reply(SerialPort& port, const Scanner& scanner, Seconds timeout_s) {
    Bytes buffer;
    const auto frame = scan_until(port, scanner.slave_id, Clock::now() + bounded_wait(timeout_s),
                                  scanner.window, scanner.frame_length, buffer);
    trace_verdict(port, scanner.slave_id, buffer, frame);
    if (frame) {
        return frame_in(buffer, *frame);
    }
    throw TimeoutError(scanner.timeout_text + hex_or_ninguno(buffer));
}

// The transactions' scan: after a time-out it listens on for the late reply up to `drain_s`, on
// the same buffer (a reply cut by the deadline is completed), then clears the input.
Bytes await_reply(SerialPort& port, const Scanner& scanner, Seconds timeout_s, Seconds drain_s) {
    Bytes buffer;
    const auto deadline = Clock::now() + bounded_wait(timeout_s);
    if (auto frame = scan_until(port, scanner.slave_id, deadline, scanner.window,
                                scanner.frame_length, buffer)) {
        trace_verdict(port, scanner.slave_id, buffer, frame);
        return frame_in(buffer, *frame);
    }
    // Built before the drain, so the dump shows what was held when the time ran out, without the
    // bytes that came later.
    const std::string message = scanner.timeout_text + hex_or_ninguno(buffer);
    // Without a drain the input is left as it is; the next send_request clears it.
    if (!(drain_s > Seconds::zero())) {
        trace_verdict(port, scanner.slave_id, buffer);
        throw TimeoutError(message);
    }
    // What the drain finds answers the request that timed out: the trace marks it as late.
    const auto late = scan_until(port, scanner.slave_id, deadline + bounded_wait(drain_s),
                                 scanner.window, scanner.frame_length, buffer);
    trace_verdict(port, scanner.slave_id, buffer);
    // Done before either throw, so both kinds of time-out leave the input cleared.
    port.clear_input();
    if (late) {
        throw LateReplyError(message, hex_dump(frame_in(buffer, *late)));
    }
    throw TimeoutError(message);
}

Scanner fc03_scanner(int slave_id) {
    return {checked_slave_id(slave_id), FC03_SCAN_WINDOW, fc03_length,
            "Timeout sin respuesta FC03 valida del ID " + std::to_string(slave_id) +
                ". Bytes recibidos: "};
}

Scanner fc15_scanner(int slave_id) {
    return {checked_slave_id(slave_id), FC15_SCAN_WINDOW, fc15_length,
            "Timeout sin respuesta FC15 valida. Bytes recibidos: "};
}

}  // namespace

void set_serial_baud(SerialPort& port, int baud_rate) {
    baud_code_of(baud_rate);
    port.clear_input();
    port.clear_output();
    // A port already at this rate skips both the change and the settling pause.
    if (port.baud_rate() != baud_rate) {
        port.set_baud_rate(baud_rate);
        pause_for(bounded_wait(BAUD_SWITCH_WAIT_S));
    }
    // Drops whatever came in during the switch, which may have been received at the wrong rate.
    port.clear_input();
    port.clear_output();
}

Bytes read_holding_register_response(SerialPort& port, int slave_id, Seconds timeout_s) {
    return scan_for_reply(port, fc03_scanner(slave_id), timeout_s);
}

std::uint16_t read_holding_register(SerialPort& port, int slave_id, int register_address) {
    // The default total_s is 0, so the wait is after_sent_s, counted from the end of sending.
    return read_holding_register(port, slave_id, register_address, ReplyWait{});
}

std::uint16_t read_holding_register(SerialPort& port, int slave_id, int register_address,
                                    const ReplyWait& wait) {
    // Checked before the cast below, which would turn 65536 into register 0.
    if (register_address < 0 || register_address > 0xFFFF) {
        throw ValueError("Registro Modbus fuera de rango: " + std::to_string(register_address));
    }
    const Bytes request = build_read_holding_register_request(
        checked_slave_id(slave_id), static_cast<std::uint16_t>(register_address));
    // Taken before send_request, so the time measured covers clearing, writing and flushing.
    const auto handed_over = Clock::now();
    send_request(port, request);
    const Seconds sending_s = Clock::now() - handed_over;
    // The time spent sending comes off total_s, with after_sent_s as the floor. For example, with
    // a total of 1.0 s and a floor of 0.2 s, sending for 0.3 s leaves 0.7 s, and sending for 0.9 s
    // leaves 0.2 s rather than 0.1 s.
    const Bytes reply =
        await_reply(port, fc03_scanner(slave_id),
                    std::max(wait.total_s - sending_s, wait.after_sent_s), wait.drain_s);
    const std::string prefix = "ID " + std::to_string(slave_id) + ": ";
    // The scanner returns frames of at least 5 bytes, so the function byte and the exception code
    // after it are present.
    if (reply[1] == (FC_READ_HOLDING_REGISTERS | EXCEPTION_BIT)) {
        throw RuntimeError(prefix + "excepcion Modbus 0x" + hex2(reply[2]));
    }
    if (reply.size() != 7 || reply[2] != 2) {
        throw RuntimeError(prefix + "respuesta FC03 inesperada: " + hex_dump(reply));
    }
    // Registers travel high byte first: 0x12 then 0x34 gives 0x1234.
    return static_cast<std::uint16_t>((reply[3] << 8) | reply[4]);
}

// The port keeps its own rate here; following the cards to the new one takes a separate
// set_serial_baud call.
void broadcast_baud_change(SerialPort& port, int baud_rate) {
    const Bytes request =
        build_baud_broadcast_request(static_cast<std::uint8_t>(baud_code_of(baud_rate)));
    send_request(port, request);
}

Bytes read_fc15_response(SerialPort& port, int slave_id, Seconds timeout_s) {
    return scan_for_reply(port, fc15_scanner(slave_id), timeout_s);
}

void write_relay_mask(SerialPort& port, int slave_id, unsigned int mask) {
    const std::uint8_t id = checked_slave_id(slave_id);
    const Bytes request = build_write_relay_mask_request(id, mask);
    send_request(port, request);
    const Bytes reply =
        await_reply(port, fc15_scanner(slave_id), RESPONSE_TIMEOUT_S, LATE_REPLY_DRAIN_S);
    if (reply[1] == (FC_WRITE_MULTIPLE_COILS | EXCEPTION_BIT)) {
        throw RuntimeError("Excepcion Modbus 0x" + hex2(reply[2]));
    }
    // The reply carries start address 0 and quantity 8 but not the mask, so a match confirms the
    // write and not which coils are on. The CRC is left out because the scan has checked it; a
    // normal reply is 8 bytes long, so these six always fit.
    const Bytes expected = {id, FC_WRITE_MULTIPLE_COILS, 0x00, 0x00, 0x00, 0x08};
    if (!std::equal(expected.begin(), expected.end(), reply.begin())) {
        throw RuntimeError("Respuesta FC15 inesperada: " + hex_dump(reply));
    }
}

}  // namespace velquor::rtu
