// Closing the window during a relay walk whose final switch-off cannot be confirmed (a card went
// silent, the bus or the card was unplugged): before the window goes, a warning names the cards
// that may still have relays on, so the failure is not lost with the log that goes with the window.
// A walk that switches off as asked closes without any message.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/kit/traffic_view.h"
#include "outputs_cards_fixture.h"
#include "simulated_bus_fixture.h"

namespace velquor::app::testing {
namespace {

using ::testing::HasSubstr;

const QString TITLE = QStringLiteral("Apagado final sin confirmar");

QString warning_text(const QString& where) {
    return QStringLiteral(
               "No se pudo confirmar el apagado final antes de cerrar. Pueden haber quedado "
               "relevadores encendidos en:\n\n") +
           where + QStringLiteral("\n\nRevise las tarjetas.");
}

// What the window showed, whether it was still there when it did, whether the serial port was
// still held, and what the two output tabs showed under it.
struct Shown {
    RecordedDialog dialog;
    bool window_still_there;
    bool port_held;
    QString rtu_status;
    QString tcp_status;
    QStringList enabled_controls;  // of the two output tabs, each named by its text or its kind
    QString last_rtu_log_line;     // without its time stamp
    QString last_tcp_log_line;
};

bool in_traffic_view(const QWidget* w) {
    for (; w != nullptr; w = w->parentWidget()) {
        if (dynamic_cast<const TrafficView*>(w) != nullptr) {
            return true;
        }
    }
    return false;
}

// The controls of a tab a technician could still use: buttons, checks, lists, fields. The traffic
// view's own buttons only show and save what was recorded, and are left out.
QStringList enabled_controls(QWidget* tab) {
    QStringList names;
    for (QWidget* w : tab->findChildren<QWidget*>()) {
        if (!w->isEnabled() || w->isHidden() || in_traffic_view(w)) {
            continue;
        }
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            names << QStringLiteral("button \"%1\"").arg(button->text());
        } else if (qobject_cast<QComboBox*>(w) != nullptr) {
            names << QStringLiteral("list");
        } else if (qobject_cast<QAbstractSpinBox*>(w) != nullptr ||
                   (qobject_cast<QLineEdit*>(w) != nullptr &&
                    qobject_cast<QAbstractSpinBox*>(w->parentWidget()) == nullptr &&
                    qobject_cast<QComboBox*>(w->parentWidget()) == nullptr)) {
            names << QStringLiteral("field");
        }
    }
    return names;
}

// Records every message with whether the window had been let go by then.
void record_messages(CommunicationTesterApp& app, std::vector<Shown>& shown) {
    app.dialog = [&app, &shown](DialogKind kind, const QString& title, const QString& text) {
        QStringList controls = enabled_controls(app.tab_contents[0]);
        controls << enabled_controls(app.tab_contents[1]);
        shown.push_back({{kind, title, text},
                         !app.window_released(),
                         app.serial.lock().port() != nullptr,
                         probe(app.rtu).status_var.get(),
                         probe(app.outputs).tcp_status_var.get(),
                         controls,
                         last_entry(probe(app.rtu).log),
                         last_entry(probe(app.outputs).tcp_log)});
        return true;
    };
}

class RtuCloseWarningTest : public SimulatedBusTest {
  protected:
    void SetUp() override {
        bus.add_card({.slave_id = 1});
        bus.add_card({.slave_id = 2});
        make_app_on_bus();
        app->rtu.add_rtu_card();
        record_messages(*app, shown);
    }

    // A walk on both cards, stopped by a close request while K1 of the first card is on.
    void close_during_the_walk(const std::function<void()>& before_close) {
        probe(app->rtu).pause_var.set(QStringLiteral("60000"));
        app->rtu.start_sequence();
        ASSERT_TRUE(wait_until([this] { return bus.card(1).mask == 0x01; }, 5000));
        before_close();
        root->close();
        EXPECT_EQ(probe(app->rtu).status_var.get(), QStringLiteral("Cerrando..."));
        ASSERT_TRUE(wait_until([this] { return app->window_released(); }, 20000));
    }

    std::vector<Shown> shown;
};

// The cable between the adapter and the cards is pulled: nothing confirms, a relay stays on.
TEST_F(RtuCloseWarningTest, AnUnpluggedBusNamesEveryCardAndItsPortBeforeTheWindowGoes) {
    close_during_the_walk([this] { bus.set_cards_connected(false); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].dialog.kind, DialogKind::Warning);
    EXPECT_EQ(shown[0].dialog.title, TITLE);
    EXPECT_EQ(
        shown[0].dialog.text,
        warning_text(
            QStringLiteral("Bus RTU %1: IDs 1, 2").arg(QString::fromStdString(bus.port_path()))));
    EXPECT_TRUE(shown[0].window_still_there);
    // The warning may wait for a person: the port is not held meanwhile.
    EXPECT_FALSE(shown[0].port_held);
    EXPECT_EQ(bus.card(1).mask, 0x01) << "the relay really stayed on";
}

// The walk's finish arrives after the close request: it leaves the window closing, with nothing
// a technician could start or change under the warning.
TEST_F(RtuCloseWarningTest, UnderTheWarningTheWindowIsStillClosingWithEveryControlLocked) {
    close_during_the_walk([this] { bus.set_cards_connected(false); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rtu_status.toStdString(), "Cerrando...");
    EXPECT_EQ(shown[0].enabled_controls.join(QStringLiteral(", ")).toStdString(), "");
    EXPECT_EQ(shown[0].last_rtu_log_line.toStdString(),
              "Fin de la secuencia: detenida al cerrar la ventana; apagado final sin confirmar en "
              "IDs 1, 2.");
}

TEST_F(RtuCloseWarningTest, OnlyTheCardThatDidNotConfirmIsNamed) {
    close_during_the_walk([this] { bus.set_card_faults(2, {.silent = true}); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0].dialog.text.toStdString(),
                HasSubstr("Bus RTU " + bus.port_path() + ": ID 2\n"));
    EXPECT_EQ(bus.card(1).mask, 0);
}

TEST_F(RtuCloseWarningTest, AConfirmedSwitchOffClosesWithoutAnyMessage) {
    close_during_the_walk([] {});
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(bus.card(1).mask, 0);
}

class EthernetCloseWarningTest : public OutputsCardsTest,
                                 public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        OutputsCardsTest::SetUp();
        record_messages(*app, shown);
    }

    void close_during_the_walk(const std::function<void()>& before_close) {
        aim_at(card, QStringLiteral("300"));
        probe(tab()).tcp_pause_var.set(QStringLiteral("60000"));
        tab().start_tcp_sequence();
        ASSERT_TRUE(wait_until([this] { return card.mask() == 0x01; }, WALK_DEADLINE_MS));
        before_close();
        root->close();
        EXPECT_EQ(probe(tab()).tcp_status_var.get(), QStringLiteral("Cerrando..."));
        ASSERT_TRUE(wait_until([this] { return app->window_released(); }, 20000));
    }

    RelayCard card{GetParam()};
    std::vector<Shown> shown;
};

TEST_P(EthernetCloseWarningTest, AnUnpluggedCardIsNamedByItsAddressBeforeTheWindowGoes) {
    close_during_the_walk([this] { card.server().unplug(); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].dialog.kind, DialogKind::Warning);
    EXPECT_EQ(shown[0].dialog.title, TITLE);
    EXPECT_EQ(
        shown[0].dialog.text,
        warning_text(QStringLiteral("Tarjeta Ethernet 127.0.0.1:%1").arg(card.server().port())));
    EXPECT_TRUE(shown[0].window_still_there);
    EXPECT_EQ(card.mask(), 0x01) << "the relay really stayed on";
}

TEST_P(EthernetCloseWarningTest, UnderTheWarningTheWindowIsStillClosingWithEveryControlLocked) {
    close_during_the_walk([this] { card.server().unplug(); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].tcp_status.toStdString(), "Cerrando...");
    EXPECT_EQ(shown[0].enabled_controls.join(QStringLiteral(", ")).toStdString(), "");
    // The unplugged card fails the final switch-off's connection: the walk ends on that failure.
    EXPECT_EQ(shown[0].last_tcp_log_line.toStdString(),
              "Fin de la secuencia: terminada con una falla; apagado final sin confirmar.");
}

TEST_P(EthernetCloseWarningTest, AConfirmedSwitchOffClosesWithoutAnyMessage) {
    close_during_the_walk([] {});
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(card.mask(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothProtocols, EthernetCloseWarningTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "text" : "modbus"; });

}  // namespace
}  // namespace velquor::app::testing
