// What both Ethernet clients do with the connection itself: refused, unknown host, reconnect,
// close, scoped use, and use from a worker thread. Run through the relay client interface, the way
// the Ethernet workers hold them.

#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "common/errors.h"
#include "loopback_support.h"
#include "net/modbus_tcp_client.h"
#include "net/relay_client.h"
#include "net/scoped_connection.h"
#include "net/text_client.h"
#include "sim/net/modbus_tcp_card.h"
#include "sim/net/text_tcp_card.h"
#include "tests/support/test_helpers.h"

namespace {

using velquor::RelayClient;
using velquor::ScopedConnection;
using namespace std::chrono_literals;

constexpr velquor::Seconds kTimeout{0.3};

// One protocol as the tests see it: a simulated relay card, a client for a host and port, how the
// card's replies travel, and how the client reports the card closing the connection.
struct Protocol {
    std::string name;
    std::function<std::unique_ptr<velquor::sim::LoopbackCardServer>()> make_card;
    std::function<std::unique_ptr<RelayClient>(const std::string& host, std::uint16_t port)>
        make_client;
    std::function<void(velquor::sim::LoopbackCardServer&, const velquor::sim::Delivery&)>
        set_delivery;
    // The message and category of a close by the card, whether seen at the send or the receive.
    std::function<void(const std::function<void()>&)> expect_closed_error;
    bool drops_connection_on_close;
};

void PrintTo(const Protocol& value, std::ostream* out) {
    *out << value.name;
}

const Protocol kModbus{
    "modbus",
    [] {
        return std::make_unique<velquor::sim::ModbusTcpCard>(velquor::sim::ModbusCardKind::relay);
    },
    [](const std::string& host, std::uint16_t port) -> std::unique_ptr<RelayClient> {
        return std::make_unique<velquor::ModbusTcpClient>(host, port, 1, kTimeout);
    },
    [](velquor::sim::LoopbackCardServer& card, const velquor::sim::Delivery& delivery) {
        dynamic_cast<velquor::sim::ModbusTcpCard&>(card).set_faults({.delivery = delivery});
    },
    [](const std::function<void()>& op) {
        EXPECT_EQ(velquor::testing::message_of<velquor::ModbusTcpError>(op),
                  "El equipo cerro la conexion");
    },
    false};

const Protocol kText{
    "text",
    [] { return std::make_unique<velquor::sim::TextTcpCard>(velquor::sim::TextCardKind::relay); },
    [](const std::string& host, std::uint16_t port) -> std::unique_ptr<RelayClient> {
        return std::make_unique<velquor::VelquorTextClient>(host, port, kTimeout);
    },
    [](velquor::sim::LoopbackCardServer& card, const velquor::sim::Delivery& delivery) {
        dynamic_cast<velquor::sim::TextTcpCard&>(card).set_faults({.delivery = delivery});
    },
    [](const std::function<void()>& op) {
        EXPECT_EQ(velquor::testing::message_of<velquor::NetworkError>(op),
                  "El equipo cerro TCP antes de terminar su respuesta");
    },
    true};

class ClientConnection : public ::testing::TestWithParam<Protocol> {};

// The message of the OsError that op raised; fails the test when it raised a time-out or nothing.
std::string os_error_of(const std::function<void()>& op) {
    try {
        op();
    } catch (const velquor::TimeoutError& error) {
        ADD_FAILURE() << "time-out instead of a socket failure: " << error.what();
    } catch (const velquor::OsError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no socket failure";
    return "";
}

TEST_P(ClientConnection, RefusedAndUnknownHostAreDistinctSocketFailures) {
    const auto refused_client =
        GetParam().make_client("127.0.0.1", velquor::testing::closed_loopback_port());
    const std::string refused = os_error_of([&] { refused_client->connect(); });
    EXPECT_FALSE(refused_client->is_connected());

    // A name under .invalid with an empty label: Qt refuses it before any lookup, so no query
    // leaves this machine (glibc would otherwise ask the configured DNS server even for .invalid).
    const auto unknown_client = GetParam().make_client("no-such-card..invalid", 502);
    const std::string unknown = os_error_of([&] { unknown_client->connect(); });
    EXPECT_FALSE(unknown_client->is_connected());

    EXPECT_FALSE(refused.empty());
    EXPECT_FALSE(unknown.empty());
    EXPECT_NE(refused, unknown);
}

TEST_P(ClientConnection, ConnectDropsThePreviousConnection) {
    const auto card = GetParam().make_card();
    const auto client = GetParam().make_client(card->host(), card->port());
    client->connect();
    client->connect();
    EXPECT_TRUE(client->is_connected());
    EXPECT_TRUE(card->wait_for_client_closes(1, 2s));
    client->write_relay_mask(0x11);
    EXPECT_EQ(client->verify_relay_mask(0x11), 0x11);
    // Counted once the card has served the new connection, which it may accept a little later.
    EXPECT_EQ(card->connections_accepted(), 2u);
}

TEST_P(ClientConnection, CloseIsSafeWithOrWithoutAConnection) {
    const auto card = GetParam().make_card();
    const auto client = GetParam().make_client(card->host(), card->port());
    client->close();
    client->connect();
    client->close();
    client->close();
    EXPECT_FALSE(client->is_connected());
    EXPECT_TRUE(card->wait_for_client_closes(1, 2s));
}

TEST_P(ClientConnection, AFailedReconnectLeavesNoConnection) {
    auto card = GetParam().make_card();
    const auto client = GetParam().make_client(card->host(), card->port());
    client->connect();
    card.reset();  // the listener is gone: its port now refuses
    EXPECT_THROW(client->connect(), velquor::OsError);
    EXPECT_FALSE(client->is_connected());
}

TEST_P(ClientConnection, ScopeClosesOnNormalExitAndOnError) {
    const auto card = GetParam().make_card();
    const auto client = GetParam().make_client(card->host(), card->port());
    {
        ScopedConnection connection(*client);
        EXPECT_TRUE(connection->is_connected());
        connection->write_relay_mask(3);
    }
    EXPECT_FALSE(client->is_connected());
    EXPECT_TRUE(card->wait_for_client_closes(1, 2s));

    EXPECT_THROW(
        {
            ScopedConnection connection(*client);
            connection->read_relay_mask();
            throw std::logic_error("worker step failed");
        },
        std::logic_error);
    EXPECT_FALSE(client->is_connected());
    EXPECT_TRUE(card->wait_for_client_closes(2, 2s));
}

TEST_P(ClientConnection, AFailedScopedConnectPassesTheErrorOn) {
    const auto client =
        GetParam().make_client("127.0.0.1", velquor::testing::closed_loopback_port());
    EXPECT_THROW({ ScopedConnection connection(*client); }, velquor::OsError);
    EXPECT_FALSE(client->is_connected());
}

// The Ethernet workers make and use their client on a thread Qt started.
TEST_P(ClientConnection, WorksOnAWorkerThread) {
    const auto card = GetParam().make_card();
    std::optional<int> mask;
    std::string failure;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            const auto client = GetParam().make_client(card->host(), card->port());
            ScopedConnection connection(*client);
            connection->write_relay_mask(0x81);
            mask = connection->verify_relay_mask(0x81);
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(QDeadlineTimer(5000)));
    EXPECT_EQ(failure, "");
    EXPECT_EQ(mask, 0x81);
}

// A card that drops the kept connection between two requests. The close has reached this side
// before the next request goes out, so the send meets it first; a second request then meets the
// reset that the first one provoked.
TEST_P(ClientConnection, ACardClosingAfterAReplyIsReportedAsTheCardClosing) {
    const auto card = GetParam().make_card();
    GetParam().set_delivery(*card, {.close_after_reply = true});
    const auto client = GetParam().make_client(card->host(), card->port());
    client->connect();
    client->write_relay_mask(0x05);
    ASSERT_TRUE(card->wait_for_card_closes(1, 2s));
    GetParam().expect_closed_error([&] { client->read_relay_mask(); });
    EXPECT_EQ(client->is_connected(), !GetParam().drops_connection_on_close);
    if (client->is_connected()) {
        GetParam().expect_closed_error([&] { client->read_relay_mask(); });
    }
    EXPECT_EQ(card->request_count(), 1u);
}

// A card that accepts and closes at once: the first request already meets the close.
TEST_P(ClientConnection, ACardClosingOnAcceptIsReportedAsTheCardClosing) {
    const auto card = GetParam().make_card();
    card->set_close_on_accept(true);
    const auto client = GetParam().make_client(card->host(), card->port());
    client->connect();
    ASSERT_TRUE(card->wait_for_card_closes(1, 2s));
    GetParam().expect_closed_error([&] { client->write_relay_mask(0x01); });
    if (client->is_connected()) {
        GetParam().expect_closed_error([&] { client->write_relay_mask(0x01); });
    }
    // Reconnecting, as the walk does between attempts, meets the same close again.
    client->connect();
    ASSERT_TRUE(card->wait_for_card_closes(2, 2s));
    GetParam().expect_closed_error([&] { client->read_relay_mask(); });
    EXPECT_EQ(card->request_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Protocols, ClientConnection, ::testing::Values(kModbus, kText),
                         [](const auto& info) { return info.param.name; });

}  // namespace
