#pragma once
// The bytes a handle port (POSIX or Windows) has read from its line and not yet handed out, and
// the read of the SerialPort interface over them: up to n bytes, fewer only when the read
// time-out passes first.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
#include "common/wait_time.h"

namespace velquor::rtu {

class ReceiveBuffer {
  public:
    std::size_t size() const { return bytes_.size() - at_; }
    void clear() {
        bytes_.clear();
        at_ = 0;
    }
    // Room for up to `n` more bytes, to be filled and then kept with keep(n, got).
    std::uint8_t* room(std::size_t n) {
        if (at_ == bytes_.size()) {
            clear();
        }
        bytes_.resize(bytes_.size() + n);
        return bytes_.data() + bytes_.size() - n;
    }
    // Keeps `got` of the `n` bytes of room last asked for.
    void keep(std::size_t n, std::size_t got) { bytes_.resize(bytes_.size() - n + got); }
    Bytes take(std::size_t n) {
        const std::size_t taken = std::min(n, size());
        const auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(at_);
        Bytes out(first, first + static_cast<std::ptrdiff_t>(taken));
        at_ += taken;
        return out;
    }

  private:
    Bytes bytes_;
    std::size_t at_ = 0;
};

// Up to `n` bytes from `buffer`, calling `fill(wait_ms)` to wait for more (at most wait_ms) until
// `n` are in or `limit` has passed.
template <class Fill>
Bytes read_within(ReceiveBuffer& buffer, std::size_t n, std::chrono::milliseconds limit,
                  Fill&& fill) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (buffer.size() < n) {
        const int left = wait_call_milliseconds(deadline - std::chrono::steady_clock::now());
        if (left == 0) {
            break;
        }
        fill(left);
    }
    return buffer.take(n);
}

}  // namespace velquor::rtu
