// The Modbus TCP client's whole request over any reply bytes in any pieces: its send, its read of
// the MBAP header and of the PDU the header announces, the reply checks and the operations on top
// (relay mask read, write and check, the card's status, the input card's indicators, a discrete
// input read of any range), one or two operations on one connection, from any transaction ID.
//
// Input: a byte whose low three bits choose the first operation, whose bit 3 asks for a second
// one, whose bit 4 has the card close the connection after its last piece (else it stays silent
// until the deadline); an argument byte (the mask; for a discrete input read, start and quantity
// in its two nibbles); the unit ID; the transaction ID last sent (two bytes); when asked for, the
// second operation's byte and argument byte; then the pieces the card sends (fuzz_support.h),
// where an empty piece is the request's deadline passing at that point.
//
// Properties: every request ends; each request is one well-formed frame whose transaction ID
// follows the last one (never 0); an operation succeeds only when every reply it read echoes its
// request's transaction ID, protocol 0, unit ID and function code, announces exactly the bytes that
// followed and carries the byte count and data the request asked for (a write: the FC15 echo of
// address 0 and eight coils), and what it returns is what those replies carried. Every failure is
// one of the client's own messages.

#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/scripted_connection.h"
#include "net/modbus_tcp_client.h"

namespace {

using velquor::Bytes;
using velquor::fuzz::connection_script;
using velquor::fuzz::Exchange;
using velquor::fuzz::hex_text;
using velquor::fuzz::InputReader;
using velquor::fuzz::printable;

enum class Operation { read_mask, write_mask, verify_mask, status, indicators, inputs };

Operation operation_of(std::uint8_t byte) {
    switch (byte & 0x07) {
        case 0:
        case 6:
            return Operation::read_mask;
        case 1:
        case 7:
            return Operation::write_mask;
        case 2:
            return Operation::verify_mask;
        case 3:
            return Operation::status;
        case 4:
            return Operation::indicators;
        default:
            return Operation::inputs;
    }
}

unsigned u16_at(const Bytes& bytes, std::size_t at) {
    return (static_cast<unsigned>(bytes.at(at)) << 8) | bytes.at(at + 1);
}

// Checks the request frame and returns its function code.
int check_request(const Exchange& exchange, std::uint16_t expected_id, std::uint8_t unit_id) {
    const Bytes& sent = exchange.sent;
    FUZZ_CHECK(sent.size() >= 12, "a request frame too short: " + hex_text(sent));
    FUZZ_CHECK(u16_at(sent, 0) == expected_id, "transaction ID " + std::to_string(u16_at(sent, 0)) +
                                                   " sent, " + std::to_string(expected_id) +
                                                   " due");
    FUZZ_CHECK(u16_at(sent, 2) == 0 && u16_at(sent, 4) == sent.size() - 6 && sent[6] == unit_id,
               "a malformed MBAP header sent: " + hex_text(sent));
    return sent[7];
}

// Checks that a reply the client accepted answers its request, and returns its data bytes (after
// the byte count; empty for a write).
Bytes check_accepted_reply(const Exchange& exchange) {
    const Bytes& sent = exchange.sent;
    const Bytes& got = exchange.received;
    const std::string both = "request " + hex_text(sent) + ", reply " + hex_text(got);
    FUZZ_CHECK(got.size() >= 9, "a reply accepted before it was whole: " + both);
    FUZZ_CHECK(u16_at(got, 0) == u16_at(sent, 0), "a reply of another transaction: " + both);
    FUZZ_CHECK(u16_at(got, 2) == 0 && got[6] == sent[6], "a reply of another unit: " + both);
    FUZZ_CHECK(u16_at(got, 4) == got.size() - 6,
               "a reply longer or shorter than announced: " + both);
    FUZZ_CHECK(got[7] == sent[7], "a reply of another function: " + both);
    if (sent[7] == 0x0F) {
        const Bytes echo(sent.begin() + 7, sent.begin() + 12);
        FUZZ_CHECK(Bytes(got.begin() + 7, got.end()) == echo && sent[8] == 0 && sent[9] == 0 &&
                       sent[10] == 0 && sent[11] == 8,
                   "a write confirmed by something else than its echo: " + both);
        return {};
    }
    const unsigned quantity = u16_at(sent, 10);
    const unsigned due = sent[7] == 0x03 ? 2 * quantity : (quantity + 7) / 8;
    FUZZ_CHECK(got[8] == due && got.size() == 9 + due, "a reply of the wrong size: " + both);
    return Bytes(got.begin() + 9, got.end());
}

bool is_client_message(const std::string& message) {
    static const std::vector<std::string> exact = {
        "Tiempo de espera agotado",
        "El equipo cerro la conexion",
        "Transaction ID inesperado",
        "Encabezado MBAP invalido",
        "Respuesta de lectura de coils invalida",
        "Respuesta FC02 de entradas discretas invalida",
        "Respuesta de registros invalida",
        "El equipo no confirmo la escritura FC15",
    };
    static const std::vector<std::string> prefixes = {"Excepcion Modbus 0x", "Lectura 0x",
                                                      "El equipo reporto Unit ID "};
    for (const std::string& text : exact) {
        if (message == text) {
            return true;
        }
    }
    for (const std::string& prefix : prefixes) {
        if (message.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

class Session {
  public:
    Session(std::uint8_t unit_id, std::uint16_t last_id)
        : client_("card.invalid", 502, unit_id, velquor::Seconds{1.5}),
          unit_id_(unit_id),
          last_id_(last_id) {
        client_.set_transaction_id(last_id);
    }

    void run(Operation operation, std::uint8_t argument) {
        auto& script = connection_script();
        if (!client_.is_connected()) {
            client_.connect();
        }
        script.exchanges.clear();
        try {
            perform(operation, argument);
        } catch (const velquor::ValueError& error) {
            FUZZ_CHECK(operation == Operation::inputs, "a refused argument: " + error.message());
            FUZZ_CHECK(script.exchanges.empty(), "a refused read was sent");
        } catch (const velquor::Error& error) {
            FUZZ_CHECK(is_client_message(error.message()),
                       "not a message of the client: " + printable(error.message()));
            // As the workers do after any failure: the stream is out of step.
            client_.close();
        }
        check_requests();
    }

  private:
    void perform(Operation operation, std::uint8_t argument) {
        const auto& exchanges = connection_script().exchanges;
        switch (operation) {
            case Operation::read_mask: {
                const int mask = client_.read_relay_mask();
                FUZZ_CHECK(exchanges.size() == 1 && exchanges[0].sent[7] == 0x01, "not one FC01");
                FUZZ_CHECK(check_accepted_reply(exchanges[0]) == Bytes{std::uint8_t(mask)},
                           "the mask returned is not the coils read");
                break;
            }
            case Operation::write_mask: {
                client_.write_relay_mask(argument);
                FUZZ_CHECK(exchanges.size() == 1 && exchanges[0].sent.size() == 14 &&
                               exchanges[0].sent[12] == 1 && exchanges[0].sent[13] == argument,
                           "the write sent something else");
                check_accepted_reply(exchanges[0]);
                break;
            }
            case Operation::verify_mask: {
                const int mask = client_.verify_relay_mask(argument);
                FUZZ_CHECK(mask == argument, "a check passed on another mask");
                FUZZ_CHECK(check_accepted_reply(exchanges.at(0)) == Bytes{argument},
                           "a check passed on coils that differ");
                break;
            }
            case Operation::status: {
                const velquor::DeviceStatus status = client_.read_device_status();
                FUZZ_CHECK(exchanges.size() == 2, "a status without its two reads");
                const Bytes registers = check_accepted_reply(exchanges[0]);
                FUZZ_CHECK(u16_at(registers, 0) == unit_id_, "a status of another unit accepted");
                FUZZ_CHECK(status.outputs_ok() == (u16_at(registers, 4) == 1),
                           "the health is not the register read");
                FUZZ_CHECK(check_accepted_reply(exchanges[1]) == Bytes{std::uint8_t(status.mask())},
                           "the status mask is not the coils read");
                break;
            }
            case Operation::indicators: {
                const velquor::InputIndicators indicators = client_.read_input_indicators();
                FUZZ_CHECK(exchanges.size() == 2, "indicators without their two reads");
                FUZZ_CHECK(
                    check_accepted_reply(exchanges[0]) == Bytes{std::uint8_t(indicators.mask)},
                    "the inputs returned are not the inputs read");
                const Bytes registers = check_accepted_reply(exchanges[1]);
                FUZZ_CHECK(indicators.healthy == (u16_at(registers, 6) == 1),
                           "the health is not the register read");
                break;
            }
            case Operation::inputs: {
                const int start = argument >> 4;
                const int quantity = argument & 0x0F;
                const int inputs = client_.read_discrete_inputs(start, quantity);
                FUZZ_CHECK(start + quantity <= 8 && quantity >= 1, "a read out of range was sent");
                FUZZ_CHECK(check_accepted_reply(exchanges.at(0)) == Bytes{std::uint8_t(inputs)},
                           "the inputs returned are not the inputs read");
                break;
            }
        }
    }

    // Every request sent, in order, is a well-formed frame with the next transaction ID.
    void check_requests() {
        for (const Exchange& exchange : connection_script().exchanges) {
            const std::uint16_t due = static_cast<std::uint16_t>(last_id_ % 65535 + 1);
            check_request(exchange, due, unit_id_);
            last_id_ = due;
        }
        FUZZ_CHECK(client_.transaction_id() == last_id_,
                   "the client counts other IDs than it sent");
    }

    velquor::ModbusTcpClient client_;
    std::uint8_t unit_id_;
    std::uint16_t last_id_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader in(data, size);
    const std::uint8_t first = in.byte();
    const std::uint8_t first_argument = in.byte();
    const std::uint8_t unit_id = in.byte();
    const std::uint16_t last_id = in.u16();
    const bool second_asked = (first & 0x08) != 0;
    const std::uint8_t second = second_asked ? in.byte() : 0;
    const std::uint8_t second_argument = second_asked ? in.byte() : 0;

    auto& script = connection_script();
    script = {};
    script.closes_after_last_piece = (first & 0x10) != 0;
    for (Bytes& piece : in.pieces()) {
        script.pieces.push_back(std::move(piece));
    }

    Session session(unit_id, last_id);
    session.run(operation_of(first), first_argument);
    if (second_asked) {
        session.run(operation_of(second), second_argument);
    }
    return 0;
}
