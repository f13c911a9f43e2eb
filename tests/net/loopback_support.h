#pragma once
// Small helpers of the net tests: byte strings written as text, a loopback port that nothing
// listens on, and one whose connects hang.

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "sim/net/loopback_sockets.h"

namespace velquor::testing {

inline Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// A port of 127.0.0.1 that was bound a moment ago and is closed now, so a connect to it is
// refused at once.
inline std::uint16_t closed_loopback_port() {
    const int fd = sim::sockets::open_stream_socket();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sim::sockets::Length length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no loopback port");
    }
    sim::sockets::close_socket(fd);
    return ntohs(address.sin_port);
}

// A listener on 127.0.0.1 whose queue of pending connections is full and never taken: the
// system drops every further connection request, so a connect to it waits until it gives up, as
// a connect to a card that does not answer at all.
class StalledListener {
  public:
    StalledListener() {
        listener_ = sim::sockets::open_stream_socket();
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sim::sockets::Length length = sizeof address;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no loopback listener");
        }
        port_ = ntohs(address.sin_port);
        for (int i = 0; i < 3; ++i) {
            const int fd = sim::sockets::open_stream_socket();
            sim::sockets::set_nonblocking(fd);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers_.push_back(fd);
        }
    }
    ~StalledListener() {
        for (const int fd : fillers_) {
            sim::sockets::close_socket(fd);
        }
        sim::sockets::close_socket(listener_);
    }
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;

    std::uint16_t port() const { return port_; }

  private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::vector<int> fillers_;
};

}  // namespace velquor::testing
