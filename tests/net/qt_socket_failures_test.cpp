// Qt's socket errors, as the builds that run their traffic through Qt's socket meet them, in the
// program's own words.
#include "net/qt_socket_failures.h"

#include <QMetaEnum>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using velquor::socket_failure_of;
using velquor::system_failure_text;

// Feeds Qt socket error codes through socket_failure_of and then system_failure_text, and compares
// the result with the complete expected wording. A parameter pairs one code with its text, and the
// single test body runs once per pair. Covering a further code therefore takes a new pair in the
// list below, not a new test.
class QtSocketFailure
    : public ::testing::TestWithParam<std::pair<QAbstractSocket::SocketError, std::string>> {};

TEST_P(QtSocketFailure, IsWordedInSpanish) {
    // The second argument plays the part of Qt's message. Since the whole string is compared, a
    // code with Spanish wording must come out without it.
    EXPECT_EQ(system_failure_text(socket_failure_of(GetParam().first), "Qt's own text"),
              GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, QtSocketFailure,
    ::testing::Values(
        std::pair{QAbstractSocket::SocketTimeoutError, std::string("Tiempo de espera agotado")},
        std::pair{QAbstractSocket::ConnectionRefusedError, std::string("Conexion rechazada")},
        std::pair{QAbstractSocket::HostNotFoundError, std::string("No se encontro el equipo")},
        std::pair{QAbstractSocket::NetworkError, std::string("Red inalcanzable")},
        std::pair{QAbstractSocket::SocketAccessError, std::string("Permiso denegado")},
        std::pair{QAbstractSocket::SocketResourceError, std::string("Sin recursos del sistema")},
        std::pair{QAbstractSocket::AddressInUseError, std::string("Direccion en uso")},
        std::pair{QAbstractSocket::SocketAddressNotAvailableError,
                  std::string("Direccion no disponible")},
        std::pair{QAbstractSocket::UnsupportedSocketOperationError,
                  std::string("Operacion no admitida")},
        std::pair{QAbstractSocket::RemoteHostClosedError,
                  std::string("Conexion reiniciada por el equipo")},
        // No wording of ours: Qt's text is kept, after ours.
        std::pair{QAbstractSocket::UnknownSocketError,
                  std::string("Error del sistema: Qt's own text")}),
    [](const auto& info) {
        // Names a case after its enumerator, such as HostNotFoundError. valueToKey gives null for
        // a value that is no enumerator, and a std::string must not be built from null, so list
        // real enumerators.
        return std::string(
            QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(info.param.first));
    });

}  // namespace
