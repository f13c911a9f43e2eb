/*
 * Turns a captured Modbus TCP frame or text-protocol line into one short Spanish description.
 * modbus_tcp_frame_meaning reads the header itself and hands the PDU to request_pdu_words or
 * reply_pdu_words by direction, because the same function code has a different layout in each.
 * text_line_meaning cuts the line at its first LF, then quotes a command through escaped_text or
 * picks known tokens out of a reply with reply_tokens. No state is kept between calls, and a PDU
 * that matches no known layout gets a generic wording instead of an error.
 */
#include "net/frame_meaning.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>

#include "common/frame_words.h"
#include "common/modbus.h"
#include "net/input_reply.h"
#include "net/modbus_tcp_frames.h"
#include "net/text_reply.h"

namespace velquor {

namespace {

using Frame = std::span<const std::uint8_t>;

// Big-endian: bytes 0x01 0x2C give 300. Nothing is checked here, so the caller must know that at +
// 1 lies inside the frame.
unsigned word_at(Frame frame, std::size_t at) {
    return static_cast<unsigned>(frame[at] << 8 | frame[at + 1]);
}

std::string fc_name(std::uint8_t function) {
    char text[8];
    std::snprintf(text, sizeof text, "FC%02u", static_cast<unsigned>(function));
    return text;
}

// The range is inclusive, hence the minus one: first 0 and count 8 read "0 a 7".
std::string span_words(const char* what, unsigned first, unsigned count) {
    return std::string(what) + " " + std::to_string(first) + " a " +
           std::to_string(first + count - 1);
}

// The PDU must not be empty, since its first byte is read unchecked; modbus_tcp_frame_meaning
// returns earlier when there is none.
std::string request_pdu_words(Frame pdu) {
    const std::uint8_t function = pdu[0];
    // The size test comes first so that short-circuiting keeps both word_at reads inside the PDU.
    const bool whole_relays = pdu.size() >= 5 && word_at(pdu, 1) == 0 &&
                              word_at(pdu, 3) == static_cast<unsigned>(RELAY_COUNT);
    if (pdu.size() == 5 && function == modbus::FC_READ_COILS) {
        return whole_relays
                   ? "FC01 leer relés"
                   : "FC01 leer " + span_words("bobinas", word_at(pdu, 1), word_at(pdu, 3));
    }
    if (pdu.size() == 5 && function == modbus::FC_READ_DISCRETE_INPUTS) {
        // Inputs are shown counted from 1 although addresses on the wire start at 0: address 0
        // with count 8 reads "entradas 1 a 8".
        return "FC02 leer " + span_words("entradas", word_at(pdu, 1) + 1, word_at(pdu, 3)) +
               " (DI)";
    }
    if (pdu.size() == 5 && function == modbus::FC_READ_HOLDING_REGISTERS) {
        return "FC03 leer " + span_words("registros", word_at(pdu, 1), word_at(pdu, 3));
    }
    // Seven bytes are the function, start, quantity, a byte count of 1 and the mask, so pdu[6]
    // exists once the size has matched.
    if (pdu.size() == 7 && function == modbus::FC_WRITE_MULTIPLE_COILS && whole_relays &&
        pdu[5] == 1) {
        return "FC15 escribir relés " + mask_with_names(pdu[6], "K");
    }
    return fc_name(function) + ", " + std::to_string(pdu.size()) + " bytes de PDU";
}

std::string reply_pdu_words(Frame pdu) {
    const std::uint8_t function = pdu[0];
    if ((function & modbus::EXCEPTION_BIT) != 0) {
        // Clearing the flag gives back the function that was asked for: 0x81 is shown as FC01.
        const auto asked = static_cast<std::uint8_t>(function & ~modbus::EXCEPTION_BIT);
        if (pdu.size() < 2) {
            return fc_name(asked) + " excepción sin código";
        }
        return fc_name(asked) + " " + modbus_exception_words(pdu[1]);
    }
    // The byte count in pdu[1] must agree exactly with what follows it: a count of 1 needs a PDU
    // of 3 bytes. The branches below rely on this before they read pdu[2].
    const bool counted = pdu.size() >= 2 && pdu.size() == 2u + pdu[1];
    if (function == modbus::FC_READ_COILS && counted && pdu[1] == 1) {
        return "FC01 relés " + mask_with_names(pdu[2], "K");
    }
    if (function == modbus::FC_READ_DISCRETE_INPUTS && counted && pdu[1] == 1) {
        return "FC02 entradas " + mask_with_names(pdu[2], "DI");
    }
    // Each register takes two bytes, so an odd count falls through to the generic wording. A count
    // of 0 passes and reads "ninguno".
    if (function == modbus::FC_READ_HOLDING_REGISTERS && counted && pdu[1] % 2 == 0) {
        std::string values;
        for (std::size_t at = 2; at + 1 < pdu.size(); at += 2) {
            values += " " + std::to_string(word_at(pdu, at));
        }
        return "FC03 registros" + (values.empty() ? std::string(" ninguno") : values);
    }
    if (function == modbus::FC_WRITE_MULTIPLE_COILS && pdu.size() == 5) {
        if (word_at(pdu, 1) == 0 && word_at(pdu, 3) == static_cast<unsigned>(RELAY_COUNT)) {
            return "FC15 escritura de relés confirmada";
        }
        return "FC15 confirma " + span_words("bobinas", word_at(pdu, 1), word_at(pdu, 3));
    }
    return fc_name(function) + ", " + std::to_string(pdu.size()) + " bytes de PDU";
}

// The value of the first "NAME=digits" token, whatever delimits it; this only describes.
std::optional<int> token_value(std::string_view line, std::string_view name) {
    const std::size_t at = line.find(name);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t end = at + name.size();
    int value = 0;
    bool digits = false;
    // The bound is tested before each digit, so value never exceeds 9999 and cannot overflow:
    // "12345" stops at 1234.
    while (end < line.size() && line[end] >= '0' && line[end] <= '9' && value < 1000) {
        value = value * 10 + (line[end] - '0');
        digits = true;
        ++end;
    }
    if (!digits) {
        return std::nullopt;
    }
    return value;
}

std::string reply_tokens(std::string_view line) {
    std::string words;
    if (const auto inputs = token_value(line, "INPUT_MASK=")) {
        // The range is tested before the cast, because 256 narrowed to a byte would be shown as
        // mask 0.
        words += *inputs <= 255
                     ? " · entradas " + mask_with_names(static_cast<std::uint8_t>(*inputs), "DI")
                     : " · entradas fuera de rango";
    } else {
        try {
            // The right-hand side is complete before it is appended, so a throw from relay_mask
            // leaves words as it was.
            words += " · relés " +
                     mask_with_names(static_cast<std::uint8_t>(text_reply::relay_mask(line)), "K");
        } catch (const std::exception&) {
            // No single relay-mask token: nothing to describe.
        }
    }
    if (line.find("IO=OK") != std::string_view::npos) {
        words += " · IO correcto";
    } else if (line.find("IO=ERROR") != std::string_view::npos) {
        words += " · IO con falla";
    }
    return words;
}

}  // namespace

std::string modbus_tcp_frame_meaning(std::span<const std::uint8_t> frame, bool from_pc) {
    // This test makes the fixed offsets below valid: transaction identifier at 0, protocol at 2,
    // length at 4, unit at 6.
    if (frame.size() < modbus_tcp::MBAP_HEADER_SIZE) {
        return std::to_string(frame.size()) + " bytes: encabezado MBAP incompleto";
    }
    std::string words =
        "TID " + std::to_string(word_at(frame, 0)) + " · unidad " + std::to_string(frame[6]);
    // Modbus uses protocol identifier 0, so only a different value is worth showing.
    if (word_at(frame, 2) != 0) {
        words += " · protocolo " + std::to_string(word_at(frame, 2));
    }
    const unsigned length = word_at(frame, 4);
    const Frame pdu = frame.subspan(modbus_tcp::MBAP_HEADER_SIZE);
    if (pdu.empty()) {
        return words + " · longitud " + std::to_string(length) + ", sin PDU";
    }
    words += " · " + (from_pc ? request_pdu_words(pdu) : reply_pdu_words(pdu));
    // The header's length also counts the unit identifier, hence the plus one: a PDU of 5 bytes
    // goes with length 6. A mismatch is added to the description and does not replace it.
    if (length != pdu.size() + 1) {
        words += " · longitud " + std::to_string(length) + " para " + std::to_string(pdu.size()) +
                 " bytes de PDU";
    }
    return words;
}

std::string text_line_meaning(std::span<const std::uint8_t> line, bool from_pc) {
    // Without an LF this is the end of the input, so the whole line is used and a reply is marked
    // as unterminated below. Bytes after the first LF are ignored.
    const auto feed = std::find(line.begin(), line.end(), std::uint8_t{'\n'});
    std::string text(line.begin(), feed);
    while (!text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    if (from_pc) {
        return "orden " +
               escaped_text({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }
    std::string words;
    // Searching backwards from position 0 tests only the start of the text. The space belongs to
    // the prefix, so a bare "OK" does not match.
    if (text.rfind("OK ", 0) == 0) {
        words = "respuesta OK" + reply_tokens(text);
    } else if (text.rfind("ERR ", 0) == 0) {
        words =
            "rechazo de la tarjeta: " +
            escaped_text({reinterpret_cast<const std::uint8_t*>(text.data()) + 4, text.size() - 4});
    } else {
        words = "respuesta sin prefijo OK";
    }
    if (feed == line.end()) {
        words += " · sin fin de línea";
    }
    return words;
}

std::string escaped_text(std::span<const std::uint8_t> bytes) {
    std::string shown;
    shown.reserve(bytes.size());
    for (const std::uint8_t byte : bytes) {
        switch (byte) {
            case '\\':
                shown += "\\\\";
                break;
            case '\r':
                shown += "\\r";
                break;
            case '\n':
                shown += "\\n";
                break;
            case '\t':
                shown += "\\t";
                break;
            default:
                // DEL and the bytes from 0x80 up take the hex form, so 0xE9 becomes "\xE9" and the
                // result is pure ASCII.
                if (byte >= 0x20 && byte < 0x7F) {
                    shown += static_cast<char>(byte);
                } else {
                    char code[8];
                    std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(byte));
                    shown += code;
                }
        }
    }
    return shown;
}

}  // namespace velquor
