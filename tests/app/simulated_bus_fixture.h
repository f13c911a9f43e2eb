#pragma once
// A window whose only serial port is the pseudo-terminal of a simulated RTU bus: the RTU tab's
// operations run end to end through the program's own serial port code.

#include <QPlainTextEdit>

#include <ostream>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "rtu/serial_port.h"
#include "sim/rtu/simulated_rtu_bus.h"

namespace velquor::app::testing {

// One function-15 write seen on the line.
struct Write {
    int slave_id;
    int mask;
    bool operator==(const Write&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Write& w) {
    return out << "{id " << w.slave_id << ", mask " << w.mask << "}";
}

class SimulatedBusTest : public AppTest {
  protected:
    // Builds the window once the test has set the bus up; the bus's port is selected.
    void make_app_on_bus() {
        AppOptions options = test_options(
            std::make_shared<std::vector<std::string>>(std::vector<std::string>{bus.port_path()}));
        // The one place a test opens a port: the pseudo-terminal of the simulated bus.
        const std::string pty = bus.port_path();
        options.open_port = [pty](const std::string& name, int baud) {
            if (name != pty) {
                throw SerialPortError("only the simulated bus is opened in tests: " + name);
            }
            return rtu::open_serial_port(name, baud);
        };
        make_app(std::move(options));
        app->serial.set_open_wait(
            velquor::Seconds::zero());  // nothing on a pseudo-terminal needs to boot
        ASSERT_EQ(probe(app->rtu).port_var.get(), QString::fromStdString(bus.port_path()));
    }

    void TearDown() override {
        // Workers must be done before the window and the bus go.
        wait_until([this] { return !app || !ShellProbe::any_worker_alive(*app); }, 20000);
        AppTest::TearDown();
    }

    // The function-15 writes seen on the line, in order.
    std::vector<Write> writes() const {
        std::vector<Write> out;
        for (const auto& logged : bus.received()) {
            if (logged.frame.size() >= 8 && logged.frame[1] == 0x0F) {
                out.push_back({logged.frame[0], logged.frame[7]});
            }
        }
        return out;
    }

    bool finished(bool& flag, int timeout_ms = 20000) {
        return wait_until([&flag] { return !flag; }, timeout_ms);
    }

    QString log_text() const { return probe(app->rtu).log->toPlainText(); }

    sim::SimulatedRtuBus bus;
};

}  // namespace velquor::app::testing
