#include "net/blocking_tcp_connection.h"

#include <QAbstractSocket>
#include <QString>
#include <QTcpSocket>

#include <chrono>

#include "common/errors.h"
#include "common/wait_time.h"
#include "net/qt_socket_connect.h"

namespace velquor {

void connect_qt_socket(QTcpSocket& socket, const std::string& host, std::uint16_t port,
                       double timeout_s) {
    socket.connectToHost(QString::fromStdString(host), port);
    if (!socket.waitForConnected(wait_milliseconds(timeout_s))) {
        // Copy the error out before abort() resets it.
        const auto error = socket.error();
        const std::string text = socket.errorString().toStdString();
        socket.abort();
        if (error == QAbstractSocket::SocketTimeoutError) {
            throw TimeoutError(text);
        }
        throw OsError(text);
    }
}

int wait_milliseconds(double seconds) {
    // Whole milliseconds rounded up, so a short remaining time still waits; LONGEST_WAIT is
    // INT_MAX milliseconds, so the count always fits.
    const auto wait = bounded_wait(seconds);
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait);
    return static_cast<int>(ms.count());
}

}  // namespace velquor
