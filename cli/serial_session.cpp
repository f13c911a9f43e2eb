/*
 * Keeps one shared port for a whole run and remembers whether opening it met a port already in
 * use. The shared port opens through the session's own callback, and finish_serial later turns
 * that memory into the exit status. The callback captures this, so a session must stay where it
 * was built.
 */
#include "cli/serial_session.h"

#include <exception>

#include "cli/commands.h"
#include "common/errors.h"

namespace velquor::cli {

SerialSession::SerialSession(Seconds open_wait_s, Output& out)
    : serial_(
          events, [this](const std::string& name, int baud_rate) { return open(name, baud_rate); },
          open_wait_s) {
    serial_.set_frame_tap(out.frame_tap());
    out.order_frames_after(events);
}

SerialSession::~SerialSession() {
    try {
        auto lease = serial_.lock();
        lease.close();
    } catch (const std::exception&) {
        // Nothing is left to report to: the port is forgotten either way.
    }
}

std::unique_ptr<rtu::SerialPort> SerialSession::open(const std::string& name, int baud_rate) {
    try {
        return rtu::open_serial_port(name, baud_rate);
    } catch (const SerialPortBusyError&) {
        // The exception still reaches the caller; the flag is what remains for finish_serial to
        // read.
        port_busy_ = true;
        throw;
    }
}

int finish_serial(Output& out, const SerialSession& session, bool confirmed) {
    if (session.port_busy()) {
        out.result(EXIT_PORT_BUSY);
        return EXIT_PORT_BUSY;
    }
    return finish(out, confirmed);
}

}  // namespace velquor::cli
