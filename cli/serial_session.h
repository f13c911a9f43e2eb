#pragma once
// The serial side of one velquor-cli run: the shared port as the window keeps it, closed when the
// run ends (the window closes it when it shuts down). Shared by the RTU orders and the bus scan.

#include <atomic>
#include <memory>
#include <string>

#include "cli/output.h"
#include "procedures/event_channel.h"
#include "procedures/shared_serial_port.h"

namespace velquor::cli {

class SerialSession {
  public:
    // `open_wait_s`: the wait after a fresh open (check_open_wait_ms). The port's frames go where
    // `out` traces them, shown among `events`.
    SerialSession(Seconds open_wait_s, Output& out);
    ~SerialSession();
    SerialSession(const SerialSession&) = delete;
    SerialSession& operator=(const SerialSession&) = delete;

    SharedSerialPort& serial() { return serial_; }
    // Whether the port could not be opened because another program holds it; read once the worker
    // has ended.
    bool port_busy() const { return port_busy_; }

    // What the shared port posts while it opens the port or changes its rate.
    EventChannel events;

  private:
    std::unique_ptr<rtu::SerialPort> open(const std::string& name, int baud_rate);

    std::atomic<bool> port_busy_{false};
    SharedSerialPort serial_;
};

// The end of an order that opened the port: a port another program holds has its own exit status,
// as nothing was sent; otherwise the worker's outcome decides.
int finish_serial(Output& out, const SerialSession& session, bool confirmed);

}  // namespace velquor::cli
