// The Modbus TCP reply checks over arbitrary replies: the MBAP header, the exception bit and the
// check of each operation, applied in the client's order to the bytes a card sent back.
//
// Input: operation (low 2 bits: 0 FC01 coils, 1 FC02 inputs, 2 FC03 registers, 3 FC15 write),
// unit ID, transaction ID (2 bytes), quantity byte, then the reply as it arrives.
//
// Properties: a header passes only with the identifier sent, protocol 0, the unit asked and a
// length from 2 to 254, and the PDU read is that length less one; a PDU with bit 7 set always
// fails with its code; every accepted reply encodes back to exactly the bytes received (nothing
// ignored, nothing invented), and every reply that is such an encoding is accepted. Also: the
// client's own request frame reads back as a valid header with its PDU size.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "fuzz/fuzz_support.h"
#include "net/modbus_tcp_frames.h"

namespace {

using velquor::Bytes;
using velquor::ModbusTcpError;
using velquor::fuzz::hex_text;
using velquor::fuzz::InputReader;
namespace mb = velquor::modbus_tcp;

template <typename F>
std::optional<std::string> refusal(F&& check) {
    try {
        check();
    } catch (const ModbusTcpError& error) {
        return error.message();
    }
    return std::nullopt;
}

void check_header(const Bytes& header, std::uint16_t transaction_id, std::uint8_t unit_id,
                  std::optional<std::size_t>& pdu_size) {
    const auto refused =
        refusal([&] { pdu_size = mb::reply_pdu_size(header, transaction_id, unit_id); });
    const unsigned id = (header[0] << 8) | header[1];
    const unsigned protocol = (header[2] << 8) | header[3];
    const unsigned length = (header[4] << 8) | header[5];
    if (id != transaction_id) {
        FUZZ_CHECK(refused == "Transaction ID inesperado", "header " + hex_text(header));
    } else if (protocol != 0 || header[6] != unit_id || length < 2 || length > 254) {
        FUZZ_CHECK(refused == "Encabezado MBAP invalido", "header " + hex_text(header));
    } else {
        FUZZ_CHECK(!refused && pdu_size == length - 1, "header " + hex_text(header));
    }
}

std::string exception_text(const Bytes& pdu) {
    if (pdu.size() < 2) {
        return "Excepcion Modbus 0x-1";
    }
    char code[4];
    std::snprintf(code, sizeof code, "%02X", pdu[1]);
    return std::string("Excepcion Modbus 0x") + code;
}

// One operation's check: accepted exactly when the PDU is the encoding of what it returned.
template <typename Value, typename Parse, typename Encode>
void check_round_trip(const Bytes& pdu, Parse&& parse, Encode&& encode, bool is_an_encoding,
                      const std::string& message) {
    std::optional<Value> value;
    const auto refused = refusal([&] { value = parse(pdu); });
    if (value) {
        FUZZ_CHECK(encode(*value) == pdu,
                   "accepted " + hex_text(pdu) + " as " + hex_text(encode(*value)));
    } else {
        FUZZ_CHECK(refused == message,
                   "refused with " + refused.value_or("") + ": " + hex_text(pdu));
        FUZZ_CHECK(!is_an_encoding, "refused a well-formed reply " + hex_text(pdu));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader input(data, size);
    const int operation = input.byte() & 3;
    const std::uint8_t unit_id = input.byte();
    const std::uint16_t transaction_id = input.u16();
    const std::uint8_t quantity_byte = input.byte();

    // The request the client would send reads back as a valid header of its own PDU.
    const Bytes request_pdu =
        operation == 3
            ? mb::write_coils_request_pdu(quantity_byte)
            : mb::read_request_pdu(static_cast<std::uint8_t>(operation + 1), 0, quantity_byte);
    const Bytes request = mb::request_frame(transaction_id, unit_id, request_pdu);
    FUZZ_CHECK(mb::reply_pdu_size(Bytes(request.begin(), request.begin() + 7), transaction_id,
                                  unit_id) == request_pdu.size() &&
                   Bytes(request.begin() + 7, request.end()) == request_pdu,
               "request " + hex_text(request));

    const Bytes header = input.take(mb::MBAP_HEADER_SIZE);
    if (header.size() < mb::MBAP_HEADER_SIZE) {
        return 0;  // the card closed the connection: the client's receive reports that
    }
    std::optional<std::size_t> pdu_size;
    check_header(header, transaction_id, unit_id, pdu_size);
    if (!pdu_size) {
        return 0;
    }
    const Bytes pdu = input.take(*pdu_size);
    if (pdu.size() < *pdu_size) {
        return 0;
    }
    const auto exception = refusal([&] { mb::check_not_exception(pdu); });
    if (pdu[0] & 0x80) {
        FUZZ_CHECK(exception == exception_text(pdu),
                   "exception " + hex_text(pdu) + ": " + exception.value_or("accepted"));
        return 0;
    }
    FUZZ_CHECK(!exception, "not an exception: " + hex_text(pdu));

    switch (operation) {
        case 0:
            check_round_trip<int>(
                pdu, mb::coils_from_reply,
                [](int mask) {
                    return Bytes{0x01, 0x01, static_cast<std::uint8_t>(mask)};
                },
                pdu.size() == 3 && pdu[0] == 0x01 && pdu[1] == 0x01,
                "Respuesta de lectura de coils invalida");
            break;
        case 1: {
            const int quantity = quantity_byte % 8 + 1;
            check_round_trip<int>(
                pdu, [&](const Bytes& p) { return mb::discrete_inputs_from_reply(p, quantity); },
                [](int bits) {
                    return Bytes{0x02, 0x01, static_cast<std::uint8_t>(bits)};
                },
                pdu.size() == 3 && pdu[0] == 0x02 && pdu[1] == 0x01,
                "Respuesta FC02 de entradas discretas invalida");
            break;
        }
        case 2: {
            const std::uint16_t quantity = quantity_byte;
            const auto encode = [](const std::vector<std::uint16_t>& registers) {
                Bytes out{0x03, static_cast<std::uint8_t>(2 * registers.size())};
                for (const std::uint16_t value : registers) {
                    out.push_back(static_cast<std::uint8_t>(value >> 8));
                    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
                }
                return out;
            };
            std::optional<std::vector<std::uint16_t>> registers;
            const auto refused =
                refusal([&] { registers = mb::registers_from_reply(pdu, quantity); });
            const bool well_formed = quantity <= 127 && pdu.size() == 2u + 2u * quantity &&
                                     pdu[0] == 0x03 && pdu[1] == 2 * quantity;
            if (registers) {
                FUZZ_CHECK(
                    registers->size() == quantity && encode(*registers) == pdu,
                    "accepted " + hex_text(pdu) + " for quantity " + std::to_string(quantity));
            } else {
                FUZZ_CHECK(refused == "Respuesta de registros invalida" && !well_formed,
                           "refused " + hex_text(pdu) + ": " + refused.value_or(""));
            }
            break;
        }
        default:
            check_round_trip<bool>(
                pdu,
                [](const Bytes& p) {
                    mb::check_write_confirmation(p);
                    return true;
                },
                [](bool) {
                    return Bytes{0x0F, 0x00, 0x00, 0x00, 0x08};
                },
                pdu == Bytes{0x0F, 0x00, 0x00, 0x00, 0x08},
                "El equipo no confirmo la escritura FC15");
            break;
    }
    return 0;
}
