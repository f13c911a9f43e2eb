#pragma once
// The few socket calls the simulated Ethernet cards make, alike on POSIX systems and on Winsock,
// so one card server serves both. A socket is an int: -1 is none, and a Winsock handle fits, as
// every kernel handle does in its low 32 bits.

#include <cstddef>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
// <excpt.h>, which these pull in, renames every later "exception_code" (the Modbus card's fault
// among them) for an old compiler's sake.
#undef exception_code
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace velquor::sim::sockets {

#ifdef _WIN32

using Length = int;

inline int last_error() {
    return ::WSAGetLastError();
}

inline std::string error_text(int error) {
    return "error de Winsock " + std::to_string(error);
}

// Winsock is started once per process, before the first socket.
inline int open_stream_socket() {
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) {
        return -1;
    }
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}

inline void set_nonblocking(int s) {
    u_long on = 1;
    ::ioctlsocket(static_cast<SOCKET>(s), FIONBIO, &on);
}

inline int accept_from(int listener, bool nonblocking) {
    const SOCKET s = ::accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) {
        return -1;
    }
    if (nonblocking) {
        set_nonblocking(static_cast<int>(s));
    }
    return static_cast<int>(s);
}

inline void close_socket(int s) {
    ::closesocket(static_cast<SOCKET>(s));
}

inline void shut_down(int s) {
    ::shutdown(static_cast<SOCKET>(s), SD_BOTH);
}

// Winsock's SO_REUSEADDR would let a second listener take the same port; its listeners rebind
// after a close without it.
inline void allow_quick_rebind(int) {}

// poll() of one socket: >0 when `events` came, 0 on time-out, <0 on failure.
inline int poll_one(int s, short events, int timeout_ms, short* revents = nullptr) {
    WSAPOLLFD watched{static_cast<SOCKET>(s), events, 0};
    const int ready = ::WSAPoll(&watched, 1, timeout_ms);
    if (revents != nullptr) {
        *revents = watched.revents;
    }
    return ready;
}

inline long send_some(int s, const void* data, std::size_t size) {
    return ::send(static_cast<SOCKET>(s), static_cast<const char*>(data), static_cast<int>(size),
                  0);
}

inline long receive_some(int s, void* data, std::size_t size) {
    return ::recv(static_cast<SOCKET>(s), static_cast<char*>(data), static_cast<int>(size), 0);
}

inline bool try_again(int error) {
    return error == WSAEWOULDBLOCK || error == WSAEINTR;
}

// accept() refusals that last until some connection ends: retrying at once would only spin.
inline bool out_of_resources(int error) {
    return error == WSAEMFILE || error == WSAENOBUFS;
}

inline void set_no_delay(int s) {
    const int on = 1;
    ::setsockopt(static_cast<SOCKET>(s), IPPROTO_TCP, TCP_NODELAY,
                 reinterpret_cast<const char*>(&on), sizeof on);
}

#else

using Length = socklen_t;

inline int last_error() {
    return errno;
}

inline std::string error_text(int error) {
    return std::strerror(error);
}

inline int open_stream_socket() {
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

inline void set_nonblocking(int s) {
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
}

inline int accept_from(int listener, bool nonblocking) {
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0));
}

inline void close_socket(int s) {
    ::close(s);
}

inline void shut_down(int s) {
    ::shutdown(s, SHUT_RDWR);
}

// A port whose last connection still lingers in TIME_WAIT can be listened on again at once.
inline void allow_quick_rebind(int s) {
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

inline int poll_one(int s, short events, int timeout_ms, short* revents = nullptr) {
    pollfd watched{s, events, 0};
    const int ready = ::poll(&watched, 1, timeout_ms);
    if (revents != nullptr) {
        *revents = watched.revents;
    }
    return ready;
}

inline long send_some(int s, const void* data, std::size_t size) {
    return ::send(s, data, size, MSG_NOSIGNAL);
}

inline long receive_some(int s, void* data, std::size_t size) {
    return ::recv(s, data, size, 0);
}

inline bool try_again(int error) {
    return error == EAGAIN || error == EINTR;
}

inline bool out_of_resources(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

inline void set_no_delay(int s) {
    const int on = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

#endif

}  // namespace velquor::sim::sockets
