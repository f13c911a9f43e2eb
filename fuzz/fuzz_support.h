#pragma once
// Small pieces shared by the fuzz targets: the input layout of "a byte stream in pieces", a
// property check that stops the run with a readable reason, and a CRC written apart from the
// program's own so a fault in one cannot hide a fault in the other.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"

namespace velquor::fuzz {

// A broken property ends the run like a crash, so libFuzzer keeps the input that broke it.
[[noreturn]] inline void property_failed(const char* what, const std::string& detail) {
    std::fprintf(stderr, "\n*** property failed: %s\n    %s\n", what, detail.c_str());
    std::abort();
}

#define FUZZ_CHECK(condition, detail)                               \
    do {                                                            \
        if (!(condition)) {                                         \
            ::velquor::fuzz::property_failed(#condition, (detail)); \
        }                                                           \
    } while (false)

// Reads the fuzz input front to back.
class InputReader {
  public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t u16() {
        const std::uint16_t high = byte();
        return static_cast<std::uint16_t>((high << 8) | byte());
    }
    std::uint64_t u64() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) {
            value = (value << 8) | byte();
        }
        return value;
    }
    // Up to n bytes (fewer at the end of the input).
    Bytes take(std::size_t n) {
        const std::size_t count = std::min(n, size_ - std::min(at_, size_));
        Bytes out(data_ + at_, data_ + at_ + count);
        at_ += count;
        return out;
    }
    Bytes rest() { return take(size_); }
    // A text field: a length byte, then that many bytes.
    std::string text() {
        const Bytes bytes = take(byte());
        return std::string(bytes.begin(), bytes.end());
    }

    // The rest of the input as arriving pieces: each piece is a length byte followed by that many
    // bytes (the last one may be cut short by the end of the input). A length of 0 is a poll at
    // which nothing arrives.
    std::vector<Bytes> pieces() {
        std::vector<Bytes> out;
        while (!empty()) {
            out.push_back(take(byte()));
        }
        return out;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// CRC-16/MODBUS bit by bit.
inline std::uint16_t reference_crc(const std::uint8_t* data, std::size_t size) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

inline std::string printable(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 32 && code < 127) {
            out.push_back(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
            out += escaped;
        }
    }
    return out;
}

inline std::string hex_text(const Bytes& bytes) {
    std::string out;
    for (const std::uint8_t b : bytes) {
        char two[4];
        std::snprintf(two, sizeof two, out.empty() ? "%02X" : " %02X", b);
        out += two;
    }
    return out;
}

}  // namespace velquor::fuzz
