#pragma once
// The serial side of one velquor-cli run: the shared port as the window keeps it, closed when the
// run ends (the window closes it when it shuts down).

#include <exception>

#include "procedures/event_channel.h"
#include "procedures/shared_serial_port.h"

namespace velquor::cli {

class SerialSession {
  public:
    SerialSession() : serial_(events) {}
    ~SerialSession() {
        try {
            auto lease = serial_.lock();
            lease.close();
        } catch (const std::exception&) {
            // Nothing is left to report to: the port is forgotten either way.
        }
    }
    SerialSession(const SerialSession&) = delete;
    SerialSession& operator=(const SerialSession&) = delete;

    SharedSerialPort& serial() { return serial_; }

    // What the shared port posts while it opens the port or changes its rate.
    EventChannel events;

  private:
    SharedSerialPort serial_;
};

}  // namespace velquor::cli
