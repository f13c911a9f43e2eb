// The connection on Qt's socket: the build's choice where POSIX sockets are missing, and with
// VELQUOR_QT_IO elsewhere.
#include "net/blocking_tcp_connection.h"

#include <QAbstractSocket>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <vector>

#include "common/errors.h"
#include "common/wait_time.h"
#include "net/host_lookup.h"
#include "net/qt_socket_failures.h"

namespace velquor {

struct BlockingTcpConnection::Socket : QTcpSocket {};

namespace {

[[noreturn]] void raise_socket_error(const QTcpSocket& socket) {
    const SystemFailure failure = socket_failure_of(socket.error());
    const std::string text = system_failure_text(failure, socket.errorString().toStdString());
    if (failure == SystemFailure::timed_out) {
        throw TimeoutError(text);
    }
    throw OsError(text);
}

// Connects to one address. Qt's own waitForConnected() gives up for good when its time runs out,
// so the connect runs in a local event loop instead, woken at least every slice to look at the
// deadline and the abort.
void connect_to(QTcpSocket& socket, const QHostAddress& address, std::uint16_t port,
                BlockingTcpConnection::Clock::time_point deadline, const RequestAbort* abort) {
    QEventLoop loop;
    QTimer slice;
    slice.setSingleShot(true);
    QObject::connect(&slice, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QAbstractSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    socket.connectToHost(address, port);
    try {
        while (socket.state() == QAbstractSocket::ConnectingState) {
            slice.start(request_wait_ms(deadline, abort));
            loop.exec();
        }
    } catch (...) {
        socket.abort();
        throw;
    }
    QObject::disconnect(&socket, nullptr, &loop, nullptr);
    if (socket.state() != QAbstractSocket::ConnectedState) {
        // Copy the error out before abort() resets it.
        const SystemFailure failure = socket_failure_of(socket.error());
        const std::string text = system_failure_text(failure, socket.errorString().toStdString());
        socket.abort();
        if (failure == SystemFailure::timed_out) {
            throw TimeoutError(text);
        }
        throw OsError(text);
    }
}

}  // namespace

BlockingTcpConnection::BlockingTcpConnection(const std::string& host, std::uint16_t port,
                                             Options options)
    : socket_(std::make_unique<Socket>()) {
    socket_->setReadBufferSize(static_cast<qint64>(options.read_buffer_limit));
    const auto deadline = Clock::now() + bounded_wait(options.connect_timeout_s);
    const std::vector<QHostAddress> addresses = look_up_host(host, deadline, options.abort);
    // Each address in turn, as long as time is left; a time-out or an abort ends the connect,
    // any other failure moves on to the next address and is reported when none is left.
    std::optional<OsError> failure;
    for (const QHostAddress& address : addresses) {
        try {
            connect_to(*socket_, address, port, deadline, options.abort);
            failure.reset();
            break;
        } catch (const TimeoutError&) {
            throw;
        } catch (const AbortedError&) {
            throw;
        } catch (const OsError& error) {
            failure = error;
        }
    }
    if (failure) {
        throw *failure;
    }
    if (options.no_delay) {
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }
}

BlockingTcpConnection::~BlockingTcpConnection() {
    socket_->abort();
}

bool BlockingTcpConnection::send_all(std::string_view data, Clock::time_point deadline,
                                     const RequestAbort* abort) {
    // Qt notices a close by the peer only while it waits on the socket, so the close (or the reset
    // that a write into a closed connection provokes) shows here as often as at the receive.
    const auto peer_closed = [this] {
        return socket_->error() == QAbstractSocket::RemoteHostClosedError ||
               (socket_->state() != QAbstractSocket::ConnectedState &&
                socket_->error() == QAbstractSocket::UnknownSocketError);
    };
    const auto size = static_cast<qint64>(data.size());
    if (socket_->write(data.data(), size) != size) {
        if (peer_closed()) {
            return false;
        }
        raise_socket_error(*socket_);
    }
    while (socket_->bytesToWrite() > 0) {
        // A slice that runs out leaves the socket as it was; only another error ends the send.
        if (!socket_->waitForBytesWritten(request_wait_ms(deadline, abort)) &&
            socket_->error() != QAbstractSocket::SocketTimeoutError) {
            if (peer_closed()) {
                return false;
            }
            raise_socket_error(*socket_);
        }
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
    while (socket_->bytesAvailable() == 0) {
        if (socket_->state() != QAbstractSocket::ConnectedState) {
            if (socket_->error() == QAbstractSocket::RemoteHostClosedError ||
                socket_->error() == QAbstractSocket::UnknownSocketError) {
                return {};
            }
            raise_socket_error(*socket_);
        }
        if (!socket_->waitForReadyRead(request_wait_ms(deadline, abort)) &&
            socket_->bytesAvailable() == 0) {
            if (socket_->error() == QAbstractSocket::RemoteHostClosedError) {
                return {};
            }
            // A slice that runs out leaves the socket as it was: wait again, or end at the
            // deadline.
            if (socket_->error() != QAbstractSocket::SocketTimeoutError) {
                raise_socket_error(*socket_);
            }
        }
    }
    const qint64 wanted = std::min<qint64>(
        static_cast<qint64>(std::min<std::size_t>(max_bytes, INT_MAX)), socket_->bytesAvailable());
    Bytes bytes(static_cast<std::size_t>(wanted));
    const qint64 got = socket_->read(reinterpret_cast<char*>(bytes.data()), wanted);
    if (got < 0) {
        raise_socket_error(*socket_);
    }
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

}  // namespace velquor
