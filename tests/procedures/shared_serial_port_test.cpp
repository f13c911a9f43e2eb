// The shared serial port: reuse, in-place rate changes and the texts it posts, on pseudo-terminals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "common/errors.h"
#include "procedures/shared_serial_port.h"
#include "sim/rtu/simulated_rtu_bus.h"
#include "tests/support/test_helpers.h"

namespace velquor {
namespace {

using velquor::testing::seconds_since;

using ::testing::ElementsAre;
using Clock = std::chrono::steady_clock;

// Checks when SharedSerialPort keeps its open port, changes its rate in place or drops it, judged
// by the port's address, the status texts and what stays cached. Each test takes a lease with lock
// and calls open on it. This helper empties the channel as it reads, so calling it after a first
// open leaves only the next open's texts to compare; an event other than a Status makes std::get
// throw.
std::vector<std::string> statuses(EventChannel& events) {
    std::vector<std::string> out;
    while (auto e = events.try_take()) {
        out.push_back(std::get<ev::Status>(*e).text);
    }
    return out;
}

TEST(SharedSerialPort, ASecondOperationOnTheSamePortAndRateReusesItWithoutWaiting) {
    sim::SimulatedRtuBus bus;
    EventChannel events;
    SharedSerialPort serial(events);  // the program's 2 s wait after a fresh open
    const std::string& name = bus.port_path();

    auto start = Clock::now();
    rtu::SerialPort* first = &serial.lock().open(name, 9600);
    // Slightly under the 2 s wait, to leave room for timer rounding.
    EXPECT_GE(seconds_since(start), 1.95);
    EXPECT_THAT(statuses(events), ElementsAre("Abriendo " + name + " a 9600 baudios, 8E1...",
                                              "Conectado a " + name + "; RS485 9600 8E1"));

    start = Clock::now();
    rtu::SerialPort* second = &serial.lock().open(name, 9600);
    EXPECT_LT(seconds_since(start), 0.5);
    // The first lease has ended by now, so the pointers are only compared, not used.
    EXPECT_EQ(first, second);
    // No "Abriendo" text, because nothing was opened this time.
    EXPECT_THAT(statuses(events), ElementsAre("Conectado a " + name + "; RS485 9600 8E1"));
}

TEST(SharedSerialPort, ANewRateOnTheSamePortChangesInPlace) {
    sim::SimulatedRtuBus bus;
    EventChannel events;
    SharedSerialPort serial(events, rtu::open_serial_port, Seconds::zero());
    const std::string& name = bus.port_path();

    rtu::SerialPort* first = &serial.lock().open(name, 9600);
    statuses(events);
    // The lease is held in a variable so that the port stays locked while the test reads it.
    auto lease = serial.lock();
    rtu::SerialPort& port = lease.open(name, 19200);
    EXPECT_EQ(&port, first);
    EXPECT_EQ(port.baud_rate(), 19200);
    // Read from the bus side, which shows that the new rate reached the line and not just the port
    // object.
    EXPECT_EQ(bus.line_rate(), 19200);
    EXPECT_THAT(statuses(events), ElementsAre("Conectado a " + name + "; RS485 19200 8E1"));
}

TEST(SharedSerialPort, AnotherPortNameClosesTheOldOneAndOpensAfresh) {
    sim::SimulatedRtuBus bus_a;
    sim::SimulatedRtuBus bus_b;
    EventChannel events;
    SharedSerialPort serial(events, rtu::open_serial_port, Seconds::zero());

    serial.lock().open(bus_a.port_path(), 9600);
    statuses(events);
    auto lease = serial.lock();
    rtu::SerialPort& port = lease.open(bus_b.port_path(), 9600);
    EXPECT_EQ(port.name(), bus_b.port_path());
    // The "Abriendo" text tells a fresh open from a rate change in place, which posts only
    // "Conectado".
    EXPECT_THAT(statuses(events),
                ElementsAre("Abriendo " + bus_b.port_path() + " a 9600 baudios, 8E1...",
                            "Conectado a " + bus_b.port_path() + "; RS485 9600 8E1"));
}

TEST(SharedSerialPort, AFailedOpenPassesTheErrorOnAndCachesNothing) {
    sim::SimulatedRtuBus bus;
    EventChannel events;
    SharedSerialPort serial(events, rtu::open_serial_port, Seconds::zero());
    serial.lock().open(bus.port_path(), 9600);

    auto lease = serial.lock();
    EXPECT_THROW(lease.open("/dev/velquor-no-such-port", 9600), SerialPortError);
    // The port that was open before the failed call is gone as well.
    EXPECT_EQ(lease.port(), nullptr);
}

TEST(SharedSerialPort, AnUnsupportedRateOnAReusedPortForgetsThePort) {
    sim::SimulatedRtuBus bus;
    EventChannel events;
    SharedSerialPort serial(events, rtu::open_serial_port, Seconds::zero());
    serial.lock().open(bus.port_path(), 9600);

    auto lease = serial.lock();
    // The port was working at 9600, but after a refused rate it is dropped, not kept at its old
    // rate.
    EXPECT_THROW(lease.open(bus.port_path(), 14400), ValueError);
    EXPECT_EQ(lease.port(), nullptr);
}

}  // namespace
}  // namespace velquor
