// velquor-card-sim rtu as a person runs it: the built program started as a process, its bus reached
// through the program's own serial port and RTU transactions on the pseudo-terminal it prints (or
// the link it makes), and changed through standard input.
#include <gtest/gtest.h>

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

TEST_F(RtuBusProgram, LineFaultsStillLeaveEveryReplyReadable) {
    start({"rtu", "--ids", "7", "--echo", "--noise", "--split", "--delay", "20"});
    rtu::write_relay_mask(*port_, 7, 0xA5);
    EXPECT_EQ(baud_code_of(7), 3);
}

}  // namespace
