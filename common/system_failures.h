#pragma once
// The one Spanish wording of every failure that the platform reports to this program: sockets,
// name lookups, serial ports and the files the user saves, on POSIX descriptors and through Qt's
// classes alike. The window and velquor-cli show these words after their own fixed prefixes ("Error
// Modbus TCP: ...", "Tarjeta 1, ID 1: ..."), so the technician never reads the system's English.
// Only a failure with no wording of ours (SystemFailure::other) keeps the system's own text, after
// ours.
//
// The texts are written without accents, as every text of the relay-output side.

#include <string>
#include <string_view>

namespace velquor {

enum class SystemFailure {
    // Sockets and name lookups.
    timed_out,
    lookup_timed_out,
    host_not_found,
    lookup_unavailable,
    connection_refused,
    network_unreachable,
    host_unreachable,
    network_down,
    connection_reset,
    connection_aborted,
    address_unavailable,
    address_in_use,
    permission_denied,
    // Serial ports.
    port_not_found,
    port_permission_denied,
    port_busy,
    port_settings_refused,
    port_disconnected,
    port_io_error,
    // Files the user saves.
    disk_full,
    disk_read_only,
    disk_io_error,
    folder_not_found,
    file_too_large,
    file_name_too_long,
    // Any of them.
    out_of_resources,
    not_supported,
    other,
};

// The wording of `failure`; for SystemFailure::other the wording followed by ": " and
// system_text, when there is one.
std::string system_failure_text(SystemFailure failure, std::string_view system_text = {});

// POSIX errno values, as a socket call and as a serial-port call report them. The two differ
// where the same code means something else to the technician: a denied serial port asks for the
// dialout group, a refused ioctl means the device takes no serial settings.
SystemFailure socket_failure_of_errno(int error);
SystemFailure serial_failure_of_errno(int error);
// ... and as a file's creation, write, sync or rename reports them.
SystemFailure file_failure_of_errno(int error);

// The message of a failed call: the wording of the errno value, with the system's text after it
// only where no wording fits.
std::string socket_errno_text(int error);
std::string serial_errno_text(int error);
std::string file_errno_text(int error);

}  // namespace velquor
