// The "Ethernet · Salidas" tab end to end: its relay walk and manual actions through the window,
// against the simulated Modbus TCP and text relay cards on 127.0.0.1. Every test aims the tab at
// its card (host, protocol, port) before any action and waits for the finish event with a
// deadline.
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/number_texts.h"
#include "app/widgets/widget_state.h"
#include "outputs_cards_fixture.h"

namespace velquor::app::testing {
namespace {

// Drives the outputs tab's relay walk and manual actions against a simulated card and checks both
// ends: what the card received and what the tab shows in its status, counters, log and buttons.
// Most tests create a card, aim the tab at it, set the walk's options, start an action and wait
// for its end before reading results. The card must be aimed at first, since that step replaces
// the host, port and timeout. Tests that hold for both protocols take a bool, true for text and
// false for Modbus; the others fix the protocol they need.
class EachProtocolTest : public OutputsCardsTest, public ::testing::WithParamInterface<bool> {
  protected:
    RelayCard card{GetParam()};
    QString protocol() const { return GetParam() ? TEXT : MODBUS; }
};

// Turns the bool into a readable suffix for the test name, so a failure shows which protocol it
// came from.
std::string protocol_name(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "text" : "modbus";
}

// ---- relay walk

TEST_P(EachProtocolTest, OneCycleWithoutRepeatConfirmsElevenCommands) {
    aim_at(card);
    probe(tab()).tcp_pause_var.set(QStringLiteral("0"));
    // With repeat off the walk ends by itself after one cycle; otherwise walk_ended() would need a
    // stop first.
    probe(tab()).tcp_repeat_var.set(false);
    // All relays start on, so the final mask of 0 and the clean sequence of writes cannot come
    // from a card that was off already.
    card.set_mask(0xFF);
    tab().start_tcp_sequence();
    // A refused start reports through a dialog, so an empty list shows that the settings were
    // accepted.
    ASSERT_TRUE(dialogs.empty());
    // Read straight after the start call, before any waiting: the buttons must switch at once and
    // not only when the walk reports back.
    EXPECT_EQ(enabling_state(probe(tab()).tcp_play_button), "disabled");
    EXPECT_EQ(enabling_state(probe(tab()).tcp_stop_button), "normal");
    // mid(11) drops the prefix in front of the entry's own text. value(0) gives an empty string
    // when the line is absent, so a short log fails the comparison instead of reading out of
    // range.
    EXPECT_EQ(
        log().value(0).mid(11),
        QStringLiteral("Destino: 127.0.0.1:%1 · %2").arg(card.server().port()).arg(protocol()));
    EXPECT_EQ(log().value(1).mid(11),
              QStringLiteral("Secuencia iniciada en 127.0.0.1:%1; %2 / Ethernet; pausa 0 ms.")
                  .arg(card.server().port())
                  .arg(protocol()));
    ASSERT_TRUE(walk_ended());

    // Initial switch-off, K1..K8 alone, the cycle's switch-off and the final one.
    EXPECT_EQ(card.writes(), (std::vector<int>{0, 1, 2, 4, 8, 16, 32, 64, 128, 0, 0}));
    EXPECT_EQ(card.mask(), 0);
    // The counter agrees with the writes listed above: 1 + 8 + 1 + 1 = 11.
    EXPECT_EQ(probe(tab()).tcp_requests_var.get(), QStringLiteral("11"));
    EXPECT_EQ(probe(tab()).tcp_cycles_var.get(), QStringLiteral("1"));
    EXPECT_EQ(probe(tab()).tcp_errors_var.get(), QStringLiteral("0"));
    EXPECT_TRUE(log_has(QStringLiteral("Ciclo 1 completado.")));
    // last_entry() is compared as the end of the story: no later line may follow the closing
    // message.
    EXPECT_EQ(last_entry(probe(tab()).tcp_log).toStdString(),
              "Fin de la secuencia: completada; apagado final confirmado.");
    EXPECT_EQ(probe(tab()).tcp_status_var.get(),
              QStringLiteral("Secuencia detenida; comprobaciones finalizadas"));
    EXPECT_EQ(probe(tab()).tcp_current_var.get(), QStringLiteral("Detenido"));
    // The bar stays at the eighth relay after the end; the switch-offs do not reset it.
    EXPECT_EQ(probe(tab()).tcp_progress->value(), 8);
    EXPECT_EQ(probe(tab()).tcp_mask_var.get(), QStringLiteral("Mascara: 0x00"));
    // The health text is the card's own status description.
    EXPECT_NE(probe(tab()).tcp_health_var.get(), QStringLiteral("Comprobando salidas..."));
    // The exact health text depends on the card, so the test only rules out the text of a check in
    // progress and the text of a failure.
    EXPECT_NE(probe(tab()).tcp_health_var.get(), QStringLiteral("Falla o sin comunicacion"));
    EXPECT_EQ(enabling_state(probe(tab()).tcp_play_button), "normal");
    EXPECT_EQ(enabling_state(probe(tab()).tcp_stop_button), "disabled");
    EXPECT_EQ(enabling_state(probe(tab()).tcp_read_button), "normal");
    // One kept connection for the whole walk.
    EXPECT_EQ(card.server().connections_accepted(), 1u);
}

TEST_P(EachProtocolTest, WithoutTheFinalSwitchOffTenCommandsAreConfirmed) {
    aim_at(card);
    probe(tab()).tcp_pause_var.set(QStringLiteral("0"));
    probe(tab()).tcp_repeat_var.set(false);
    // Only the final switch-off is dropped. The initial one and the one at the end of the cycle
    // remain, which gives 1 + 8 + 1 = 10 writes.
    probe(tab()).tcp_turn_off_var.set(false);
    tab().start_tcp_sequence();
    ASSERT_TRUE(walk_ended());
    EXPECT_EQ(card.writes().size(), 10u);
    EXPECT_EQ(probe(tab()).tcp_requests_var.get(), QStringLiteral("10"));
    EXPECT_EQ(probe(tab()).tcp_cycles_var.get(), QStringLiteral("1"));
}

TEST_P(EachProtocolTest, ARelayFailingOnceReconnectsAndIsConfirmedOnTheSecondAttempt) {
    // A short timeout keeps the test quick, because the silent reply costs the walk one full wait
    // before it tries again.
    aim_at(card, QStringLiteral("300"));
    probe(tab()).tcp_pause_var.set(QStringLiteral("0"));
    probe(tab()).tcp_repeat_var.set(false);
    // 0x10 is 1 << 4, so the write that goes unanswered is the one for bit 4, shown as K5.
    card.leave_write_unanswered_once(0x10);
    tab().start_tcp_sequence();
    ASSERT_TRUE(walk_ended());
    EXPECT_TRUE(log_has(QStringLiteral("K5/bit 4, confirmado en intento 2.")))
        << log().join('\n').toStdString();
    const QStringList lines = log();
    // Counts the failure lines of the first attempt out of three; exactly one shows that the
    // failure was logged and not logged twice.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const QString& line) {
                                return line.contains(QStringLiteral("] K5/bit 4, intento 1/3: "));
                            }),
              1);
    EXPECT_EQ(probe(tab()).tcp_errors_var.get(), QStringLiteral("1"));
    // Still 11, the same as a walk without faults: the failed attempt adds to the errors and not
    // to the confirmed commands.
    EXPECT_EQ(probe(tab()).tcp_requests_var.get(), QStringLiteral("11"));
    EXPECT_EQ(probe(tab()).tcp_status_var.get(),
              QStringLiteral("Secuencia detenida; comprobaciones finalizadas"));
    // The failed attempt dropped the connection; the second one made a new one.
    EXPECT_EQ(card.server().connections_accepted(), 2u);
    EXPECT_EQ(card.mask(), 0);
}

// Protocol and final switch-off are varied together, because what is left on the card after a stop
// depends on the second and must be the same for both protocols.
struct StopCase {
    bool text;
    bool turn_off;
};

class StopDuringAPauseTest : public OutputsCardsTest,
                             public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopDuringAPauseTest, LeavesTheRelayOnUnlessTheFinalSwitchOffIsTicked) {
    const StopCase& c = GetParam();
    RelayCard card(c.text);
    aim_at(card);
    // Far longer than the walk deadline of 15 seconds, so K2 cannot come up during the test, and
    // the walk can only end in time if the stop cuts the pause short.
    probe(tab()).tcp_pause_var.set(QStringLiteral("60000"));
    probe(tab()).tcp_turn_off_var.set(c.turn_off);
    tab().start_tcp_sequence();
    // K1 is on and the walk waits in its pause.
    ASSERT_TRUE(wait_until([this] { return probe(tab()).tcp_mask == 1; }, WALK_DEADLINE_MS));
    EXPECT_EQ(probe(tab()).tcp_current_var.get(), QStringLiteral("K1 (bit 0)"));
    // Compared with the tab's mask before stopping, so both sides are known to agree that only K1
    // is on.
    EXPECT_EQ(card.mask(), 1);

    tab().stop_tcp_sequence();
    // Set by the stop call itself, before the worker has had time to finish, and replaced by the
    // closing status afterwards.
    EXPECT_EQ(probe(tab()).tcp_status_var.get(), QStringLiteral("Deteniendo secuencia TCP..."));
    EXPECT_EQ(enabling_state(probe(tab()).tcp_stop_button), "disabled");
    ASSERT_TRUE(walk_ended());

    // No cycle-end switch-off and no cycle counted for a cut cycle.
    EXPECT_EQ(probe(tab()).tcp_cycles_var.get(), QStringLiteral("0"));
    // With the final switch-off the writes are the initial 0, K1 and the closing 0, so three are
    // confirmed. Without it the walk ends after two and both the card and the tab keep mask 1.
    if (c.turn_off) {
        EXPECT_EQ(card.writes(), (std::vector<int>{0, 1, 0}));
        EXPECT_EQ(card.mask(), 0);
        EXPECT_EQ(probe(tab()).tcp_mask, 0);
        EXPECT_EQ(probe(tab()).tcp_requests_var.get(), QStringLiteral("3"));
    } else {
        EXPECT_EQ(card.writes(), (std::vector<int>{0, 1}));
        EXPECT_EQ(card.mask(), 1);
        EXPECT_EQ(probe(tab()).tcp_mask, 1);
        EXPECT_EQ(probe(tab()).tcp_requests_var.get(), QStringLiteral("2"));
    }
    EXPECT_EQ(probe(tab()).tcp_status_var.get(),
              QStringLiteral("Secuencia detenida; comprobaciones finalizadas"));
    EXPECT_EQ(last_entry(probe(tab()).tcp_log).toStdString(),
              c.turn_off ? "Fin de la secuencia: detenida por el usuario; apagado final confirmado."
                         : "Fin de la secuencia: detenida por el usuario; sin apagado final: los "
                           "reles quedan como estaban.");
    EXPECT_EQ(enabling_state(probe(tab()).tcp_play_button), "normal");
}

// All four combinations of the two flags, written out so that each gets its own test.
INSTANTIATE_TEST_SUITE_P(Cases, StopDuringAPauseTest,
                         ::testing::Values(StopCase{false, false}, StopCase{false, true},
                                           StopCase{true, false}, StopCase{true, true}),
                         [](const auto& info) {
                             // Joins the two flags into names such as text_switch_off or
                             // modbus_keep_on.
                             return std::string(info.param.text ? "text" : "modbus") +
                                    (info.param.turn_off ? "_switch_off" : "_keep_on");
                         });

TEST_P(EachProtocolTest, ClosingTheWindowDuringAWalkWaitsForTheFinalSwitchOff) {
    show_window();
    // The timeout must stay well above the 400 ms delay set below; otherwise the late answer would
    // count as a failure and be retried.
    aim_at(card, QStringLiteral("2000"));
    probe(tab()).tcp_pause_var.set(QStringLiteral("60000"));
    tab().start_tcp_sequence();
    ASSERT_TRUE(wait_until([this] { return probe(tab()).tcp_mask == 1; }, WALK_DEADLINE_MS));
    // The final switch-off takes its time on the wire.
    card.delay_writes_of(0, 400);

    QElapsedTimer since_close;
    since_close.start();
    root->close();
    // Closing is only marked at this point. The window must stay unreleased until the walk has
    // finished, or the relay that is on would be left on.
    EXPECT_TRUE(app->closing);
    EXPECT_EQ(probe(tab()).tcp_status_var.get(), QStringLiteral("Cerrando..."));
    EXPECT_FALSE(app->window_released());
    // Waits through the event loop, which also delivers the walk's last events; the tab's state
    // checked below depends on them.
    ASSERT_TRUE(wait_until([this] { return app->window_released(); }, WALK_DEADLINE_MS));
    // Slightly less than the 400 ms delay to allow for timer precision, yet long enough to show
    // that the release waited for the card's answer.
    EXPECT_GE(since_close.elapsed(), 350);
    // By then the card is off and the walk's last events were shown.
    EXPECT_EQ(card.mask(), 0);
    EXPECT_EQ(card.writes().back(), 0);
    EXPECT_FALSE(probe(tab()).tcp_sequence_running);
    EXPECT_EQ(probe(tab()).tcp_current_var.get(), QStringLiteral("Detenido"));
    EXPECT_EQ(probe(tab()).tcp_mask, 0);
}

// The walk reads the card's identity before it switches anything, so a card that answers with a
// different unit ID must never have a relay turned on.
TEST_F(OutputsCardsTest, AReportedUnitIdMismatchEndsTheWalkBeforeAnyRelay) {
    RelayCard card(false);
    // Makes the card report unit ID 7, where the tab expects 1; the error text below names both
    // numbers.
    card.modbus_card().set_holding_register(1, 7);
    aim_at(card);
    tab().start_tcp_sequence();
    ASSERT_TRUE(walk_ended());
    const QString fatal =
        QStringLiteral("Error Modbus TCP: El equipo reporto Unit ID 7; se esperaba 1");
    // The error stays in the status after the walk has ended and is not replaced by the usual
    // closing text.
    EXPECT_EQ(probe(tab()).tcp_status_var.get(), fatal);
    EXPECT_TRUE(log_has(fatal));
    EXPECT_EQ(probe(tab()).tcp_health_var.get(), QStringLiteral("Falla o sin comunicacion"));
    // Nothing was switched on; at most the final switch-off went out.
    for (int mask : card.writes()) {
        EXPECT_EQ(mask, 0);
    }
    EXPECT_EQ(card.mask(), 0);
    EXPECT_EQ(probe(tab()).tcp_cycles_var.get(), QStringLiteral("0"));
    EXPECT_EQ(probe(tab()).tcp_current_var.get(), QStringLiteral("Detenido"));
    EXPECT_EQ(enabling_state(probe(tab()).tcp_play_button), "normal");
}

TEST_F(OutputsCardsTest, AFaultyOutputDriverAtTheStartEndsTheWalkAndTheFinalSwitchOffFails) {
    RelayCard card(true);
    // The card keeps answering but reports its output driver as faulty, so this is a failure in
    // the reply and not in the connection.
    card.text_card().set_io_ok(false);
    aim_at(card);
    tab().start_tcp_sequence();
    ASSERT_TRUE(walk_ended());
    EXPECT_TRUE(
        log_has(QStringLiteral("Error TCP de texto: El controlador de salidas reporta una falla")));
    const QString unconfirmed =
        QStringLiteral("No se pudo confirmar el apagado final. Revise la tarjeta.");
    EXPECT_TRUE(log_has(unconfirmed));
    // The unconfirmed switch-off takes the status over from the first error, since the relays may
    // still be on; the first error remains in the log.
    EXPECT_EQ(probe(tab()).tcp_status_var.get(), unconfirmed);
    EXPECT_EQ(probe(tab()).tcp_health_var.get(), QStringLiteral("Falla o sin comunicacion"));
    EXPECT_EQ(probe(tab()).tcp_errors_var.get(), QStringLiteral("3"));
    for (int mask : card.writes()) {
        EXPECT_EQ(mask, 0);
    }
    EXPECT_EQ(probe(tab()).tcp_current_var.get(), QStringLiteral("Detenido"));
}

// Holds the walk in a long pause, calls the manual actions and a second start, and expects none of
// them to reach the card.
TEST_F(OutputsCardsTest, AWalkIgnoresTheManualButtonsAndRefusesToStartTwice) {
    RelayCard card(true);
    aim_at(card);
    probe(tab()).tcp_pause_var.set(QStringLiteral("60000"));
    tab().start_tcp_sequence();
    ASSERT_TRUE(wait_until([this] { return probe(tab()).tcp_mask == 1; }, WALK_DEADLINE_MS));
    // Baseline taken while the walk rests in its pause, when it sends nothing itself; a higher
    // count later can only come from the calls below.
    const auto commands = card.text_card().commands().size();
    tab().read_tcp_status();
    tab().toggle_tcp_manual_relay(4);
    tab().tcp_manual_all_off();
    tab().start_tcp_sequence();
    // Gives a request that was wrongly sent the time to arrive before the count is compared.
    run_for(100);
    EXPECT_EQ(card.text_card().commands().size(), commands);
    EXPECT_EQ(card.server().connections_accepted(), 1u);
    EXPECT_EQ(TabProbe::worker(tab(), OutputsWorker::manual), nullptr);
    // During a walk these calls are dropped in silence, unlike a walk started during a manual
    // action, which does show a dialog.
    EXPECT_TRUE(dialogs.empty());
    // Ends the 60 second pause so that the test does not leave a walk running behind it.
    tab().stop_tcp_sequence();
    ASSERT_TRUE(walk_ended());
}

// ---- manual actions

TEST_P(EachProtocolTest, ToggleReadsTheCardsMaskFirst) {
    aim_at(card);
    // 0x05 has K1 and K3 on. Toggling index 2, which is K3, gives 0x05 ^ 0x04 = 0x01. Had the tab
    // used its own 0x00, it would have written 0x04, so the result shows which mask was used.
    card.set_mask(0x05);
    // The tab still shows 0x00; the card's own mask decides.
    tab().toggle_tcp_manual_relay(2);
    EXPECT_EQ(probe(tab()).tcp_status_var.get(),
              QStringLiteral("%1 / Ethernet: conectando a 127.0.0.1:%2...")
                  .arg(protocol())
                  .arg(card.server().port()));
    // manual_ended() waits for this button to be enabled again, so it has to be disabled by the
    // start call or the wait would return at once.
    EXPECT_EQ(enabling_state(probe(tab()).tcp_read_button), "disabled");
    ASSERT_TRUE(manual_ended());
    EXPECT_EQ(card.mask(), 0x01);
    EXPECT_EQ(card.writes(), (std::vector<int>{0x01}));
    EXPECT_EQ(probe(tab()).tcp_mask, 0x01);
    // The buttons follow the confirmed mask: K1 was on at the card all along and only now shows as
    // ON in the tab.
    EXPECT_EQ(probe(tab()).tcp_manual_buttons[0]->text(), QStringLiteral("ON"));
    EXPECT_EQ(probe(tab()).tcp_manual_buttons[2]->text(), QStringLiteral("OFF"));
    EXPECT_EQ(probe(tab()).tcp_status_var.get(),
              QStringLiteral("K3 conmutado; mascara 0x01 confirmada"));
    EXPECT_EQ(last_entry(probe(tab()).tcp_log),
              QStringLiteral("K3 conmutado; lectura confirmada 0x01."));
    EXPECT_FALSE(probe(tab()).network_controls_busy);
    // One connection per action, closed at its end.
    EXPECT_TRUE(card.server().wait_for_client_closes(1, std::chrono::seconds(2)));
}

TEST_P(EachProtocolTest, ReadShowsTheCardsMaskAndHealth) {
    aim_at(card);
    card.set_mask(0x81);
    // Goes through the button rather than the method, so its connection to the action is tested as
    // well.
    probe(tab()).tcp_read_button->click();
    ASSERT_TRUE(manual_ended());
    EXPECT_EQ(probe(tab()).tcp_mask_var.get(), QStringLiteral("Mascara: 0x81"));
    EXPECT_EQ(probe(tab()).tcp_status_var.get(),
              QStringLiteral("Estado leido; mascara 0x81 confirmada"));
    EXPECT_NE(probe(tab()).tcp_health_var.get(), QStringLiteral("Sin comprobar"));
    // A read must leave the relays alone, so the card may not see any mask written.
    EXPECT_TRUE(card.writes().empty());
}

TEST_F(OutputsCardsTest, AllOffOnAFaultyCardFailsBeforeAnyWrite) {
    RelayCard card(false);
    card.set_mask(0x0F);
    // Register 3 at 0 makes the card report a fault of its output driver, as the error text below
    // says.
    card.modbus_card().set_holding_register(3, 0);
    aim_at(card);
    tab().tcp_manual_all_off();
    ASSERT_TRUE(manual_ended());
    const QString error =
        QStringLiteral("Error Modbus TCP: El controlador de salidas reporta una falla");
    EXPECT_EQ(probe(tab()).tcp_status_var.get(), error);
    EXPECT_EQ(last_entry(probe(tab()).tcp_log), error);
    EXPECT_EQ(probe(tab()).tcp_health_var.get(), QStringLiteral("Falla o sin comunicacion"));
    // The card's state is checked before the write, so a faulty card keeps its 0x0F and receives
    // no command, not even the one to switch off.
    EXPECT_TRUE(card.writes().empty());
    EXPECT_EQ(card.mask(), 0x0F);
}

TEST_F(OutputsCardsTest, TheHostIsTrimmedBeforeConnecting) {
    RelayCard card(true);
    aim_at(card);
    // Set after aim_at(), which writes the host itself and would overwrite the padded text.
    probe(tab()).tcp_host_var.set(QStringLiteral("  127.0.0.1 "));
    tab().tcp_manual_all_off();
    ASSERT_TRUE(manual_ended());
    EXPECT_TRUE(dialogs.empty());
    // One write of mask 0 at the card shows that the padded address led to the right host.
    EXPECT_EQ(card.writes(), (std::vector<int>{0}));
}

TEST_F(OutputsCardsTest, TheWalkWaitsForARunningManualAction) {
    RelayCard card(true);
    // The unanswered read stays open for this long, which is the time the test has to try the
    // other two actions.
    aim_at(card, QStringLiteral("1000"));
    // Without a condition the fault hits the next request of any kind, here the first one of the
    // read.
    card.text_card().set_faults({.delivery = {.silent = true}, .times = 1});
    tab().read_tcp_status();
    // Waits until the card has the request, so the manual action is certainly in progress when the
    // walk is started.
    ASSERT_TRUE(card.server().wait_for_requests(1, std::chrono::seconds(2)));
    tab().start_tcp_sequence();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, DialogKind::Info);
    EXPECT_EQ(dialogs[0].title, QStringLiteral("Comunicacion ocupada"));
    EXPECT_EQ(dialogs[0].text, QStringLiteral("Espere a que termine el comando TCP."));
    EXPECT_FALSE(probe(tab()).tcp_sequence_running);
    // A second manual action waits too, without a word.
    tab().tcp_manual_all_off();
    EXPECT_EQ(dialogs.size(), 1u);
    ASSERT_TRUE(manual_ended());
    EXPECT_TRUE(
        probe(tab()).tcp_status_var.get().startsWith(QStringLiteral("Error TCP de texto: ")));
    // The read's own connection is the only one, so neither the refused walk nor the second manual
    // action opened another.
    EXPECT_EQ(card.server().connections_accepted(), 1u);
    EXPECT_TRUE(card.writes().empty());
}

struct ReplyCase {
    const char* name;
    const char* choice;  // guided command; empty: the free command below
    // Sent exactly as written through the advanced panel; only used when the guided choice is
    // empty.
    const char* free_command;
    const char* reply_line;  // the card's reply replaced by this line; empty: its own reply
    int mask_after;          // the tab shows 0x0A before, the card holds 0x21
};

class RawReplyTest : public OutputsCardsTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(RawReplyTest, RepaintsTheRelaysOnlyWhenTheReplyHoldsExactlyOneMask) {
    const ReplyCase& c = GetParam();
    RelayCard card(true);
    aim_at(card);
    // The card's mask, the tab's mask and the masks in the replies all differ, so the value shown
    // at the end tells where it came from.
    card.set_mask(0x21);
    probe(tab()).tcp_mask = 0x0A;
    // The mask was assigned directly, so the buttons are repainted by hand to match it before the
    // reply comes in.
    TabProbe::refresh_tcp_buttons(tab());
    // Leaves the card's own reply in place when the case gives no line of its own.
    if (std::string(c.reply_line).size() > 0) {
        card.text_card().set_faults({.reply_line = std::string(c.reply_line)});
    }
    QString command;
    if (std::string(c.choice).size() > 0) {
        probe(tab()).command_choice_var.set(QString::fromUtf8(c.choice));
        // Called before the arguments are filled in, so that the mask and relay set below belong
        // to the newly chosen command.
        TabProbe::command_selection_changed(tab());
        probe(tab()).command_mask_var.set(QStringLiteral("85"));
        probe(tab()).command_relay_var.set(QStringLiteral("3"));
        // Read before the click, so it can be compared with what the card receives: the preview
        // must be the very command that is sent.
        command = probe(tab()).command_preview_var.get();
        probe(tab()).command_send_button->click();
    } else {
        command = QString::fromUtf8(c.free_command);
        probe(tab()).raw_command_var.set(command);
        probe(tab()).command_advanced_var.set(true);
        TabProbe::toggle_advanced_command(tab());
        probe(tab()).raw_send_button->click();
    }
    ASSERT_TRUE(manual_ended());
    ASSERT_TRUE(dialogs.empty());
    // Exactly one command may go out. A status read before or after it would bring in the card's
    // 0x21 and blur where the shown mask came from.
    ASSERT_EQ(card.text_card().commands(), std::vector<std::string>{command.toStdString()});
    const QStringList lines = log();
    ASSERT_GE(lines.size(), 2);
    // The command and its reply must be the last two log lines, in that order.
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(QStringLiteral("] > %1").arg(command)));
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("< OK ")));
    EXPECT_EQ(probe(tab()).tcp_status_var.get(), QStringLiteral("Comando TCP respondido"));
    // Cases whose reply has no usable mask expect the 0x0A set at the start, which shows that the
    // relays were left as painted.
    EXPECT_EQ(probe(tab()).tcp_mask, c.mask_after);
    EXPECT_EQ(probe(tab()).tcp_mask_var.get(),
              QStringLiteral("Mascara: 0x%1").arg(hex2(c.mask_after)));
}

// Decimal 85 is 0x55. The guided query expects the card's own 0x21. Two masks are ambiguous and
// 300 does not fit in eight relay bits, so both leave 0x0A, while a single valid mask counts
// wherever it stands in the line.
INSTANTIATE_TEST_SUITE_P(
    Replies, RawReplyTest,
    ::testing::Values(ReplyCase{"guided_mask_85", "Aplicar mascara de salidas", "", "", 0x55},
                      ReplyCase{"guided_get_carries_the_mask", "Consultar un rele", "", "", 0x21},
                      ReplyCase{"free_help_has_no_mask", "", "HELP", "", 0x0A},
                      ReplyCase{"free_ping_has_no_mask", "", "PING", "", 0x0A},
                      ReplyCase{"two_masks", "", "STATUS", "OK MASK=5 MASK=6", 0x0A},
                      ReplyCase{"mask_out_of_range", "", "STATUS", "OK MASK=300", 0x0A},
                      ReplyCase{"one_mask_among_other_tokens", "", "STATUS", "OK FW=1 MASK=3 IO=OK",
                                0x03}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputsCardsTest, TheFreeCommandGoesOutWithItsSpaces) {
    RelayCard card(true);
    aim_at(card);
    // Unlike the host, a free command is passed on untouched, including the spaces at both ends.
    probe(tab()).raw_command_var.set(QStringLiteral(" PING "));
    tab().send_raw_tcp_command();
    ASSERT_TRUE(manual_ended());
    EXPECT_EQ(card.text_card().commands(), std::vector<std::string>{" PING "});
}

// Two cards' lines in one log say which card they are from: the destination is logged before the
// first traffic to it, and again only once it changes.
TEST_F(OutputsCardsTest, TheLogNamesTheDestinationOnceWheneverItChanges) {
    RelayCard first(true);
    RelayCard second(false);
    // Builds the line the tab is expected to log, so both the port and the protocol tell the two
    // cards apart.
    const auto destination = [](const RelayCard& card) {
        return QStringLiteral("Destino: 127.0.0.1:%1 · %2")
            .arg(card.server().port())
            .arg(card.text() ? TEXT : MODBUS);
    };
    // Compares only the end of each line, since log entries carry a prefix in front of their text.
    const auto count = [this](const QString& line) {
        const QStringList lines = log();
        return std::count_if(lines.begin(), lines.end(),
                             [&line](const QString& l) { return l.endsWith(line); });
    };
    aim_at(first);
    tab().read_tcp_status();
    ASSERT_TRUE(manual_ended());
    // A second action on the same card must not name it again, which is why the count is still 1.
    tab().tcp_manual_all_off();
    ASSERT_TRUE(manual_ended());
    EXPECT_EQ(count(destination(first)), 1);
    // Named before the card's first line.
    ASSERT_GE(log().size(), 2);
    EXPECT_TRUE(log()[0].endsWith(destination(first))) << log().join('\n').toStdString();

    aim_at(second);
    tab().read_tcp_status();
    ASSERT_TRUE(manual_ended());
    EXPECT_EQ(count(destination(second)), 1);
    probe(tab()).tcp_pause_var.set(QStringLiteral("0"));
    probe(tab()).tcp_repeat_var.set(false);
    // A walk and the manual actions share the same memory of the last destination, so this start
    // adds no new line after the read.
    tab().start_tcp_sequence();
    ASSERT_TRUE(walk_ended());
    EXPECT_EQ(count(destination(second)), 1);

    aim_at(first);
    tab().read_tcp_status();
    ASSERT_TRUE(manual_ended());
    // Returning to the first card names it a second time: the tab compares with the last
    // destination only, not with all those it has seen.
    EXPECT_EQ(count(destination(first)), 2);
}

// Runs every TEST_P of EachProtocolTest twice, false for Modbus and true for text, so a new test
// in that suite covers both without further setup.
INSTANTIATE_TEST_SUITE_P(Protocols, EachProtocolTest, ::testing::Values(false, true),
                         protocol_name);

}  // namespace
}  // namespace velquor::app::testing
