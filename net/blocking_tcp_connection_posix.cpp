// The connection on a plain POSIX descriptor: Qt connects, then the descriptor is taken over.
#include <QTcpSocket>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/errors.h"
#include "common/wait_time.h"
#include "net/blocking_tcp_connection.h"
#include "net/qt_socket_connect.h"

namespace velquor {

namespace {

using Clock = std::chrono::steady_clock;

// Qt's words for the same failure, so the messages do not depend on the back end.
constexpr const char* kTimedOut = "Socket operation timed out";
// Taken per receive when the caller sets no limit of its own: more than any reply of the cards.
constexpr std::size_t kDefaultReadAhead = 4096;

[[noreturn]] void raise_errno(int error) {
    throw OsError(std::strerror(error));
}

bool peer_gone(int error) {
    return error == EPIPE || error == ECONNRESET;
}

// Waits until fd is ready for `events` or the time passes (false). A signal does not cut the wait
// short; the remaining time is waited again.
bool wait_ready(int fd, short events, double timeout_s) {
    const auto deadline = Clock::now() + bounded_wait(timeout_s);
    int ms = wait_milliseconds(timeout_s);
    for (;;) {
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, ms);
        if (ready > 0) {
            return true;
        }
        if (ready == 0) {
            return false;
        }
        if (errno != EINTR) {
            raise_errno(errno);
        }
        ms = wait_milliseconds(std::chrono::duration<double>(deadline - Clock::now()).count());
    }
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
    QTcpSocket connector;
    connect_qt_socket(connector, host, port, options.connect_timeout_s);
    // The duplicate shares the connection (and its non-blocking mode); Qt's abort() then closes
    // only its own descriptor, without a shutdown.
    socket_->fd = ::fcntl(static_cast<int>(connector.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    const int error = errno;
    connector.abort();
    if (socket_->fd < 0) {
        raise_errno(error);
    }
    if (options.no_delay) {
        const int on = 1;
        ::setsockopt(socket_->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
}

BlockingTcpConnection::~BlockingTcpConnection() = default;

bool BlockingTcpConnection::send_all(std::string_view data, double timeout_s) {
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
        if (!wait_ready(socket_->fd, POLLOUT, timeout_s)) {
            throw TimeoutError(kTimedOut);
        }
    }
    return true;
}

bool BlockingTcpConnection::send_all(const Bytes& data, double timeout_s) {
    return send_all(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                    timeout_s);
}

Bytes BlockingTcpConnection::receive_some(std::size_t max_bytes, double timeout_s) {
    if (max_bytes == 0) {
        return {};
    }
    Socket& s = *socket_;
    if (s.ahead_at == s.ahead.size()) {
        s.ahead.resize(s.read_ahead);
        s.ahead_at = 0;
        for (;;) {
            if (!wait_ready(s.fd, POLLIN, timeout_s)) {
                s.ahead.clear();
                throw TimeoutError(kTimedOut);
            }
            const ssize_t got = ::recv(s.fd, s.ahead.data(), s.ahead.size(), 0);
            if (got > 0) {
                s.ahead.resize(static_cast<std::size_t>(got));
                break;
            }
            const int error = errno;
            if (got < 0 && (error == EINTR || error == EAGAIN || error == EWOULDBLOCK)) {
                continue;
            }
            s.ahead.clear();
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
