/*
 * Puts one RTU frame into a line of Spanish: address, content and CRC state. as_request() and
 * as_reply() recognise layouts by function code and exact length, CRC included, and return nothing
 * when none fits, which lets rtu_frame_meaning() try another reading. They read the function byte
 * unchecked and rely on the minimum size tested there. A bad CRC does not stop a known layout from
 * being read.
 */
#include "rtu/frame_meaning.h"

#include <optional>

#include "common/frame_words.h"
#include "rtu/frames.h"

namespace velquor::rtu {

namespace {

using Frame = std::span<const std::uint8_t>;

// The high byte comes first: 0x01 0x2C gives 300. Callers must have checked that both bytes exist.
unsigned u16_at(Frame frame, std::size_t at) {
    return static_cast<unsigned>(frame[at] << 8 | frame[at + 1]);
}

std::string rate_words(unsigned code) {
    if (code < RS485_BAUD_RATES.size()) {
        return std::to_string(RS485_BAUD_RATES[code]) + " bit/s";
    }
    return "ninguna velocidad";
}

std::string registers_words(unsigned first, unsigned count) {
    if (count == 1) {
        return "registro " + std::to_string(first) +
               (first == BAUD_RATE_REGISTER ? " (código de velocidad)" : "");
    }
    // The last register is included: first 10 and count 3 give "10 a 12".
    return "registros " + std::to_string(first) + " a " + std::to_string(first + count - 1);
}

std::optional<std::string> as_request(Frame f) {
    const std::uint8_t function = f[1];
    if (function == FC_READ_HOLDING_REGISTERS && f.size() == 8) {
        return "FC03 leer " + registers_words(u16_at(f, 2), u16_at(f, 4));
    }
    if (function == FC_WRITE_SINGLE_REGISTER && f.size() == 8) {
        const unsigned value = u16_at(f, 4);
        if (u16_at(f, 2) == BAUD_RATE_REGISTER) {
            return "FC06 código de velocidad " + std::to_string(value) + " (" + rate_words(value) +
                   ")";
        }
        return "FC06 escribir registro " + std::to_string(u16_at(f, 2)) + " = " +
               std::to_string(value);
    }
    // Seven bytes up to the byte count and two of CRC make 9; one mask byte makes 10. The first
    // size test must come before f[6] is read.
    if (function == FC_WRITE_MULTIPLE_COILS && f.size() >= 9 && f.size() == 9u + f[6]) {
        const unsigned start = u16_at(f, 2);
        const unsigned count = u16_at(f, 4);
        if (start == 0 && count == static_cast<unsigned>(RELAY_COUNT) && f[6] == 1) {
            return "FC15 escribir relés " + mask_with_names(f[7], "K");
        }
        return "FC15 escribir bobinas " + std::to_string(start) + " a " +
               std::to_string(start + count - 1);
    }
    return std::nullopt;
}

std::optional<std::string> as_reply(Frame f) {
    const std::uint8_t function = f[1];
    // Clearing the bit gives back the function that was asked for, so 0x83 is named FC03.
    if ((function & EXCEPTION_BIT) != 0 && f.size() == 5) {
        const auto asked = static_cast<std::uint8_t>(function & ~EXCEPTION_BIT);
        return "FC" + std::string(asked < 10 ? "0" : "") + std::to_string(asked) + " " +
               modbus_exception_words(f[2]);
    }
    // A read request for register 8 has 8 bytes and 0 in f[2]; 5 + 0 does not match, so it is left
    // for as_request().
    if (function == FC_READ_HOLDING_REGISTERS && f.size() >= 5 && f.size() == 5u + f[2]) {
        if (f[2] != 2) {
            return "FC03 respuesta de " + std::to_string(f[2]) + " bytes de datos";
        }
        const unsigned value = u16_at(f, 3);
        return "FC03 valor " + std::to_string(value) +
               (value < RS485_BAUD_RATES.size() ? " (código de " + rate_words(value) + ")"
                                                : " (ningún código de velocidad)");
    }
    // This reply repeats start and count but not the mask, so the relays cannot be named.
    if (function == FC_WRITE_MULTIPLE_COILS && f.size() == 8) {
        const unsigned start = u16_at(f, 2);
        const unsigned count = u16_at(f, 4);
        if (start == 0 && count == static_cast<unsigned>(RELAY_COUNT)) {
            return std::string("FC15 escritura de relés confirmada");
        }
        return "FC15 confirma bobinas " + std::to_string(start) + ", cantidad " +
               std::to_string(count);
    }
    return std::nullopt;
}

}  // namespace

std::string rtu_frame_meaning(std::span<const std::uint8_t> frame, bool from_pc) {
    // Address, function and CRC need 4 bytes; the test also keeps frame[1] and size - 2 in range.
    if (frame.size() < 4) {
        return std::to_string(frame.size()) + (frame.size() == 1 ? " byte" : " bytes") +
               ": ninguna trama completa";
    }
    const std::string who =
        frame[0] == BROADCAST_ADDRESS ? "difusión" : "ID " + std::to_string(frame[0]);
    const std::size_t size = frame.size();
    // The CRC travels low byte first, the opposite of u16_at().
    const bool crc_good =
        modbus_crc(frame.data(), size - 2) == (frame[size - 2] | frame[size - 1] << 8);
    std::optional<std::string> what;
    if (from_pc) {
        what = as_request(frame);
    } else if (!(what = as_reply(frame))) {
        // Plain function 06 frames off the line end up here, as as_reply() has no layout for them.
        if ((what = as_request(frame))) {
            what = "solicitud " + *what;
        }
    }
    if (!what) {
        if (!crc_good && !from_pc) {
            // Most often several frames and stray bytes in one read; the reply search's marks
            // that follow tell them apart.
            return std::to_string(frame.size()) + " bytes, no son una trama sola";
        }
        what = "función " + hex_byte(frame[1]) + ", " + std::to_string(frame.size()) + " bytes";
    }
    return who + " · " + *what + " · " + (crc_good ? "CRC correcto" : "CRC incorrecto");
}

}  // namespace velquor::rtu
