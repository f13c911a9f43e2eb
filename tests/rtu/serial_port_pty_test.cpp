// The RTU transactions through the program's real port code on a pseudo-terminal: the port this
// build opens (the descriptor port on POSIX, Qt's serial port with VELQUOR_QT_IO and on other
// systems), with the simulated RTU bus (sim/rtu) playing the adapter and the cards on the other
// side.
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "common/errors.h"
#include "pty_pair.h"
#include "rtu/frames.h"
#include "rtu/serial_port.h"
#include "rtu/transactions.h"
#include "sim/rtu/simulated_rtu_bus.h"
#include "stalled_drain.h"
#include "tests/support/case_names.h"
#include "tests/support/test_helpers.h"

using velquor::Bytes;
using velquor::hex_dump;
using velquor::RuntimeError;
using velquor::Seconds;
using velquor::SerialPortError;
using velquor::TimeoutError;
using velquor::ValueError;
using velquor::sim::AdapterFaults;
using velquor::sim::CardFaults;
using velquor::sim::SimulatedRtuBus;
namespace rtu = velquor::rtu;
using namespace std::chrono_literals;

namespace {

using velquor::testing::message_of;
using velquor::testing::seconds_since;

using Clock = std::chrono::steady_clock;

// Collects every Qt warning while alive, so a test can assert that Qt had nothing to complain
// about.
class QtWarningRecorder {
  public:
    QtWarningRecorder() {
        instance_ = this;
        previous_ = qInstallMessageHandler(&QtWarningRecorder::handle);
    }
    ~QtWarningRecorder() {
        qInstallMessageHandler(previous_);
        instance_ = nullptr;
    }
    QStringList messages() const {
        QMutexLocker lock(&mutex_);
        return messages_;
    }

  private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg && instance_ != nullptr) {
            QMutexLocker lock(&instance_->mutex_);
            instance_->messages_.push_back(text);
        }
    }
    static inline QtWarningRecorder* instance_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    mutable QMutex mutex_;
    QStringList messages_;
};

class SerialPortOnPty : public ::testing::Test {
  protected:
    void SetUp() override {
        bus_.add_card({.slave_id = 1, .baud_code = 3, .mask = 0});
        port_ = rtu::open_serial_port(bus_.port_path(), 9600);
    }

    SimulatedRtuBus bus_;
    std::unique_ptr<rtu::SerialPort> port_;
};

TEST_F(SerialPortOnPty, OpensThePtyByItsPathAt8E1Settings) {
    EXPECT_TRUE(port_->is_open());
    EXPECT_EQ(port_->name(), bus_.port_path());
    EXPECT_EQ(port_->baud_rate(), 9600);
    EXPECT_EQ(bus_.line_rate(), 9600);  // the bus reads what the port set
    port_->close();
    EXPECT_FALSE(port_->is_open());
    EXPECT_THROW(port_->bytes_waiting(), SerialPortError);
}

TEST_F(SerialPortOnPty, Fc15ToAnEchoingAdapterIsConfirmed) {
    bus_.set_adapter_faults({.echo = true});
    rtu::write_relay_mask(*port_, 1, 0x05);
    EXPECT_EQ(bus_.card(1).mask, 0x05);
    const auto log = bus_.received();
    ASSERT_EQ(log.size(), 1U);
    EXPECT_EQ(hex_dump(log[0].frame), "01 0F 00 00 00 08 01 05 3E 96");
    EXPECT_TRUE(log[0].answered);
}

TEST_F(SerialPortOnPty, Fc03ReturnsTheCardsCode) {
    bus_.add_card({.slave_id = 7, .baud_code = 4});
    bus_.set_line_rate(19200);  // told by the test ...
    rtu::set_serial_baud(*port_, 19200);
    EXPECT_EQ(rtu::read_holding_register(*port_, 7, rtu::BAUD_RATE_REGISTER), 4);
    bus_.follow_port_rate();  // ... or read from the pty, where the port set it
    EXPECT_EQ(bus_.line_rate(), 19200);
    EXPECT_EQ(rtu::read_holding_register(*port_, 7, rtu::BAUD_RATE_REGISTER), 4);
}

TEST_F(SerialPortOnPty, SilenceTimesOutAfterTheResponseTimeout) {
    bus_.set_card_faults(1, {.silent = true});
    const auto start = Clock::now();
    EXPECT_EQ(message_of<TimeoutError>([&] { rtu::write_relay_mask(*port_, 1, 0x01); }),
              "Timeout sin respuesta FC15 valida. Bytes recibidos: ninguno");
    // The reply time-out, then as long again listening for a late reply.
    const double elapsed = seconds_since(start);
    EXPECT_GE(elapsed, 1.49);
    EXPECT_LT(elapsed, 2.25);
    EXPECT_EQ(bus_.card(1).mask, 0x01);  // the card did switch; only its answer was lost
}

TEST_F(SerialPortOnPty, EchoAloneTimesOutListingTheEcho) {
    bus_.set_adapter_faults({.echo = true, .silent = true});
    EXPECT_EQ(message_of<TimeoutError>([&] { rtu::write_relay_mask(*port_, 1, 0x05); }),
              "Timeout sin respuesta FC15 valida. Bytes recibidos: 01 0F 00 00 00 08 01 05 3E 96");
}

TEST_F(SerialPortOnPty, ExceptionReplies) {
    bus_.set_card_faults(1, {.exception_code = 0x01});
    EXPECT_EQ(message_of<RuntimeError>([&] { rtu::write_relay_mask(*port_, 1, 0x05); }),
              "Excepcion Modbus 0x01");
    EXPECT_EQ(bus_.card(1).mask, 0x00);
    bus_.set_card_faults(1, {.exception_code = 0x02});
    EXPECT_EQ(message_of<RuntimeError>([&] { rtu::read_holding_register(*port_, 1, 8); }),
              "ID 1: excepcion Modbus 0x02");
}

TEST_F(SerialPortOnPty, WrongLengthsAreUnexpectedReplies) {
    const Bytes long_fc03 = rtu::add_crc({0x01, 0x03, 0x04, 0x00, 0x03, 0x00, 0x00});
    bus_.set_card_faults(1, {.raw_reply = long_fc03});
    EXPECT_EQ(message_of<RuntimeError>([&] { rtu::read_holding_register(*port_, 1, 8); }),
              "ID 1: respuesta FC03 inesperada: " + hex_dump(long_fc03));
    const Bytes quantity16 = rtu::add_crc({0x01, 0x0F, 0x00, 0x00, 0x00, 0x10});
    bus_.set_card_faults(1, {.raw_reply = quantity16});
    EXPECT_EQ(message_of<RuntimeError>([&] { rtu::write_relay_mask(*port_, 1, 0x05); }),
              "Respuesta FC15 inesperada: " + hex_dump(quantity16));
}

TEST_F(SerialPortOnPty, StrayBytesAndOtherIdsFramesArePassedOver) {
    const Bytes other_card = rtu::add_crc({0x02, 0x0F, 0x00, 0x00, 0x00, 0x08});
    const Bytes other_read = rtu::add_crc({0x02, 0x03, 0x02, 0x00, 0x03});
    Bytes stray = {0x00, 0xFF};
    stray.insert(stray.end(), other_card.begin(), other_card.end());
    stray.insert(stray.end(), other_read.begin(), other_read.end());
    bus_.set_adapter_faults(
        {.echo = true, .stray_before_reply = stray, .extra_after_reply = {0xFF, 0x00}});
    rtu::write_relay_mask(*port_, 1, 0x80);
    EXPECT_EQ(bus_.card(1).mask, 0x80);
    EXPECT_EQ(rtu::read_holding_register(*port_, 1, 8), 3);
}

TEST_F(SerialPortOnPty, RepliesAsAnotherIdAreNotTaken) {
    bus_.set_card_faults(1, {.answer_as_id = 2});
    EXPECT_THROW(
        {
            port_->write(rtu::build_write_relay_mask_request(1, 0x03));
            rtu::read_fc15_response(*port_, 1, Seconds{0.1});
        },
        TimeoutError);
}

TEST_F(SerialPortOnPty, CorruptCrcIsNotTaken) {
    bus_.set_card_faults(1, {.corrupt_crc = true});
    port_->write(rtu::build_write_relay_mask_request(1, 0x03));
    EXPECT_THROW(rtu::read_fc15_response(*port_, 1, Seconds{0.1}), TimeoutError);
}

TEST_F(SerialPortOnPty, SplitRepliesWithGapsAreAssembled) {
    bus_.set_adapter_faults({.echo = true, .split_piece = 3, .split_gap = 5ms});
    rtu::write_relay_mask(*port_, 1, 0xA5);
    EXPECT_EQ(rtu::read_holding_register(*port_, 1, 8), 3);
    bus_.set_adapter_faults({.split_piece = 1, .split_gap = 2ms});
    rtu::write_relay_mask(*port_, 1, 0x5A);
    EXPECT_EQ(bus_.card(1).mask, 0x5A);
}

TEST_F(SerialPortOnPty, ALateReplyWithinTheTimeoutIsTaken) {
    bus_.set_card_faults(1, {.delay = 200ms});
    const auto start = Clock::now();
    rtu::write_relay_mask(*port_, 1, 0x11);
    EXPECT_GE(seconds_since(start), 0.19);
}

// A card that answers after the time-out: its reply is drained and named, and the next write,
// to a card that has gone silent meanwhile, is not confirmed by it.
TEST_F(SerialPortOnPty, AReplyAfterTheTimeOutIsDrainedAndConfirmsNoLaterWrite) {
    bus_.set_card_faults(1, {.delay = 900ms});
    const auto start = Clock::now();
    try {
        rtu::write_relay_mask(*port_, 1, 0x01);
        ADD_FAILURE() << "the late reply confirmed its own write";
    } catch (const velquor::LateReplyError& e) {
        EXPECT_EQ(e.message(), "Timeout sin respuesta FC15 valida. Bytes recibidos: ninguno");
        EXPECT_EQ(e.late_reply(), "01 0F 00 00 00 08 54 0D");
    }
    // The drain ends with the reply, not after its whole length.
    EXPECT_GE(seconds_since(start), 0.89);
    EXPECT_LT(seconds_since(start), 1.45);
    bus_.set_card_faults(1, {.silent = true});
    try {
        rtu::write_relay_mask(*port_, 1, 0x02);
        ADD_FAILURE() << "a silent card's write was confirmed";
    } catch (const velquor::LateReplyError& e) {
        ADD_FAILURE() << "a reply came for a silent card: " << e.late_reply();
    } catch (const TimeoutError& e) {
        EXPECT_EQ(e.message(), "Timeout sin respuesta FC15 valida. Bytes recibidos: ninguno");
    }
    EXPECT_EQ(bus_.card(1).mask, 0x02);
}

TEST_F(SerialPortOnPty, RateOutsideTheTableIsAValueErrorAndSendsNothing) {
    EXPECT_EQ(message_of<ValueError>([&] { rtu::set_serial_baud(*port_, 14400); }),
              "Baud rate RS485 no admitido: 14400");
    EXPECT_EQ(message_of<ValueError>([&] { rtu::broadcast_baud_change(*port_, 14400); }),
              "Baud rate RS485 no admitido: 14400");
    EXPECT_EQ(port_->baud_rate(), 9600);
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(bus_.received().empty());
}

TEST_F(SerialPortOnPty, BaudBroadcastMovesTheCardsAtTheLineRateOnly) {
    bus_.add_card({.slave_id = 2, .baud_code = 3});
    bus_.add_card({.slave_id = 3, .baud_code = 0});  // at 1200: hears nothing at 9600
    rtu::broadcast_baud_change(*port_, 38400);
    ASSERT_TRUE(bus_.wait_for_frames(1, 1s));
    EXPECT_EQ(hex_dump(bus_.received()[0].frame), "00 06 00 08 00 05 C9 DA");
    EXPECT_EQ(bus_.card(1).baud_code, 5);
    EXPECT_EQ(bus_.card(2).baud_code, 5);
    EXPECT_EQ(bus_.card(3).baud_code, 0);
    // At the old rate the moved cards are silent now; at the new one they answer.
    port_->write(rtu::build_read_holding_register_request(1, 8));
    EXPECT_THROW(rtu::read_holding_register_response(*port_, 1, Seconds{0.1}), TimeoutError);
    rtu::set_serial_baud(*port_, 38400);
    EXPECT_EQ(rtu::read_holding_register(*port_, 1, 8), 5);
    EXPECT_EQ(rtu::read_holding_register(*port_, 2, 8), 5);
    EXPECT_EQ(bus_.received_by(2).size(), 1U);
}

TEST_F(SerialPortOnPty, UnpluggingMidTransactionIsASerialPortErrorNotAHang) {
    bus_.set_card_faults(1, {.delay = 500ms});
    std::thread unplugger([&] {
        if (bus_.wait_for_frames(1, 2s)) {
            std::this_thread::sleep_for(50ms);
        }
        bus_.unplug();
    });
    const auto start = Clock::now();
    const std::string text =
        message_of<SerialPortError>([&] { rtu::write_relay_mask(*port_, 1, 0x0F); });
    EXPECT_LT(seconds_since(start), 0.5);
    // Said in the technician's words, not the system's "Input/output error".
    EXPECT_EQ(text, bus_.port_path() + ": Puerto desconectado");
    unplugger.join();
    // Every later operation fails the same way, promptly.
    EXPECT_THROW(rtu::write_relay_mask(*port_, 1, 0x0F), SerialPortError);
    EXPECT_THROW(rtu::read_holding_register(*port_, 1, 8), SerialPortError);
    port_->close();
    EXPECT_FALSE(port_->is_open());
}

TEST_F(SerialPortOnPty, UnpluggedBeforeTheRequestFailsOnTheFirstPortOperation) {
    bus_.unplug();
    const auto start = Clock::now();
    EXPECT_THROW(rtu::write_relay_mask(*port_, 1, 0x01), SerialPortError);
    EXPECT_LT(seconds_since(start), 0.5);
}

TEST_F(SerialPortOnPty, APortOpenedOnOneQThreadIsUsedByAnotherAfterTheHandOver) {
    port_.reset();
    QtWarningRecorder warnings;
    std::unique_ptr<rtu::SerialPort> shared;
    std::string failure;
    const auto run_in_qthread = [&](const std::function<void()>& body) {
        std::unique_ptr<QThread> thread(QThread::create([&] {
            try {
                body();
            } catch (const std::exception& error) {
                failure += error.what();
            }
        }));
        thread->start();
        ASSERT_TRUE(thread->wait(QDeadlineTimer(10000)));
    };
    run_in_qthread([&] {
        shared = rtu::open_serial_port(bus_.port_path(), 9600);
        rtu::write_relay_mask(*shared, 1, 0x01);
        shared->detach_from_thread();
    });
    for (unsigned mask = 0x02; mask <= 0x80; mask <<= 1) {
        run_in_qthread([&, mask] {
            shared->attach_to_current_thread();
            rtu::write_relay_mask(*shared, 1, mask);
            EXPECT_EQ(rtu::read_holding_register(*shared, 1, 8), 3);
            shared->detach_from_thread();
        });
    }
    EXPECT_EQ(failure, "");
    EXPECT_EQ(bus_.card(1).mask, 0x80);
    // The main thread takes it last, as the shutdown does, and closes it.
    shared->attach_to_current_thread();
    rtu::write_relay_mask(*shared, 1, 0x00);
    shared->close();
    shared.reset();
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join("\n").toStdString();
}

TEST_F(SerialPortOnPty, APortStillOwnedByAnotherThreadRefusesToBeUsed) {
    std::string failure;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            rtu::write_relay_mask(*port_, 1, 0x01);
        } catch (const SerialPortError& error) {
            failure = error.what();
        }
    }));
    thread->start();
    ASSERT_TRUE(thread->wait(QDeadlineTimer(10000)));
    EXPECT_NE(failure.find("otro hilo"), std::string::npos) << failure;
}

TEST_F(SerialPortOnPty, DetachingOnAThreadThatDoesNotOwnThePortDoesNothing) {
    std::unique_ptr<QThread> thread(QThread::create([&] { port_->detach_from_thread(); }));
    thread->start();
    ASSERT_TRUE(thread->wait(QDeadlineTimer(10000)));
    rtu::write_relay_mask(*port_, 1, 0x01);  // still the main thread's
}

// A pty whose master side nobody reads: the slave's output fills up and writes stall.
using UnreadPty = rtu::testing::PtyPair;

TEST(SerialPortWrite, AWriteNotHandedOverInTheWriteTimeoutIsASerialPortError) {
    UnreadPty pty;
    auto port = rtu::open_serial_port(pty.path(), 9600);
    const Bytes big(1 << 20, 0x55);
    const auto start = Clock::now();
    EXPECT_THROW(port->write(big), SerialPortError);
    const double elapsed = seconds_since(start);
    EXPECT_GE(elapsed, 0.95);
    EXPECT_LT(elapsed, 3.0);
    port->close();
}

// A bridge that stops sending holds the flush, and with it the serial lock, only for the write
// time-out; the port then drops what it could not send and works again once the line moves.
TEST_F(SerialPortOnPty, AFlushThatCannotDrainEndsInTheWriteTimeout) {
    rtu::testing::stall_drains(true);
    const auto start = Clock::now();
    EXPECT_EQ(message_of<SerialPortError>([&] { rtu::write_relay_mask(*port_, 1, 0x21); }),
              "Tiempo de escritura agotado");
    const double elapsed = seconds_since(start);
    rtu::testing::stall_drains(false);
    EXPECT_GE(elapsed, 0.95);
    EXPECT_LT(elapsed, 3.0);
    rtu::write_relay_mask(*port_, 1, 0x42);
    EXPECT_EQ(bus_.card(1).mask, 0x42);
    EXPECT_EQ(rtu::read_holding_register(*port_, 1, 8), 3);
}

// A line another program set first (a serial bridge, socat, `stty -F PTY 9600 clocal raw`, an
// earlier run killed before it put the old settings back) already holds everything the port asks
// for except even parity, which a pty cannot keep: the settings change then alters nothing that
// sticks, and the C library reports "Invalid argument" for it. Such a line is usable.
void set_line_first(const std::string& path, speed_t speed, tcflag_t input_flags) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_iflag |= input_flags;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ASSERT_EQ(::cfsetspeed(&tio, speed), 0);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &tio), 0);
    ::close(fd);
}

struct PresetLine {
    const char* name;
    speed_t speed;
    int baud_rate;
    tcflag_t input_flags;
};

void PrintTo(const PresetLine& line, std::ostream* os) {
    *os << line.name;
}

class PortOnAPresetLine : public ::testing::TestWithParam<PresetLine> {};

TEST_P(PortOnAPresetLine, OpensAndCompletesAWrite) {
    SimulatedRtuBus bus;
    bus.add_card({.slave_id = 1, .baud_code = GetParam().baud_rate == 9600 ? 3 : 4});
    set_line_first(bus.port_path(), GetParam().speed, GetParam().input_flags);
    std::unique_ptr<rtu::SerialPort> port;
    ASSERT_NO_THROW(port = rtu::open_serial_port(bus.port_path(), GetParam().baud_rate));
    EXPECT_EQ(bus.line_rate(), GetParam().baud_rate);
    rtu::write_relay_mask(*port, 1, 0x06);
    EXPECT_EQ(bus.card(1).mask, 0x06);
    port->close();
}

// Set by another program at the rate the port asks for, so that only parity is left to change;
// left as the Qt port sets a line (it also ignores parity errors) by a run killed before it put
// the old settings back; and at another rate, where the change alters the speed, which sticks.
INSTANTIATE_TEST_SUITE_P(SetFirst, PortOnAPresetLine,
                         ::testing::Values(PresetLine{"ByAnotherProgram", B9600, 9600, 0},
                                           PresetLine{"ByAKilledRun", B9600, 9600, IGNPAR},
                                           PresetLine{"AtAnotherRate", B9600, 19200, 0}),
                         velquor::test::NamedCase{});

// A second program asking for a line that is already open is told so by name: the command line
// exits with its own code for it.
TEST(SerialPortOpen, ALineAlreadyOpenIsABusyError) {
    SimulatedRtuBus bus;
    auto first = rtu::open_serial_port(bus.port_path(), 9600);
    EXPECT_THROW(rtu::open_serial_port(bus.port_path(), 9600), velquor::SerialPortBusyError);
    first->close();
    EXPECT_NO_THROW(rtu::open_serial_port(bus.port_path(), 9600)->close());
}

TEST(SerialPortOpen, MissingDeviceIsASerialPortError) {
    EXPECT_TRUE(rtu::serial_port_available());
    EXPECT_THROW(rtu::open_serial_port("/dev/pts/velquor-no-such-port", 9600), SerialPortError);
}

TEST(SerialPortList, NamesAreWhatOpenTakes) {
    // Only the names are inspected: tests never open a real serial device.
    for (const std::string& name : rtu::list_serial_port_names()) {
        EXPECT_EQ(name.rfind("/dev/", 0), 0U) << name;
    }
}

}  // namespace
