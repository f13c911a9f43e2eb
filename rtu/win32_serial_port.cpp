#include "rtu/win32_serial_port.h"

#include <algorithm>
#include <chrono>

#include "common/errors.h"
#include "common/pause.h"
#include "common/system_failures.h"
#include "common/wait_time.h"

namespace velquor::rtu {
namespace {

using Clock = std::chrono::steady_clock;

// One read takes at most this much; more than any reply scan keeps.
constexpr DWORD kReadChunk = 1024;
// How often a flush looks at the output queue.
constexpr std::chrono::milliseconds kFlushPoll{1};

// The system's own text of an error, in UTF-8 and without its line end.
std::string system_text(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr) {
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length),
                                               nullptr, 0, nullptr, nullptr);
        text.resize(static_cast<std::size_t>(std::max(size, 0)));
        ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), size,
                              nullptr, nullptr);
    }
    if (buffer != nullptr) {
        ::LocalFree(buffer);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '.')) {
        text.pop_back();
    }
    if (text.empty()) {
        text = "error " + std::to_string(error);
    }
    return text;
}

// The system's errors in the program's words. `open` tells a port in use from one being opened:
// once a port is open, the errors an unplugged adapter gives all mean that it went away.
SystemFailure serial_failure_of_win32(DWORD error, bool open) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
            return SystemFailure::port_not_found;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            // Windows denies a COM port that another program holds open; an unplugged adapter
            // denies every use of the handle that is left.
            return open ? SystemFailure::port_disconnected : SystemFailure::port_busy;
        case ERROR_INVALID_PARAMETER:
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            return SystemFailure::port_settings_refused;
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEVICE_REMOVED:
        case ERROR_BAD_COMMAND:
        case ERROR_GEN_FAILURE:
        case ERROR_OPERATION_ABORTED:
            return open ? SystemFailure::port_disconnected : SystemFailure::port_io_error;
        case ERROR_SEM_TIMEOUT:
            return SystemFailure::timed_out;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_NO_SYSTEM_RESOURCES:
        case ERROR_TOO_MANY_OPEN_FILES:
            return SystemFailure::out_of_resources;
        default:
            return SystemFailure::other;
    }
}

std::string serial_win32_text(DWORD error, bool open) {
    return system_failure_text(serial_failure_of_win32(error, open), system_text(error));
}

// 8E1, no flow control, bytes passed untouched, the modem lines held up as an RS-485 adapter
// expects them, and no line error that stops the traffic until it is cleared.
DCB rtu_line(DCB line, int baud_rate) {
    line.DCBlength = sizeof line;
    line.BaudRate = static_cast<DWORD>(baud_rate);
    line.ByteSize = 8;
    line.Parity = EVENPARITY;
    line.StopBits = ONESTOPBIT;
    line.fBinary = TRUE;
    line.fParity = TRUE;
    line.fOutxCtsFlow = FALSE;
    line.fOutxDsrFlow = FALSE;
    line.fDtrControl = DTR_CONTROL_ENABLE;
    line.fDsrSensitivity = FALSE;
    line.fTXContinueOnXoff = TRUE;
    line.fOutX = FALSE;
    line.fInX = FALSE;
    line.fErrorChar = FALSE;
    line.fNull = FALSE;
    line.fRtsControl = RTS_CONTROL_ENABLE;
    line.fAbortOnError = FALSE;
    return line;
}

}  // namespace

std::wstring win32_device_path(const std::string& name) {
    // A path of any kind ("\\.\COM3", a device or file path) is the caller's own.
    if (name.find_first_of("\\/:") != std::string::npos) {
        return utf16_of_utf8(name);
    }
    return L"\\\\.\\" + utf16_of_utf8(name);
}

Win32SerialPort::Win32SerialPort(const std::string& name, int baud_rate)
    : name_(name), baud_rate_(baud_rate) {
    if (baud_rate <= 0) {
        throw SerialPortError(
            name + ": baud rate no admitido por el puerto: " + std::to_string(baud_rate));
    }
    const HANDLE handle =
        ::CreateFileW(win32_device_path(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (serial_failure_of_win32(error, false) == SystemFailure::port_busy) {
            throw SerialPortBusyError(name + ": " + serial_win32_text(error, false));
        }
        throw SerialPortError(name + ": " + serial_win32_text(error, false));
    }
    const auto refuse = [&](DWORD error) {
        ::CloseHandle(handle);
        throw SerialPortError(name + ": el puerto no acepta " + std::to_string(baud_rate) +
                              " baudios 8E1 (" + serial_win32_text(error, false) + ")");
    };
    saved_.DCBlength = sizeof saved_;
    if (!::GetCommState(handle, &saved_)) {
        // No serial line at all (a file, another kind of device): told apart from a line that
        // refuses the rate or 8E1, as on other platforms.
        ::CloseHandle(handle);
        throw SerialPortError(name + ": " +
                              system_failure_text(SystemFailure::port_settings_refused));
    }
    DCB line = rtu_line(saved_, baud_rate);
    if (!::SetCommState(handle, &line)) {
        const DWORD error = ::GetLastError();
        ::SetCommState(handle, &saved_);
        refuse(error);
    }
    // The write time-out holds for every write; the read time-outs are set per wait.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutConstant = WRITE_TIMEOUT_MS;
    if (!::SetCommTimeouts(handle, &timeouts)) {
        const DWORD error = ::GetLastError();
        ::SetCommState(handle, &saved_);
        ::CloseHandle(handle);
        throw SerialPortError(name + ": " + serial_win32_text(error, false));
    }
    handle_ = handle;
    first_byte_wait_ms_ = 0;
}

Win32SerialPort::~Win32SerialPort() {
    close();
}

void Win32SerialPort::fail(DWORD error) {
    throw SerialPortError(name_ + ": " + serial_win32_text(error, true));
}

void Win32SerialPort::ensure_usable() {
    owner_.check_use(name_);
    if (handle_ == INVALID_HANDLE_VALUE) {
        throw SerialPortError("El puerto serie " + name_ + " no esta abierto");
    }
}

void Win32SerialPort::set_first_byte_wait(int wait_ms) {
    if (wait_ms == first_byte_wait_ms_) {
        return;
    }
    // Interval MAXDWORD with nothing else returns at once with what is queued. A total time-out
    // alone makes a read wait for its whole length up to that time; the waits ask for one byte,
    // so they end with the first one. All three zero would wait for ever: never set.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = wait_ms == 0 ? MAXDWORD : 0;
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(wait_ms);
    timeouts.WriteTotalTimeoutConstant = WRITE_TIMEOUT_MS;
    if (!::SetCommTimeouts(handle_, &timeouts)) {
        fail(::GetLastError());
    }
    first_byte_wait_ms_ = wait_ms;
}

DWORD Win32SerialPort::read_into_buffer(DWORD n) {
    DWORD got = 0;
    const BOOL ok = ::ReadFile(handle_, received_.room(n), n, &got, nullptr);
    const DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
    received_.keep(n, ok ? got : 0);
    if (!ok) {
        fail(error);
    }
    return got;
}

void Win32SerialPort::fill(int wait_ms) {
    DWORD errors = 0;
    COMSTAT state{};
    if (!::ClearCommError(handle_, &errors, &state)) {
        fail(::GetLastError());
    }
    if (state.cbInQue == 0) {
        if (wait_ms == 0) {
            return;
        }
        set_first_byte_wait(wait_ms);
        if (read_into_buffer(1) == 0) {
            return;
        }
        if (!::ClearCommError(handle_, &errors, &state)) {
            fail(::GetLastError());
        }
    }
    // What is queued is there already: a read of that much returns at once, whatever the time-out.
    if (state.cbInQue > 0) {
        read_into_buffer(std::min<DWORD>(state.cbInQue, kReadChunk));
    }
}

std::size_t Win32SerialPort::bytes_waiting() {
    return bytes_waiting_within(std::chrono::milliseconds(1));
}

std::size_t Win32SerialPort::bytes_waiting_within(std::chrono::milliseconds up_to) {
    ensure_usable();
    if (received_.size() == 0) {
        fill(wait_call_milliseconds(up_to));
    }
    return received_.size();
}

Bytes Win32SerialPort::read(std::size_t n) {
    ensure_usable();
    return read_within(received_, n, std::chrono::milliseconds(READ_TIMEOUT_MS),
                       [this](int wait_ms) { fill(wait_ms); });
}

void Win32SerialPort::write(const Bytes& data) {
    ensure_usable();
    std::size_t done = 0;
    while (done < data.size()) {
        DWORD put = 0;
        if (!::WriteFile(handle_, data.data() + done, static_cast<DWORD>(data.size() - done), &put,
                         nullptr)) {
            fail(::GetLastError());
        }
        if (put == 0) {
            // The write time-out passed: drop what is left so it cannot trail into the next
            // request.
            ::PurgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR);
            throw SerialPortError("Tiempo de escritura agotado");
        }
        done += put;
    }
}

void Win32SerialPort::flush() {
    ensure_usable();
    // FlushFileBuffers has no limit of its own: a bridge that stops taking data would hold the
    // serial lock for ever. The driver's output queue is watched instead, within the write
    // time-out.
    const auto deadline = Clock::now() + std::chrono::milliseconds(WRITE_TIMEOUT_MS);
    for (;;) {
        DWORD errors = 0;
        COMSTAT state{};
        if (!::ClearCommError(handle_, &errors, &state)) {
            fail(::GetLastError());
        }
        if (state.cbOutQue == 0) {
            return;
        }
        if (Clock::now() >= deadline) {
            ::PurgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR);
            throw SerialPortError("Tiempo de escritura agotado");
        }
        pause_for(kFlushPoll);
    }
}

void Win32SerialPort::clear_input() {
    ensure_usable();
    received_.clear();
    if (!::PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR)) {
        fail(::GetLastError());
    }
}

void Win32SerialPort::clear_output() {
    ensure_usable();
    if (!::PurgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR)) {
        fail(::GetLastError());
    }
}

void Win32SerialPort::set_baud_rate(int baud_rate) {
    ensure_usable();
    if (baud_rate <= 0) {
        throw SerialPortError("Baud rate no admitido por el puerto: " + std::to_string(baud_rate));
    }
    DCB line{};
    line.DCBlength = sizeof line;
    if (!::GetCommState(handle_, &line)) {
        fail(::GetLastError());
    }
    line.BaudRate = static_cast<DWORD>(baud_rate);
    if (!::SetCommState(handle_, &line)) {
        fail(::GetLastError());
    }
    baud_rate_ = baud_rate;
}

void Win32SerialPort::close() {
    // Never fails: the handle is released even when the old settings cannot be put back (an
    // unplugged adapter), and there is nothing left to act on.
    if (handle_ != INVALID_HANDLE_VALUE) {
        ::SetCommState(handle_, &saved_);
        ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
    received_.clear();
}

void Win32SerialPort::attach_to_current_thread() {
    owner_.attach(name_);
}

void Win32SerialPort::detach_from_thread() {
    owner_.detach();
}

}  // namespace velquor::rtu
