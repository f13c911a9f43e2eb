// The simulated Ethernet cards under the misuse a long session or a careless client brings: hours
// of requests, a client that sends without reading its replies.

#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "net/modbus_tcp_client.h"
#include "net/text_client.h"
#include "sim/net/modbus_tcp_card.h"
#include "sim/net/text_tcp_card.h"

namespace {

using velquor::Bytes;
using velquor::ModbusTcpClient;
using velquor::VelquorTextClient;
using velquor::sim::ModbusCardKind;
using velquor::sim::ModbusTcpCard;
using velquor::sim::TextCardKind;
using velquor::sim::TextTcpCard;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The mask byte of a Modbus TCP FC15 request for eight coils: after the MBAP header (7), the
// function, the address and the quantity (5) and the byte count (1).
constexpr std::size_t kMaskAt = 13;

TEST(SimulatedCardRecord, KeepsOnlyTheNewestRequestsButCountsEveryOne) {
    ModbusTcpCard card(ModbusCardKind::relay);
    ModbusTcpClient client(card.host(), card.port(), 1, 2s);
    client.connect();
    const std::size_t sent = ModbusTcpCard::kKeptRequests + 25;
    for (std::size_t i = 0; i < sent; ++i) {
        client.write_relay_mask(static_cast<int>(i & 0xFF));
    }
    EXPECT_EQ(card.request_count(), sent);
    EXPECT_TRUE(card.wait_for_requests(sent, 1s));
    const std::vector<Bytes> kept = card.requests();
    ASSERT_EQ(kept.size(), ModbusTcpCard::kKeptRequests);
    ASSERT_EQ(kept.front().size(), kMaskAt + 1);
    EXPECT_EQ(kept.front()[kMaskAt], (sent - ModbusTcpCard::kKeptRequests) & 0xFF);
    EXPECT_EQ(kept.back()[kMaskAt], (sent - 1) & 0xFF);

    card.clear_requests();
    EXPECT_EQ(card.request_count(), 0U);
    EXPECT_TRUE(card.requests().empty());
    client.write_relay_mask(0x42);
    EXPECT_TRUE(card.wait_for_requests(1, 1s));
    ASSERT_EQ(card.requests().size(), 1U);
    EXPECT_EQ(card.requests()[0][kMaskAt], 0x42);
}

// A client that sends requests and never reads the replies: the card's replies pile up until its
// sends cannot go on. Another client is served all the same, and the card still stops at once.
TEST(SimulatedCardClients, OneThatSendsWithoutReadingHoldsUpNoOther) {
    // Long replies to HELP fill what the system buffers for the client after a few hundred.
    auto card = std::make_unique<TextTcpCard>(TextCardKind::relay);
    card->set_faults({.pad_to = 4000, .when = [](std::string_view c) { return c == "HELP"; }});
    // Closed before the card is destroyed, whatever happens: a card stuck in a send to it then
    // gets an error instead of waiting forever.
    struct Socket {
        int fd;
        ~Socket() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    } hog_socket{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    const int hog = hog_socket.fd;
    ASSERT_GE(hog, 0);
    const int small = 4096;
    ::setsockopt(hog, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(card->port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(hog, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::fcntl(hog, F_SETFL, O_NONBLOCK);

    // Send until the card takes no more: it is then stuck handing replies to this client.
    std::string flood;
    for (int i = 0; i < 256; ++i) {
        flood += "HELP\r\n";
    }
    const auto deadline = Clock::now() + 20s;
    auto quiet_since = Clock::now();
    while (Clock::now() < deadline && Clock::now() - quiet_since < 500ms) {
        const ssize_t put = ::send(hog, flood.data(), flood.size(), MSG_NOSIGNAL);
        if (put > 0) {
            quiet_since = Clock::now();
        } else {
            pollfd watched{hog, POLLOUT, 0};
            ::poll(&watched, 1, 20);
        }
    }
    ASSERT_LT(Clock::now(), deadline) << "the card kept taking requests";
    ASSERT_GT(card->request_count(), 0U);

    VelquorTextClient other(card->host(), card->port(), 2s);
    EXPECT_NO_THROW({
        other.connect();
        EXPECT_EQ(other.send_command("PING"), "OK PONG");
        other.write_relay_mask(0x81);
        EXPECT_EQ(card->mask(), 0x81);
    });
    other.close();

    // Stopping must not wait for the client that does not read.
    auto stopped = std::async(std::launch::async, [&] { card->stop(); });
    const bool prompt = stopped.wait_for(3s) == std::future_status::ready;
    // Closing with replies unread resets the connection: a card stuck in its send gets an error,
    // so the test ends either way.
    ::close(hog);
    hog_socket.fd = -1;
    stopped.wait();
    EXPECT_TRUE(prompt) << "stop() waited for the client that does not read";
}

int connect_to(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when the card ends the connection on fd within two seconds.
bool ended_by_card(int fd) {
    pollfd watched{fd, POLLIN, 0};
    if (::poll(&watched, 1, 2000) <= 0) {
        return false;
    }
    char byte = 0;
    return ::recv(fd, &byte, 1, 0) <= 0;
}

// Each connection has a thread of its own, so the card serves a bounded number at once and turns
// the next one away, as a busy card does; once a client leaves, a new one is served.
TEST(SimulatedCardClients, BeyondTheLimitANewConnectionIsClosedAtOnce) {
    ModbusTcpCard card(ModbusCardKind::relay);
    std::vector<int> clients;
    for (std::size_t i = 0; i < ModbusTcpCard::kMaxConnections; ++i) {
        clients.push_back(connect_to(card.port()));
        ASSERT_GE(clients.back(), 0);
    }
    const auto deadline = Clock::now() + 5s;
    while (card.connections_accepted() < ModbusTcpCard::kMaxConnections &&
           Clock::now() < deadline) {
        QThread::msleep(5);
    }
    ASSERT_EQ(card.connections_accepted(), ModbusTcpCard::kMaxConnections);

    const int one_too_many = connect_to(card.port());
    ASSERT_GE(one_too_many, 0);
    EXPECT_TRUE(ended_by_card(one_too_many));
    ::close(one_too_many);
    EXPECT_TRUE(card.wait_for_card_closes(1, 2s));

    ::close(clients.back());
    clients.pop_back();
    ASSERT_TRUE(card.wait_for_client_closes(1, 2s));
    ModbusTcpClient client(card.host(), card.port(), 1, 2s);
    EXPECT_NO_THROW({
        client.connect();
        EXPECT_EQ(client.read_relay_mask(), 0);
    });
    client.close();
    for (const int fd : clients) {
        ::close(fd);
    }
}

// Clients that connect and then say nothing are let go once the card's idle time-out has passed,
// so a full house of them cannot keep every other client out for ever; a client that keeps asking
// is served on the same connection all along.
TEST(SimulatedCardClients, IdleConnectionsAreClosedAfterTheIdleTimeOutAndOthersGetIn) {
    ModbusTcpCard card(ModbusCardKind::relay);
    card.set_idle_timeout(400ms);
    ModbusTcpClient busy(card.host(), card.port(), 1, 2s);
    busy.connect();
    std::vector<int> idle;
    for (std::size_t i = 1; i < ModbusTcpCard::kMaxConnections; ++i) {
        idle.push_back(connect_to(card.port()));
        ASSERT_GE(idle.back(), 0);
    }
    const auto started = Clock::now();
    while (Clock::now() - started < 1200ms) {
        EXPECT_EQ(busy.read_relay_mask(), 0);
        QThread::msleep(100);
    }
    EXPECT_TRUE(card.wait_for_card_closes(ModbusTcpCard::kMaxConnections - 1, 5s));
    for (const int fd : idle) {
        EXPECT_TRUE(ended_by_card(fd));
        ::close(fd);
    }
    ModbusTcpClient newcomer(card.host(), card.port(), 1, 2s);
    EXPECT_NO_THROW({
        newcomer.connect();
        EXPECT_EQ(newcomer.read_relay_mask(), 0);
    });
    EXPECT_EQ(busy.read_relay_mask(), 0);
    EXPECT_EQ(card.connections_closed_by_card(), ModbusTcpCard::kMaxConnections - 1);
    newcomer.close();
    busy.close();
}

// By default a connection is kept far longer than the longest pause a walk makes between two
// requests on it (60 s).
TEST(SimulatedCardClients, TheDefaultIdleTimeOutOutlastsAWalksLongestPause) {
    EXPECT_GT(ModbusTcpCard::kDefaultIdleTimeout, 60s);
}

}  // namespace
