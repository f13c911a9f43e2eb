// "Leer continuamente" on the Ethernet inputs tab, with either protocol, against a simulated input
// card on loopback: the indicators follow the card while it runs, each change is one log line, a
// failed read greys them at once and the next tick reads again, the stop button and the close end
// it.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/widgets/log_pane.h"
#include "app/widgets/style.h"
#include "app/widgets/widget_state.h"
#include "app_fixture.h"
#include "tests/support/simulated_input_cards.h"

namespace velquor::app::testing {
namespace {

using ::testing::HasSubstr;
using velquor::testing::InputCardCase;
using velquor::testing::SimulatedInputCard;

// Each test runs once per card case, against a fresh simulated card that starts with its inputs
// off. The fixture fills in the tab's protocol, address and timing fields, and the tests start the
// watch. From then on the tests change only the card and poll the tab's variables, indicators and
// log, so what appears there comes from the watch's own reads. The fields must be set before the
// start, and the workers are waited for before the card member is destroyed.
constexpr int WATCH_WAIT_MS = 10000;

class InputWatchWindowTest : public AppTest, public ::testing::WithParamInterface<InputCardCase> {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        card = GetParam().make();
        card.set_inputs(0x00);
        QComboBox* combo = parts().input_protocol_combo;
        const int index = combo->findText(QString::fromStdString(card.protocol));
        // findText gives -1 for a protocol the combo does not offer; the assertion then ends the
        // set-up and the test body is skipped.
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is emitted
        // here to run whatever the tab has connected to it.
        emit combo->activated(index);
        parts().input_host_var.set(QString::fromStdString(card.server->host()));
        parts().input_port_var.set(QString::number(card.server->port()));
        // A silent card shows up only once a read gives up, so this has to stay well under
        // WATCH_WAIT_MS.
        parts().input_timeout_var.set(QStringLiteral("1000"));
        parts().input_watch_interval_var.set(QStringLiteral("100"));
    }

    void TearDown() override {
        // GoogleTest runs TearDown even after a failed SetUp, when app may not exist. It also runs
        // after a test that has already stopped the watch, so stop_input_watch has to accept that.
        if (app) {
            app->inputs.stop_input_watch();
            wait_until([this] { return !ShellProbe::any_worker_alive(*app); }, WATCH_WAIT_MS);
        }
        AppTest::TearDown();
    }

    InputsTabParts& parts() { return probe(app->inputs); }

    QStringList log_entries() const {
        QStringList out;
        for (const QString& line : pane_lines(probe(app->inputs).input_log)) {
            // Drops the 11-character prefix of each line so that entries compare by their text
            // alone; a prefix of another width would break the exact matches below.
            out << line.mid(11);
        }
        return out;
    }

    bool logged(const QString& entry) {
        // The whole entry must match, and an older one counts too, so each awaited text should be
        // new to the log.
        return wait_until([&] { return log_entries().contains(entry); }, WATCH_WAIT_MS);
    }

    SimulatedInputCard card;
};

TEST_P(InputWatchWindowTest, TheIndicatorsFollowTwoChangesAndAFailureGreysThem) {
    app->inputs.start_input_watch();
    EXPECT_EQ(enabling_state(parts().input_watch_button), "disabled");
    EXPECT_EQ(enabling_state(parts().input_read_button), "disabled");
    EXPECT_EQ(enabling_state(parts().input_watch_stop_button), "normal");
    EXPECT_EQ(enabling_state(parts().input_host_entry), "disabled");
    EXPECT_EQ(enabling_state(parts().input_protocol_combo), "disabled");
    // The state 0x00 must have been read before the card changes, or the next read would have no
    // inactive state to compare with.
    ASSERT_TRUE(wait_until(
        [this] {
            return parts().input_watch_last_var.get() != QStringLiteral(
                                                             "Última lectura "
                                                             "correcta: —");
        },
        WATCH_WAIT_MS));
    // The time as the window shows it; judged by Qt, whose regular expressions are the same on
    // every platform (GoogleTest's are not).
    const QString last = parts().input_watch_last_var.get();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Última lectura correcta: \\d\\d:\\d\\d:\\d\\d$"))
            .match(last)
            .hasMatch())
        << last.toStdString();

    // 0x04 is bit 2, which is DI3 in the log and index 2 among the indicators.
    card.set_inputs(0x04);
    ASSERT_TRUE(logged(QStringLiteral("DI3: inactiva → activa")));
    EXPECT_EQ(parts().input_indicators[2]->text(), QStringLiteral("ON · ACTIVA"));
    // Going from 0x04 to 0x01 sets bit 0 and clears bit 2 in one step, so a single entry names
    // both inputs, lowest first.
    card.set_inputs(0x01);
    ASSERT_TRUE(logged(QStringLiteral("DI1: inactiva → activa; DI3: activa → inactiva")));
    EXPECT_EQ(parts().input_mask, 0x01);
    EXPECT_EQ(parts().input_indicators[0]->text(), QStringLiteral("ON · ACTIVA"));
    EXPECT_EQ(parts().input_indicators[2]->text(), QStringLiteral("OFF · INACTIVA"));
    EXPECT_THAT(parts().input_indicators[0]->styleSheet().toStdString(), HasSubstr(COLOR_GREEN));

    // The card goes quiet: the first failed read is shown, and the indicators keep their states
    // greyed, none lit.
    card.go_silent();
    ASSERT_TRUE(wait_until([this] { return parts().input_indicators_old; }, WATCH_WAIT_MS));
    EXPECT_THAT(parts().input_status_var.get().toStdString(), HasSubstr("Error "));
    EXPECT_EQ(parts().input_indicators[0]->text(), QStringLiteral("ON · ACTIVA"));
    EXPECT_THAT(parts().input_indicators[0]->styleSheet().toStdString(),
                ::testing::Not(HasSubstr(COLOR_GREEN)));
    EXPECT_THAT(parts().input_indicators[0]->styleSheet().toStdString(), HasSubstr(COLOR_MUTED));

    // click() does nothing on a disabled button, so this also needs the stop button to have stayed
    // enabled through the failed read.
    parts().input_watch_stop_button->click();
    ASSERT_TRUE(wait_until([this] { return !parts().input_watch_running; }, WATCH_WAIT_MS));
    EXPECT_THAT(log_entries().last().toStdString(), HasSubstr("Lectura continua detenida: "));
    EXPECT_EQ(enabling_state(parts().input_watch_button), "normal");
    EXPECT_EQ(enabling_state(parts().input_read_button), "normal");
    EXPECT_EQ(enabling_state(parts().input_watch_stop_button), "disabled");
    EXPECT_EQ(enabling_state(parts().input_host_entry), "normal");
}

TEST_P(InputWatchWindowTest, TheCloseEndsIt) {
    app->inputs.start_input_watch();
    ASSERT_TRUE(wait_until([this] { return parts().input_watch_last_var.get().contains(':'); },
                           WATCH_WAIT_MS));
    // The close comes with no stop before it, and the release is polled because it may finish
    // after close returns.
    ShellProbe::close(*app);
    EXPECT_TRUE(wait_until([this] { return app->window_released(); }, WATCH_WAIT_MS));
}

INSTANTIATE_TEST_SUITE_P(BothProtocols, InputWatchWindowTest, velquor::testing::both_input_cards(),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velquor::app::testing
