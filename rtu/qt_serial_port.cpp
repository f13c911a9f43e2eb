#include "rtu/qt_serial_port.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QThread>

#include <algorithm>
#include <chrono>

#include "common/errors.h"
#include "common/wait_time.h"
#if defined(VELQUOR_POSIX_SERIAL)
#include "rtu/posix_serial_port.h"
#elif defined(VELQUOR_WIN32_SERIAL)
#include "rtu/win32_serial_port.h"
#endif

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "rtu/line_settings.h"
#include "rtu/output_drain.h"
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace velquor::rtu {

namespace {

// Qt reports a port that another program holds as a permission error: Windows refuses to share a
// COM port that way, and on POSIX systems the lock of the device (or its exclusive mode) does. On
// POSIX systems a device this user may read and write is then held by someone else.
bool held_by_another_program(const std::string& name, QSerialPort::SerialPortError error) {
    if (error != QSerialPort::PermissionError) {
        return false;
    }
#ifdef Q_OS_UNIX
    return ::access(name.c_str(), R_OK | W_OK) == 0;
#else
    static_cast<void>(name);
    return true;
#endif
}

// Whether the device is a terminal line at all, as the descriptor port finds out when it first
// reads the line's settings: a device that is none (a plain file, another kind of device) is
// told apart from a line that refuses the rate or 8E1, so both ports word it alike.
bool is_serial_line(const std::string& name) {
#ifdef Q_OS_UNIX
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return true;  // nothing more can be learned; say what Qt said
    }
    const bool line = ::isatty(fd) == 1;
    ::close(fd);
    return line;
#else
    static_cast<void>(name);
    return true;
#endif
}

}  // namespace

QtSerialPort::QtSerialPort(const std::string& name, int baud_rate)
    : name_(name), port_(std::make_unique<QSerialPort>()) {
    // Everything is configured before open(): Qt applies the stored settings while opening. On a
    // pseudo-terminal the kernel silently drops PARENB (pty_set_termios forces CS8 and clears
    // PARENB); as long as the open changes something else too, the call succeeds and a real port
    // still gets 8E1. When parity is all that is left to change, the open fails and is tried
    // again without it (open_without_parity). Nothing but the rate is changed after open.
    port_->setPortName(QString::fromStdString(name));
    if (!port_->setBaudRate(baud_rate) || !port_->setDataBits(QSerialPort::Data8) ||
        !port_->setParity(QSerialPort::EvenParity) || !port_->setStopBits(QSerialPort::OneStop) ||
        !port_->setFlowControl(QSerialPort::NoFlowControl)) {
        throw SerialPortError(name + ": " + error_text());
    }
    if (!port_->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = port_->error();
        const std::string wording = error_text();
#ifdef Q_OS_UNIX
        if (error == QSerialPort::UnsupportedOperationError && open_without_parity(baud_rate)) {
            return;
        }
#endif
        if (held_by_another_program(name, error)) {
            throw SerialPortBusyError(name + ": " + wording);
        }
        if (error == QSerialPort::UnsupportedOperationError && is_serial_line(name)) {
            throw SerialPortError(name + ": el puerto no acepta " + std::to_string(baud_rate) +
                                  " baudios 8E1 (" + wording + ")");
        }
        throw SerialPortError(name + ": " + wording);
    }
}

#ifdef Q_OS_UNIX
// Qt sets the whole line in one call while opening and gives up when that call reports an error.
// On a line that already holds everything but parity (a pseudo-terminal set by another program,
// or left as Qt sets it by a run killed before it put the old settings back) that call changes
// nothing that sticks, and the C library reports "Invalid argument" for it. Asking for parity
// only once the port is open lets the line be judged by what it holds, as the descriptor port does.
bool QtSerialPort::open_without_parity(int baud_rate) {
    port_->clearError();
    port_->setParity(QSerialPort::NoParity);
    if (!port_->open(QIODevice::ReadWrite)) {
        port_->setParity(QSerialPort::EvenParity);
        port_->clearError();
        return false;
    }
    // Taken by a real port; a pseudo-terminal refuses it, and Qt keeps the port open either way.
    port_->setParity(QSerialPort::EvenParity);
    port_->clearError();
    termios held{};
    if (::tcgetattr(static_cast<int>(port_->handle()), &held) != 0 ||
        !holds_all_but_parity(held, raw_8e1(held, termios_speed(baud_rate)))) {
        port_->close();
        port_->clearError();
        return false;
    }
    return true;
}
#endif

QtSerialPort::~QtSerialPort() {
    // A detached port is pulled here so Qt tears its notifiers down on the destroying thread.
    if (port_->thread() == nullptr) {
        port_->moveToThread(QThread::currentThread());
    }
    if (port_->isOpen()) {
        port_->close();
    }
}

SystemFailure serial_failure_of(QSerialPort::SerialPortError error) {
    switch (error) {
        case QSerialPort::DeviceNotFoundError:
            return SystemFailure::port_not_found;
        case QSerialPort::PermissionError:
#ifdef Q_OS_WIN
            // Windows denies a port that another program holds open.
            return SystemFailure::port_busy;
#else
            return SystemFailure::port_permission_denied;
#endif
        case QSerialPort::OpenError:
            return SystemFailure::port_busy;
        case QSerialPort::ReadError:
        case QSerialPort::WriteError:
            return SystemFailure::port_io_error;
        case QSerialPort::ResourceError:
            return SystemFailure::port_disconnected;
        case QSerialPort::UnsupportedOperationError:
            return SystemFailure::port_settings_refused;
        case QSerialPort::TimeoutError:
            return SystemFailure::timed_out;
        default:
            return SystemFailure::other;
    }
}

std::string QtSerialPort::error_text() {
    std::string text =
        system_failure_text(serial_failure_of(port_->error()), port_->errorString().toStdString());
    port_->clearError();
#ifdef Q_OS_UNIX
    // After a hang-up (adapter unplugged) Qt's error is whatever errno its last call left, e.g.
    // "Inappropriate ioctl for device"; say what happened.
    pollfd state{static_cast<int>(port_->handle()), 0, 0};
    if (port_->isOpen() && ::poll(&state, 1, 0) == 1 &&
        (state.revents & (POLLHUP | POLLERR)) != 0) {
        text = name_ + ": " + system_failure_text(SystemFailure::port_disconnected);
    }
#endif
    return text;
}

void QtSerialPort::fail() {
    throw SerialPortError(error_text());
}

void QtSerialPort::ensure_usable() {
    QThread* owner = port_->thread();
    if (owner == nullptr) {
        port_->moveToThread(QThread::currentThread());
    } else if (owner != QThread::currentThread()) {
        throw SerialPortError("El puerto serie " + name_ + " pertenece a otro hilo");
    }
    if (!port_->isOpen()) {
        throw SerialPortError("El puerto serie " + name_ + " no esta abierto");
    }
}

std::size_t QtSerialPort::bytes_waiting() {
    return bytes_waiting_within(std::chrono::milliseconds(1));
}

std::size_t QtSerialPort::bytes_waiting_within(std::chrono::milliseconds up_to) {
    ensure_usable();
    if (port_->bytesAvailable() == 0) {
        port_->clearError();
        // Blocks in poll() for at most up_to, ended early by the first byte. A hang-up (the adapter
        // unplugged, the pty master closed) ends the wait at once with a read error.
        if (!port_->waitForReadyRead(wait_call_milliseconds(up_to)) &&
            port_->error() != QSerialPort::NoError && port_->error() != QSerialPort::TimeoutError) {
            fail();
        }
    }
    return static_cast<std::size_t>(port_->bytesAvailable());
}

Bytes QtSerialPort::read(std::size_t n) {
    ensure_usable();
    Bytes out;
    out.reserve(n);
    const QDeadlineTimer deadline(READ_TIMEOUT_MS);
    for (;;) {
        const QByteArray chunk = port_->read(static_cast<qint64>(n - out.size()));
        out.insert(out.end(), chunk.begin(), chunk.end());
        if (out.size() >= n || deadline.hasExpired()) {
            return out;
        }
        port_->clearError();
        if (!port_->waitForReadyRead(
                static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
            if (port_->error() != QSerialPort::NoError &&
                port_->error() != QSerialPort::TimeoutError) {
                fail();
            }
        }
    }
}

void QtSerialPort::write(const Bytes& data) {
    ensure_usable();
    port_->clearError();
    const QByteArray bytes(reinterpret_cast<const char*>(data.data()),
                           static_cast<qsizetype>(data.size()));
    if (port_->write(bytes) != bytes.size()) {
        fail();
    }
    const QDeadlineTimer deadline(WRITE_TIMEOUT_MS);
    while (port_->bytesToWrite() > 0) {
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0 || !port_->waitForBytesWritten(static_cast<int>(remaining))) {
            // Not handed over in time, or the port failed: drop what is left so it cannot trail
            // into the next transaction.
            const std::string text = port_->error() == QSerialPort::NoError
                                         ? std::string("Tiempo de escritura agotado")
                                         : error_text();
            port_->clear(QSerialPort::Output);
            port_->clearError();
            throw SerialPortError(text);
        }
    }
}

void QtSerialPort::flush() {
    ensure_usable();
    port_->clearError();
    port_->flush();
    if (port_->bytesToWrite() > 0 && !port_->waitForBytesWritten(WRITE_TIMEOUT_MS)) {
        fail();
    }
    // Handed over to the driver is not yet sent: wait until the last byte has left the UART, as
    // the broadcast's settle time counts from there.
#ifdef Q_OS_UNIX
    drain_output(static_cast<int>(port_->handle()), std::chrono::milliseconds(WRITE_TIMEOUT_MS));
#elif defined(Q_OS_WIN)
    ::FlushFileBuffers(port_->handle());
#endif
}

void QtSerialPort::clear_input() {
    ensure_usable();
    port_->clearError();
    if (!port_->clear(QSerialPort::Input)) {
        fail();
    }
}

void QtSerialPort::clear_output() {
    ensure_usable();
    port_->clearError();
    if (!port_->clear(QSerialPort::Output)) {
        fail();
    }
}

int QtSerialPort::baud_rate() const {
    return static_cast<int>(port_->baudRate());
}

void QtSerialPort::set_baud_rate(int baud_rate) {
    ensure_usable();
    port_->clearError();
    if (!port_->setBaudRate(baud_rate)) {
        fail();
    }
}

std::string QtSerialPort::name() const {
    return name_;
}

bool QtSerialPort::is_open() const {
    return port_->isOpen();
}

void QtSerialPort::close() {
    // Closing never fails from the caller's point of view: the descriptor is released even when
    // Qt cannot restore the old settings (a hung-up pty), and there is nothing left to act on.
    if (port_->thread() == nullptr) {
        port_->moveToThread(QThread::currentThread());
    }
    if (port_->isOpen()) {
        port_->close();
    }
    port_->clearError();
}

void QtSerialPort::attach_to_current_thread() {
    QThread* owner = port_->thread();
    if (owner == QThread::currentThread()) {
        return;
    }
    if (owner != nullptr) {
        throw SerialPortError("El puerto serie " + name_ + " pertenece a otro hilo");
    }
    // Only an object with no thread may be pulled into the calling thread.
    port_->moveToThread(QThread::currentThread());
}

void QtSerialPort::detach_from_thread() {
    // Never throws: it runs where a lock is being released, often in a destructor. A port that
    // belongs to another thread is not this thread's to give away, so it is left alone.
    if (port_->thread() == QThread::currentThread()) {
        port_->moveToThread(nullptr);
    }
}

bool serial_port_available() {
    return true;
}

std::vector<std::string> list_serial_port_names() {
    std::vector<std::string> names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        // The name a user would type and that open_serial_port() opens: "COM3" on Windows,
        // the device path ("/dev/ttyUSB0") elsewhere.
#ifdef Q_OS_WIN
        names.push_back(info.portName().toStdString());
#else
        names.push_back(info.systemLocation().toStdString());
#endif
    }
    return names;
}

std::unique_ptr<SerialPort> open_serial_port(const std::string& name, int baud_rate) {
#if defined(VELQUOR_POSIX_SERIAL)
    return std::make_unique<PosixSerialPort>(name, baud_rate);
#elif defined(VELQUOR_WIN32_SERIAL)
    return std::make_unique<Win32SerialPort>(name, baud_rate);
#else
    return std::make_unique<QtSerialPort>(name, baud_rate);
#endif
}

}  // namespace velquor::rtu
