#pragma once
// Small helpers of the net tests: byte strings written as text, and a loopback port that nothing
// listens on.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "common/bytes.h"

namespace velquor::testing {

inline Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// A port of 127.0.0.1 that was bound a moment ago and is closed now, so a connect to it is
// refused at once.
inline std::uint16_t closed_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no loopback port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace velquor::testing
