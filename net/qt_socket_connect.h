#pragma once
// The connect step both socket back ends share: Qt resolves the name and connects within the
// time-out, and names each failure in its own words.

#include <cstdint>
#include <string>

class QTcpSocket;

namespace velquor {

// Connects socket to host:port. TimeoutError when the connect time-out passes, OsError for every
// other failure (refused, unknown host, unreachable), both with Qt's text; the socket is left
// unconnected then.
void connect_qt_socket(QTcpSocket& socket, const std::string& host, std::uint16_t port,
                       double timeout_s);

}  // namespace velquor
