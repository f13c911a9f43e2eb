/*
 * Splits and joins 16-bit fields by shifting, so the host's own byte order never matters, and
 * renders bytes as text through hex2.
 */
#include "common/bytes.h"

#include "common/hex_number.h"

namespace velquor {

// `at + 1` must lie inside `bytes`, as operator[] checks nothing; 0x01, 0x0F give 0x010F.
std::uint16_t get_u16(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

void put_u16(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

std::string hex_dump(const Bytes& bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) {
            out.push_back(' ');
        }
        out += hex2(bytes[i]);
    }
    return out;
}

}  // namespace velquor
