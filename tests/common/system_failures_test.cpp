// The one table of Spanish wordings for what the platform reports: each errno value a socket or a
// serial port meets in the field, and the system's own text kept only where no wording fits.
#include "common/system_failures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

namespace {

using velquor::file_errno_text;
using velquor::serial_errno_text;
using velquor::socket_errno_text;
using velquor::system_failure_text;
using velquor::SystemFailure;

struct ErrnoCase {
    const char* name;
    int error;
    // As a socket call and a serial-port call report it; empty where no wording of ours fits,
    // and so the system's own text follows ours.
    std::string socket;
    std::string serial;
};

std::string expected(const std::string& wording, int error) {
    return wording.empty() ? "Error del sistema: " + std::string(std::strerror(error)) : wording;
}

void PrintTo(const ErrnoCase& c, std::ostream* out) {
    *out << c.name;
}

class ErrnoWording : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoWording, IsOurSpanishWithTheSystemsTextOnlyWhereNoneFits) {
    EXPECT_EQ(socket_errno_text(GetParam().error), expected(GetParam().socket, GetParam().error));
    EXPECT_EQ(serial_errno_text(GetParam().error), expected(GetParam().serial, GetParam().error));
}

// The failures technicians meet in the field, as a socket and as a serial port report them.
INSTANTIATE_TEST_SUITE_P(
    Errors, ErrnoWording,
    ::testing::Values(
        ErrnoCase{"TimedOut", ETIMEDOUT, "Tiempo de espera agotado", "Tiempo de espera agotado"},
        ErrnoCase{"Refused", ECONNREFUSED, "Conexion rechazada", ""},
        ErrnoCase{"NetworkUnreachable", ENETUNREACH, "Red inalcanzable", ""},
        ErrnoCase{"HostUnreachable", EHOSTUNREACH, "Equipo inalcanzable", ""},
        ErrnoCase{"NetworkDown", ENETDOWN, "Red desconectada", ""},
        ErrnoCase{"Reset", ECONNRESET, "Conexion reiniciada por el equipo", ""},
        ErrnoCase{"Aborted", ECONNABORTED, "Conexion interrumpida", ""},
        ErrnoCase{"AddressUnavailable", EADDRNOTAVAIL, "Direccion no disponible", ""},
        ErrnoCase{"AddressInUse", EADDRINUSE, "Direccion en uso", ""},
        ErrnoCase{"PermissionDenied", EACCES, "Permiso denegado",
                  "Permiso denegado: agregue el usuario al grupo dialout"},
        ErrnoCase{"NotPermitted", EPERM, "Permiso denegado",
                  "Permiso denegado: agregue el usuario al grupo dialout"},
        ErrnoCase{"NoSuchFile", ENOENT, "", "El puerto no existe"},
        ErrnoCase{"NoSuchDevice", ENODEV, "", "El puerto no existe"},
        ErrnoCase{"NoSuchDeviceOrAddress", ENXIO, "", "El puerto no existe"},
        ErrnoCase{"Busy", EBUSY, "", "El puerto esta ocupado por otro programa"},
        ErrnoCase{"InvalidArgument", EINVAL, "",
                  "El dispositivo no acepta los ajustes de puerto serie"},
        ErrnoCase{"NotATerminal", ENOTTY, "",
                  "El dispositivo no acepta los ajustes de puerto serie"},
        ErrnoCase{"InputOutput", EIO, "", "Error de entrada/salida en el puerto"},
        ErrnoCase{"TooManyFiles", EMFILE, "Sin recursos del sistema", "Sin recursos del sistema"},
        ErrnoCase{"NoBuffers", ENOBUFS, "Sin recursos del sistema", ""},
        ErrnoCase{"FamilyNotSupported", EAFNOSUPPORT, "Operacion no admitida", ""},
        ErrnoCase{"BadDescriptor", EBADF, "", ""}),
    [](const auto& info) { return info.param.name; });

// A file the user saves: what a full, read-only or failing disk reports while it is created,
// written, synced or put in place.
struct FileErrnoCase {
    const char* name;
    int error;
    std::string file;  // empty: no wording of ours fits
};

void PrintTo(const FileErrnoCase& c, std::ostream* out) {
    *out << c.name;
}

class FileErrnoWording : public ::testing::TestWithParam<FileErrnoCase> {};

TEST_P(FileErrnoWording, IsOurSpanishWithTheSystemsTextOnlyWhereNoneFits) {
    EXPECT_EQ(file_errno_text(GetParam().error), expected(GetParam().file, GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileErrnoWording,
    ::testing::Values(
        FileErrnoCase{"NoSpace", ENOSPC, "No queda espacio en el disco"},
        FileErrnoCase{"ReadOnly", EROFS, "El disco es de solo lectura"},
        FileErrnoCase{"InputOutput", EIO, "Error de entrada/salida en el disco"},
        FileErrnoCase{"NoSuchFolder", ENOENT, "La carpeta no existe"},
        FileErrnoCase{"NotAFolder", ENOTDIR, "La carpeta no existe"},
        FileErrnoCase{"TooLarge", EFBIG, "El archivo es demasiado grande para el disco"},
        FileErrnoCase{"NameTooLong", ENAMETOOLONG, "El nombre del archivo es demasiado largo"},
        FileErrnoCase{"PermissionDenied", EACCES, "Permiso denegado"},
        FileErrnoCase{"TooManyFiles", EMFILE, "Sin recursos del sistema"},
        FileErrnoCase{"BadDescriptor", EBADF, ""}),
    [](const auto& info) { return info.param.name; });

#ifdef EDQUOT
// A disk quota is a POSIX system's; Windows' C library has no such code.
INSTANTIATE_TEST_SUITE_P(Quotas, FileErrnoWording,
                         ::testing::Values(FileErrnoCase{"QuotaExceeded", EDQUOT,
                                                         "No queda espacio en el disco"}),
                         [](const auto& info) { return info.param.name; });
#endif

TEST(SystemFailureText, KeepsTheSystemsTextOnlyWhereNoWordingFits) {
    EXPECT_EQ(system_failure_text(SystemFailure::connection_refused, "Connection refused"),
              "Conexion rechazada");
    EXPECT_EQ(system_failure_text(SystemFailure::other, "Bad file descriptor"),
              "Error del sistema: Bad file descriptor");
    EXPECT_EQ(system_failure_text(SystemFailure::other), "Error del sistema");
}

// Relay-side texts are plain ASCII without accents, as the technician's other texts there.
TEST(SystemFailureText, EveryWordingIsPlainAscii) {
    for (int f = 0; f <= static_cast<int>(SystemFailure::other); ++f) {
        const std::string text = system_failure_text(static_cast<SystemFailure>(f));
        SCOPED_TRACE(text);
        EXPECT_FALSE(text.empty());
        for (const char c : text) {
            EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 &&
                        static_cast<unsigned char>(c) < 0x7F);
        }
    }
}

}  // namespace
