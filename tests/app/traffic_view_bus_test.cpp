// The RTU traffic view during a walk on the simulated bus whose adapter echoes every request and
// puts noise around every reply: the reply search's marks are shown as it made them.
#include <QCheckBox>
#include <QStringList>
#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/kit/traffic_view.h"
#include "app/widgets/log_pane.h"
#include "common/bytes.h"
#include "rtu/frames.h"
#include "simulated_bus_fixture.h"

namespace velquor::app::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// A frame's line without its time of day ("[10:42:07.318] ").
std::string untimed(const QString& line) {
    return line.mid(15).toStdString();
}

class TrafficOnBusTest : public SimulatedBusTest {
  protected:
    void SetUp() override {
        bus.set_adapter_faults({.echo = true,
                                .stray_before_reply = {0xFF, 0x00, 0x55},
                                .extra_after_reply = {0x00, 0xFF}});
        bus.add_card({.slave_id = 1});
        make_app_on_bus();
    }

    // One cycle at the shortest pause, with the final switch-off.
    void walk_once() {
        probe(app->rtu).pause_var.set(QStringLiteral("0"));
        probe(app->rtu).repeat_var.set(false);
        probe(app->rtu).turn_off_var.set(true);
        app->rtu.start_sequence();
        ASSERT_TRUE(dialogs.empty());
        ASSERT_TRUE(finished(probe(app->rtu).sequence_running));
        ShellProbe::process_events(*app);
    }

    QStringList traffic() const { return probe(app->rtu).traffic_view->pane->lines(); }
};

TEST_F(TrafficOnBusTest, AWalkShowsEachRequestItsEchoTheNoiseAndTheReplyTaken) {
    probe(app->rtu).traffic_view->toggle->setChecked(true);
    walk_once();

    std::vector<std::string> lines;
    for (const QString& line : traffic()) {
        lines.push_back(untimed(line));
    }
    ASSERT_FALSE(lines.empty());
    const std::string k3 = hex_dump(rtu::build_write_relay_mask_request(1, 0x04));
    EXPECT_THAT(
        lines, Contains("RTU TX " + k3 + " | ID 1 · FC15 escribir relés 0x04 [K3] · CRC correcto"));
    EXPECT_THAT(lines,
                Contains("RTU eco " + k3 +
                         " | ID 1 · solicitud FC15 escribir relés 0x04 [K3] · CRC correcto"));
    EXPECT_THAT(lines, Contains("RTU ruido FF 00 55 | 3 bytes: ninguna trama completa"));
    EXPECT_THAT(lines, Contains("RTU ruido 00 FF | 2 bytes: ninguna trama completa"));
    const auto count = [&lines](const std::string& start) {
        return std::count_if(lines.begin(), lines.end(),
                             [&start](const std::string& line) { return line.starts_with(start); });
    };
    // Every write of the walk (eight relays and the switch-offs): sent, echoed and answered once.
    const auto written = static_cast<long>(writes().size());
    EXPECT_GE(written, 9);
    EXPECT_EQ(count("RTU TX "), written);
    EXPECT_EQ(count("RTU eco "), written);
    EXPECT_EQ(count("RTU respuesta "), written);
    EXPECT_THAT(lines.back(), HasSubstr("ruido"));
}

TEST_F(TrafficOnBusTest, AWalkWithTheViewClosedRecordsNothing) {
    walk_once();
    EXPECT_GE(writes().size(), 9U);
    EXPECT_FALSE(app->rtu_traffic.recording());
    EXPECT_TRUE(traffic().isEmpty());
    // Opened afterwards, it starts from what comes next.
    probe(app->rtu).traffic_view->toggle->setChecked(true);
    ShellProbe::process_events(*app);
    EXPECT_TRUE(traffic().isEmpty());
}

}  // namespace
}  // namespace velquor::app::testing
