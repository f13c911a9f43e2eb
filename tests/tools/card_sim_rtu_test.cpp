// velquor-card-sim rtu as a person runs it: the built program started as a process, its bus reached
// through the program's own serial port and RTU transactions on the pseudo-terminal it prints (or
// the link it makes), and changed through standard input.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "common/errors.h"
#include "rtu/frames.h"
#include "rtu/serial_port.h"
#include "rtu/transactions.h"
#include "tests/tools/card_sim_process.h"

namespace rtu = velquor::rtu;
using velquor::TimeoutError;
using velquor::testing::CardSimProcess;

namespace {

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

class RtuBusProgram : public ::testing::Test {
  protected:
    void start(const std::vector<std::string>& args) {
        sim_ = std::make_unique<CardSimProcess>(args);
        ASSERT_TRUE(sim_->started());
        pty_ = sim_->ready();
        ASSERT_TRUE(starts_with(pty_, "/dev/pts/")) << pty_;
        port_ = rtu::open_serial_port(pty_, 9600);
    }
    void TearDown() override {
        if (port_) {
            port_->close();
        }
    }
    void type_status_and_expect(const std::string& line) {
        sim_->type("status");
        EXPECT_TRUE(sim_->next_line_containing(line));
    }
    std::uint16_t baud_code_of(int slave_id) {
        return rtu::read_holding_register(*port_, slave_id, rtu::BAUD_RATE_REGISTER);
    }

    std::unique_ptr<CardSimProcess> sim_;
    std::string pty_;
    std::unique_ptr<rtu::SerialPort> port_;
};

TEST_F(RtuBusProgram, CardsAnswerAtTheirRateDeadOnesNeverAndABroadcastMovesEveryLiveCard) {
    start({"rtu", "--ids", "1,2,3", "--codes", "3=4", "--dead", "5"});

    rtu::write_relay_mask(*port_, 1, 0x05);
    EXPECT_TRUE(sim_->next_line_starting(
        "ID 1 a 9600: FC15 escribir relés 0x05 [K1 K3] -> confirmado | relés 0x05 [K1 K3]"));
    EXPECT_EQ(baud_code_of(2), 3);

    // Card 3 listens at 19200 and the dead card never answers.
    EXPECT_THROW(baud_code_of(3), TimeoutError);
    EXPECT_TRUE(
        sim_->next_line_containing("ID 3 a 9600: FC03 leer registro 8 -> sin respuesta "
                                   "(la tarjeta está a 19200)"));
    EXPECT_THROW(rtu::write_relay_mask(*port_, 5, 0x01), TimeoutError);
    EXPECT_TRUE(
        sim_->next_line_containing("ID 5 a 9600: FC15 escribir relés 0x01 [K1] -> sin "
                                   "respuesta (tarjeta muerta)"));

    // The broadcast to 38400 reaches the cards at the line's rate; card 3 stays at 19200.
    rtu::broadcast_baud_change(*port_, 38400);
    EXPECT_TRUE(sim_->next_line_containing("códigos ID 1=5, ID 2=5, ID 3=4"));
    rtu::set_serial_baud(*port_, 38400);
    EXPECT_EQ(baud_code_of(1), 5);
    EXPECT_EQ(baud_code_of(2), 5);
    EXPECT_THROW(baud_code_of(3), TimeoutError);
    rtu::set_serial_baud(*port_, 19200);
    EXPECT_EQ(baud_code_of(3), 4);
    EXPECT_THROW(baud_code_of(1), TimeoutError);
}

TEST_F(RtuBusProgram, TypedCommandsChangeTheCardsAndWhatTheBusAnswers) {
    start({"rtu", "--ids", "1,2"});

    EXPECT_EQ(sim_->command("mask 2 0x81"), "OK ID 2: relés 0x81 [K1 K8]");
    type_status_and_expect("ID 2: código 3 (9600 bit/s), relés 0x81 [K1 K8]");
    EXPECT_TRUE(starts_with(sim_->command("mask 0x81"), "ERROR "));
    EXPECT_TRUE(starts_with(sim_->command("mask 9 1"), "ERROR no hay tarjeta con ID 9"));

    // quiet 2: the card carries both writes out but answers neither; the third is answered.
    EXPECT_EQ(sim_->command("quiet 2"), "OK las 2 peticiones siguientes quedan sin respuesta");
    EXPECT_THROW(rtu::write_relay_mask(*port_, 1, 0x02), TimeoutError);
    EXPECT_THROW(rtu::write_relay_mask(*port_, 1, 0x03), TimeoutError);
    EXPECT_TRUE(sim_->next_line_containing("sin respuesta (quiet) | relés 0x03"));
    rtu::write_relay_mask(*port_, 1, 0x04);

    // Unplugged, no card hears anything (the write is not carried out) until plug.
    EXPECT_TRUE(starts_with(sim_->command("unplug"), "OK "));
    EXPECT_THROW(rtu::write_relay_mask(*port_, 1, 0xFF), TimeoutError);
    EXPECT_TRUE(sim_->next_line_containing("sin respuesta (bus desconectado) | relés 0x04"));
    EXPECT_TRUE(starts_with(sim_->command("plug"), "OK "));
    rtu::write_relay_mask(*port_, 1, 0x10);
    EXPECT_TRUE(sim_->next_line_containing("-> confirmado | relés 0x10 [K5]"));

    sim_->close_input();
    ASSERT_TRUE(sim_->wait_for_exit());
    EXPECT_EQ(sim_->exit_code(), 0);
}

// A request as it is written and the reply read back, whatever its function: the transactions
// only speak 03, 06 and 15.
velquor::Bytes exchange_raw(rtu::SerialPort& port, const velquor::Bytes& request,
                            std::size_t reply_size) {
    port.clear_input();
    port.write(request);
    port.flush();
    velquor::Bytes reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (reply.size() < reply_size && std::chrono::steady_clock::now() < deadline) {
        if (const std::size_t waiting = port.bytes_waiting_within(std::chrono::milliseconds(50))) {
            const velquor::Bytes chunk = port.read(waiting);
            reply.insert(reply.end(), chunk.begin(), chunk.end());
        }
    }
    return reply;
}

// A function the cards do not have, of any request length (the four-byte ones included), is
// answered with exception 01 as a real card answers it, and shows up as a trace line.
class RtuBusUnknownFunction : public RtuBusProgram,
                              public ::testing::WithParamInterface<velquor::Bytes> {};

TEST_P(RtuBusUnknownFunction, IsAnsweredWithException01AndTraced) {
    start({"rtu", "--ids", "1"});
    const velquor::Bytes request = rtu::add_crc(GetParam());
    const std::uint8_t function = request[1];
    EXPECT_EQ(exchange_raw(*port_, request, 5),
              rtu::add_crc({0x01, static_cast<std::uint8_t>(function | 0x80), 0x01}));
    char function_text[8];
    std::snprintf(function_text, sizeof function_text, "0x%02X", function);
    EXPECT_TRUE(sim_->next_line_starting("ID 1 a 9600: función " + std::string(function_text) +
                                         " (" + velquor::hex_dump(request) +
                                         ") -> excepción 0x01"));
    // The card still serves the functions it has.
    rtu::write_relay_mask(*port_, 1, 0x01);
}

INSTANTIATE_TEST_SUITE_P(Functions, RtuBusUnknownFunction,
                         ::testing::Values(velquor::Bytes{0x01, 0x07}, velquor::Bytes{0x01, 0x0B},
                                           velquor::Bytes{0x01, 0x0C}, velquor::Bytes{0x01, 0x11},
                                           velquor::Bytes{0x01, 0x05, 0x00, 0x02, 0xFF, 0x00},
                                           velquor::Bytes{0x01, 0x10, 0x00, 0x00, 0x00, 0x01, 0x02,
                                                          0x00, 0x07},
                                           velquor::Bytes{0x01, 0x2B, 0x0E, 0x01, 0x00},
                                           velquor::Bytes{0x01, 0x41, 0x12, 0x34, 0x56}),
                         [](const auto& info) { return "fc" + std::to_string(info.param[1]); });

// A write of coils that do not start at K1 is refused (the card takes its eight relays in one
// write), and the trace names the relays the request named, not K1 on.
TEST_F(RtuBusProgram, AnFc15ThatDoesNotStartAtK1IsTracedWithTheRelaysItNames) {
    start({"rtu", "--ids", "1"});
    const velquor::Bytes request = rtu::add_crc({0x01, 0x0F, 0x00, 0x03, 0x00, 0x02, 0x01, 0x03});
    EXPECT_EQ(exchange_raw(*port_, request, 5), rtu::add_crc({0x01, 0x8F, 0x02}));
    EXPECT_TRUE(sim_->next_line_starting(
        "ID 1 a 9600: FC15 escribir relés K4 a K5: 0x03 [K4 K5] -> excepción 0x02 | relés 0x00 "
        "[-]"));
}

TEST_F(RtuBusProgram, LineFaultsStillLeaveEveryReplyReadable) {
    start({"rtu", "--ids", "7", "--echo", "--noise", "--split", "--delay", "20"});
    rtu::write_relay_mask(*port_, 7, 0xA5);
    EXPECT_EQ(baud_code_of(7), 3);
}

}  // namespace
