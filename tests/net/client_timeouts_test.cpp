/*
 * Checks both Ethernet clients at the extremes of their time-out, against simulated cards that
 * take requests but never answer. A zero time-out must fail quickly. A huge or infinite one must
 * keep the request pending until the card closes the connection, which the test observes from
 * outside while a worker thread blocks in the client.
 */
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <string>

#include <chrono>
#include <limits>

#include "common/errors.h"
#include "common/wait_time.h"
#include "net/modbus_tcp_client.h"
#include "net/relay_client.h"
#include "net/text_client.h"
#include "sim/net/modbus_tcp_card.h"
#include "sim/net/text_tcp_card.h"

namespace {

// The Modbus client takes its time-out unchecked; a zero one must fail at once, not hang.
TEST(ModbusZeroTimeout, FailsAtOnceInsteadOfWaiting) {
    using namespace std::chrono_literals;
    velquor::sim::ModbusTcpCard card(velquor::sim::ModbusCardKind::relay);
    card.set_faults({.delivery = {.silent = true}});
    velquor::ModbusTcpClient impatient(card.host(), card.port(), 1, velquor::Seconds::zero());
    const auto start = std::chrono::steady_clock::now();
    // Either call may throw: with no time allowed, the connection itself can already fail.
    EXPECT_THROW(
        {
            impatient.connect();
            impatient.read_relay_mask();
        },
        velquor::OsError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
}

// A time-out of any size reaches the socket waits as a long wait: a request to a silent card is
// still waiting well after it went out, and ends only when the card goes away.
struct HugeTimeoutCase {
    std::string name;
    bool text;
    velquor::Seconds timeout_s;
};

// Each row picks the protocol through its text flag; its name becomes the test name, so it must be
// unique and hold only letters, digits and underscores.
class HugeTimeout : public ::testing::TestWithParam<HugeTimeoutCase> {};

TEST_P(HugeTimeout, IsALongWaitNeitherShortNorEndless) {
    using namespace std::chrono_literals;
    std::unique_ptr<velquor::sim::LoopbackCardServer> card;
    if (GetParam().text) {
        auto text_card =
            std::make_unique<velquor::sim::TextTcpCard>(velquor::sim::TextCardKind::relay);
        // Set before the move, while the concrete type is still at hand; from then on the card is
        // held by its base class.
        text_card->set_faults({.delivery = {.silent = true}});
        card = std::move(text_card);
    } else {
        auto modbus_card =
            std::make_unique<velquor::sim::ModbusTcpCard>(velquor::sim::ModbusCardKind::relay);
        modbus_card->set_faults({.delivery = {.silent = true}});
        card = std::move(modbus_card);
    }
    // Carries the worker's result to this thread: "answered", or the message of the exception that
    // ended the request.
    std::promise<std::string> outcome;
    auto finished = outcome.get_future();
    std::unique_ptr<QThread> worker(QThread::create([&] {
        // No exception may leave the thread's function, as that would end the whole test program;
        // the message goes into the promise instead.
        try {
            std::unique_ptr<velquor::RelayClient> client;
            if (GetParam().text) {
                client = std::make_unique<velquor::VelquorTextClient>(card->host(), card->port(),
                                                                      GetParam().timeout_s);
            } else {
                client = std::make_unique<velquor::ModbusTcpClient>(card->host(), card->port(), 1,
                                                                    GetParam().timeout_s);
            }
            client->connect();
            client->read_relay_mask();
            outcome.set_value("answered");
        } catch (const std::exception& error) {
            outcome.set_value(error.what());
        }
    }));
    worker->start();
    // The request must have arrived before the 300 ms start; otherwise a slow connect could pass
    // for a long wait.
    ASSERT_TRUE(card->wait_for_requests(1, 5s));
    // Here timeout is the good result: the future is not ready, so the client is still waiting. A
    // time-out that overflowed into a short or negative one would have finished by now.
    EXPECT_EQ(finished.wait_for(300ms), std::future_status::timeout);
    // Ends the wait from the card's side. The messages compared below are those for a closed
    // connection, which shows that the client's own time-out did not end it.
    card->stop();
    ASSERT_EQ(finished.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(finished.get(), GetParam().text ? "El equipo cerro TCP antes de terminar su respuesta"
                                              : "El equipo cerro la conexion");
    // The thread must have finished before its QThread object is destroyed; Qt aborts the program
    // otherwise.
    ASSERT_TRUE(worker->wait(QDeadlineTimer(5000)));
}

INSTANTIATE_TEST_SUITE_P(
    Seconds, HugeTimeout,
    ::testing::Values(
        HugeTimeoutCase{"text_1e300", true, velquor::Seconds{1e300}},
        HugeTimeoutCase{"text_infinity", true,
                        velquor::Seconds{std::numeric_limits<double>::infinity()}},
        HugeTimeoutCase{"text_max", true, velquor::Seconds{std::numeric_limits<double>::max()}},
        // What 40 typed digits of milliseconds become once the parser saturates them.
        HugeTimeoutCase{"text_typed_digits", true, std::chrono::milliseconds::max()},
        HugeTimeoutCase{"modbus_1e300", false, velquor::Seconds{1e300}},
        HugeTimeoutCase{"modbus_infinity", false,
                        velquor::Seconds{std::numeric_limits<double>::infinity()}},
        HugeTimeoutCase{"modbus_typed_digits", false, std::chrono::milliseconds::max()}),
    [](const auto& info) { return info.param.name; });

}  // namespace
