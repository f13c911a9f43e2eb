/*
 * Translates Qt's socket error codes into SystemFailure values through one stateless switch, where
 * codes without a case of their own become other.
 */
#include "net/qt_socket_failures.h"

namespace velquor {

SystemFailure socket_failure_of(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return SystemFailure::connection_refused;
        // Qt gives this code for an orderly close by the peer too, so connection_reset doesn't
        // prove that the connection was reset.
        case QAbstractSocket::RemoteHostClosedError:
            return SystemFailure::connection_reset;
        case QAbstractSocket::HostNotFoundError:
            return SystemFailure::host_not_found;
        case QAbstractSocket::SocketAccessError:
            return SystemFailure::permission_denied;
        case QAbstractSocket::SocketResourceError:
            return SystemFailure::out_of_resources;
        case QAbstractSocket::SocketTimeoutError:
            return SystemFailure::timed_out;
        // Qt reports an unreachable network and an unreachable host alike.
        case QAbstractSocket::NetworkError:
            return SystemFailure::network_unreachable;
        case QAbstractSocket::AddressInUseError:
            return SystemFailure::address_in_use;
        case QAbstractSocket::SocketAddressNotAvailableError:
            return SystemFailure::address_unavailable;
        case QAbstractSocket::UnsupportedSocketOperationError:
            return SystemFailure::not_supported;
        // A code that Qt adds later also lands here, and because of this default the compiler
        // won't warn about the missing case.
        default:
            return SystemFailure::other;
    }
}

}  // namespace velquor
