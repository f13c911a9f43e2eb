// The simulated cards themselves: they stand in for hardware in later tests and tools, so their
// answers and their switches are checked here, through the program's own clients.

#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/errors.h"
#include "net/modbus_tcp_client.h"
#include "net/text_client.h"
#include "sim/net/modbus_tcp_card.h"
#include "sim/net/text_tcp_card.h"

namespace {

using velquor::ModbusTcpClient;
using velquor::VelquorTextClient;
using velquor::sim::ModbusCardKind;
using velquor::sim::ModbusTcpCard;
using velquor::sim::TextCardKind;
using velquor::sim::TextTcpCard;
using namespace std::chrono_literals;

// Drives simulated text and Modbus cards over loopback, mostly through the real clients, and
// checks replies, masks, injected faults, stopping and unplugging. The catalogue tests send a
// script of exchanges through answer(), which turns a refusal into text that can be compared and
// reconnects for the next step. The steps of a script share one card, so on the relay card an
// expected mask depends on the commands before it. The unplug test works on a raw socket first, to
// catch a connection right after it is made.
struct Exchange {
    std::string command;
    std::string reply;  // the reply line, or "Tarjeta: ERR ..." for a refusal
};

// Returns the reply line or, after a NetworkError, its message, so that a script holds both
// outcomes in one column. If the reconnect fails, its exception leaves this function and ends the
// test.
std::string answer(VelquorTextClient& client, const std::string& command) {
    try {
        return client.send_command(command);
    } catch (const velquor::NetworkError& error) {
        client.connect();  // a refusal closes the connection
        return error.what();
    }
}

TEST(SimulatedTextRelayCard, AnswersTheCatalogueCommands) {
    TextTcpCard card(TextCardKind::relay);
    VelquorTextClient client(card.host(), card.port(), 500ms);
    client.connect();
    // The masks build up: RELAY 3 ON sets bit 2 (4), RELAY 8 ON adds bit 7 (4 + 128 = 132), and
    // RELAY 3 OFF leaves 128. 18446744073709551701 is 2^64 + 85: a parser that wraps around would
    // take it for the valid mask 85.
    const std::vector<Exchange> script{
        {"PING", "OK PONG"},
        {"RELAY 3 ON", "OK MASK=4"},
        {"RELAY 8 ON", "OK MASK=132"},
        {"GET 8", "OK K8=ON MASK=132"},
        {"GET 1", "OK K1=OFF MASK=132"},
        {"RELAY 3 OFF", "OK MASK=128"},
        {"ALL ON", "OK MASK=255"},
        {"ALL OFF", "OK MASK=0"},
        {"MASK 85", "OK MASK=85"},
        {"STATUS", "OK FW=2.7.4 MASK=85 IO=OK UPTIME=3600"},
        {"HEARTBEAT", "OK HEARTBEAT"},
        {"HELP", "OK CMDS=PING,STATUS,HELP,GET,RELAY,ALL,MASK,HEARTBEAT"},
        {"MASK 256", "Tarjeta: ERR BAD_ARGUMENT"},
        {"MASK 18446744073709551701", "Tarjeta: ERR BAD_ARGUMENT"},
        {"RELAY 9 ON", "Tarjeta: ERR BAD_ARGUMENT"},
        {"RELAY 1 MAYBE", "Tarjeta: ERR BAD_ARGUMENT"},
        {"FORMAT", "Tarjeta: ERR UNKNOWN_COMMAND"},
    };
    for (const Exchange& step : script) {
        EXPECT_EQ(answer(client, step.command), step.reply) << step.command;
    }
    // The refused commands at the end of the script must not have touched the mask set by MASK 85.
    EXPECT_EQ(card.mask(), 85);
}

TEST(SimulatedTextInputCard, AnswersTheInputCatalogueCommands) {
    TextTcpCard card(TextCardKind::input);
    card.set_mask(0x81);
    card.set_io_ok(false);
    card.set_uptime_s(12);
    VelquorTextClient client(card.host(), card.port(), 500ms);
    client.connect();
    // 0x81 is 129, inputs 1 and 8. STATUS names the mask INPUT_MASK here while GET keeps MASK, and
    // the relay command MASK is unknown to this card.
    const std::vector<Exchange> script{
        {"PING", "OK PONG"},
        {"STATUS", "OK FW=1.3.0 INPUT_MASK=129 IO=ERROR UPTIME=12"},
        {"GET 8", "OK DI8=ON MASK=129"},
        {"GET 2", "OK DI2=OFF MASK=129"},
        {"HELP", "OK CMDS=PING,STATUS,GET,HELP"},
        {"GET 0", "Tarjeta: ERR BAD_ARGUMENT"},
        {"MASK 5", "Tarjeta: ERR UNKNOWN_COMMAND"},
    };
    for (const Exchange& step : script) {
        EXPECT_EQ(answer(client, step.command), step.reply) << step.command;
    }
    EXPECT_EQ(card.mask(), 0x81);
}

TEST(SimulatedTextCard, FaultsCanBeLimitedToChosenCommandsAndTimes) {
    TextTcpCard card(TextCardKind::relay);
    // One refusal, for commands that start with MASK: the PING below passes and does not use it
    // up.
    card.set_faults({.refusal = "BUSY",
                     .when = [](std::string_view command) { return command.starts_with("MASK"); },
                     .times = 1});
    VelquorTextClient client(card.host(), card.port(), 500ms);
    client.connect();
    EXPECT_EQ(client.send_command("PING"), "OK PONG");
    EXPECT_THROW(client.write_relay_mask(16), velquor::NetworkError);
    client.connect();
    client.write_relay_mask(16);  // the second try goes through
    EXPECT_EQ(card.mask(), 16);
    // A refused command is recorded as well, hence MASK 16 twice.
    EXPECT_EQ(card.commands(), (std::vector<std::string>{"PING", "MASK 16", "MASK 16"}));
}

TEST(SimulatedModbusRelayCard, RefusesWhatTheCardDoesNotHave) {
    ModbusTcpCard card(ModbusCardKind::relay);
    ModbusTcpClient client(card.host(), card.port(), 1, 500ms);
    client.connect();
    // The inner catch checks the message and rethrows, because EXPECT_THROW needs the exception to
    // come out of the block. No connect() follows: a Modbus exception, unlike a text refusal, must
    // leave the connection usable.
    EXPECT_THROW(
        {
            try {
                client.read_discrete_inputs();
            } catch (const velquor::ModbusTcpError& error) {
                EXPECT_STREQ(error.what(), "Excepcion Modbus 0x01");
                throw;
            }
        },
        velquor::ModbusTcpError);
    EXPECT_THROW(client.read_holding_registers(0, 4), velquor::ModbusTcpError);  // no register 0
    EXPECT_EQ(client.read_holding_registers(1, 3), (std::vector<std::uint16_t>{1, 502, 1}));
}

TEST(SimulatedModbusInputCard, ServesInputsAndFourRegisters) {
    ModbusTcpCard card(ModbusCardKind::input, 9);
    card.set_discrete_inputs(0b1011'0110);
    ModbusTcpClient client(card.host(), card.port(), 9, 500ms);
    client.connect();
    // Three inputs from address 1: bits 1, 2 and 3 of 1011'0110 are 1, 1 and 0. The first one read
    // lands in bit 0 of the result, which gives 0b011.
    EXPECT_EQ(client.read_discrete_inputs(1, 3), 0b011);
    EXPECT_EQ(client.read_holding_registers(0, 4), (std::vector<std::uint16_t>{0x0100, 9, 502, 1}));
    EXPECT_THROW(client.read_relay_mask(), velquor::ModbusTcpError);
    EXPECT_THROW(client.write_relay_mask(1), velquor::ModbusTcpError);
}

TEST(SimulatedModbusCard, StopsPromptlyInTheMiddleOfASlowReply) {
    auto card = std::make_unique<ModbusTcpCard>(ModbusCardKind::relay);
    // The 10 s between bytes exceed the client's 5 s time-out, so the reply cannot complete within
    // this test.
    card->set_faults({.delivery = {.piece_size = 1, .piece_gap = 10s}});
    ModbusTcpClient client(card->host(), card->port(), 1, 5s);
    client.connect();
    std::unique_ptr<QThread> stopper(QThread::create([&] {
        // Waiting for the request first makes stop() fall after the card has it, not before the
        // client has sent anything.
        card->wait_for_requests(1, 5s);
        card->stop();
    }));
    stopper->start();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(client.read_relay_mask(), velquor::ModbusTcpError);  // the card went away
    // Below both the 5 s time-out and the 10 s gap, so only a card that breaks off its pause
    // passes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    // The thread uses card by reference and has to finish before the locals are destroyed.
    ASSERT_TRUE(stopper->wait(QDeadlineTimer(5000)));
}

// True when the card ends the connection on fd within two seconds.
bool closed_by_card(int fd) {
    pollfd watched{fd, POLLIN, 0};
    // A time-out (0) and a poll error (-1) both count as not closed.
    if (::poll(&watched, 1, 2000) <= 0) {
        return false;
    }
    char byte = 0;
    // An orderly close reads as 0 and a reset as -1; a byte of data means the connection is still
    // in use.
    return ::recv(fd, &byte, 1, 0) <= 0;
}

// An unplugged card drops every connection, also one the system has completed but the card's
// thread has not taken yet: a connection made just before the unplug is dropped at once, not
// left open until the card is plugged back in.
TEST(SimulatedCard, UnpluggingDropsEveryConnectionAlsoOneNotYetTaken) {
    TextTcpCard card(TextCardKind::relay);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(card.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Whether the card's thread has already taken the connection depends on timing, so repeated
    // rounds give both orders a chance.
    for (int round = 0; round < 20; ++round) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        // connect() returns once the system has completed the handshake, with or without an
        // accept, so there is no wait before this call.
        card.unplug();
        EXPECT_TRUE(closed_by_card(fd)) << "round " << round;
        ::close(fd);
        // Needed for the next round's connect and, after the last round, for the client below.
        card.plug();
    }
    VelquorTextClient client(card.host(), card.port(), 1s);
    client.connect();
    EXPECT_EQ(client.send_command("PING"), "OK PONG");
}

}  // namespace
