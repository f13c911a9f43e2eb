// The RTU tab's operations end to end: the window, headless, drives simulated relay cards on a
// pseudo-terminal through the program's own serial port code.
#include <QCloseEvent>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "app/widgets/widget_state.h"
#include "rtu/frames.h"
#include "simulated_bus_fixture.h"

namespace velquor::app::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Drives the RTU tab as a user would and checks both ends: what the window shows and which frames
// the simulated cards received. Each test arranges the rows, starts an operation, then waits,
// since the work runs on a worker and its results reach the tab later. Assertions placed right
// after a start therefore see the locked, unconfirmed state, and those after a wait see the
// outcome. The groups cover manual relay commands, refusals before any traffic, the relay walk and
// the change of the bus rate. The last test checks that one operation keeps the others out.
class RtuOperationsTest : public SimulatedBusTest {
  protected:
    // The adapter echoes every request, so the program has to tell its own bytes from a reply. The
    // cards go on the bus before the window is built. IDs 1 and 2 are those the tab gives its
    // first two rows, so a test needs only add_rtu_card() to reach the second card.
    void SetUp() override {
        bus.set_adapter_faults({.echo = true});
        bus.add_card({.slave_id = 1});
        bus.add_card({.slave_id = 2});
        make_app_on_bus();
    }
};

// ---- Manual relay control

TEST_F(RtuOperationsTest, AManualPressFlipsOneBitAndRepaintsOnlyAfterTheCardConfirms) {
    app->rtu.add_rtu_card();
    // Sets the remembered mask directly, with no command sent, so the buttons must be repainted by
    // hand. The card itself still holds another mask; the toggle starts from the tab's copy.
    probe(app->rtu).card_masks[1] = 0x01;
    TabProbe::refresh_card_buttons(app->rtu, 1);
    // Rows and relays count from 0 here but from 1 in the texts: row 1, bit 2 is card 2, K3.
    // Flipping bit 2 of 0x01 gives 0x01 ^ 0x04 = 0x05, so the write carries the whole new mask and
    // K1 stays on.
    app->rtu.toggle_manual_relay(1, 2);  // K3 of row 2

    // Sent, not yet confirmed: the row still shows the old mask and the buttons are locked.
    EXPECT_EQ(probe(app->rtu).manual_buttons[1][2]->text(), QStringLiteral("OFF"));
    // The lock covers the whole tab: the button checked belongs to the other row, which has no
    // command under way.
    EXPECT_EQ(enabling_state(probe(app->rtu).manual_buttons[0][0]), "disabled");
    EXPECT_EQ(enabling_state(probe(app->rtu).change_baud_button), "disabled");
    EXPECT_EQ(probe(app->rtu).status_var.get(),
              QStringLiteral("Enviando control manual a tarjeta 2, ID 2..."));

    ASSERT_TRUE(wait_until([this] { return probe(app->rtu).card_masks[1] == 0x05; }, 5000));
    EXPECT_THAT(writes(), ElementsAre(Write{2, 0x05}));
    EXPECT_EQ(bus.card(2).mask, 0x05);
    EXPECT_EQ(probe(app->rtu).manual_buttons[1][2]->text(), QStringLiteral("ON"));
    EXPECT_EQ(probe(app->rtu).card_mask_vars[1].get(), QStringLiteral("Mascara: 0x05"));
    // The unlock is waited for separately because the mask is updated on the card's confirmation,
    // which may come before the worker has ended.
    ASSERT_TRUE(wait_until(
        [this] { return enabling_state(probe(app->rtu).manual_buttons[0][0]) == "normal"; }));
    EXPECT_EQ(probe(app->rtu).status_var.get(),
              QStringLiteral("Tarjeta 2, ID 2: mascara 0x05 confirmada"));
}

// A write without a reply must not change what the row shows: the mask moves only on a confirmed
// answer, so the tab keeps 0x00 although 0x01 was requested.
TEST_F(RtuOperationsTest, ATimedOutManualWriteLeavesTheRowAsItWas) {
    app->rtu.add_rtu_card();
    bus.set_card_faults(2, {.silent = true});
    app->rtu.toggle_manual_relay(1, 0);
    // Waits for the start of the timeout text. The text shown while sending begins with
    // "Enviando", so it cannot end the wait early.
    ASSERT_TRUE(wait_until(
        [this] { return probe(app->rtu).status_var.get().startsWith("Tarjeta 2, ID 2: T"); },
        5000));

    // The bytes reported as received are the request itself: the adapter echoed it and the silent
    // card added nothing. The echo alone must not pass for a confirmation.
    EXPECT_EQ(probe(app->rtu).status_var.get(),
              QStringLiteral("Tarjeta 2, ID 2: Timeout sin respuesta FC15 valida. Bytes "
                             "recibidos: ") +
                  QString::fromStdString(hex_dump(rtu::build_write_relay_mask_request(2, 0x01))));
    EXPECT_EQ(probe(app->rtu).card_masks[1], 0);
    EXPECT_EQ(probe(app->rtu).manual_buttons[1][0]->text(), QStringLiteral("OFF"));
    EXPECT_THAT(log_text().toStdString(), HasSubstr("Tarjeta 2, ID 2: Timeout sin respuesta FC15"));
}

// Tells a fresh open from a reused port by time alone: the first write must come after the 2 s
// wait, the second well before such a wait could have passed.
TEST_F(RtuOperationsTest, TheFirstOperationWaitsForTheAdapterAndTheNextReusesThePort) {
    app->serial.set_open_wait(velquor::Seconds{2.0});  // the program's own wait after a fresh open
    auto started = std::chrono::steady_clock::now();
    app->rtu.manual_all_off(0);
    ASSERT_TRUE(wait_until([this] { return writes().size() == 1; }, 10000));
    // The bound sits 50 ms under the 2 s wait, to allow for timer tolerance.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1950));
    // The write reaches the bus before its worker has ended. Without this wait the second command
    // could meet the first one still running and the time measured would mean nothing.
    ASSERT_TRUE(wait_until([this] { return !ShellProbe::any_worker_alive(*app); }, 5000));
    run_for(100);

    started = std::chrono::steady_clock::now();
    app->rtu.manual_all_off(0);
    ASSERT_TRUE(wait_until([this] { return writes().size() == 2; }, 10000));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    EXPECT_THAT(writes(), ElementsAre(Write{1, 0}, Write{1, 0}));
}

// ---- Validation on the UI thread

struct RefusalCase {
    // Names the case in the test's generated name, so it may hold only letters, digits and
    // underscores and must be unique within the suite.
    std::string name;
    // Spoils one setting of a window that could otherwise start, so the dialog expected can come
    // only from that setting.
    std::function<void(CommunicationTesterApp&)> arrange;
    QString title;
    QString text;
};

class StartRefusalTest : public RtuOperationsTest,
                         public ::testing::WithParamInterface<RefusalCase> {};

// A refusal happens inside start_sequence() itself: the dialog is already recorded when the call
// returns, and no worker exists. The short run at the end gives a stray frame time to show up
// before the bus is declared silent.
TEST_P(StartRefusalTest, ShowsItsDialogAndStartsNothing) {
    GetParam().arrange(*app);
    app->rtu.start_sequence();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, GetParam().title);
    EXPECT_EQ(dialogs[0].text, GetParam().text);
    EXPECT_FALSE(probe(app->rtu).sequence_running);
    EXPECT_EQ(TabProbe::worker(app->rtu, RtuWorker::sequence), nullptr);
    EXPECT_EQ(enabling_state(probe(app->rtu).play_button), "normal");
    run_for(100);
    EXPECT_TRUE(bus.received().empty());
}

// The values sit on the edges of each check. 60001 and 32 are one past the upper limits, 0 is one
// below the lowest ID. "9600.5" and "1e3" are numbers but not plain integers. 14400 is an integer
// outside the list of rates, and the twenty-digit rate, too big for 64 bits, must get that same
// answer rather than the one for text that is no number.
INSTANTIATE_TEST_SUITE_P(
    Walk, StartRefusalTest,
    ::testing::Values(
        RefusalCase{"no_port", [](auto& a) { probe(a.rtu).port_var.set(QStringLiteral("   ")); },
                    "Puerto", "Seleccione el puerto COM del adaptador RS485."},
        RefusalCase{"rate_not_a_number",
                    [](auto& a) { probe(a.rtu).baud_var.set(QStringLiteral("9600.5")); },
                    "Baud RS485", "Seleccione un baud rate valido."},
        RefusalCase{"rate_not_a_bus_rate",
                    [](auto& a) { probe(a.rtu).baud_var.set(QStringLiteral("14400")); },
                    "Baud RS485", "El baud rate seleccionado no es valido."},
        RefusalCase{
            "huge_rate",
            [](auto& a) { probe(a.rtu).baud_var.set(QStringLiteral("99999999999999999999")); },
            "Baud RS485", "El baud rate seleccionado no es valido."},
        RefusalCase{"pause_not_a_number",
                    [](auto& a) { probe(a.rtu).pause_var.set(QStringLiteral("1e3")); }, "Pausa",
                    "La pausa debe ser un numero entero."},
        RefusalCase{"pause_too_long",
                    [](auto& a) { probe(a.rtu).pause_var.set(QStringLiteral("60001")); }, "Pausa",
                    "La pausa debe estar entre 0 y 60000 ms."},
        RefusalCase{"id_empty", [](auto& a) { probe(a.rtu).card_id_vars[0].set(QString()); },
                    "ID Modbus", "El ID de la tarjeta 1 no es valido."},
        RefusalCase{"id_zero",
                    [](auto& a) { probe(a.rtu).card_id_vars[0].set(QStringLiteral("0")); },
                    "ID Modbus", "El ID de la tarjeta 1 debe estar entre 1 y 31."},
        RefusalCase{"id_32",
                    [](auto& a) { probe(a.rtu).card_id_vars[0].set(QStringLiteral("32")); },
                    "ID Modbus", "El ID de la tarjeta 1 debe estar entre 1 y 31."},
        RefusalCase{"duplicate_id",
                    [](auto& a) {
                        a.rtu.add_rtu_card();
                        // The spaces show that IDs are compared by value, not as typed: " 1 "
                        // still clashes with the 1 of the first row.
                        probe(a.rtu).card_id_vars[1].set(QStringLiteral(" 1 "));
                    },
                    "ID duplicado", "El ID 1 esta repetido entre las tarjetas habilitadas."},
        RefusalCase{"no_card_enabled",
                    [](auto& a) { probe(a.rtu).card_enabled_vars[0].set(false); }, "Secuencia",
                    "Habilite al menos una tarjeta en la columna Sec."}),
    [](const auto& info) { return info.param.name; });

// Only ticked rows are validated: "zz" would be refused in an enabled row. With no pause and no
// repeat the walk over card 1 ends by itself, which shows that it really started.
TEST_F(RtuOperationsTest, ADisabledRowWithABadIdIsNotLookedAt) {
    app->rtu.add_rtu_card();
    probe(app->rtu).card_id_vars[1].set(QStringLiteral("zz"));
    probe(app->rtu).card_enabled_vars[1].set(false);
    probe(app->rtu).pause_var.set(QStringLiteral("0"));
    probe(app->rtu).repeat_var.set(false);
    app->rtu.start_sequence();
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(finished(probe(app->rtu).sequence_running));
}

// ---- Relay walk

TEST_F(RtuOperationsTest, AWalkOverTwoCardsProducesTheTrafficCountersAndProgress) {
    app->rtu.add_rtu_card();
    probe(app->rtu).pause_var.set(QStringLiteral("0"));
    probe(app->rtu).repeat_var.set(false);
    app->rtu.start_sequence();
    EXPECT_TRUE(probe(app->rtu).sequence_running);
    EXPECT_EQ(enabling_state(probe(app->rtu).stop_button), "normal");
    EXPECT_EQ(enabling_state(probe(app->rtu).play_button), "disabled");
    EXPECT_EQ(enabling_state(probe(app->rtu).port_combo), "disabled");
    EXPECT_EQ(enabling_state(probe(app->rtu).manual_buttons[0][0]), "disabled");
    ASSERT_TRUE(finished(probe(app->rtu).sequence_running));

    // The walk opens by switching off every card, then lights K1 to K8 of each card one at a time
    // (masks 0x01 to 0x80) and switches that card off before moving on. A last pass switches every
    // card off again. That makes 2 + 2 * 9 + 2 = 22 writes.
    std::vector<Write> expected = {{1, 0}, {2, 0}};
    for (int id : {1, 2}) {
        for (int bit = 0; bit < 8; ++bit) {
            expected.push_back({id, 1 << bit});
        }
        expected.push_back({id, 0});
    }
    expected.push_back({1, 0});
    expected.push_back({2, 0});
    EXPECT_EQ(writes(), expected);

    // Two fewer than the 22 writes on the bus: not every switch-off is counted as a request of the
    // walk.
    EXPECT_EQ(probe(app->rtu).requests_var.get(), QStringLiteral("20"));
    EXPECT_EQ(probe(app->rtu).cycles_var.get(), QStringLiteral("1"));
    EXPECT_EQ(probe(app->rtu).errors_var.get(), QStringLiteral("0"));
    // Progress counts relays, not writes: 2 cards of 8 relays make 16, and the switch-offs do not
    // move it.
    EXPECT_EQ(probe(app->rtu).progress->maximum(), 16);
    EXPECT_EQ(probe(app->rtu).progress->value(), 16);
    EXPECT_EQ(probe(app->rtu).current_var.get(), QStringLiteral("Detenido"));
    EXPECT_EQ(probe(app->rtu).status_var.get(),
              QStringLiteral("Secuencia detenida; puerto conectado"));
    const QString port = QString::fromStdString(bus.port_path());
    EXPECT_THAT(log_text().toStdString(),
                HasSubstr(QStringLiteral("Secuencia iniciada en %1; IDs: 1, 2; RS485 9600 8E1; "
                                         "pausa 0 ms.")
                              .arg(port)
                              .toStdString()));
    EXPECT_THAT(log_text().toStdString(), HasSubstr("Ciclo global 1 completado."));
    EXPECT_EQ(last_entry(probe(app->rtu).log).toStdString(),
              "Fin de la secuencia: completada; apagado final confirmado en IDs 1, 2.");
    EXPECT_EQ(enabling_state(probe(app->rtu).play_button), "normal");
    EXPECT_EQ(enabling_state(probe(app->rtu).stop_button), "disabled");
    EXPECT_EQ(enabling_state(probe(app->rtu).manual_buttons[1][7]), "normal");
}

TEST_F(RtuOperationsTest, StopButtonEndsAWalkBetweenWrites) {
    // With a minute between steps the walk is sitting in its pause after K1 when the stop comes.
    // Ending within 5 s therefore proves that a stop cuts the pause short.
    probe(app->rtu).pause_var.set(QStringLiteral("60000"));
    app->rtu.start_sequence();
    ASSERT_TRUE(wait_until([this] { return writes().size() >= 2; }, 5000));  // off, then K1
    app->rtu.stop_sequence();
    EXPECT_EQ(probe(app->rtu).status_var.get(), QStringLiteral("Deteniendo secuencia..."));
    EXPECT_EQ(enabling_state(probe(app->rtu).stop_button), "disabled");
    ASSERT_TRUE(finished(probe(app->rtu).sequence_running, 5000));
    // After K1 come two switch-offs: one closes the card's own turn, the other is the final pass
    // over all cards. Both are sent even though the walk was stopped.
    EXPECT_THAT(writes(), ElementsAre(Write{1, 0}, Write{1, 1}, Write{1, 0}, Write{1, 0}));
    EXPECT_EQ(probe(app->rtu).card_masks[0], 0);
    EXPECT_EQ(last_entry(probe(app->rtu).log).toStdString(),
              "Fin de la secuencia: detenida por el usuario; apagado final confirmado en ID 1.");
}

// Its card silent, the walk fails and its final switch-off cannot be confirmed: the log ends
// saying both.
TEST_F(RtuOperationsTest, AFailedWalkEndsItsLogWithTheUnconfirmedSwitchOff) {
    bus.set_card_faults(1, {.silent = true});
    probe(app->rtu).pause_var.set(QStringLiteral("0"));
    app->rtu.start_sequence();
    ASSERT_TRUE(finished(probe(app->rtu).sequence_running));
    EXPECT_EQ(last_entry(probe(app->rtu).log).toStdString(),
              "Fin de la secuencia: terminada con una falla; apagado final sin confirmar en "
              "ID 1.");
}

TEST_F(RtuOperationsTest, AMissingPortEndsTheWalkAndForgetsThePort) {
    probe(app->rtu).port_var.set(QStringLiteral("/dev/velquor-no-such-port"));
    app->rtu.start_sequence();
    ASSERT_TRUE(finished(probe(app->rtu).sequence_running));
    // Only the start is compared, since the rest is the system's own error text.
    EXPECT_TRUE(probe(app->rtu).status_var.get().startsWith(
        QStringLiteral("Error del puerto /dev/velquor-no-such-port: ")));
    EXPECT_EQ(probe(app->rtu).current_var.get(), QStringLiteral("Detenido"));
    EXPECT_EQ(app->serial.lock().port(), nullptr);
}

// Closing must not abandon a lit relay: the window stays until the walk has stopped and its final
// switch-off has gone out to both cards.
TEST_F(RtuOperationsTest, ClosingDuringAWalkSwitchesEveryCardOffBeforeTheWindowGoes) {
    app->rtu.add_rtu_card();
    probe(app->rtu).pause_var.set(QStringLiteral("60000"));
    app->rtu.start_sequence();
    ASSERT_TRUE(wait_until([this] { return writes().size() >= 3; }, 5000));  // 1 off, 2 off, K1

    bool walk_finished_first = false;
    // Reads the flag at the moment the window is destroyed. Checked only after the wait, it could
    // not tell whether the walk ended before the window went or after it.
    QObject::connect(root.data(), &QObject::destroyed, [this, &walk_finished_first] {
        walk_finished_first = !probe(app->rtu).sequence_running;
    });
    QCloseEvent close;
    // sendEvent() returns once the close request is handled, not once the window is gone; the
    // window goes later, when the worker has ended.
    QApplication::sendEvent(root.data(), &close);
    ASSERT_TRUE(wait_until([this] { return root.isNull(); }, 10000));

    EXPECT_TRUE(walk_finished_first);
    // The first three writes precede the close. Then card 1 ends its turn with a switch-off, and
    // the final pass covers cards 1 and 2, though card 2 never had a relay on.
    EXPECT_THAT(writes(), ElementsAre(Write{1, 0}, Write{2, 0}, Write{1, 1}, Write{1, 0},
                                      Write{1, 0}, Write{2, 0}));
    EXPECT_EQ(bus.card(1).mask, 0);
    EXPECT_EQ(bus.card(2).mask, 0);
    EXPECT_EQ(app->serial.lock().port(), nullptr) << "the shutdown closes the port";
}

// ---- Bus baud-rate change

TEST_F(RtuOperationsTest, ABaudChangeAsksThenMovesCardsPortAndSelection) {
    app->rtu.add_rtu_card();
    app->rtu.start_baud_change();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, DialogKind::QuestionDefaultNo);
    EXPECT_EQ(dialogs[0].title, QStringLiteral("Cambiar baud de todo el bus"));
    EXPECT_EQ(dialogs[0].text,
              QStringLiteral("Se cambiara todo el bus RS485 de 9600 a 19200 baudios.\n\n"
                             "La orden Modbus es broadcast: todas las relevadoras conectadas "
                             "cambiaran, aunque no esten marcadas en la tabla.\n\n"
                             "Se verificaran estos IDs: 1, 2.\n\n"
                             "\u00BFContinuar?"));
    EXPECT_TRUE(probe(app->rtu).baud_change_running);
    // Unlike a walk, a rate change offers no stop.
    EXPECT_EQ(enabling_state(probe(app->rtu).stop_button), "disabled");
    EXPECT_EQ(enabling_state(probe(app->rtu).play_button), "disabled");
    ASSERT_TRUE(finished(probe(app->rtu).baud_change_running));

    // Code 4 stands for 19200 bit/s.
    EXPECT_EQ(bus.card(1).baud_code, 4);
    EXPECT_EQ(bus.card(2).baud_code, 4);
    EXPECT_EQ(bus.line_rate(), 19200);
    EXPECT_EQ(probe(app->rtu).baud_var.get(), QStringLiteral("19200"));
    EXPECT_EQ(probe(app->rtu).baud_combo->currentText(), QStringLiteral("19200"));
    const QString success =
        QStringLiteral("Confirmado: IDs 1, 2 guardaron y responden a 19200 baudios, 8E1.");
    EXPECT_EQ(probe(app->rtu).baud_change_status_var.get(), success);
    EXPECT_EQ(probe(app->rtu).status_var.get(), success);
    EXPECT_THAT(
        log_text().toStdString(),
        HasSubstr("Cambio de baud solicitado: 9600 \u2192 19200; IDs de verificacion: 1, 2."));

    // The next operation runs at the new rate on the same port.
    app->rtu.manual_all_off(0);
    ASSERT_TRUE(wait_until(
        [this] {
            // The mask is already 0 before the command, so it is the end of the worker that this
            // wait really depends on.
            return probe(app->rtu).card_masks[0] == 0 && !ShellProbe::any_worker_alive(*app);
        },
        5000));
    EXPECT_EQ(bus.received().back().line_rate, 19200);
}

TEST_F(RtuOperationsTest, NoToTheQuestionChangesNothing) {
    // Replaces the fixture's dialog handler, which answers yes, with one that records the question
    // and answers no.
    app->dialog = [this](DialogKind kind, const QString& title, const QString& text) {
        dialogs.push_back({kind, title, text});
        return false;
    };
    app->rtu.start_baud_change();
    EXPECT_FALSE(probe(app->rtu).baud_change_running);
    EXPECT_EQ(TabProbe::worker(app->rtu, RtuWorker::baud_change), nullptr);
    EXPECT_EQ(enabling_state(probe(app->rtu).play_button), "normal");
    run_for(100);
    EXPECT_TRUE(bus.received().empty());
}

// When the target equals the selected rate nothing would change on the bus, so no consent is
// needed. The cards in the table are still read to confirm their rate; with a single row that is
// card 1 alone.
TEST_F(RtuOperationsTest, EqualRatesOnlyVerifyWithoutAsking) {
    probe(app->rtu).target_baud_var.set(QStringLiteral("9600"));
    app->rtu.start_baud_change();
    EXPECT_TRUE(dialogs.empty());
    ASSERT_TRUE(finished(probe(app->rtu).baud_change_running));
    EXPECT_EQ(probe(app->rtu).baud_change_status_var.get(),
              QStringLiteral("Confirmado: IDs 1 guardaron y responden a 9600 baudios, 8E1."));
    EXPECT_EQ(bus.received().size(), 2u);  // two reads, no broadcast
}

// The cards in the table are checked at the current rate before the broadcast. If one does not
// answer, the change ends there: sending the order anyway could leave that card behind at its old
// rate.
TEST_F(RtuOperationsTest, ACardAtAnotherRateStopsTheChangeBeforeAnythingIsSent) {
    bus.set_card_baud_code(1, 2);  // at 4800: silent at 9600
    app->rtu.start_baud_change();
    ASSERT_TRUE(finished(probe(app->rtu).baud_change_running));
    EXPECT_EQ(probe(app->rtu).baud_change_status_var.get(),
              QStringLiteral("No confirmado; revise el registro de eventos"));
    EXPECT_TRUE(probe(app->rtu).status_var.get().startsWith(
        QStringLiteral("Cambio de baud no confirmado: ID 1 no pudo verificarse: Timeout")));
    for (const auto& logged : bus.received()) {
        // Byte 0 of a frame is the address and byte 1 the function code; 0x06 writes a single
        // register, which is how the new rate would be ordered.
        EXPECT_NE(logged.frame[1], 0x06) << "a broadcast went out";
    }
    EXPECT_EQ(probe(app->rtu).baud_var.get(), QStringLiteral("9600"));
}

TEST_F(RtuOperationsTest, BusyStartsAreRefusedWithTheirMessages) {
    // The slow reply keeps the manual command running while the two other starts are tried. Both
    // dialogs name the operation that holds the bus, not the one refused.
    bus.set_card_faults(1, {.delay = std::chrono::milliseconds(300)});
    app->rtu.manual_all_off(0);
    app->rtu.start_sequence();
    app->rtu.start_baud_change();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].title, QStringLiteral("Comunicacion ocupada"));
    EXPECT_EQ(dialogs[0].text, QStringLiteral("Espere a que termine el comando manual."));
    EXPECT_EQ(dialogs[1].text, QStringLiteral("Espere a que termine el comando manual."));
    EXPECT_FALSE(probe(app->rtu).sequence_running);
    EXPECT_FALSE(probe(app->rtu).baud_change_running);
}

}  // namespace
}  // namespace velquor::app::testing
