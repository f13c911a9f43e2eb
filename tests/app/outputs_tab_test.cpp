// The "Ethernet · Salidas" tab: what the Ethernet workers' events do to it.
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/kit/number_texts.h"
#include "app/widgets/widget_state.h"
#include "app_fixture.h"
#include "procedures/tcp_workers.h"

namespace velquor::app::testing {
namespace {

using OutputsTabTest = AppTest;

// Puts worker events by hand on the application's queue, drains it with ShellProbe::process_events
// and reads what the outputs tab then shows, so no worker or network takes part. The steps of a
// test share one tab, so their order matters: the mask 0x0A confirmed by the manual success must
// still stand after the fatal error and after a reply that carries no mask. A parameterised test
// repeats the raw reply with different answers, and the last test covers when the manual buttons
// come back.
TEST_F(OutputsTabTest, EthernetEventsReachTheirState) {
    app->events.put(ev::TcpRelay{2, 3, 8});
    app->events.put(ev::TcpSuccessful{4});
    app->events.put(ev::TcpCycles{2});
    app->events.put(ev::TcpErrors{1});
    app->events.put(ev::TcpHealth{"Salidas OK"});
    ShellProbe::process_events(*app);
    EXPECT_EQ(probe(app->outputs).tcp_current_var.get(), QStringLiteral("K3 (bit 2)"));
    EXPECT_EQ(probe(app->outputs).tcp_progress->value(), 3);
    EXPECT_EQ(probe(app->outputs).tcp_requests_var.get(), QStringLiteral("4"));
    EXPECT_EQ(probe(app->outputs).tcp_cycles_var.get(), QStringLiteral("2"));
    // The error and health events are queued after the cycle event, yet its line is still the last
    // one, so neither of them writes to the log behind it.
    EXPECT_EQ(last_entry(probe(app->outputs).tcp_log), QStringLiteral("Ciclo 2 completado."));
    EXPECT_EQ(probe(app->outputs).tcp_errors_var.get(), QStringLiteral("1"));
    EXPECT_EQ(probe(app->outputs).tcp_health_var.get(), QStringLiteral("Salidas OK"));

    app->events.put(ev::TcpManualSuccess{0x0A, "Salidas OK", "Lectura de estado"});
    ShellProbe::process_events(*app);
    EXPECT_EQ(probe(app->outputs).tcp_mask, 0x0A);
    EXPECT_EQ(probe(app->outputs).tcp_mask_var.get(), QStringLiteral("Mascara: 0x0A"));
    EXPECT_EQ(probe(app->outputs).tcp_status_var.get(),
              QStringLiteral("Lectura de estado; mascara 0x0A confirmada"));
    EXPECT_EQ(last_entry(probe(app->outputs).tcp_log),
              QStringLiteral("Lectura de estado; lectura confirmada 0x0A."));

    // The event's message goes to the status line, while the health text changes to a fixed
    // wording.
    app->events.put(ev::TcpFatal{"Error Modbus TCP: sin conexion"});
    ShellProbe::process_events(*app);
    EXPECT_EQ(probe(app->outputs).tcp_health_var.get(), QStringLiteral("Falla o sin comunicacion"));
    EXPECT_EQ(probe(app->outputs).tcp_status_var.get(),
              QStringLiteral("Error Modbus TCP: sin conexion"));

    app->events.put(tcp_raw_reply("PING", "OK PONG"));
    ShellProbe::process_events(*app);
    const QStringList lines = pane_lines(probe(app->outputs).tcp_log);
    // Stops the test before size() - 2 could index below the start of the list.
    ASSERT_GE(lines.size(), 2);
    // Only the end of the sent line is compared, because what stands before the closing bracket is
    // not fixed here.
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(QStringLiteral("] > PING")));
    EXPECT_EQ(lines.last(), QStringLiteral("< OK PONG"));
    EXPECT_EQ(probe(app->outputs).tcp_status_var.get(), QStringLiteral("Comando TCP respondido"));
    EXPECT_EQ(probe(app->outputs).tcp_mask, 0x0A);

    probe(app->outputs).tcp_sequence_running = true;
    probe(app->outputs).tcp_sequence_running = false;
    // The running flag is already false when this event is handled; the false it carries gives the
    // stopped wording.
    app->events.put(ev::TcpSequenceFinished{false});
    ShellProbe::process_events(*app);
    EXPECT_EQ(probe(app->outputs).tcp_current_var.get(), QStringLiteral("Detenido"));
    EXPECT_EQ(probe(app->outputs).tcp_status_var.get(),
              QStringLiteral("Secuencia detenida; comprobaciones finalizadas"));
    EXPECT_EQ(enabling_state(probe(app->outputs).tcp_stop_button), "disabled");
}

// One reply to a STATUS command and the mask the tab must hold afterwards. The name becomes part
// of the test's name, so it must be unique and use only letters, digits and underscores.
struct RawReplyCase {
    const char* name;
    const char* response;
    int mask_after;  // the relay display starts at 0x0A
};

class TcpRawReplyTest : public AppTest, public ::testing::WithParamInterface<RawReplyCase> {};

TEST_P(TcpRawReplyTest, LogsTheExchangeAndShowsAMaskOnlyWhenThereIsExactlyOne) {
    const RawReplyCase& c = GetParam();
    // The field is written directly, so the refresh has to follow to bring the display into line
    // before the reply arrives.
    probe(app->outputs).tcp_mask = 0x0A;
    TabProbe::refresh_tcp_buttons(app->outputs);
    app->events.put(tcp_raw_reply("STATUS", c.response));
    ShellProbe::process_events(*app);
    const QStringList lines = pane_lines(probe(app->outputs).tcp_log);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(QStringLiteral("] > STATUS")));
    EXPECT_EQ(lines.last(), QStringLiteral("< %1").arg(QLatin1String(c.response)));
    EXPECT_EQ(probe(app->outputs).tcp_status_var.get(), QStringLiteral("Comando TCP respondido"));
    EXPECT_EQ(probe(app->outputs).tcp_mask, c.mask_after);
    // The label must agree with the stored number: a mask of 10 reads "Mascara: 0x0A".
    EXPECT_EQ(probe(app->outputs).tcp_mask_var.get(),
              QStringLiteral("Mascara: 0x%1").arg(hex2(c.mask_after)));
}

// Only "MASK=5" on its own replaces the starting mask. Two masks in one reply are ambiguous and
// 256 is one above what eight bits hold, so both leave 0x0A, though the exchange is still logged
// as answered.
INSTANTIATE_TEST_SUITE_P(Replies, TcpRawReplyTest,
                         ::testing::Values(RawReplyCase{"one_mask", "OK MASK=5 OUT=OK", 5},
                                           RawReplyCase{"no_mask", "OK PONG", 0x0A},
                                           RawReplyCase{"two_masks", "OK MASK=5 MASK=6", 0x0A},
                                           RawReplyCase{"mask_out_of_range", "OK MASK=256", 0x0A}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputsTabTest, TcpManualFinishedWaitsForTheWalk) {
    // The buttons start disabled, so finding them enabled later can only come from the second
    // event.
    TabProbe::set_tcp_manual_controls(app->outputs, false);
    probe(app->outputs).tcp_sequence_running = true;
    app->events.put(ev::TcpManualFinished{});
    ShellProbe::process_events(*app);
    EXPECT_FALSE(probe(app->outputs).tcp_manual_buttons[0]->isEnabled());
    probe(app->outputs).tcp_sequence_running = false;
    // The event is sent again because the first one was handled while the walk was running and
    // left the buttons disabled.
    app->events.put(ev::TcpManualFinished{});
    ShellProbe::process_events(*app);
    EXPECT_TRUE(probe(app->outputs).tcp_manual_buttons[0]->isEnabled());
}

}  // namespace
}  // namespace velquor::app::testing
