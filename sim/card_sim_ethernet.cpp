// velquor-card-sim modbus-relay, modbus-input, text-relay, text-input: one simulated Ethernet card
// on 127.0.0.1, one trace line per request.
#include <chrono>
#include <string>
#include <utility>

#include "sim/card_sim_cards.h"
#include "sim/net/modbus_tcp_card.h"
#include "sim/net/text_tcp_card.h"

namespace velquor::sim {

namespace {

// Transaction, protocol and length fields of two bytes each, then the unit byte: the unit is at
// index 6 and the PDU starts at index 7.
constexpr std::size_t kModbusHeader = 7;

Delivery delivery_of(const EthernetCardOptions& options) {
    Delivery delivery;
    delivery.delay = std::chrono::milliseconds(options.delay_ms);
    // Pieces of 3 bytes are shorter than the 7-byte Modbus header, so a client cannot count on
    // getting even the header in one read. Without the option the piece settings keep their
    // defaults.
    if (options.split) {
        delivery.piece_size = 3;
        delivery.piece_gap = std::chrono::milliseconds(3);
    }
    return delivery;
}

std::string describe_modbus_request(const Bytes& adu) {
    // A frame of exactly 7 bytes is a header with no PDU, so it is refused too; past this test
    // pdu[0] exists.
    if (adu.size() <= kModbusHeader) {
        return "petición Modbus incompleta (" + hex_dump(adu) + ")";
    }
    const Bytes pdu(adu.begin() + kModbusHeader, adu.end());
    std::string text = "unidad " + std::to_string(adu[6]) + ": ";
    const int function = pdu[0];
    // Five bytes are the function, a two-byte start and a two-byte quantity, so both reads below
    // stay inside the PDU. 01 00 03 00 02 means start 3, quantity 2 and reads "FC01 leer relés K4
    // a K5". Another length falls through to the hexadecimal line at the end.
    if (function == 0x01 && pdu.size() == 5) {
        return text + "FC01 leer relés" + bit_range(get_u16(pdu, 1), get_u16(pdu, 3), "K");
    }
    if (function == 0x02 && pdu.size() == 5) {
        return text + "FC02 leer entradas" + bit_range(get_u16(pdu, 1), get_u16(pdu, 3), "DI");
    }
    if (function == 0x03 && pdu.size() == 5) {
        // Registers keep their protocol addresses, counted from 0, unlike relays and inputs, which
        // are named from 1. Start 3 with quantity 1 reads "3 a 3".
        const int first = get_u16(pdu, 1);
        return text + "FC03 leer registros " + std::to_string(first) + " a " +
               std::to_string(first + get_u16(pdu, 3) - 1);
    }
    // Six bytes precede the data, the last of them the byte count. The first size test must come
    // before pdu[5] is read; the second demands exactly as many data bytes as announced, as in 0F
    // 00 00 00 08 01 05, where 7 == 6 + 1.
    if (function == 0x0F && pdu.size() >= 6 && pdu.size() == 6u + pdu[5]) {
        const int start = get_u16(pdu, 1);
        const int quantity = get_u16(pdu, 3);
        const std::string range = bit_range(start, quantity, "K");
        // An empty range means all eight relays and takes no colon: "relés 0x05 [K1 K3]" against
        // "relés K4 a K5: 0x03 [K4 K5]".
        return text + "FC15 escribir relés" + range + (range.empty() ? " " : ": ") +
               bits_with_names(Bytes(pdu.begin() + 6, pdu.end()), start, quantity, "K");
    }
    // Unknown functions and known ones with an unexpected length end here, with the whole PDU in
    // the trace.
    return text + "función " + hex_byte(static_cast<unsigned>(function)) + " (" + hex_dump(pdu) +
           ")";
}

// The reply's bits are named by the objects the request asked for.
std::string describe_modbus_reply(const Bytes& request, const Bytes& adu) {
    if (adu.size() <= kModbusHeader) {
        return "respuesta sin PDU (" + hex_dump(adu) + ")";
    }
    const Bytes pdu(adu.begin() + kModbusHeader, adu.end());
    const int function = pdu[0];
    // An exception reply repeats the function with its high bit set, followed by the code: 81 02
    // reads "excepción 0x02". This test comes before the others, which compare the plain function
    // number.
    if ((function & 0x80) != 0) {
        return pdu.size() >= 2 ? "excepción " + hex_byte(pdu[1]) : "excepción sin código";
    }
    // Three bytes are the function, the byte count and a single data byte. The reply carries no
    // address, so the request must be a full 12 bytes for its start and quantity to be read. With
    // start 3 and quantity 2, the reply 01 01 03 reads "0x03 [K4 K5]".
    if ((function == 0x01 || function == 0x02) && pdu.size() == 3 &&
        request.size() == kModbusHeader + 5) {
        return bits_with_names(Bytes(pdu.begin() + 2, pdu.end()),
                               get_u16(request, kModbusHeader + 1),
                               get_u16(request, kModbusHeader + 3), function == 0x01 ? "K" : "DI");
    }
    if (function == 0x03 && pdu.size() >= 2) {
        std::string values;
        // The values start after the function and the byte count. The loop goes by the bytes
        // present, not by that count, and leaves out an odd last byte: 03 02 00 01 reads "valores
        // 1".
        for (std::size_t at = 2; at + 1 < pdu.size(); at += 2) {
            values += (values.empty() ? "" : " ") + std::to_string(get_u16(pdu, at));
        }
        return "valores " + values;
    }
    if (function == 0x0F) {
        return "confirmado";
    }
    return hex_dump(pdu);
}

// A line as the person should see it: printable ASCII as is, every other byte as \xNN.
std::string printable(const Bytes& bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (byte >= 32 && byte <= 126) {
            text += static_cast<char>(byte);
        } else {
            // hex_byte() puts "0x" in front, and substr(2) drops it: byte 9 becomes \x09. A letter
            // of several UTF-8 bytes gives one such group per byte.
            text += "\\x" + hex_byte(byte).substr(2);
        }
    }
    return text;
}

Bytes without_line_end(Bytes line) {
    // Removes "\n", "\r\n" or a longer run of them, but only at the end; a line break further
    // inside stays and printable() shows it as \xNN.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

std::string health_text(bool ok) {
    return ok ? "salud ok" : "salud error";
}

// What the Ethernet cards share: the typed commands, the status and the trace line. A subclass
// owns the card and reaches its relays or inputs and its health.
class RunningEthernetCard : public RunningCard {
  public:
    RunningEthernetCard(bool relay, LinePrinter& printer) : relay_(relay), printer_(printer) {}

    std::vector<std::string> help_lines() const override {
        return {relay_ ? "mask N           relés (N decimal o 0x..)"
                       : "inputs N         entradas (N decimal o 0x..)",
                "health ok|error  salud que informa la tarjeta (" + health_source() + ")"};
    }
    std::string set_mask(std::optional<int> slave_id, std::uint8_t mask) override {
        // The ID is tested first, so an input card given an ID answers about the ID and not about
        // its missing relays.
        if (slave_id) {
            throw CommandRefused("una tarjeta Ethernet no lleva ID: escriba mask N");
        }
        if (!relay_) {
            throw CommandRefused("esta tarjeta no tiene relés: escriba inputs N");
        }
        // The acknowledgement is worded from the typed mask and not read back, so it shows what
        // was typed even if a client changes the relays right after.
        store_mask(mask);
        return state_of(mask);
    }
    std::string set_inputs(std::uint8_t mask) override {
        // On a relay card the base class answers, and the relay mask is not touched by a command
        // meant for inputs.
        if (relay_) {
            return RunningCard::set_inputs(mask);
        }
        store_mask(mask);
        return state_of(mask);
    }
    std::string set_health(bool ok) override {
        store_health(ok);
        return health_text(ok);
    }
    std::string leave_unanswered(std::size_t count) override {
        server().leave_unanswered(count);
        return unanswered_text(count);
    }
    std::string unplug() override {
        server().unplug();
        return "desconectada: conexiones cerradas, nada se responde hasta plug";
    }
    std::string plug() override {
        server().plug();
        return "conectada";
    }
    // The port comes from the server and not from the options, so it is the one the server itself
    // reports.
    std::string ready_text() const override { return std::to_string(server().port()); }

    std::vector<std::string> status() const override {
        std::vector<std::string> lines = {std::string("Tarjeta de ") +
                                          (relay_ ? "relés " : "entradas ") + protocol() +
                                          " en 127.0.0.1:" + ready_text() + ", " + state()};
        if (server().unplugged()) {
            lines.push_back("  desconectada (unplug)");
        }
        if (const std::size_t left = server().unanswered_left(); left > 0) {
            lines.push_back("  quiet: " + std::to_string(left) + " peticiones más sin respuesta");
        }
        return lines;
    }

  protected:
    virtual LoopbackCardServer& server() = 0;
    virtual const LoopbackCardServer& server() const = 0;
    virtual std::string protocol() const = 0;
    // Where a client finds the health on this kind of card; shown in the help line.
    virtual std::string health_source() const = 0;
    // The relays of a relay card, the inputs of an input card.
    virtual std::uint8_t mask() const = 0;
    virtual void store_mask(std::uint8_t mask) = 0;
    virtual bool healthy() const = 0;
    virtual void store_health(bool ok) = 0;
    virtual std::string describe_request(const Bytes& request) const = 0;
    // The reply to `request`.
    virtual std::string describe_reply(const Bytes& request, const Bytes& reply) const = 0;

    // Called by the subclass once its card exists.
    void start_trace() {
        // The callback keeps `this` and calls the subclass's overrides, so it must not run before
        // the subclass is built or after its destruction has begun to take members away. The state
        // at the end of the line is read when the trace runs, and an absent reply is reported as
        // withheld by quiet.
        server().set_trace([this](const ServedRequest& served) {
            printer_.print(describe_request(served.request) + " -> " +
                           (served.reply ? describe_reply(served.request, *served.reply)
                                         : std::string("sin respuesta (quiet)")) +
                           " | " + state());
        });
    }

    // Set in the base class because the subclasses already use it to initialize their card, which
    // happens after the base is constructed.
    const bool relay_;

  private:
    std::string state_of(std::uint8_t mask) const {
        return relay_ ? "relés " + mask_with_names(mask, "K")
                      : "entradas " + mask_with_names(mask, "DI");
    }
    std::string state() const { return state_of(mask()) + ", " + health_text(healthy()); }

    // Not owned: the printer is shared with other users and has to outlive the card.
    LinePrinter& printer_;
};

class RunningModbusCard final : public RunningEthernetCard {
  public:
    RunningModbusCard(SimulatedCardKind kind, const EthernetCardOptions& options,
                      LinePrinter& printer)
        : RunningEthernetCard(kind == SimulatedCardKind::modbus_relay, printer),
          card_(relay_ ? ModbusCardKind::relay : ModbusCardKind::input, options.unit,
                options.port) {
        // By now `relay_` and `card_` both exist, which store_mask() needs to choose between coils
        // and discrete inputs. The trace is started last, once the mask, faults and timeout are in
        // place.
        store_mask(options.mask);
        ModbusCardFaults faults;
        faults.delivery = delivery_of(options);
        faults.exception_code = options.exception;
        card_.set_faults(faults);
        card_.set_idle_timeout(std::chrono::milliseconds(options.idle_timeout_ms));
        start_trace();
    }
    // The trace callback uses this class's overrides and `card_`, so the card is stopped here,
    // while both still exist.
    ~RunningModbusCard() override { card_.stop(); }

  private:
    LoopbackCardServer& server() override { return card_; }
    const LoopbackCardServer& server() const override { return card_; }
    std::string protocol() const override { return "Modbus TCP"; }
    std::string health_source() const override { return "registro 3"; }
    std::uint8_t mask() const override { return relay_ ? card_.coils() : card_.discrete_inputs(); }
    void store_mask(std::uint8_t mask) override {
        if (relay_) {
            card_.set_coils(mask);
        } else {
            card_.set_discrete_inputs(mask);
        }
    }
    // Exactly 1 means healthy, and any other value reads as an error. A client sees the same
    // register with FC03, start 3, quantity 1.
    bool healthy() const override { return card_.holding_register(3) == 1; }
    void store_health(bool ok) override { card_.set_holding_register(3, ok ? 1 : 0); }
    std::string describe_request(const Bytes& request) const override {
        return describe_modbus_request(request);
    }
    // The request is passed on because only it tells which relays or inputs the reply's bits stand
    // for.
    std::string describe_reply(const Bytes& request, const Bytes& reply) const override {
        return describe_modbus_reply(request, reply);
    }

    ModbusTcpCard card_;
};

class RunningTextCard final : public RunningEthernetCard {
  public:
    RunningTextCard(SimulatedCardKind kind, const EthernetCardOptions& options,
                    LinePrinter& printer)
        : RunningEthernetCard(kind == SimulatedCardKind::text_relay, printer),
          card_(relay_ ? TextCardKind::relay : TextCardKind::input, options.port) {
        // A text card has one mask for either kind, so no choice by `relay_` is needed as on the
        // Modbus card. Its configured fault is a refusal in place of an exception code.
        card_.set_mask(options.mask);
        TextCardFaults faults;
        faults.delivery = delivery_of(options);
        faults.refusal = options.refusal;
        card_.set_faults(faults);
        card_.set_idle_timeout(std::chrono::milliseconds(options.idle_timeout_ms));
        start_trace();
    }
    // Stopped before `card_` and the overrides go away, since the trace callback relies on them.
    ~RunningTextCard() override { card_.stop(); }

  private:
    LoopbackCardServer& server() override { return card_; }
    const LoopbackCardServer& server() const override { return card_; }
    std::string protocol() const override { return "de texto"; }
    std::string health_source() const override { return "IO= de STATUS"; }
    std::uint8_t mask() const override { return card_.mask(); }
    void store_mask(std::uint8_t mask) override { card_.set_mask(mask); }
    bool healthy() const override { return card_.io_ok(); }
    void store_health(bool ok) override { card_.set_io_ok(ok); }
    std::string describe_request(const Bytes& request) const override {
        // The line end is cut before the escaping, so "STATUS\r\n" is traced as "STATUS" without
        // \x groups at its end.
        return "\"" + printable(without_line_end(request)) + "\"";
    }
    std::string describe_reply(const Bytes&, const Bytes& reply) const override {
        return "\"" + printable(without_line_end(reply)) + "\"";
    }

    TextTcpCard card_;
};

}  // namespace

std::unique_ptr<RunningCard> start_simulated_ethernet_card(SimulatedCardKind kind,
                                                           const EthernetCardOptions& options,
                                                           LinePrinter& printer) {
    // Only the two Modbus kinds are named; whatever else arrives becomes a text card. The RTU bus
    // must therefore be sorted out by the caller, as start_simulated_card() does.
    if (kind == SimulatedCardKind::modbus_relay || kind == SimulatedCardKind::modbus_input) {
        return std::make_unique<RunningModbusCard>(kind, options, printer);
    }
    return std::make_unique<RunningTextCard>(kind, options, printer);
}

}  // namespace velquor::sim
