/*
 * Answers Modbus TCP requests from a small set of coils, inputs and registers, and can spoil the
 * replies on demand. The base class's connection threads call request_length() to cut a frame from
 * the stream and respond() to answer it; respond() strips the header, lets carry_out() act on the
 * objects and wraps the result in a new header, with any active fault applied on the way. Objects
 * and faults share state_mutex_, so requests from different connections are carried out one at a
 * time, and so are the setters.
 */
#include "sim/net/modbus_tcp_card.h"

#include <utility>

namespace velquor::sim {

namespace {

// Transaction id, protocol id and length field of two bytes each, then the unit id at offset 6.
constexpr std::size_t kHeaderSize = 7;
constexpr std::uint8_t kIllegalFunction = 0x01;
constexpr std::uint8_t kIllegalAddress = 0x02;
constexpr std::uint8_t kIllegalValue = 0x03;

// The top bit marks a refusal: function 0x03 with code 0x02 becomes the bytes 83 02.
Bytes exception(std::uint8_t function, std::uint8_t code) {
    return {static_cast<std::uint8_t>(function | 0x80), code};
}

// Bits start .. start + quantity - 1 of an eight-bit object, packed from bit 0.
Bytes read_bits(std::uint8_t function, std::uint8_t bits, const Bytes& pdu) {
    const std::uint16_t start = get_u16(pdu, 1);
    const std::uint16_t quantity = get_u16(pdu, 3);
    // The sum is computed as int, so start 65535 with quantity 1 gives 65536 and is refused
    // instead of wrapping to 0.
    if (quantity < 1 || start + quantity > 8) {
        return exception(function, kIllegalAddress);
    }
    // With bits 10110100, start 2 and quantity 3 the mask is 00000111 and the result 00000101.
    // Quantity 8 gives a full mask of 255.
    const auto mask = static_cast<std::uint8_t>((1u << quantity) - 1u);
    return {function, 1, static_cast<std::uint8_t>((bits >> start) & mask)};
}

}  // namespace

ModbusTcpCard::ModbusTcpCard(ModbusCardKind kind, std::uint16_t reported_unit_id,
                             std::uint16_t listen_port)
    : LoopbackCardServer(listen_port), kind_(kind) {
    if (kind_ == ModbusCardKind::relay) {
        // Register 0 is a filler for this kind, keeping the others at their addresses; carry_out()
        // refuses to read it.
        registers_ = {0, reported_unit_id, kReportedPort, 1};
    } else {
        registers_ = {0x0100, reported_unit_id, kReportedPort, 1};
    }
    start();
}

ModbusTcpCard::~ModbusTcpCard() {
    stop();
}

std::uint8_t ModbusTcpCard::coils() const {
    std::lock_guard lock(state_mutex_);
    return coils_;
}

void ModbusTcpCard::set_coils(std::uint8_t mask) {
    std::lock_guard lock(state_mutex_);
    coils_ = mask;
}

std::uint8_t ModbusTcpCard::discrete_inputs() const {
    std::lock_guard lock(state_mutex_);
    return inputs_;
}

void ModbusTcpCard::set_discrete_inputs(std::uint8_t mask) {
    std::lock_guard lock(state_mutex_);
    inputs_ = mask;
}

std::uint16_t ModbusTcpCard::holding_register(std::size_t address) const {
    std::lock_guard lock(state_mutex_);
    // at() throws std::out_of_range for an address the card does not have.
    return registers_.at(address);
}

void ModbusTcpCard::set_holding_register(std::size_t address, std::uint16_t value) {
    std::lock_guard lock(state_mutex_);
    registers_.at(address) = value;
}

void ModbusTcpCard::set_faults(ModbusCardFaults faults) {
    std::lock_guard lock(state_mutex_);
    // Replaces the whole set, including what was left of the times countdown.
    faults_ = std::move(faults);
}

std::size_t ModbusTcpCard::request_length(const Bytes& pending) const {
    if (pending.size() < kHeaderSize) {
        return 0;
    }
    // The length field counts the unit id and the PDU but not the six bytes up to its own end: a
    // value of 6 means a frame of 12 bytes, and 0 is returned until all 12 are there.
    const std::size_t total = 6 + get_u16(pending, 4);
    // A length field of 0 would frame fewer bytes than the header itself; take the header alone.
    const std::size_t length = std::max(total, kHeaderSize);
    return pending.size() >= length ? length : 0;
}

// Carries the request out on the card's objects; called with state_mutex_ held.
Bytes ModbusTcpCard::carry_out(const Bytes& pdu) {
    if (pdu.empty()) {
        return exception(0, kIllegalFunction);
    }
    const std::uint8_t function = pdu[0];
    const bool relay = kind_ == ModbusCardKind::relay;
    // A known function with a PDU of the wrong size, or one meant for the other kind of card,
    // matches no branch and ends as an illegal function at the bottom.
    if (function == 0x01 && relay && pdu.size() == 5) {
        return read_bits(function, coils_, pdu);
    }
    if (function == 0x02 && !relay && pdu.size() == 5) {
        return read_bits(function, inputs_, pdu);
    }
    if (function == 0x03 && pdu.size() == 5) {
        const std::uint16_t address = get_u16(pdu, 1);
        const std::uint16_t quantity = get_u16(pdu, 3);
        const std::uint16_t first = relay ? 1 : 0;
        if (quantity < 1 || address < first || address + quantity > registers_.size()) {
            return exception(function, kIllegalAddress);
        }
        // Two bytes per register: quantity 2 gives a byte count of 4.
        Bytes reply{function, static_cast<std::uint8_t>(2 * quantity)};
        for (std::size_t i = 0; i < quantity; ++i) {
            put_u16(reply, registers_[address + i]);
        }
        return reply;
    }
    if (function == 0x0F && relay && pdu.size() >= 6) {
        const std::uint16_t start = get_u16(pdu, 1);
        const std::uint16_t quantity = get_u16(pdu, 3);
        const std::uint8_t byte_count = pdu[5];
        if (quantity < 1 || start + quantity > 8) {
            return exception(function, kIllegalAddress);
        }
        // Checked after the range, so a request wrong in both ways is refused for its address.
        if (byte_count != 1 || pdu.size() != 7) {
            return exception(function, kIllegalValue);
        }
        // Start 2 and quantity 3 give the field 00011100. With coils 11110000 and data 00000101
        // the result is 11110100: coils outside the field keep their state, and data bits beyond
        // quantity are dropped.
        const auto field = static_cast<std::uint8_t>(((1u << quantity) - 1u) << start);
        coils_ = static_cast<std::uint8_t>((coils_ & ~field) | ((pdu[6] << start) & field));
        return Bytes(pdu.begin(), pdu.begin() + 5);
    }
    return exception(function, kIllegalFunction);
}

LoopbackCardServer::Reply ModbusTcpCard::respond(const Bytes& request) {
    std::lock_guard lock(state_mutex_);
    // request_length() never frames fewer than kHeaderSize bytes, so the offset is valid; a bare
    // header gives an empty PDU.
    const Bytes pdu(request.begin() + kHeaderSize, request.end());
    const std::uint8_t function = pdu.empty() ? 0 : pdu[0];

    // The when callback runs with state_mutex_ held, so it should stay clear of the card's
    // accessors, which lock the same mutex. Only requests it matches use up times: with times 2
    // the first two matches are faulty and the third is answered normally.
    bool faulty = !faults_.when || faults_.when(request);
    if (faulty && faults_.times) {
        if (*faults_.times == 0) {
            faulty = false;
        } else {
            --*faults_.times;
        }
    }
    const ModbusCardFaults none;
    const ModbusCardFaults& fault = faulty ? faults_ : none;

    Bytes reply_pdu;
    // Both exception faults skip carry_out(), so the card's objects stay as they were. The
    // reply_pdu fault replaces only the answer: a coil write still takes effect.
    if (fault.exception_code) {
        reply_pdu = exception(function, *fault.exception_code);
    } else if (fault.exception_without_code) {
        reply_pdu = {static_cast<std::uint8_t>(function | 0x80)};
    } else {
        reply_pdu = carry_out(pdu);
        if (fault.reply_pdu) {
            reply_pdu = *fault.reply_pdu;
        }
    }

    Bytes reply;
    // The cast keeps 16 bits, so id 65535 with an offset of 1 comes back as 0.
    put_u16(reply, static_cast<std::uint16_t>(get_u16(request, 0) + fault.transaction_id_offset));
    put_u16(reply, fault.protocol_id.value_or(0));
    // One more than the PDU, for the unit id. A length_field fault changes this number alone, not
    // the bytes that follow.
    put_u16(reply, fault.length_field.value_or(static_cast<std::uint16_t>(reply_pdu.size() + 1)));
    reply.push_back(fault.unit_id.value_or(request[6]));
    reply.insert(reply.end(), reply_pdu.begin(), reply_pdu.end());
    // The delivery is copied and acted on after this returns, so a slow reply does not keep
    // state_mutex_ locked.
    return Reply{std::move(reply), fault.delivery};
}

}  // namespace velquor::sim
