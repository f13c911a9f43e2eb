/*
 * Turns an errno value into a short Spanish message in two steps: a classifier for the kind of
 * call that failed maps the number to a SystemFailure, and a single switch maps that to words. The
 * classifiers are separate because the same number can mean different things: EACCES is
 * permission_denied for a socket or a file but port_permission_denied for a serial port. The
 * functions ending in _errno_text join both steps and pass along the system's own message, which
 * shows only when the classifier answered other.
 */
#include "common/system_failures.h"

#include <cerrno>
#include <cstring>

namespace velquor {

namespace {

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// at a new SystemFailure left without words. Some values, such as lookup_timed_out and
// port_disconnected, come from none of the errno classifiers below; a caller has to name them
// itself. The pointers returned are to string literals, valid for the whole run.
const char* wording(SystemFailure failure) {
    switch (failure) {
        case SystemFailure::timed_out:
            return "Tiempo de espera agotado";
        case SystemFailure::lookup_timed_out:
            return "Tiempo de espera agotado al buscar el nombre del equipo";
        case SystemFailure::host_not_found:
            return "No se encontro el equipo";
        case SystemFailure::lookup_unavailable:
            return "No se pudo consultar el nombre del equipo";
        case SystemFailure::connection_refused:
            return "Conexion rechazada";
        case SystemFailure::network_unreachable:
            return "Red inalcanzable";
        case SystemFailure::host_unreachable:
            return "Equipo inalcanzable";
        case SystemFailure::network_down:
            return "Red desconectada";
        case SystemFailure::connection_reset:
            return "Conexion reiniciada por el equipo";
        case SystemFailure::connection_aborted:
            return "Conexion interrumpida";
        case SystemFailure::address_unavailable:
            return "Direccion no disponible";
        case SystemFailure::address_in_use:
            return "Direccion en uso";
        case SystemFailure::permission_denied:
            return "Permiso denegado";
        case SystemFailure::port_not_found:
            return "El puerto no existe";
        case SystemFailure::port_permission_denied:
            return "Permiso denegado: agregue el usuario al grupo dialout";
        case SystemFailure::port_busy:
            return "El puerto esta ocupado por otro programa";
        case SystemFailure::port_settings_refused:
            return "El dispositivo no acepta los ajustes de puerto serie";
        case SystemFailure::port_disconnected:
            return "Puerto desconectado";
        case SystemFailure::port_io_error:
            return "Error de entrada/salida en el puerto";
        case SystemFailure::disk_full:
            return "No queda espacio en el disco";
        case SystemFailure::disk_read_only:
            return "El disco es de solo lectura";
        case SystemFailure::disk_io_error:
            return "Error de entrada/salida en el disco";
        case SystemFailure::folder_not_found:
            return "La carpeta no existe";
        case SystemFailure::file_too_large:
            return "El archivo es demasiado grande para el disco";
        case SystemFailure::file_name_too_long:
            return "El nombre del archivo es demasiado largo";
        case SystemFailure::out_of_resources:
            return "Sin recursos del sistema";
        case SystemFailure::not_supported:
            return "Operacion no admitida";
        case SystemFailure::other:
            break;
    }
    return "Error del sistema";
}

}  // namespace

std::string system_failure_text(SystemFailure failure, std::string_view system_text) {
    std::string text = wording(failure);
    // The check for an empty text keeps a message from ending in a bare colon when the caller has
    // no system text to give.
    if (failure == SystemFailure::other && !system_text.empty()) {
        text += ": ";
        text += system_text;
    }
    return text;
}

SystemFailure socket_failure_of_errno(int error) {
    switch (error) {
        case ETIMEDOUT:
            return SystemFailure::timed_out;
        case ECONNREFUSED:
            return SystemFailure::connection_refused;
        case ENETUNREACH:
            return SystemFailure::network_unreachable;
        case EHOSTUNREACH:
#ifdef EHOSTDOWN
        // Not every platform defines EHOSTDOWN, so its label is compiled only where it exists; it
        // shares the result of EHOSTUNREACH.
        case EHOSTDOWN:
#endif
            return SystemFailure::host_unreachable;
        case ENETDOWN:
            return SystemFailure::network_down;
        case ECONNRESET:
        // A write to a connection the peer has closed reports EPIPE only while SIGPIPE is ignored
        // or suppressed; otherwise the signal ends the process before any text is made.
        case EPIPE:
            return SystemFailure::connection_reset;
        case ECONNABORTED:
        case ENETRESET:
            return SystemFailure::connection_aborted;
        case EADDRNOTAVAIL:
            return SystemFailure::address_unavailable;
        case EADDRINUSE:
            return SystemFailure::address_in_use;
        case EACCES:
        case EPERM:
            return SystemFailure::permission_denied;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            return SystemFailure::out_of_resources;
        case EAFNOSUPPORT:
        case EPROTONOSUPPORT:
        case EOPNOTSUPP:
            return SystemFailure::not_supported;
        // Codes that report a state rather than a failure, such as EINPROGRESS or EAGAIN on a
        // non-blocking socket, also land here, so a caller deals with them before asking for a
        // text.
        default:
            return SystemFailure::other;
    }
}

SystemFailure serial_failure_of_errno(int error) {
    switch (error) {
        case ENOENT:
        // ENODEV and ENXIO can come from a device node that exists with no device behind it,
        // ENOENT from a path that is missing; all three read as a port that is not there.
        case ENODEV:
        case ENXIO:
            return SystemFailure::port_not_found;
        case EACCES:
        case EPERM:
            return SystemFailure::port_permission_denied;
        case EBUSY:
            return SystemFailure::port_busy;
        // A device that is no serial line, or a line that refuses the settings.
        case EINVAL:
        case ENOTTY:
            return SystemFailure::port_settings_refused;
        case EIO:
            return SystemFailure::port_io_error;
        case ETIMEDOUT:
            return SystemFailure::timed_out;
        case EMFILE:
        case ENFILE:
        case ENOMEM:
            return SystemFailure::out_of_resources;
        default:
            return SystemFailure::other;
    }
}

SystemFailure file_failure_of_errno(int error) {
    switch (error) {
        case ENOSPC:
#ifdef EDQUOT
        // A user's quota can run out while the disk still has room; either way nothing more can be
        // written, so both share one wording.
        case EDQUOT:
#endif
            return SystemFailure::disk_full;
        case EROFS:
            return SystemFailure::disk_read_only;
        case EIO:
            return SystemFailure::disk_io_error;
        // Creating a file does not fail because its name is new, so ENOENT then points at a
        // missing folder in the path; ENOTDIR means that a part of the path used as a folder is
        // something else.
        case ENOENT:
        case ENOTDIR:
            return SystemFailure::folder_not_found;
        case EFBIG:
            return SystemFailure::file_too_large;
        case ENAMETOOLONG:
            return SystemFailure::file_name_too_long;
        case EACCES:
        case EPERM:
            return SystemFailure::permission_denied;
        case EMFILE:
        case ENFILE:
        case ENOMEM:
            return SystemFailure::out_of_resources;
        default:
            return SystemFailure::other;
    }
}

// The strerror text may sit in a buffer that a later call overwrites; what is needed of it is
// copied into the returned string first, so the caller owns its message.
std::string socket_errno_text(int error) {
    return system_failure_text(socket_failure_of_errno(error), std::strerror(error));
}

// EBUSY gives only the wording of port_busy, while EPIPE, not listed for serial ports, gives
// "Error del sistema: " and the system's text.
std::string serial_errno_text(int error) {
    return system_failure_text(serial_failure_of_errno(error), std::strerror(error));
}

std::string file_errno_text(int error) {
    return system_failure_text(file_failure_of_errno(error), std::strerror(error));
}

}  // namespace velquor
