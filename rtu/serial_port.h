#pragma once
// The serial port as the RTU link sees it: exactly the operations the transactions, the shared port
// and the procedures use. The program's implementation works on the device's descriptor on POSIX
// systems (posix_serial_port.h), on the COM port's handle on Windows (win32_serial_port.h) and
// uses Qt Serial Port elsewhere (qt_serial_port.h); the integration tests run the program's
// implementation on a pseudo-terminal, under Wine through a COM port mapped to one.
//
// Every failure of a port operation (the write time-out included) raises SerialPortError with the
// port library's own text.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/frame_trace.h"

namespace velquor::rtu {

class SerialPort {
  public:
    virtual ~SerialPort() = default;

    // How many received bytes can be read now. When none are, it may wait for them up to the
    // scanners' poll interval (SCAN_POLL_INTERVAL, 1 ms), returning as soon as a byte is in.
    virtual std::size_t bytes_waiting() = 0;
    // The same, except that when none are it may wait for them up to `up_to` (and should, returning
    // as soon as a byte is in): the reply scanners pass the time left to their deadline, so a reply
    // is taken the moment it arrives and a quiet line costs one wait, not one per millisecond. It
    // must not wait longer than `up_to`, or the scan's deadline slips. The scanners do not depend
    // on the wait: after a poll that brought nothing they sleep out whatever is left of the poll
    // interval, so a port that never waits costs one poll per interval, not a busy loop. By default
    // it is bytes_waiting().
    virtual std::size_t bytes_waiting_within(std::chrono::milliseconds up_to) {
        static_cast<void>(up_to);
        return bytes_waiting();
    }
    // Reads up to n bytes; returns fewer only when the port's read time-out passes first.
    virtual Bytes read(std::size_t n) = 0;
    // Writes all bytes; raises SerialPortError when they cannot be handed over in the write
    // time-out.
    virtual void write(const Bytes& data) = 0;
    // Waits until every written byte has left, at most the write time-out; raises SerialPortError
    // when that passes (the bytes still queued are dropped).
    virtual void flush() = 0;
    virtual void clear_input() = 0;
    virtual void clear_output() = 0;
    virtual int baud_rate() const = 0;
    virtual void set_baud_rate(int baud_rate) = 0;
    virtual std::string name() const = 0;
    virtual bool is_open() const = 0;
    virtual void close() = 0;

    // A port belongs to the thread that uses it. Before a thread other than the last one uses it,
    // that thread calls attach_to_current_thread(); before it lets go of the port (releasing the
    // serial lock) it calls detach_from_thread(). The shared port does this for its callers.
    virtual void attach_to_current_thread() {}
    virtual void detach_from_thread() {}

    // Where the transactions on this port report their traffic (common/frame_trace.h); none by
    // default. The tap must outlive the port's use of it.
    void set_frame_tap(const FrameTap* tap) noexcept { tap_ = &tap_or_none(tap); }
    const FrameTap& frame_tap() const noexcept { return *tap_; }

  private:
    const FrameTap* tap_ = &FrameTap::none();
};

// True when this build has a serial-port component (Qt Serial Port).
bool serial_port_available();

// Device names of the serial ports present, in the order the system lists them.
std::vector<std::string> list_serial_port_names();

// Opens `name` at `baud_rate`, 8E1, read time-out 0.05 s, write time-out 1.0 s, no flow control.
// Raises SerialPortError when the port is missing, busy or refuses the settings, or when this build
// has no serial-port component.
std::unique_ptr<SerialPort> open_serial_port(const std::string& name, int baud_rate);

}  // namespace velquor::rtu
