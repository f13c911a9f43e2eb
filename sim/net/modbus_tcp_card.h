#pragma once
// A simulated Modbus TCP card on loopback: the relay-output card or the digital-input card, for
// the tests, the benchmarks and as a stand-in for hardware.
//
//   velquor::sim::ModbusTcpCard card(velquor::sim::ModbusCardKind::relay);
//   velquor::ModbusTcpClient client(card.host(), card.port(), 1, 0.3);
//   client.connect();
//   client.write_relay_mask(0x05);            // card.coils() is now 0x05
//   card.set_faults({.exception_code = 0x02});
//   client.read_relay_mask();                 // ModbusTcpError "Excepcion Modbus 0x02"
//   card.requests();                          // every request ADU received, MBAP header included
//
// Data model (PDU addresses from 0):
//   relay card: coils 0-7 (K1-K8), FC01 and FC15; holding registers 1-3 by FC03: 1 = the unit ID
//               the card reports, 2 = the TCP port it reports, 3 = output-driver health (1 = OK).
//   input card: discrete inputs 0-7 (DI1-DI8) by FC02; holding registers 0-3 by FC03 (3 = input
//               health, 1 = OK; 0-2 are shown only).
// A function the card does not have gets exception 01, an address or quantity outside its objects
// exception 02, a malformed FC15 exception 03. The reply carries the request's transaction ID and
// unit ID (a card answers whatever unit it is asked for unless a fault says otherwise).
//
// Faults (ModbusCardFaults, set_faults): delivery faults (silence, a first piece alone, pieces with
// gaps, a cut with or without a close), a wrong transaction ID, protocol ID, unit ID or MBAP
// length, exception replies with or without a code, and a verbatim reply PDU. A fault touches every
// request unless `when` selects some, and only `times` of them when set; afterwards the card
// answers normally again. A request answered with a spoilt reply or none is still carried out,
// except for an exception reply. Every method may be called from any thread.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "sim/net/loopback_card_server.h"

namespace velquor::sim {

enum class ModbusCardKind { relay, input };

struct ModbusCardFaults {
    Delivery delivery{};
    // Added (mod 65536) to the transaction identifier echoed in the reply.
    int transaction_id_offset = 0;
    // Replace the protocol identifier, unit identifier or length field of the reply's MBAP header;
    // the PDU itself is sent unchanged.
    std::optional<std::uint16_t> protocol_id{};
    std::optional<std::uint8_t> unit_id{};
    std::optional<std::uint16_t> length_field{};
    // Answer with the exception PDU (function | 0x80, code).
    std::optional<std::uint8_t> exception_code{};
    // Answer with the one-byte PDU (function | 0x80), no code.
    bool exception_without_code = false;
    // Answer with exactly this PDU.
    std::optional<Bytes> reply_pdu{};
    // Which requests (whole ADU) the faults touch; empty: all. Runs on the thread serving the
    // request, with the card locked: it must not call the card.
    std::function<bool(const Bytes& request)> when{};
    // How many touched requests before the card answers normally again; empty: no limit.
    std::optional<std::size_t> times{};
};

class ModbusTcpCard final : public LoopbackCardServer {
  public:
    static constexpr std::uint16_t kReportedPort = 502;

    // The relay card's registers 1-3 start as (reported_unit_id, 502, 1); the input card's 0-3 as
    // (0x0100, reported_unit_id, 502, 1). The card listens on 127.0.0.1:listen_port (0: any free
    // port).
    explicit ModbusTcpCard(ModbusCardKind kind, std::uint16_t reported_unit_id = 1,
                           std::uint16_t listen_port = 0);
    ~ModbusTcpCard() override;

    ModbusCardKind kind() const { return kind_; }

    std::uint8_t coils() const;
    void set_coils(std::uint8_t mask);
    std::uint8_t discrete_inputs() const;
    void set_discrete_inputs(std::uint8_t mask);
    // Registers 0-3 (the relay card answers only 1-3 on the wire).
    std::uint16_t holding_register(std::size_t address) const;
    void set_holding_register(std::size_t address, std::uint16_t value);

    void set_faults(ModbusCardFaults faults);
    void clear_faults() { set_faults({}); }

  protected:
    std::size_t request_length(const Bytes& pending) const override;
    Reply respond(const Bytes& request) override;

  private:
    Bytes carry_out(const Bytes& pdu);

    const ModbusCardKind kind_;
    mutable std::mutex state_mutex_;
    std::uint8_t coils_ = 0;
    std::uint8_t inputs_ = 0;
    std::array<std::uint16_t, 4> registers_{};
    ModbusCardFaults faults_;
};

}  // namespace velquor::sim
