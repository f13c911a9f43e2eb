#pragma once
// Runs the RTU worker bodies as the program does, on a QThread, against the simulated bus on a
// pseudo-terminal through the program's real serial port, and collects what they post.

#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "procedures/event_channel.h"
#include "procedures/shared_serial_port.h"
#include "procedures/stop_signal.h"
#include "rtu/serial_port.h"
#include "sim/rtu/simulated_rtu_bus.h"
#include "worker_fixture.h"

namespace velquor::testing {

// One write or read seen on the simulated line, reduced to what a traffic assertion needs.
struct Traffic {
    int slave_id = 0;
    int function = 0;
    int value = 0;  // FC15: the relay mask; FC06: the baud code; FC03: 0
    int line_rate = 0;

    bool operator==(const Traffic&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Traffic& t) {
    return out << "{id " << t.slave_id << ", fc " << t.function << ", value " << t.value
               << ", rate " << t.line_rate << "}";
}

inline Traffic fc15(int slave_id, int mask, int rate = 9600) {
    return {slave_id, 0x0F, mask, rate};
}
inline Traffic fc03(int slave_id, int rate = 9600) {
    return {slave_id, 0x03, 0, rate};
}
inline Traffic fc06(int code, int rate = 9600) {
    return {0, 0x06, code, rate};
}

class RtuWorkerTest : public WorkerTest {
  protected:
    // No 2 s wait after opening: nothing on a pseudo-terminal needs to boot.
    RtuWorkerTest() : serial_(events_, rtu::open_serial_port, Seconds::zero()) {}

    ~RtuWorkerTest() override {
        join();
        // The port was opened on a worker thread; close it while the bus is still there.
        auto lease = serial_.lock();
        try {
            lease.close();
        } catch (...) {
        }
    }

    std::vector<Traffic> traffic() const {
        std::vector<Traffic> out;
        for (const auto& logged : bus_.received()) {
            const auto& f = logged.frame;
            Traffic t{f[0], f[1], 0, logged.line_rate};
            if (t.function == 0x0F && f.size() >= 8) {
                t.value = f[7];
            } else if (t.function == 0x06 && f.size() >= 6) {
                t.value = f[5];
            }
            out.push_back(t);
        }
        return out;
    }

    // Polls (bounded) until the bus has logged a frame that matches.
    bool wait_for_traffic(const Traffic& wanted,
                          std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& t : traffic()) {
                if (t == wanted) {
                    return true;
                }
            }
            QThread::msleep(1);
        }
        return false;
    }

    sim::SimulatedRtuBus bus_;
    SharedSerialPort serial_;
};

}  // namespace velquor::testing
