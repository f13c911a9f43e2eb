#pragma once
// The program's serial port on POSIX systems: the device's descriptor behind the SerialPort
// interface, with poll(), read(), write() and termios, and no event machinery in between. Qt Serial
// Port still lists the ports (serial_port.h); open_serial_port() hands out this class unless the
// build keeps Qt for the traffic too (VELQUOR_QT_IO).
//
// Opening configures raw 8E1, no flow control and the rate in one step; afterwards only the rate
// is ever changed. Whether a setting took is judged by reading the line back (line_settings.h): a
// pseudo-terminal keeps CS8 without parity, also when another program set the line first, and is
// used as it is; a real port gets 8E1. The device is opened exclusively (TIOCEXCL and an advisory
// lock), and its old settings are put back on close.
//
// A port belongs to one thread at a time, like the Qt port it stands in for: the opening thread
// owns it; detach_from_thread() lets it go and attach_to_current_thread() (or the first use on a
// thread, for a detached port) takes it. A use on a thread that does not own it raises
// SerialPortError. Failures are worded as common/system_failures.h words them; a hang-up (adapter
// unplugged, pty master closed) is reported as "{name}: Puerto desconectado".

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "rtu/receive_buffer.h"
#include "rtu/serial_port.h"
#include "rtu/thread_owner.h"

namespace velquor::rtu {

class PosixSerialPort final : public SerialPort {
  public:
    // Raises SerialPortBusyError "{name}: {wording}" when another program holds the device,
    // SerialPortError "{name}: el puerto no acepta {rate} baudios 8E1 ({wording})" when the line
    // does not take the settings, and SerialPortError "{name}: {wording}" for any other failure of
    // the open.
    PosixSerialPort(const std::string& name, int baud_rate);
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    std::size_t bytes_waiting() override;
    std::size_t bytes_waiting_within(std::chrono::milliseconds up_to) override;
    Bytes read(std::size_t n) override;
    void write(const Bytes& data) override;
    void flush() override;
    void clear_input() override;
    void clear_output() override;
    int baud_rate() const override { return baud_rate_; }
    void set_baud_rate(int baud_rate) override;
    std::string name() const override { return name_; }
    bool is_open() const override { return fd_ >= 0; }
    void close() override;
    void attach_to_current_thread() override;
    void detach_from_thread() override;

    static constexpr int READ_TIMEOUT_MS = 50;
    static constexpr int WRITE_TIMEOUT_MS = 1000;

  private:
    void ensure_usable();
    // Takes what the device holds into the receive buffer, waiting at most wait_ms for it.
    void fill(int wait_ms);
    [[noreturn]] void fail(int error);

    std::string name_;
    int baud_rate_;
    int fd_ = -1;
    termios saved_{};
    ThreadOwner owner_;
    ReceiveBuffer received_;
};

}  // namespace velquor::rtu
