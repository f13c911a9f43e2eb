/*
 * Builds the RTU requests as raw bytes and checks the CRC of frames. The builders lay out address,
 * function and data, then pass through add_crc, which shares modbus_crc with has_valid_crc.
 */
#include "rtu/frames.h"

namespace velquor::rtu {

const std::map<int, int> RS485_BAUD_CODE = [] {
    std::map<int, int> codes;
    for (std::size_t code = 0; code < RS485_BAUD_RATES.size(); ++code) {
        // The index becomes the code, so 9600 maps to 3; reordering the rates would change what is
        // sent to the cards.
        codes.emplace(RS485_BAUD_RATES[code], static_cast<int>(code));
    }
    return codes;
}();

std::uint16_t modbus_crc(const std::uint8_t* data, std::size_t size) {
    // Empty input returns this starting value unchanged.
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001U)
                                  : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

std::uint16_t modbus_crc(const Bytes& data) {
    return modbus_crc(data.data(), data.size());
}

Bytes add_crc(const Bytes& body) {
    const std::uint16_t crc = modbus_crc(body);
    Bytes frame = body;
    // A CRC of 0x1234 is sent as 34 12.
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

bool has_valid_crc(const Bytes& frame) {
    if (frame.size() < 2) {
        return false;
    }
    // A frame of just two bytes has an empty body and passes only as FF FF.
    const std::size_t body = frame.size() - 2;
    const auto received = static_cast<std::uint16_t>(frame[body] | (frame[body + 1] << 8));
    return modbus_crc(frame.data(), body) == received;
}

Bytes build_read_holding_register_request(std::uint8_t slave_id, std::uint16_t register_address) {
    // The closing 00 01 asks for one register.
    return add_crc({slave_id, FC_READ_HOLDING_REGISTERS,
                    static_cast<std::uint8_t>(register_address >> 8),
                    static_cast<std::uint8_t>(register_address & 0xFF), 0x00, 0x01});
}

Bytes build_baud_broadcast_request(std::uint8_t baud_code) {
    return add_crc({BROADCAST_ADDRESS, FC_WRITE_SINGLE_REGISTER,
                    static_cast<std::uint8_t>(BAUD_RATE_REGISTER >> 8),
                    static_cast<std::uint8_t>(BAUD_RATE_REGISTER & 0xFF), 0x00, baud_code});
}

Bytes build_write_relay_mask_request(std::uint8_t slave_id, unsigned int mask) {
    // Writes eight coils from address 0, lowest bit first: mask 0x05 turns on the first and third
    // and turns the rest off.
    return add_crc({slave_id, FC_WRITE_MULTIPLE_COILS, 0x00, 0x00, 0x00, 0x08, 0x01,
                    static_cast<std::uint8_t>(mask & 0xFFU)});
}

}  // namespace velquor::rtu
