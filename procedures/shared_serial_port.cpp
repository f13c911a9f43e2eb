/*
 * Keeps one serial port cached between leases, so a later operation on the same port only changes
 * its rate. Taking a lease locks the mutex and then attaches the cached port to the calling
 * thread; ending it reverses both steps. A fresh port enters the cache only once it has been
 * opened and its buffers cleared.
 */
#include "procedures/shared_serial_port.h"

#include <chrono>
#include <utility>

#include "common/pause.h"
#include "rtu/transactions.h"

namespace velquor {

namespace {
std::string connected_text(const std::string& port_name, int baud_rate) {
    return "Conectado a " + port_name + "; RS485 " + std::to_string(baud_rate) + " 8E1";
}
}  // namespace

SharedSerialPort::SharedSerialPort(EventChannel& events, Opener opener, Seconds open_wait_s)
    : events_(events), opener_(std::move(opener)), open_wait_s_(open_wait_s) {}

SharedSerialPort::~SharedSerialPort() = default;

SharedSerialPort::Lease SharedSerialPort::lock() {
    return Lease(*this);
}

SharedSerialPort::Lease::Lease(SharedSerialPort& owner) : owner_(&owner), lock_(owner.serial_lock) {
    if (owner_->serial_port) {
        owner_->serial_port->attach_to_current_thread();
        owner_->serial_port->set_frame_tap(owner_->tap_);
    }
}

// The source is left with a null owner, so its destructor does not detach the port the new lease
// is using.
SharedSerialPort::Lease::Lease(Lease&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)) {}

// The detach runs in the body, before the members are destroyed and lock_ releases the mutex.
SharedSerialPort::Lease::~Lease() {
    if (owner_ && owner_->serial_port) {
        owner_->serial_port->detach_from_thread();
    }
}

rtu::SerialPort* SharedSerialPort::Lease::port() const {
    return owner_->serial_port.get();
}

void SharedSerialPort::Lease::close() {
    // Moved out first, so the cache is already empty if close() throws.
    auto port = std::move(owner_->serial_port);
    if (port) {
        port->close();
    }
}

rtu::SerialPort& SharedSerialPort::Lease::open(const std::string& port_name, int baud_rate) {
    auto& cached = owner_->serial_port;
    if (cached && cached->is_open() && cached->name() == port_name) {
        try {
            rtu::set_serial_baud(*cached, baud_rate);
        } catch (...) {
            // A port that could not take the new rate is in an unknown state: forget it so the next
            // operation opens it afresh, but report the rate change's error, not a close error.
            try {
                close();
            } catch (...) {
            }
            throw;
        }
        owner_->events_.put(ev::Status{connected_text(port_name, baud_rate)});
        return *cached;
    }
    if (cached) {
        close();
    }
    owner_->events_.put(ev::Status{"Abriendo " + port_name + " a " + std::to_string(baud_rate) +
                                   " baudios, 8E1..."});
    std::unique_ptr<rtu::SerialPort> fresh = owner_->opener_(port_name, baud_rate);
    // Clearing comes after this wait, so whatever arrives while the device boots is discarded too.
    pause_for(bounded_wait(owner_->open_wait_s_));
    try {
        fresh->clear_input();
        fresh->clear_output();
    } catch (...) {
        try {
            fresh->close();
        } catch (...) {
        }
        throw;
    }
    fresh->set_frame_tap(owner_->tap_);
    // Cached only now: a failure above leaves the cache empty, and the next open() starts afresh.
    cached = std::move(fresh);
    owner_->events_.put(ev::Status{connected_text(port_name, baud_rate)});
    return *cached;
}

}  // namespace velquor
