// The connection on Qt's socket: the build's choice where POSIX sockets are missing, and with
// VELQUOR_QT_IO elsewhere.
#include "net/blocking_tcp_connection.h"

#include <QAbstractSocket>
#include <QTcpSocket>

#include <algorithm>
#include <climits>
#include <memory>

#include "common/errors.h"
#include "net/qt_socket_connect.h"

namespace velquor {

struct BlockingTcpConnection::Socket : QTcpSocket {};

namespace {

[[noreturn]] void raise_socket_error(const QTcpSocket& socket) {
    const std::string text = socket.errorString().toStdString();
    if (socket.error() == QAbstractSocket::SocketTimeoutError) {
        throw TimeoutError(text);
    }
    throw OsError(text);
}

}  // namespace

BlockingTcpConnection::BlockingTcpConnection(const std::string& host, std::uint16_t port,
                                             Options options)
    : socket_(std::make_unique<Socket>()) {
    socket_->setReadBufferSize(static_cast<qint64>(options.read_buffer_limit));
    connect_qt_socket(*socket_, host, port, options.connect_timeout_s);
    if (options.no_delay) {
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }
}

BlockingTcpConnection::~BlockingTcpConnection() {
    socket_->abort();
}

bool BlockingTcpConnection::send_all(std::string_view data, double timeout_s) {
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
    const int ms = wait_milliseconds(timeout_s);
    while (socket_->bytesToWrite() > 0) {
        if (!socket_->waitForBytesWritten(ms)) {
            if (peer_closed()) {
                return false;
            }
            raise_socket_error(*socket_);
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
    if (socket_->bytesAvailable() == 0) {
        if (socket_->state() != QAbstractSocket::ConnectedState) {
            if (socket_->error() == QAbstractSocket::RemoteHostClosedError ||
                socket_->error() == QAbstractSocket::UnknownSocketError) {
                return {};
            }
            raise_socket_error(*socket_);
        }
        if (!socket_->waitForReadyRead(wait_milliseconds(timeout_s)) &&
            socket_->bytesAvailable() == 0) {
            if (socket_->error() == QAbstractSocket::RemoteHostClosedError) {
                return {};
            }
            raise_socket_error(*socket_);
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
