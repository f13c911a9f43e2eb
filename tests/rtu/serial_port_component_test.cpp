// serial_port_available / list / open as the build has them: with Qt Serial Port, or the fallback
// of a build without it (no ports, every open a SerialPortError).
#include <gtest/gtest.h>

#include "common/errors.h"
#include "rtu/serial_port.h"

namespace rtu = velquor::rtu;

TEST(SerialPortComponent, AvailabilityMatchesTheBuild) {
    EXPECT_EQ(rtu::serial_port_available(), VELQUOR_HAVE_SERIALPORT == 1);
}

#if !VELQUOR_HAVE_SERIALPORT
TEST(SerialPortComponent, WithoutItThereAreNoPortsAndOpenFails) {
    EXPECT_TRUE(rtu::list_serial_port_names().empty());
    EXPECT_THROW(rtu::open_serial_port("COM3", 9600), velquor::SerialPortError);
}
#endif
