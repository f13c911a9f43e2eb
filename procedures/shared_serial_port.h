#pragma once
// The one serial port kept open between RTU operations, and the lock that guards it.
//
// A worker takes the lock with lock(); the Lease it gets is the only way to reach the port, so no
// caller can use the port without holding the lock. While the lease lives the port belongs to the
// leasing thread (a Qt port object is tied to one thread); when the lease ends the port is handed
// back to no thread before the lock is released, so the next worker, on another thread, can take
// it.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/wait_time.h"
#include "procedures/event_channel.h"
#include "rtu/serial_port.h"

namespace velquor {

// The wait after a fresh open unless a front end sets another (the command line's --open-wait-ms).
inline constexpr int SERIAL_OPEN_WAIT_MS = 2000;

class SharedSerialPort {
  public:
    using Opener = std::function<std::unique_ptr<rtu::SerialPort>(const std::string&, int)>;

    // `opener` opens a fresh port (the program's is rtu::open_serial_port); `open_wait_s` is the
    // wait after a fresh open, which lets a microcontroller bridge that resets on open boot first.
    explicit SharedSerialPort(EventChannel& events, Opener opener = rtu::open_serial_port,
                              Seconds open_wait_s = std::chrono::milliseconds(SERIAL_OPEN_WAIT_MS));
    ~SharedSerialPort();
    SharedSerialPort(const SharedSerialPort&) = delete;
    SharedSerialPort& operator=(const SharedSerialPort&) = delete;

    class Lease {
      public:
        Lease(Lease&&) noexcept;
        Lease& operator=(Lease&&) = delete;
        ~Lease();

        // Reuses the cached port when it is open under `port_name` (only its rate changes, in
        // place), otherwise closes whatever is cached and opens `port_name` afresh. Posts the
        // status texts the RTU tab shows. Errors pass on; see the source for what is closed then.
        rtu::SerialPort& open(const std::string& port_name, int baud_rate);
        // Closes and forgets the cached port; the cache is emptied even when closing fails, and the
        // close error passes on. Nothing happens when no port is cached.
        void close();
        // The cached port, or nullptr.
        rtu::SerialPort* port() const;

      private:
        friend class SharedSerialPort;
        explicit Lease(SharedSerialPort& owner);
        SharedSerialPort* owner_;
        std::unique_lock<std::mutex> lock_;
    };

    // Takes the serial lock; blocks while another thread holds it.
    Lease lock();

    // The wait after a fresh open; tests shorten it.
    void set_open_wait(Seconds wait) { open_wait_s_ = wait; }
    // Where the transactions on the port report their frames, from the next lease on; none: no
    // trace. The tap must outlive the shared port. Set it before workers start.
    void set_frame_tap(const FrameTap* tap) { tap_ = tap; }

  private:
    EventChannel& events_;
    Opener opener_;
    Seconds open_wait_s_;
    const FrameTap* tap_ = nullptr;
    std::mutex serial_lock;
    std::unique_ptr<rtu::SerialPort> serial_port;
};

}  // namespace velquor
