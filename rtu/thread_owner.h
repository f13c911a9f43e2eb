#pragma once
// Which thread may use a port that works on a plain handle or descriptor (the POSIX and the
// Windows port): the thread that opened it, until it lets go. A Qt port has the same rule through
// its QObject's thread; these ports keep it themselves.

#include <string>
#include <thread>

#include "common/errors.h"

namespace velquor::rtu {

class ThreadOwner {
  public:
    // Owned by the constructing thread.
    ThreadOwner() : owner_(std::this_thread::get_id()) {}

    // Before each use: a port let go of is taken by the calling thread. Raises SerialPortError
    // "El puerto serie {port_name} pertenece a otro hilo" when another thread owns it.
    void check_use(const std::string& port_name) {
        if (owner_ == std::thread::id()) {
            owner_ = std::this_thread::get_id();
        } else if (owner_ != std::this_thread::get_id()) {
            throw_not_ours(port_name);
        }
    }
    // The same raise as check_use, also when nothing else would change.
    void attach(const std::string& port_name) { check_use(port_name); }
    // Lets go, on the owning thread only; never raises.
    void detach() noexcept {
        if (owner_ == std::this_thread::get_id()) {
            owner_ = std::thread::id();
        }
    }

  private:
    [[noreturn]] static void throw_not_ours(const std::string& port_name) {
        throw SerialPortError("El puerto serie " + port_name + " pertenece a otro hilo");
    }

    std::thread::id owner_;
};

}  // namespace velquor::rtu
