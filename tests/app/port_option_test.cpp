// The window started with "--port PATH": the options come from the same parsing the entry point
// uses, the named port leads the port list, is selected, and carries a manual relay command to a
// simulated bus on a pseudo-terminal.
#include <QComboBox>
#include <QPushButton>
#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/window/program_options.h"
#include "app_fixture.h"
#include "rtu/serial_port.h"
#include "sim/rtu/simulated_rtu_bus.h"

namespace velquor::app::testing {
namespace {

// Checks how a port given on the command line reaches the window. The fixture turns a command line
// into options through program_options, swaps in the test's pictures, screen and a restricted
// opener, and hands the result to make_app; the tests then read the port list, the selection and
// the relay masks through the probes. The bus belongs to the fixture, so its pseudo-terminal path
// exists before the options are built. The last test calls program_options directly and needs no
// window.
QStringList items_of(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    return items;
}

class PortOptionTest : public AppTest {
  protected:
    // The program's own options from this command line, with the test's pictures and screen, and
    // an opener that reaches nothing but the simulated bus.
    AppOptions options_from(const QStringList& command_line) {
        AppOptions options = program_options(command_line);
        const AppOptions test = test_options();
        options.resource_folder = test.resource_folder;
        options.screen_size = test.screen_size;
        const std::string pty = bus.port_path();
        // The lambda holds its own copy of the path, so it does not reach back into the fixture
        // when a port is opened. A name other than that path throws, which keeps a real device on
        // the machine from being opened.
        options.open_port = [pty](const std::string& name, int baud) {
            if (name != pty) {
                throw SerialPortError("only the simulated bus is opened in tests: " + name);
            }
            return rtu::open_serial_port(name, baud);
        };
        return options;
    }

    void TearDown() override {
        // Workers get up to 20 s to finish before the base class tears down; the bus, a fixture
        // member, outlives both steps. The null check covers a test that ended before it had a
        // window.
        wait_until([this] { return !app || !ShellProbe::any_worker_alive(*app); }, 20000);
        AppTest::TearDown();
    }

    QString pty() const { return QString::fromStdString(bus.port_path()); }

    sim::SimulatedRtuBus bus;
};

TEST_F(PortOptionTest, TheNamedPortLeadsTheListIsSelectedAndCarriesAManualCommand) {
    bus.add_card({.slave_id = 1});
    make_app(options_from({"velquor-communication-tester", "--port", pty()}));
    app->serial.set_open_wait(velquor::Seconds::zero());

    const QStringList items = items_of(probe(app->rtu).port_combo);
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.front(), pty());
    // The port must not be listed a second time if the system's own list names it too.
    EXPECT_EQ(items.count(pty()), 1);
    EXPECT_EQ(probe(app->rtu).port_var.get(), pty());
    EXPECT_EQ(probe(app->rtu).port_combo->currentText(), pty());

    app->rtu.toggle_manual_relay(0, 2);  // K3 of the first row, ID 1
    // Relay indexes count from zero: index 2 sets bit 2, so the mask is 1 << 2 = 0x04.
    ASSERT_TRUE(wait_until([this] { return probe(app->rtu).card_masks[0] == 0x04; }, 5000))
        << probe(app->rtu).status_var.get().toStdString();
    EXPECT_EQ(bus.card(1).mask, 0x04);
    EXPECT_EQ(probe(app->rtu).status_var.get(),
              QStringLiteral("Tarjeta 1, ID 1: mascara 0x04 confirmada"));
}

TEST_F(PortOptionTest, TheNamedPortStaysFirstOnceAndSelectedAcrossARefresh) {
    AppOptions options = options_from({"velquor-communication-tester", "--port=" + pty()});
    const std::string given = bus.port_path();
    // The given port sits in the middle here, so leading the list means it was moved, not just
    // added. The others are expected in text order, where "COM10" comes before "COM3" because '1'
    // sorts before '3'.
    options.list_ports = [given] { return std::vector<std::string>{"COM3", given, "COM10"}; };
    make_app(std::move(options));

    const QStringList expected = {pty(), QStringLiteral("COM10"), QStringLiteral("COM3")};
    EXPECT_EQ(items_of(probe(app->rtu).port_combo), expected);
    EXPECT_EQ(probe(app->rtu).port_var.get(), pty());
    probe(app->rtu).refresh_button->click();
    EXPECT_EQ(items_of(probe(app->rtu).port_combo), expected);
    EXPECT_EQ(probe(app->rtu).port_var.get(), pty());
}

TEST(ProgramOptions, WithoutPortTheListIsTheSystemsAndAPortWithoutPathIsRefused) {
    EXPECT_TRUE(program_options({"velquor-communication-tester"}).given_port.empty());
    EXPECT_EQ(program_options({"velquor-communication-tester", "--port", "/tmp/bus"}).given_port,
              "/tmp/bus");
    // The three refused forms are no value at all, an empty value after "=", and a value that is
    // only a blank.
    for (const QStringList& wrong : {QStringList{"velquor-communication-tester", "--port"},
                                     QStringList{"velquor-communication-tester", "--port="},
                                     QStringList{"velquor-communication-tester", "--port", " "}}) {
        EXPECT_THROW(program_options(wrong), std::invalid_argument)
            << wrong.join(' ').toStdString();
    }
}

}  // namespace
}  // namespace velquor::app::testing
