// What the platform reports reaches the technician in Spanish: each socket, name-lookup and
// serial-port failure that can be staged here (a silent card, a closed port, a name that cannot
// exist, a missing port, a device that is no serial port) through the status line of the tab
// that met it, after that tab's fixed prefix.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "../net/loopback_support.h"
#include "app_fixture.h"
#include "rtu/serial_port.h"
#include "sim/net/modbus_tcp_card.h"
#include "sim/net/text_tcp_card.h"

namespace velquor::app::testing {
namespace {

// Where a failure is staged: a card (or none) and the host and port the tab is given.
struct Destination {
    std::unique_ptr<sim::LoopbackCardServer> card;
    std::string host;
    std::uint16_t port = 0;
};

struct SocketFailureCase {
    std::string name;
    bool text = false;
    std::function<Destination(bool text)> stage;
    // The tab's message after its "Error {protocol}: " prefix.
    QString wording;
};

void PrintTo(const SocketFailureCase& c, std::ostream* out) {
    *out << c.name;
}

Destination silent_card(bool text) {
    Destination d;
    if (text) {
        auto card = std::make_unique<sim::TextTcpCard>(sim::TextCardKind::relay);
        card->set_faults({.delivery = {.silent = true}});
        d.card = std::move(card);
    } else {
        auto card = std::make_unique<sim::ModbusTcpCard>(sim::ModbusCardKind::relay);
        card->set_faults({.delivery = {.silent = true}});
        d.card = std::move(card);
    }
    d.host = d.card->host();
    d.port = d.card->port();
    return d;
}

Destination closed_port(bool) {
    return {nullptr, "127.0.0.1", velquor::testing::closed_loopback_port()};
}

// A name with an empty label can never be looked up, so no query leaves this machine.
Destination impossible_name(bool) {
    return {nullptr, "no-such-card..invalid", 502};
}

const SocketFailureCase kSocketCases[] = {
    {"ModbusSilentCard", false, silent_card, QStringLiteral("Tiempo de espera agotado")},
    {"TextSilentCard", true, silent_card, QStringLiteral("Tiempo de espera agotado")},
    {"ModbusRefused", false, closed_port, QStringLiteral("Conexion rechazada")},
    {"TextRefused", true, closed_port, QStringLiteral("Conexion rechazada")},
    {"ModbusUnknownHost", false, impossible_name, QStringLiteral("No se encontro el equipo")},
    {"TextUnknownHost", true, impossible_name, QStringLiteral("No se encontro el equipo")},
};

QString protocol_of(bool text) {
    return text ? QStringLiteral("TCP de texto") : QStringLiteral("Modbus TCP");
}

class SocketFailureWording : public AppTest,
                             public ::testing::WithParamInterface<SocketFailureCase> {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        destination = GetParam().stage(GetParam().text);
    }
    QString expected() const {
        return QStringLiteral("Error %1: %2").arg(protocol_of(GetParam().text), GetParam().wording);
    }
    Destination destination;
};

TEST_P(SocketFailureWording, ReachesTheOutputsStatusLineInSpanish) {
    OutputsTab& tab = app->outputs;
    probe(tab).network_protocol_var.set(protocol_of(GetParam().text));
    TabProbe::network_selection_changed(tab);
    probe(tab).tcp_host_var.set(QString::fromStdString(destination.host));
    probe(tab).tcp_port_var.set(QString::number(destination.port));
    probe(tab).tcp_timeout_var.set(QStringLiteral("300"));
    tab.read_tcp_status();
    ASSERT_TRUE(wait_until([&tab] { return probe(tab).tcp_read_button->isEnabled(); }, 8000));
    EXPECT_EQ(probe(tab).tcp_status_var.get().toStdString(), expected().toStdString());
}

TEST_P(SocketFailureWording, ReachesTheInputsStatusLineInSpanish) {
    InputsTab& tab = app->inputs;
    QComboBox* combo = probe(tab).input_protocol_combo;
    combo->setCurrentIndex(combo->findText(protocol_of(GetParam().text)));
    emit combo->activated(combo->currentIndex());
    probe(tab).input_host_var.set(QString::fromStdString(destination.host));
    probe(tab).input_port_var.set(QString::number(destination.port));
    probe(tab).input_timeout_var.set(QStringLiteral("300"));
    tab.read_input_indicators();
    ASSERT_TRUE(wait_until([&tab] { return probe(tab).input_read_button->isEnabled(); }, 8000));
    EXPECT_EQ(probe(tab).input_status_var.get().toStdString(), expected().toStdString());
}

INSTANTIATE_TEST_SUITE_P(Failures, SocketFailureWording, ::testing::ValuesIn(kSocketCases),
                         [](const auto& info) { return info.param.name; });

#if VELQUOR_HAVE_SERIALPORT
struct SerialFailureCase {
    std::string name;
    // Makes the port's path inside `folder`.
    std::function<QString(const QDir& folder)> stage;
    QString wording;
};

void PrintTo(const SerialFailureCase& c, std::ostream* out) {
    *out << c.name;
}

const SerialFailureCase kSerialCases[] = {
    {"MissingPort", [](const QDir& folder) { return folder.filePath(QStringLiteral("ttyUSB9")); },
     QStringLiteral("El puerto no existe")},
    // A plain file stands for any device that is no serial port: it takes no line settings.
    {"NotASerialPort",
     [](const QDir& folder) {
         QFile file(folder.filePath(QStringLiteral("ttyFILE")));
         EXPECT_TRUE(file.open(QIODevice::WriteOnly));
         return file.fileName();
     },
     QStringLiteral("El dispositivo no acepta los ajustes de puerto serie")},
};

class SerialFailureWording : public AppTest,
                             public ::testing::WithParamInterface<SerialFailureCase> {
  protected:
    void SetUp() override {
        AppOptions options = test_options();
        options.open_port = [](const std::string& name, int baud) {
            return rtu::open_serial_port(name, baud);
        };
        make_app(std::move(options));
    }
    QTemporaryDir folder;
};

TEST_P(SerialFailureWording, ReachesTheRtuStatusLineInSpanish) {
    ASSERT_TRUE(folder.isValid());
    const QString port = GetParam().stage(QDir(folder.path()));
    probe(app->rtu).port_var.set(port);
    app->rtu.manual_all_off(0);
    ASSERT_TRUE(
        wait_until([this] { return probe(app->rtu).manual_buttons[0][0]->isEnabled(); }, 8000));
    EXPECT_EQ(
        probe(app->rtu).status_var.get().toStdString(),
        QStringLiteral("Tarjeta 1, ID 1: %1: %2").arg(port, GetParam().wording).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Failures, SerialFailureWording, ::testing::ValuesIn(kSerialCases),
                         [](const auto& info) { return info.param.name; });
#endif

}  // namespace
}  // namespace velquor::app::testing
