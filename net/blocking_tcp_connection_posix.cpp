// The connection on a plain POSIX descriptor, from the connect on; only the name lookup is
// shared with the Qt back end.
#include <QHostAddress>

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/system_failures.h"
#include "common/wait_time.h"
#include "net/blocking_tcp_connection.h"
#include "net/host_lookup.h"

namespace velquor {

namespace {

using Clock = BlockingTcpConnection::Clock;

// Taken per receive when the caller sets no limit of its own: more than any reply of the cards.
constexpr std::size_t kDefaultReadAhead = 4096;

[[noreturn]] void raise_errno(int error) {
    if (error == ETIMEDOUT) {
        throw TimeoutError(socket_errno_text(error));
    }
    throw OsError(socket_errno_text(error));
}

bool peer_gone(int error) {
    return error == EPIPE || error == ECONNRESET;
}

// Waits until fd is ready for `events`; throws at the deadline or the abort's cutoff. A signal
// does not cut the wait short.
void wait_ready(int fd, short events, Clock::time_point deadline, const RequestAbort* abort) {
    for (;;) {
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, request_wait_ms(deadline, abort));
        if (ready > 0) {
            return;
        }
        if (ready < 0 && errno != EINTR) {
            raise_errno(errno);
        }
    }
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

socklen_t socket_address(const QHostAddress& address, std::uint16_t port, sockaddr_storage& out) {
    out = {};
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(out);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&v6.sin6_addr, &bytes, sizeof v6.sin6_addr);
        // A link-local address names its interface by number or by name ("fe80::1%eth0").
        const QString scope = address.scopeId();
        bool numbered = false;
        v6.sin6_scope_id = scope.toUInt(&numbered);
        if (!numbered && !scope.isEmpty()) {
            v6.sin6_scope_id = ::if_nametoindex(scope.toLocal8Bit().constData());
        }
        return sizeof v6;
    }
    auto& v4 = reinterpret_cast<sockaddr_in&>(out);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    v4.sin_addr.s_addr = htonl(address.toIPv4Address());
    return sizeof v4;
}

// A connected, non-blocking descriptor to address:port.
int connect_to(const QHostAddress& address, std::uint16_t port, Clock::time_point deadline,
               const RequestAbort* abort) {
    sockaddr_storage target{};
    const socklen_t length = socket_address(address, port, target);
    Descriptor fd(::socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        raise_errno(errno);
    }
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&target), length) != 0) {
        // EINTR leaves the connect going on, as EINPROGRESS does.
        if (errno != EINPROGRESS && errno != EINTR) {
            raise_errno(errno);
        }
        wait_ready(fd.get(), POLLOUT, deadline, abort);
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
            raise_errno(errno);
        }
        if (error != 0) {
            raise_errno(error);
        }
    }
    return fd.release();
}

}  // namespace

struct BlockingTcpConnection::Socket {
    ~Socket() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    int fd = -1;
    std::size_t read_ahead = kDefaultReadAhead;
    // Bytes taken off the system but not yet handed to the reader.
    Bytes ahead;
    std::size_t ahead_at = 0;
};

BlockingTcpConnection::BlockingTcpConnection(const std::string& host, std::uint16_t port,
                                             Options options)
    : socket_(std::make_unique<Socket>()) {
    if (options.read_buffer_limit > 0) {
        socket_->read_ahead = options.read_buffer_limit;
    }
    const auto deadline = Clock::now() + bounded_wait(options.connect_timeout_s);
    const std::vector<QHostAddress> addresses = look_up_host(host, deadline, options.abort);
    // Each address in turn, as long as time is left; a time-out or an abort ends the connect,
    // any other failure moves on to the next address and is reported when none is left.
    std::optional<OsError> failure;
    for (const QHostAddress& address : addresses) {
        try {
            socket_->fd = connect_to(address, port, deadline, options.abort);
            break;
        } catch (const TimeoutError&) {
            throw;
        } catch (const AbortedError&) {
            throw;
        } catch (const OsError& error) {
            failure = error;
        }
    }
    if (socket_->fd < 0) {
        throw failure.value_or(OsError(system_failure_text(SystemFailure::host_not_found)));
    }
    if (options.no_delay) {
        const int on = 1;
        ::setsockopt(socket_->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
}

BlockingTcpConnection::~BlockingTcpConnection() = default;

bool BlockingTcpConnection::send_all(std::string_view data, Clock::time_point deadline,
                                     const RequestAbort* abort) {
    const char* next = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t sent = ::send(socket_->fd, next, left, MSG_NOSIGNAL);
        if (sent >= 0) {
            next += sent;
            left -= static_cast<std::size_t>(sent);
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (peer_gone(errno)) {
            return false;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            raise_errno(errno);
        }
        wait_ready(socket_->fd, POLLOUT, deadline, abort);
    }
    return true;
}

bool BlockingTcpConnection::send_all(const Bytes& data, Clock::time_point deadline,
                                     const RequestAbort* abort) {
    return send_all(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                    deadline, abort);
}

Bytes BlockingTcpConnection::receive_some(std::size_t max_bytes, Clock::time_point deadline,
                                          const RequestAbort* abort) {
    if (max_bytes == 0) {
        return {};
    }
    Socket& s = *socket_;
    if (s.ahead_at == s.ahead.size()) {
        // The buffer keeps its room from one receive to the next; until bytes are in, it holds
        // nothing for the reader, also when the wait ends in an error.
        s.ahead.resize(s.read_ahead);
        s.ahead_at = s.ahead.size();
        for (;;) {
            wait_ready(s.fd, POLLIN, deadline, abort);
            const ssize_t got = ::recv(s.fd, s.ahead.data(), s.ahead.size(), 0);
            if (got > 0) {
                s.ahead.resize(static_cast<std::size_t>(got));
                s.ahead_at = 0;
                break;
            }
            const int error = errno;
            if (got < 0 && (error == EINTR || error == EAGAIN || error == EWOULDBLOCK)) {
                continue;
            }
            // An end of stream, or a reset: the card is gone either way.
            if (got == 0 || peer_gone(error)) {
                return {};
            }
            raise_errno(error);
        }
    }
    const std::size_t take = std::min(max_bytes, s.ahead.size() - s.ahead_at);
    const auto first = s.ahead.begin() + static_cast<std::ptrdiff_t>(s.ahead_at);
    Bytes bytes(first, first + static_cast<std::ptrdiff_t>(take));
    s.ahead_at += take;
    return bytes;
}

}  // namespace velquor
