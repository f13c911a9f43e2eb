// The RTU reply scanners and the two transactions that own them, fed an arbitrary byte stream in
// arbitrary pieces through an in-memory port.
//
// Input: slave ID (any byte), an operation byte, a mask or register byte, then the arriving pieces
// (see InputReader::pieces). Operation bits 0-1: 0 function-03 scanner, 1 function-15 scanner,
// 2 read_holding_register, 3 write_relay_mask; bit 2 (scanners only): let the scan run into its
// deadline once the pieces are used up, to reach the time-out and its message.
//
// Properties: whatever the scan returns is exactly the first frame that a plain re-reading of the
// whole stream finds (checked after each piece, over the last 64 or 32 bytes received so far): the
// asked slave ID, an accepted function, the frame's length and a good CRC; nothing is missed and
// nothing else is taken. A transaction reports success only for the exact confirmation (function
// 15) or a 7-byte register reply (function 03), and its request on the wire is the right frame.
// A time-out carries the bytes still held.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "common/errors.h"
#include "fuzz/fuzz_support.h"
#include "rtu/frames.h"
#include "rtu/transactions.h"

namespace {

using velquor::Bytes;
using velquor::fuzz::hex_text;
using velquor::fuzz::InputReader;
using velquor::fuzz::reference_crc;

// Thrown by the port when the pieces are used up: the scan has no handler of its own, so it ends
// there at once instead of waiting out its deadline.
struct PiecesUsedUp {};

class PiecePort : public velquor::rtu::SerialPort {
  public:
    // Runs of empty polls shrink to one: each costs the scan a real 1 ms pause, and a second one
    // in a row reaches nothing the first did not, while it slows the fuzzer a hundredfold.
    PiecePort(const std::vector<Bytes>& pieces, bool run_into_deadline)
        : run_into_deadline_(run_into_deadline) {
        for (const Bytes& piece : pieces) {
            if (piece.empty() && !pieces_.empty() && pieces_.back().empty()) {
                continue;
            }
            pieces_.push_back(piece);
        }
    }

    std::size_t bytes_waiting() override {
        if (pieces_.empty()) {
            if (run_into_deadline_) {
                return 0;
            }
            throw PiecesUsedUp{};
        }
        waiting_ = std::move(pieces_.front());
        pieces_.pop_front();
        delivered_.push_back(waiting_);
        return waiting_.size();
    }
    Bytes read(std::size_t n) override {
        FUZZ_CHECK(n <= waiting_.size(), "read more than waiting");
        Bytes out(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(n));
        waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(n));
        return out;
    }
    void write(const Bytes& data) override {
        written_.insert(written_.end(), data.begin(), data.end());
    }
    void flush() override {}
    void clear_input() override { waiting_.clear(); }
    void clear_output() override {}
    int baud_rate() const override { return 9600; }
    void set_baud_rate(int) override {}
    std::string name() const override { return "fuzz"; }
    bool is_open() const override { return true; }
    void close() override {}

    // The pieces handed to the scan, in order (a piece is read whole once it is waiting).
    const std::vector<Bytes>& delivered() const { return delivered_; }
    const Bytes& written() const { return written_; }

  private:
    std::deque<Bytes> pieces_;
    bool run_into_deadline_;
    Bytes waiting_;
    std::vector<Bytes> delivered_;
    Bytes written_;
};

struct Rule {
    std::uint8_t normal;
    std::uint8_t exception;
    std::size_t window;
};
constexpr Rule kFc03{0x03, 0x83, 64};
constexpr Rule kFc15{0x0F, 0x8F, 32};

// Length of a candidate at stream[start], or nothing. Function 03 frames are 5 + byte count long,
// function 15 frames 8; exception frames 5.
std::optional<std::size_t> candidate_length(const Rule& rule, const Bytes& stream,
                                            std::size_t start, std::size_t end) {
    if (start + 1 >= end) {
        return std::nullopt;
    }
    const std::uint8_t function = stream[start + 1];
    if (function == rule.exception) {
        return 5;
    }
    if (function != rule.normal) {
        return std::nullopt;
    }
    if (rule.normal == 0x0F) {
        return 8;
    }
    if (start + 2 >= end) {
        return std::nullopt;
    }
    return 5 + static_cast<std::size_t>(stream[start + 2]);
}

bool good_crc(const Bytes& stream, std::size_t start, std::size_t length) {
    const std::uint16_t crc = reference_crc(stream.data() + start, length - 2);
    return stream[start + length - 2] == (crc & 0xFF) && stream[start + length - 1] == (crc >> 8);
}

struct Expected {
    std::optional<Bytes> frame;  // the first acceptable frame
    Bytes held;                  // what the scan's buffer holds at the end when none is found
};

// Reads the whole delivered stream again, piece by piece: after each piece, the start positions
// among its last `window` bytes in increasing order. The buffer it would hold is the stream cut to
// its last 64 bytes whenever it passed 512.
Expected reread(const Rule& rule, std::uint8_t slave_id, const std::vector<Bytes>& pieces) {
    Bytes stream;
    Bytes held;
    for (const Bytes& piece : pieces) {
        if (piece.empty()) {
            continue;
        }
        stream.insert(stream.end(), piece.begin(), piece.end());
        held.insert(held.end(), piece.begin(), piece.end());
        const std::size_t end = stream.size();
        for (std::size_t start = end > rule.window ? end - rule.window : 0; start < end; ++start) {
            if (stream[start] != slave_id) {
                continue;
            }
            const auto length = candidate_length(rule, stream, start, end);
            if (length && start + *length <= end && good_crc(stream, start, *length)) {
                return {Bytes(stream.begin() + static_cast<std::ptrdiff_t>(start),
                              stream.begin() + static_cast<std::ptrdiff_t>(start + *length)),
                        {}};
            }
        }
        if (held.size() > 512) {
            held.erase(held.begin(), held.end() - 64);
        }
    }
    return {std::nullopt, held};
}

std::string hex2(unsigned value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

void check_request(const Bytes& written, const Bytes& body) {
    Bytes expected = body;
    const std::uint16_t crc = reference_crc(body.data(), body.size());
    expected.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    expected.push_back(static_cast<std::uint8_t>(crc >> 8));
    FUZZ_CHECK(written == expected,
               "request " + hex_text(written) + ", expected " + hex_text(expected));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader input(data, size);
    const std::uint8_t slave_id = input.byte();
    const std::uint8_t operation = input.byte();
    const std::uint8_t parameter = input.byte();
    const int kind = operation & 3;
    const bool transaction = kind >= 2;
    const bool run_into_deadline = !transaction && (operation & 4);
    const Rule& rule = (kind == 0 || kind == 2) ? kFc03 : kFc15;
    PiecePort port(input.pieces(), run_into_deadline);

    // Long enough never to pass while the pieces are read, short enough to keep a run fast when
    // the scan is meant to reach it.
    const velquor::Seconds scan_timeout_s{run_into_deadline ? 0.0002 : 10.0};
    std::optional<Bytes> returned;
    std::optional<std::string> runtime_error;
    std::optional<std::string> timeout;
    bool used_up = false;
    std::optional<std::uint16_t> register_value;
    bool confirmed = false;
    try {
        switch (kind) {
            case 0:
                returned =
                    velquor::rtu::read_holding_register_response(port, slave_id, scan_timeout_s);
                break;
            case 1:
                returned = velquor::rtu::read_fc15_response(port, slave_id, scan_timeout_s);
                break;
            case 2:
                register_value = velquor::rtu::read_holding_register(port, slave_id, parameter);
                break;
            default:
                velquor::rtu::write_relay_mask(port, slave_id, parameter);
                confirmed = true;
                break;
        }
    } catch (const PiecesUsedUp&) {
        used_up = true;
    } catch (const velquor::TimeoutError& error) {
        timeout = error.message();
    } catch (const velquor::RuntimeError& error) {
        runtime_error = error.message();
    }

    const Expected expected = reread(rule, slave_id, port.delivered());
    const std::string id_text = std::to_string(slave_id);

    if (timeout) {
        // Only a scan meant to run into its deadline may time out; a transaction's 0.75 s cannot
        // pass while a few kilobytes are read unless the machine stalls, and then the pieces read
        // so far must still hold no frame.
        FUZZ_CHECK(!expected.frame, "timed out although " + hex_text(*expected.frame) + " arrived");
        const std::string raw = expected.held.empty() ? "ninguno" : hex_text(expected.held);
        const std::string text = rule.normal == 0x03
                                     ? "Timeout sin respuesta FC03 valida del ID " + id_text +
                                           ". Bytes recibidos: " + raw
                                     : "Timeout sin respuesta FC15 valida. Bytes recibidos: " + raw;
        FUZZ_CHECK(*timeout == text, *timeout + " | expected | " + text);
        return 0;
    }
    if (used_up) {
        FUZZ_CHECK(!expected.frame, "missed " + hex_text(*expected.frame));
        return 0;
    }
    FUZZ_CHECK(expected.frame, "a result although no frame arrived");
    const Bytes& frame = *expected.frame;

    if (!transaction) {
        FUZZ_CHECK(returned == frame,
                   "returned " + hex_text(*returned) + ", expected " + hex_text(frame));
        return 0;
    }
    if (kind == 2) {
        check_request(port.written(), {slave_id, 0x03, 0x00, parameter, 0x00, 0x01});
        std::string want_error;
        if (frame[1] == 0x83) {
            want_error = "ID " + id_text + ": excepcion Modbus 0x" + hex2(frame[2]);
        } else if (frame.size() != 7 || frame[2] != 2) {
            want_error = "ID " + id_text + ": respuesta FC03 inesperada: " + hex_text(frame);
        }
        if (want_error.empty()) {
            FUZZ_CHECK(register_value == ((frame[3] << 8) | frame[4]),
                       "register value of " + hex_text(frame));
        } else {
            FUZZ_CHECK(runtime_error == want_error,
                       "a failure taken as a register value, or the wrong message: " +
                           runtime_error.value_or("<value>") + " | expected | " + want_error);
        }
        return 0;
    }
    check_request(port.written(), {slave_id, 0x0F, 0x00, 0x00, 0x00, 0x08, 0x01, parameter});
    std::string want_error;
    if (frame[1] == 0x8F) {
        want_error = "Excepcion Modbus 0x" + hex2(frame[2]);
    } else if (!(frame[0] == slave_id && frame[2] == 0 && frame[3] == 0 && frame[4] == 0 &&
                 frame[5] == 8)) {
        want_error = "Respuesta FC15 inesperada: " + hex_text(frame);
    }
    if (want_error.empty()) {
        FUZZ_CHECK(confirmed, "the confirmation " + hex_text(frame) +
                                  " was refused: " + runtime_error.value_or(""));
    } else {
        FUZZ_CHECK(!confirmed, "a write confirmed by " + hex_text(frame));
        FUZZ_CHECK(runtime_error == want_error,
                   runtime_error.value_or("") + " | expected | " + want_error);
    }
    return 0;
}
