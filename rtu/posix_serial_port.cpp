#include "rtu/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "common/errors.h"
#include "common/system_failures.h"
#include "common/wait_time.h"
#include "rtu/line_settings.h"
#include "rtu/output_drain.h"

namespace velquor::rtu {
namespace {

using Clock = std::chrono::steady_clock;

// One read takes at most this much; more than any reply scan keeps.
constexpr std::size_t kReadChunk = 1024;

int remaining_ms(Clock::time_point deadline) {
    return wait_call_milliseconds(deadline - Clock::now());
}

}  // namespace

PosixSerialPort::PosixSerialPort(const std::string& name, int baud_rate)
    : name_(name), baud_rate_(baud_rate) {
    const speed_t speed = termios_speed(baud_rate);
    if (speed == B0) {
        throw SerialPortError(
            name + ": baud rate no admitido por el puerto: " + std::to_string(baud_rate));
    }
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EBUSY) {
            throw SerialPortBusyError(name + ": " + serial_errno_text(EBUSY));
        }
        throw SerialPortError(name + ": " + serial_errno_text(errno));
    }
    const auto refuse = [&](int error) {
        ::close(fd);
        throw SerialPortError(name + ": " + serial_errno_text(error));
    };
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            ::close(fd);
            throw SerialPortBusyError(name + ": " + serial_errno_text(EBUSY));
        }
        refuse(errno);
    }
    ::ioctl(fd, TIOCEXCL);
    if (::tcgetattr(fd, &saved_) != 0) {
        refuse(errno);
    }
    if (const int error = apply_line_settings(fd, raw_8e1(saved_, speed)); error != 0) {
        ::tcsetattr(fd, TCSANOW, &saved_);
        ::close(fd);
        throw SerialPortError(name + ": el puerto no acepta " + std::to_string(baud_rate) +
                              " baudios 8E1 (" + serial_errno_text(error) + ")");
    }
    fd_ = fd;
}

PosixSerialPort::~PosixSerialPort() {
    close();
}

void PosixSerialPort::fail(int error) {
    std::string text = serial_errno_text(error);
    // After a hang-up the system only says "Input/output error"; say what happened.
    pollfd state{fd_, 0, 0};
    // poll() reports POLLHUP and POLLERR even with no events requested, and the zero timeout makes
    // this a pure check.
    if (fd_ >= 0 && ::poll(&state, 1, 0) == 1 && (state.revents & (POLLHUP | POLLERR)) != 0) {
        text = name_ + ": " + system_failure_text(SystemFailure::port_disconnected);
    }
    throw SerialPortError(text);
}

void PosixSerialPort::ensure_usable() {
    owner_.check_use(name_);
    if (fd_ < 0) {
        throw SerialPortError("El puerto serie " + name_ + " no esta abierto");
    }
}

void PosixSerialPort::fill(int wait_ms) {
    pollfd watched{fd_, POLLIN, 0};
    int ready = ::poll(&watched, 1, wait_ms);
    if (ready < 0 && errno == EINTR) {
        return;  // counts as a wait without bytes; the caller polls again
    }
    if (ready < 0) {
        fail(errno);
    }
    if (ready == 0) {
        return;
    }
    const ssize_t got = ::read(fd_, received_.room(kReadChunk), kReadChunk);
    received_.keep(kReadChunk, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got > 0 || (got < 0 && (errno == EAGAIN || errno == EINTR))) {
        return;
    }
    // A tty reads 0 or fails with EIO once the other side hung up.
    fail(got == 0 ? EIO : errno);
}

std::size_t PosixSerialPort::bytes_waiting() {
    return bytes_waiting_within(std::chrono::milliseconds(1));
}

std::size_t PosixSerialPort::bytes_waiting_within(std::chrono::milliseconds up_to) {
    ensure_usable();
    if (received_.size() == 0) {
        // Ended early by the first byte. One long wait costs far less than many short ones: each
        // wait arms a timer, and a timer due soon is the costly kind to arm.
        fill(wait_call_milliseconds(up_to));
    }
    return received_.size();
}

Bytes PosixSerialPort::read(std::size_t n) {
    ensure_usable();
    return read_within(received_, n, std::chrono::milliseconds(READ_TIMEOUT_MS),
                       [this](int wait_ms) { fill(wait_ms); });
}

void PosixSerialPort::write(const Bytes& data) {
    ensure_usable();
    // One deadline covers the whole message, however many pieces the kernel takes it in.
    const auto deadline = Clock::now() + std::chrono::milliseconds(WRITE_TIMEOUT_MS);
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t put = ::write(fd_, data.data() + done, data.size() - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR) {
            fail(errno);
        }
        pollfd watched{fd_, POLLOUT, 0};
        const int left = remaining_ms(deadline);
        // A poll() that times out ends the write only if the deadline has passed too; otherwise
        // the loop tries again.
        if (left == 0 || (::poll(&watched, 1, left) == 0 && remaining_ms(deadline) == 0)) {
            // Not handed over in time: drop what is left so it cannot trail into the next request.
            ::tcflush(fd_, TCOFLUSH);
            throw SerialPortError("Tiempo de escritura agotado");
        }
    }
}

void PosixSerialPort::flush() {
    ensure_usable();
    // This limit starts afresh, apart from the time write() already used.
    drain_output(fd_, std::chrono::milliseconds(WRITE_TIMEOUT_MS));
}

void PosixSerialPort::clear_input() {
    ensure_usable();
    received_.clear();
    if (::tcflush(fd_, TCIFLUSH) != 0) {
        fail(errno);
    }
}

void PosixSerialPort::clear_output() {
    ensure_usable();
    if (::tcflush(fd_, TCOFLUSH) != 0) {
        fail(errno);
    }
}

void PosixSerialPort::set_baud_rate(int baud_rate) {
    ensure_usable();
    const speed_t speed = termios_speed(baud_rate);
    if (speed == B0) {
        throw SerialPortError("Baud rate no admitido por el puerto: " + std::to_string(baud_rate));
    }
    termios settings{};
    // Starting from the line's present settings leaves everything but the two speeds as it was.
    if (::tcgetattr(fd_, &settings) != 0 || ::cfsetispeed(&settings, speed) != 0 ||
        ::cfsetospeed(&settings, speed) != 0) {
        fail(errno);
    }
    if (const int error = apply_line_settings(fd_, settings); error != 0) {
        fail(error);
    }
    // Reached only after the line took the rate, so a failed change leaves the old value reported.
    baud_rate_ = baud_rate;
}

void PosixSerialPort::close() {
    // Never fails: the descriptor is released even when the old settings cannot be put back (a
    // hung-up pty), and there is nothing left to act on.
    if (fd_ >= 0) {
        ::tcsetattr(fd_, TCSANOW, &saved_);
        ::close(fd_);
        fd_ = -1;
    }
    received_.clear();
}

void PosixSerialPort::attach_to_current_thread() {
    owner_.attach(name_);
}

void PosixSerialPort::detach_from_thread() {
    owner_.detach();
}

}  // namespace velquor::rtu
