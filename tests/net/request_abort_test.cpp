// Every wait of an Ethernet request ends at its time-out, or at the latest a grace after an abort
// (a stop, a close, a signal): the connect, each request, against simulated cards on 127.0.0.1
// that never answer and a listener whose connects hang.
#include "net/request_abort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "common/errors.h"
#include "common/pause.h"
#include "loopback_support.h"
#include "net/modbus_tcp_client.h"
#include "net/relay_client.h"
#include "net/text_client.h"
#include "sim/net/modbus_tcp_card.h"
#include "sim/net/text_tcp_card.h"
#include "tests/support/test_helpers.h"

namespace {

using namespace std::chrono_literals;
using velquor::AbortedError;
using velquor::request_wait_ms;
using velquor::RequestAbort;
using velquor::SystemFailure;
using velquor::TimeoutError;
using velquor::testing::message_of;
using velquor::testing::seconds_since;
using Clock = RequestAbort::Clock;

constexpr double kGrace = std::chrono::duration<double>(RequestAbort::GRACE).count();

// ---- The abort and the slices of a wait --------------------------------------------------------

TEST(RequestAbort, IsRequestedOnceAndWithdrawn) {
    RequestAbort abort;
    EXPECT_FALSE(abort.requested());
    EXPECT_EQ(abort.cutoff(), Clock::time_point::max());

    const auto before = Clock::now();
    abort.request();
    const auto cutoff = abort.cutoff();
    EXPECT_TRUE(abort.requested());
    EXPECT_GE(cutoff, before + RequestAbort::GRACE);
    EXPECT_LE(cutoff, Clock::now() + RequestAbort::GRACE);

    // A second request (a second close, the stop after a signal) does not put the end off.
    std::this_thread::sleep_for(5ms);
    abort.request();
    EXPECT_EQ(abort.cutoff(), cutoff);

    abort.withdraw();
    EXPECT_FALSE(abort.requested());
    EXPECT_EQ(abort.cutoff(), Clock::time_point::max());
}

TEST(RequestWait, WithoutAnAbortBlocksUntilTheDeadlineInOneCall) {
    const int ms = request_wait_ms(Clock::now() + 10s, nullptr);
    EXPECT_GT(ms, 9900);
    EXPECT_LE(ms, 10000);
    // The longest of waits still fits one call.
    EXPECT_GT(request_wait_ms(Clock::now() + std::chrono::hours(24 * 365), nullptr), 0);
}

TEST(RequestWait, WatchingAnAbortBlocksInShortSlices) {
    RequestAbort abort;
    EXPECT_EQ(request_wait_ms(Clock::now() + 10s, &abort), RequestAbort::POLL_SLICE.count());
    // Never past the deadline, nor past the cutoff once requested.
    EXPECT_LE(request_wait_ms(Clock::now() + 20ms, &abort), 20);
    abort.request();
    EXPECT_LE(request_wait_ms(Clock::now() + 10s, &abort), RequestAbort::POLL_SLICE.count());
}

TEST(RequestWait, EndsWithTheTimeOutOrTheAbortWhicheverComesFirst) {
    EXPECT_EQ(message_of<TimeoutError>([] { request_wait_ms(Clock::now(), nullptr); }),
              "Tiempo de espera agotado");
    EXPECT_EQ(message_of<TimeoutError>([] {
                  request_wait_ms(Clock::now() - 1ms, nullptr, SystemFailure::lookup_timed_out);
              }),
              "Tiempo de espera agotado al buscar el nombre del equipo");

    RequestAbort abort;
    abort.request();
    const auto cutoff = abort.cutoff();
    velquor::pause_until(cutoff);
    EXPECT_EQ(message_of<AbortedError>([&] { request_wait_ms(cutoff + 10s, &abort); }),
              "Solicitud cancelada");
    // A deadline that came first is a time-out, not a cut.
    EXPECT_THROW(request_wait_ms(cutoff - 1ms, &abort), TimeoutError);
}

// ---- Both clients ------------------------------------------------------------------------------

struct ClientCase {
    std::string name;
    std::function<std::unique_ptr<velquor::sim::LoopbackCardServer>()> make_card;
    std::function<std::unique_ptr<velquor::RelayClient>(std::uint16_t port,
                                                        velquor::Seconds timeout_s)>
        make_client;
};

void PrintTo(const ClientCase& c, std::ostream* out) {
    *out << c.name;
}

const ClientCase kModbusClient{
    "Modbus",
    [] {
        return std::make_unique<velquor::sim::ModbusTcpCard>(velquor::sim::ModbusCardKind::relay);
    },
    [](std::uint16_t port, velquor::Seconds timeout_s) -> std::unique_ptr<velquor::RelayClient> {
        return std::make_unique<velquor::ModbusTcpClient>("127.0.0.1", port, 1, timeout_s);
    }};

const ClientCase kTextClient{
    "Text",
    [] { return std::make_unique<velquor::sim::TextTcpCard>(velquor::sim::TextCardKind::relay); },
    [](std::uint16_t port, velquor::Seconds timeout_s) -> std::unique_ptr<velquor::RelayClient> {
        return std::make_unique<velquor::VelquorTextClient>("127.0.0.1", port, timeout_s);
    }};

void silence(velquor::sim::LoopbackCardServer& card) {
    card.leave_unanswered(1000);
}

class AbortableClient : public ::testing::TestWithParam<ClientCase> {
  protected:
    // Requests the abort from another thread `after` from now.
    void abort_in(std::chrono::milliseconds after) {
        requested_at_ = Clock::now() + after;
        requester_ = std::thread([this] {
            velquor::pause_until(requested_at_);
            abort_.request();
        });
    }
    void TearDown() override {
        if (requester_.joinable()) {
            requester_.join();
        }
    }

    RequestAbort abort_;
    Clock::time_point requested_at_;
    std::thread requester_;
};

TEST_P(AbortableClient, AnAbortCutsARequestThatWaitsWithinItsGrace) {
    const auto card = GetParam().make_card();
    const auto client = GetParam().make_client(card->port(), 60s);
    client->set_abort(&abort_);
    client->connect();
    silence(*card);
    abort_in(100ms);
    EXPECT_EQ(message_of<AbortedError>([&] { client->read_relay_mask(); }), "Solicitud cancelada");
    const double after_request = seconds_since(requested_at_);
    EXPECT_GE(after_request, kGrace * 0.9);
    EXPECT_LT(after_request, kGrace + 0.15);
}

// A card that answers within the grace is not cut in the middle of its reply.
TEST_P(AbortableClient, ARequestThatEndsWithinTheGraceEndsNormally) {
    const auto card = GetParam().make_card();
    const auto client = GetParam().make_client(card->port(), 60s);
    client->set_abort(&abort_);
    client->connect();
    client->write_relay_mask(0x24);
    abort_.request();
    EXPECT_EQ(client->read_relay_mask(), 0x24);
}

// A connect that hangs (the card's queue is full) ends at its time-out, or at the abort.
TEST_P(AbortableClient, AConnectThatHangsEndsAtItsTimeOut) {
    velquor::testing::StalledListener stalled;
    const auto client = GetParam().make_client(stalled.port(), 300ms);
    const auto start = Clock::now();
    EXPECT_EQ(message_of<TimeoutError>([&] { client->connect(); }), "Tiempo de espera agotado");
    EXPECT_GE(seconds_since(start), 0.27);
    EXPECT_LT(seconds_since(start), 0.6);
    EXPECT_FALSE(client->is_connected());
}

TEST_P(AbortableClient, AnAbortCutsAConnectThatHangs) {
    velquor::testing::StalledListener stalled;
    const auto client = GetParam().make_client(stalled.port(), 60s);
    client->set_abort(&abort_);
    abort_in(100ms);
    EXPECT_EQ(message_of<AbortedError>([&] { client->connect(); }), "Solicitud cancelada");
    EXPECT_LT(seconds_since(requested_at_), kGrace + 0.15);
    EXPECT_FALSE(client->is_connected());
}

// Once the abort is taken away, the client waits its own time-out again.
TEST_P(AbortableClient, WithoutItsAbortARequestRunsToItsTimeOut) {
    const auto card = GetParam().make_card();
    const auto client = GetParam().make_client(card->port(), 400ms);
    client->set_abort(&abort_);
    client->connect();
    abort_.request();
    client->set_abort(nullptr);
    silence(*card);
    const auto start = Clock::now();
    EXPECT_THROW(client->read_relay_mask(), TimeoutError);
    EXPECT_GE(seconds_since(start), 0.36);
}

INSTANTIATE_TEST_SUITE_P(Clients, AbortableClient, ::testing::Values(kModbusClient, kTextClient),
                         [](const auto& info) { return info.param.name; });

}  // namespace
