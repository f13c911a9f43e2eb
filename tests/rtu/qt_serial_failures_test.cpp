// Qt's serial-port errors, as the builds that run their traffic through Qt's port meet them, in
// the program's own words.
#include <QMetaEnum>

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "rtu/qt_serial_port.h"

namespace {

// Windows denies a port that another program holds open; elsewhere a denied port lacks the right.
#ifdef Q_OS_WIN
const std::string kDenied = "El puerto esta ocupado por otro programa";
#else
const std::string kDenied = "Permiso denegado: agregue el usuario al grupo dialout";
#endif

using velquor::system_failure_text;
using velquor::rtu::serial_failure_of;

class QtSerialFailure
    : public ::testing::TestWithParam<std::pair<QSerialPort::SerialPortError, std::string>> {};

TEST_P(QtSerialFailure, IsWordedInSpanish) {
    EXPECT_EQ(system_failure_text(serial_failure_of(GetParam().first), "Qt's own text"),
              GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, QtSerialFailure,
    ::testing::Values(
        std::pair{QSerialPort::DeviceNotFoundError, std::string("El puerto no existe")},
        std::pair{QSerialPort::PermissionError, kDenied},
        std::pair{QSerialPort::OpenError, std::string("El puerto esta ocupado por otro programa")},
        std::pair{QSerialPort::ReadError, std::string("Error de entrada/salida en el puerto")},
        std::pair{QSerialPort::WriteError, std::string("Error de entrada/salida en el puerto")},
        std::pair{QSerialPort::ResourceError, std::string("Puerto desconectado")},
        std::pair{QSerialPort::UnsupportedOperationError,
                  std::string("El dispositivo no acepta los ajustes de puerto serie")},
        std::pair{QSerialPort::TimeoutError, std::string("Tiempo de espera agotado")},
        // No wording of ours: Qt's text is kept, after ours.
        std::pair{QSerialPort::UnknownError, std::string("Error del sistema: Qt's own text")}),
    [](const auto& info) {
        return std::string(
            QMetaEnum::fromType<QSerialPort::SerialPortError>().valueToKey(info.param.first));
    });

}  // namespace
