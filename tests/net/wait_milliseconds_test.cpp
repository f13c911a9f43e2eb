#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <limits>

#include "common/errors.h"
#include "net/blocking_tcp_connection.h"
#include "net/modbus_tcp_client.h"
#include "sim/net/modbus_tcp_card.h"

namespace {

class WaitMilliseconds : public ::testing::TestWithParam<std::pair<double, int>> {};

// Qt reads -1 as "wait forever": no seconds value may ever turn into it.
TEST_P(WaitMilliseconds, NeverMeansForever) {
    EXPECT_EQ(velquor::wait_milliseconds(GetParam().first), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    Seconds, WaitMilliseconds,
    ::testing::Values(std::pair{1.5, 1500}, std::pair{0.3, 300}, std::pair{0.0004, 1},
                      std::pair{0.0, 0}, std::pair{-1.0, 0}, std::pair{-0.0004, 0},
                      std::pair{std::nan(""), 0}, std::pair{1e12, INT_MAX},
                      std::pair{std::numeric_limits<double>::infinity(), INT_MAX}));

// The Modbus client takes its time-out unchecked; a zero one must fail at once, not hang.
TEST(ModbusZeroTimeout, FailsAtOnceInsteadOfWaiting) {
    using namespace std::chrono_literals;
    velquor::sim::ModbusTcpCard card(velquor::sim::ModbusCardKind::relay);
    card.set_faults({.delivery = {.silent = true}});
    velquor::ModbusTcpClient impatient(card.host(), card.port(), 1, 0.0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(
        {
            impatient.connect();
            impatient.read_relay_mask();
        },
        velquor::OsError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
}

}  // namespace
