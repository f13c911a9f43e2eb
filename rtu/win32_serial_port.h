#pragma once
// The program's serial port on Windows: the COM port's handle behind the SerialPort interface, with
// CreateFileW, the DCB, COMMTIMEOUTS, ReadFile/WriteFile and PurgeComm, and no event machinery in
// between. Qt Serial Port still lists the ports (serial_port.h); open_serial_port() hands out this
// class on Windows.
//
// A port is opened as "\\.\COMn", so COM10 and above open as well as COM1 to COM9; a name given in
// that form already is taken as it is. Opening configures 8E1, no flow control and the rate in one
// step and puts the old settings back on close; afterwards only the rate is ever changed.
//
// The reads never ask the system to signal a received character (WaitCommEvent): that needs the
// modem status, which a pseudo-terminal behind Wine's COM port refuses, so such a port never
// receives. A wait for the first byte is a one-byte ReadFile bounded by COMMTIMEOUTS; what is
// queued behind it (ClearCommError's count) is read in the same call, which then returns at once.
//
// A port belongs to one thread at a time, like the other ports: the opening thread owns it;
// detach_from_thread() lets it go and attach_to_current_thread() (or the first use on a thread, for
// a detached port) takes it. A use on a thread that does not own it raises SerialPortError.
// Failures are worded as common/system_failures.h words them; a port that went away while open
// (the adapter unplugged) is reported as "{name}: Puerto desconectado".

#include "common/windows_api.h"

#include <cstddef>
#include <string>

#include "rtu/receive_buffer.h"
#include "rtu/serial_port.h"
#include "rtu/thread_owner.h"

namespace velquor::rtu {

class Win32SerialPort final : public SerialPort {
  public:
    // Raises SerialPortBusyError "{name}: {wording}" when another program holds the port,
    // SerialPortError "{name}: el puerto no acepta {rate} baudios 8E1 ({wording})" when the port
    // does not take the settings, and SerialPortError "{name}: {wording}" for any other failure of
    // the open.
    Win32SerialPort(const std::string& name, int baud_rate);
    ~Win32SerialPort() override;
    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;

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
    bool is_open() const override { return handle_ != INVALID_HANDLE_VALUE; }
    void close() override;
    void attach_to_current_thread() override;
    void detach_from_thread() override;

    static constexpr int READ_TIMEOUT_MS = 50;
    static constexpr int WRITE_TIMEOUT_MS = 1000;

  private:
    void ensure_usable();
    // Takes what the port holds into the receive buffer, waiting at most wait_ms for a first byte.
    void fill(int wait_ms);
    // Reads up to `n` bytes into the receive buffer with the time-outs in force; returns how many.
    DWORD read_into_buffer(DWORD n);
    // Makes `wait_ms` the most a read waits for its first byte (0: a read that waits never runs).
    void set_first_byte_wait(int wait_ms);
    [[noreturn]] void fail(DWORD error);

    std::string name_;
    int baud_rate_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    DCB saved_{};
    int first_byte_wait_ms_ = -1;  // the read time-out in force; -1 before the first is set
    ThreadOwner owner_;
    ReceiveBuffer received_;
};

// The device path CreateFileW opens for a port name: "COM3" -> "\\.\COM3"; a name that is a path
// already ("\\.\COM3", "C:\\...") as it is.
std::wstring win32_device_path(const std::string& name);

}  // namespace velquor::rtu
