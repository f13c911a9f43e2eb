// The Ethernet traffic view against the simulated cards on 127.0.0.1: the outputs tab's walk of
// either protocol and the inputs tab's read, both in the one view beside the Ethernet log.
#include <QCheckBox>
#include <QStringList>
#include <algorithm>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/kit/traffic_view.h"
#include "app/widgets/log_pane.h"
#include "outputs_cards_fixture.h"

namespace velquor::app::testing {
namespace {

using ::testing::HasSubstr;

// A frame's line without its time of day ("[10:42:07.318] ").
std::string untimed(const QString& line) {
    // The prefix is 15 characters: two brackets, the 12 of the time and one space. mid() past the
    // end of a shorter line gives an empty string.
    return line.mid(15).toStdString();
}

// The parameter picks the protocol: true runs the walk over text, false over Modbus TCP.
class EthernetTrafficTest : public OutputsCardsTest, public ::testing::WithParamInterface<bool> {
  protected:
    // Built with the fixture, so the card exists before SetUp() and outlives TearDown().
    RelayCard card{GetParam()};

    std::vector<std::string> traffic() const {
        std::vector<std::string> lines;
        for (const QString& line : probe(app->outputs).traffic_view->pane->lines()) {
            lines.push_back(untimed(line));
        }
        return lines;
    }
};

TEST_P(EthernetTrafficTest, AWalkShowsEveryRequestAndItsReply) {
    // Opened before the walk starts, because frames reported to a closed view are not kept for
    // later.
    probe(app->outputs).traffic_view->toggle->setChecked(true);
    aim_at(card);
    probe(tab()).tcp_pause_var.set(QStringLiteral("0"));
    probe(tab()).tcp_repeat_var.set(false);
    tab().start_tcp_sequence();
    ASSERT_TRUE(walk_ended());
    // The end of the walk does not put its last frames in the pane; this pass does, so it has to
    // come before traffic() is read.
    ShellProbe::process_events(*app);

    const std::vector<std::string> lines = traffic();
    const std::string link = GetParam() ? "Texto " : "Modbus TCP ";
    const auto count = [&lines](const std::string& start) {
        return std::count_if(lines.begin(), lines.end(),
                             [&start](const std::string& line) { return line.starts_with(start); });
    };
    const long sent = count(link + "TX ");
    EXPECT_GE(sent, 11) << "every write, and its check";
    EXPECT_EQ(count(link + "RX "), sent);
    // Every line starts with the empty string, so this counts the whole pane. With 11 requests and
    // 11 replies it must give 22; one line of another link or kind makes it 23.
    EXPECT_EQ(count(""), 2 * sent) << "nothing but this link's traffic";
    if (GetParam()) {
        EXPECT_THAT(lines.front(), HasSubstr("\\n")) << "a text line shows its line end escaped";
    } else {
        // Each request carries a transaction ID of its own, and its reply the same.
        EXPECT_THAT(lines[0], HasSubstr("TID "));
        // Cuts from "TID " up to the space after the number; the search starts at + 4 to skip the
        // label's own space, so "TID 7 ..." gives "TID 7".
        const auto tid = [](const std::string& line) {
            const auto at = line.find("TID ");
            return line.substr(at, line.find(' ', at + 4) - at);
        };
        EXPECT_EQ(tid(lines[0]), tid(lines[1]));
        EXPECT_NE(tid(lines[0]), tid(lines[2]));
    }
}

INSTANTIATE_TEST_SUITE_P(Protocols, EthernetTrafficTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "text" : "modbus"; });

TEST_F(OutputsCardsTest, TheInputsTabsReadIsShownInTheEthernetView) {
    probe(app->outputs).traffic_view->toggle->setChecked(true);
    sim::ModbusTcpCard inputs(sim::ModbusCardKind::input);
    probe(app->inputs).input_host_var.set(QString::fromStdString(inputs.host()));
    probe(app->inputs).input_port_var.set(QString::number(inputs.port()));
    app->inputs.read_input_indicators();
    // The read runs on after the call returns; the read button being enabled again is taken as its
    // end.
    ASSERT_TRUE(wait_until([this] { return probe(app->inputs).input_read_button->isEnabled(); },
                           MANUAL_DEADLINE_MS));
    ShellProbe::process_events(*app);
    const QStringList lines = probe(app->outputs).traffic_view->pane->lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_THAT(untimed(lines.first()), ::testing::StartsWith("Modbus TCP TX "));
    EXPECT_FALSE(app->rtu_traffic.recording());
    EXPECT_TRUE(probe(app->rtu).traffic_view->pane->lines().isEmpty());
}

}  // namespace
}  // namespace velquor::app::testing
