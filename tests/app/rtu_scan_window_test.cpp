// "Buscar tarjetas" on the RTU tab, end to end: the window, headless, scans a simulated bus on a
// pseudo-terminal through the program's own serial port code, shows what it finds, and on a yes
// puts the cards in the rows.
#include <QCloseEvent>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "app/widgets/text_spin_box.h"
#include "app/widgets/widget_state.h"
#include "rtu/frames.h"
#include "simulated_bus_fixture.h"

namespace velquor::app::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Generous, so a loaded machine cannot make a card that answers at once look absent.
constexpr int TEST_MARGIN_MS = 150;
// A scan of every rate, even of a few IDs, takes seconds; this bounds the longest of them here.
constexpr int SCAN_WAIT_MS = 40000;

const QString FOUND_TITLE = QStringLiteral("Tarjetas encontradas");

class RtuScanWindowTest : public SimulatedBusTest {
  protected:
    // Builds the window on the bus once the test has put its cards there; its scans try `ids`
    // (none: what the window itself tries).
    void make_app_scanning(std::vector<int> ids = {}) {
        make_app_on_bus();
        if (!ids.empty()) {
            TabProbe::set_scan_scope(app->rtu, std::move(ids), TEST_MARGIN_MS);
        }
        answer_questions(true);
    }

    RtuTabParts& tab() { return probe(app->rtu); }

    bool scan_ended() {
        return wait_until([this] { return !tab().scan_running; }, SCAN_WAIT_MS);
    }

    // The yes/no questions asked so far about the cards found.
    std::vector<RecordedDialog> questions() const {
        std::vector<RecordedDialog> out;
        for (const RecordedDialog& d : dialogs) {
            if (d.kind == DialogKind::QuestionDefaultNo && d.title == FOUND_TITLE) {
                out.push_back(d);
            }
        }
        return out;
    }

    // The question comes once the pass that showed the scan's end has written its lines.
    bool asked() {
        return wait_until([this] { return !questions().empty(); }, 2000);
    }

    // Every later question about the cards found is answered `answer`, and what the tab showed
    // when it was asked is kept; the offer to bring them to one rate that may follow is answered
    // no; errors and notices are recorded as before.
    void answer_questions(bool answer) {
        app->dialog = [this, answer](DialogKind kind, const QString& title, const QString& text) {
            dialogs.push_back({kind, title, text});
            if (kind != DialogKind::QuestionDefaultNo) {
                return true;
            }
            if (title != FOUND_TITLE) {
                return false;
            }
            status_when_asked = probe(app->rtu).status_var.get();
            log_when_asked = pane_lines(probe(app->rtu).log);
            return answer;
        };
    }

    // The RTU log's entries, without their time stamps, that start with `start`: of the log now,
    // or of `lines`.
    QStringList entries_starting(const QString& start) const {
        return entries_starting(start, pane_lines(probe(app->rtu).log));
    }
    static QStringList entries_starting(const QString& start, const QStringList& lines) {
        QStringList out;
        for (const QString& line : lines) {
            if (line.mid(11).startsWith(start)) {
                out << line.mid(11);
            }
        }
        return out;
    }

    std::vector<QString> row_ids() {
        std::vector<QString> ids;
        for (int index = 0; index < tab().visible_card_count; ++index) {
            ids.push_back(tab().card_id_vars[index].get());
        }
        return ids;
    }

    std::vector<bool> row_ticks() {
        std::vector<bool> ticks;
        for (int index = 0; index < tab().visible_card_count; ++index) {
            ticks.push_back(tab().card_enabled_vars[index].get());
        }
        return ticks;
    }

    // Every frame on the line was a read of one card's baud code: nothing written, no broadcast.
    void expect_only_baud_code_reads() const {
        for (const auto& logged : bus.received()) {
            ASSERT_FALSE(logged.frame.empty());
            const int id = logged.frame[0];
            ASSERT_GE(id, 1);
            EXPECT_EQ(hex_dump(logged.frame),
                      hex_dump(rtu::build_read_holding_register_request(
                          static_cast<std::uint8_t>(id), rtu::BAUD_RATE_REGISTER)));
        }
    }

    void expect_rtu_controls_idle() {
        EXPECT_EQ(enabling_state(tab().scan_button), "normal");
        EXPECT_EQ(enabling_state(tab().play_button), "normal");
        EXPECT_EQ(enabling_state(tab().stop_button), "disabled");
        EXPECT_EQ(enabling_state(tab().add_card_button), "normal");
        EXPECT_EQ(enabling_state(tab().manual_buttons[0][0]), "normal");
        EXPECT_EQ(enabling_state(tab().change_baud_button), "normal");
        EXPECT_EQ(enabling_state(tab().port_combo), "readonly");
    }

    QString status_when_asked;
    QStringList log_when_asked;
};

// ---- a scan, its question and the rows

TEST_F(RtuScanWindowTest, AMixedRateBusIsFoundAndTheAcceptedCardsFillTheRows) {
    bus.set_adapter_faults({.echo = true, .stray_before_reply = {0xFF, 0x00}});
    bus.add_card({.slave_id = 2, .baud_code = 3});  // 9600
    bus.add_card({.slave_id = 9, .baud_code = 0});  // 1200
    bus.add_card({.slave_id = 5, .baud_code = 4});  // 19200
    bus.add_card({.slave_id = 7, .baud_code = 3});
    bus.set_card_faults(7, {.silent = true});  // a dead card
    make_app_scanning({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    app->rtu.add_rtu_card();  // two rows before the scan

    tab().scan_button->click();

    // Locked as during a walk: only the stop button is left.
    EXPECT_TRUE(tab().scan_running);
    EXPECT_EQ(enabling_state(tab().scan_button), "disabled");
    EXPECT_EQ(enabling_state(tab().play_button), "disabled");
    EXPECT_EQ(enabling_state(tab().stop_button), "normal");
    EXPECT_EQ(enabling_state(tab().add_card_button), "disabled");
    EXPECT_EQ(enabling_state(tab().manual_buttons[0][0]), "disabled");
    EXPECT_EQ(enabling_state(tab().change_baud_button), "disabled");
    EXPECT_EQ(enabling_state(tab().card_id_spins[0]), "disabled");
    EXPECT_EQ(enabling_state(tab().port_combo), "disabled");
    EXPECT_EQ(enabling_state(tab().baud_combo), "disabled");
    // The status line and the progress bar follow the probes.
    ASSERT_TRUE(wait_until(
        [this] { return tab().status_var.get().startsWith(QStringLiteral("Buscando: ID ")); },
        5000));
    EXPECT_THAT(tab().status_var.get().toStdString(),
                ::testing::MatchesRegex(R"(Buscando: ID [0-9]+ a [0-9]+ bit/s \([0-9]+/80\))"));
    EXPECT_EQ(tab().progress->maximum(), 80);
    EXPECT_GE(tab().progress->value(), 1);

    ASSERT_TRUE(scan_ended());
    ASSERT_TRUE(asked());
    ASSERT_EQ(questions().size(), 1u);
    // When the question comes, the log already shows each card once, at the rate it listens at,
    // in the order the rates were tried (the line's 9600 first, then the table's order); the dead
    // card and the empty IDs are not invented.
    EXPECT_THAT(entries_starting(QStringLiteral("Encontrada:"), log_when_asked),
                ElementsAre(QStringLiteral("Encontrada: ID 2 a 9600 bit/s (codigo 3)"),
                            QStringLiteral("Encontrada: ID 9 a 1200 bit/s (codigo 0)"),
                            QStringLiteral("Encontrada: ID 5 a 19200 bit/s (codigo 4)")));
    const QStringList summary =
        entries_starting(QStringLiteral("Busqueda terminada"), log_when_asked);
    ASSERT_EQ(summary.size(), 1);
    EXPECT_THAT(summary[0].toStdString(),
                HasSubstr("3 tarjeta(s): ID 2 a 9600 bit/s, ID 9 a 1200 bit/s, ID 5 a 19200 "
                          "bit/s."));
    EXPECT_EQ(status_when_asked, summary[0]);
    EXPECT_EQ(tab().progress->value(), tab().progress->maximum());
    // Different rates: the log says so and names the control that moves a bus.
    const QStringList mixed =
        entries_starting(QStringLiteral("Las tarjetas respondieron"), log_when_asked);
    ASSERT_EQ(mixed.size(), 1);
    EXPECT_THAT(mixed[0].toStdString(), HasSubstr("distintas velocidades"));
    EXPECT_THAT(mixed[0].toStdString(), HasSubstr("\"Cambiar todo el bus a:\""));
    expect_only_baud_code_reads();

    EXPECT_EQ(questions()[0].text,
              QStringLiteral("Se encontraron 3 tarjetas a distintas velocidades: ID 2 a 9600 "
                             "bit/s, ID 5 a 19200 bit/s, ID 9 a 1200 bit/s.\n\n\u00BFReemplazar "
                             "las filas de la tabla por estas tarjetas, marcadas? El baud "
                             "seleccionado no cambia."));
    // Yes (the fixture's answer): one row per card, in ID order, each ticked; the rate stays.
    EXPECT_THAT(row_ids(), ElementsAre("2", "5", "9"));
    EXPECT_THAT(row_ticks(), ElementsAre(true, true, true));
    EXPECT_EQ(tab().cards_count_var.get(), QStringLiteral("3 de 31 tarjetas"));
    EXPECT_EQ(tab().baud_var.get(), QStringLiteral("9600"));
    EXPECT_EQ(tab().status_var.get(), QStringLiteral("Tarjetas en la tabla: IDs 2, 5, 9."));
    EXPECT_EQ(last_entry(tab().log), QStringLiteral("Tarjetas en la tabla: IDs 2, 5, 9."));
    expect_rtu_controls_idle();
    EXPECT_EQ(tab().manual_buttons.size(), 3u);

    // Each row tells the rate its card answered at, since the line's rate is not every card's...
    const std::vector<QString> rates = {QStringLiteral("9600"), QStringLiteral("19200"),
                                        QStringLiteral("1200")};
    for (int row = 0; row < 3; ++row) {
        const QString said = QStringLiteral("a %1 bit/s").arg(rates[row]);
        for (int column : {0, 1, 2}) {
            EXPECT_THAT(tab().card_row_widgets[row][column]->toolTip().toStdString(),
                        HasSubstr(said.toStdString()))
                << "row " << row << ", column " << column;
        }
    }
    // ...until the bus changes: the rates were of another line.
    tab().baud_var.set(QStringLiteral("19200"));
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(tab().card_row_widgets[row][1]->toolTip(), QString()) << "row " << row;
    }
}

// A small bus whose cards all listen at 1200 bit/s: once every ID tried has answered, the scan
// ends without visiting the remaining rates.
class RtuScanOneRateBusTest : public RtuScanWindowTest {
  protected:
    void SetUp() override {
        bus.set_adapter_faults({.echo = true});
        bus.add_card({.slave_id = 3, .baud_code = 0});
        bus.add_card({.slave_id = 4, .baud_code = 0});
        make_app_scanning({3, 4});
        // Before the scan: two rows, IDs 1 and 7, the second unticked, the first with relays on.
        app->rtu.add_rtu_card();
        tab().card_id_vars[1].set(QStringLiteral("7"));
        tab().card_enabled_vars[1].set(false);
        tab().card_masks[0] = 0x05;
        TabProbe::refresh_card_buttons(app->rtu, 0);
    }
};

TEST_F(RtuScanOneRateBusTest, AcceptedCardsFillTheRowsAndTheirRateIsSelectedForWhatFollows) {
    app->rtu.start_scan();
    ASSERT_TRUE(scan_ended());
    EXPECT_THAT(entries_starting(QStringLiteral("Busqueda terminada")),
                ElementsAre(QStringLiteral("Busqueda terminada: 4 consulta(s); 2 tarjeta(s): ID "
                                           "3 a 1200 bit/s, ID 4 a 1200 bit/s.")));
    EXPECT_THAT(entries_starting(QStringLiteral("Las tarjetas respondieron")), IsEmpty());
    ASSERT_TRUE(asked());
    EXPECT_EQ(
        questions()[0].text,
        QStringLiteral("Se encontraron 2 tarjetas a 1200 bit/s: IDs 3, 4.\n\n\u00BFReemplazar "
                       "las filas de la tabla por estas tarjetas, marcadas, y seleccionar "
                       "1200 baudios en \"Baud RS485:\"?"));

    EXPECT_THAT(row_ids(), ElementsAre("3", "4"));
    EXPECT_THAT(row_ticks(), ElementsAre(true, true));
    EXPECT_EQ(tab().baud_var.get(), QStringLiteral("1200"));
    EXPECT_EQ(tab().status_var.get(),
              QStringLiteral("Tarjetas en la tabla: IDs 3, 4; RS485 a 1200 baudios, 8E1."));
    // Another card in row 1: the relays its old card had on are not shown as this one's.
    EXPECT_EQ(tab().card_masks[0], 0);
    EXPECT_EQ(tab().card_mask_vars[0].get(), QStringLiteral("Mascara: 0x00"));
    EXPECT_EQ(tab().manual_buttons[0][0]->text(), QStringLiteral("OFF"));

    // The next command talks to the rows' cards at the rate selected.
    app->rtu.toggle_manual_relay(1, 1);  // K2 of ID 4
    ASSERT_TRUE(wait_until([this] { return tab().card_masks[1] == 0x02; }, 5000));
    EXPECT_EQ(bus.card(4).mask, 0x02);
    EXPECT_EQ(bus.received().back().line_rate, 1200);
}

TEST_F(RtuScanOneRateBusTest, RefusingTheQuestionLeavesTheRowsAndTheRateAsTheyWere) {
    answer_questions(false);
    app->rtu.start_scan();
    ASSERT_TRUE(scan_ended());
    ASSERT_TRUE(asked());
    run_for(100);

    EXPECT_THAT(row_ids(), ElementsAre("1", "7"));
    EXPECT_THAT(row_ticks(), ElementsAre(true, false));
    EXPECT_EQ(tab().card_masks[0], 0x05);
    EXPECT_EQ(tab().card_mask_vars[0].get(), QStringLiteral("Mascara: 0x05"));
    EXPECT_EQ(tab().cards_count_var.get(), QStringLiteral("2 de 31 tarjetas"));
    EXPECT_EQ(tab().baud_var.get(), QStringLiteral("9600"));
    EXPECT_THAT(tab().status_var.get().toStdString(), ::testing::StartsWith("Busqueda terminada"));
    expect_rtu_controls_idle();
}

TEST_F(RtuScanOneRateBusTest, NothingFoundAsksNothing) {
    bus.set_cards_connected(false);
    app->rtu.start_scan();
    ASSERT_TRUE(scan_ended());
    run_for(150);
    EXPECT_THAT(questions(), IsEmpty());
    EXPECT_EQ(tab().status_var.get(),
              QStringLiteral("Busqueda terminada: 16 consulta(s); ninguna tarjeta respondio."));
    EXPECT_THAT(row_ids(), ElementsAre("1", "7"));
    expect_rtu_controls_idle();
}

// ---- what the window's own scan tries

TEST_F(RtuScanWindowTest, TheWindowTriesEveryIdAtEveryRateStartingWithTheSelectedOne) {
    make_app_scanning();  // the window's own scope: IDs 1 to 31, margin 50 ms
    tab().baud_var.set(QStringLiteral("19200"));
    app->rtu.start_scan();
    EXPECT_EQ(last_entry(tab().log),
              QStringLiteral("Busqueda de tarjetas en %1: IDs 1-31 a 19200, 1200, 2400, 4800, "
                             "9600, 38400, 57600, 115200 bit/s; margen 50 ms.")
                  .arg(QString::fromStdString(bus.port_path())));
    EXPECT_EQ(tab().progress->maximum(), 8 * 31);
    ASSERT_TRUE(bus.wait_for_frames(1, std::chrono::milliseconds(5000)));
    app->rtu.stop_scan();
    ASSERT_TRUE(scan_ended());
    EXPECT_EQ(bus.received().front().line_rate, 19200);
    EXPECT_EQ(bus.received().front().frame[0], 1);
}

// ---- stopping, failing, closing

TEST_F(RtuScanWindowTest, TheStopButtonEndsTheScanBetweenProbesAndWhatWasFoundIsOffered) {
    bus.add_card({.slave_id = 1, .baud_code = 3});
    bus.add_card({.slave_id = 2, .baud_code = 3});
    make_app_scanning({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    app->rtu.start_scan();
    ASSERT_TRUE(wait_until(
        [this] { return entries_starting(QStringLiteral("Encontrada:")).size() == 2; }, 10000));

    tab().stop_button->click();
    EXPECT_EQ(tab().status_var.get(), QStringLiteral("Deteniendo busqueda..."));
    EXPECT_EQ(enabling_state(tab().stop_button), "disabled");
    ASSERT_TRUE(scan_ended());
    const std::size_t frames_at_end = bus.received().size();

    // The summary counts exactly the probes that went out, far fewer than all.
    const QStringList summary = entries_starting(QStringLiteral("Busqueda detenida: "));
    ASSERT_EQ(summary.size(), 1);
    EXPECT_THAT(summary[0].toStdString(),
                HasSubstr(std::to_string(frames_at_end) +
                          " consulta(s); 2 tarjeta(s): ID 1 a 9600 bit/s, ID 2 a 9600 bit/s."));
    EXPECT_LT(frames_at_end, 8u * 20u);
    EXPECT_LT(tab().progress->value(), tab().progress->maximum());
    run_for(300);
    EXPECT_EQ(bus.received().size(), frames_at_end) << "a probe went out after the scan ended";

    ASSERT_TRUE(asked());
    // The question says that what it offers is not the whole bus.
    ASSERT_EQ(questions().size(), 1u);
    EXPECT_THAT(questions()[0].text.toStdString(),
                ::testing::StartsWith("Busqueda detenida antes de terminar: el resultado es "
                                      "parcial; puede haber mas tarjetas.\n\nSe encontraron 2 "
                                      "tarjetas a 9600 bit/s"));
    EXPECT_THAT(row_ids(), ElementsAre("1", "2"));
    EXPECT_EQ(tab().baud_var.get(), QStringLiteral("9600"));
    expect_rtu_controls_idle();
}

TEST_F(RtuScanWindowTest, AnAdapterPulledMidScanEndsItWithThePortErrorShown) {
    bus.add_card({.slave_id = 1, .baud_code = 3});
    make_app_scanning({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    app->rtu.start_scan();
    ASSERT_TRUE(bus.wait_for_frames(3, std::chrono::milliseconds(5000)));
    bus.unplug();
    ASSERT_TRUE(scan_ended());
    // What answered before the failure is still offered; the failure stays on the status line.
    ASSERT_TRUE(asked());
    EXPECT_THAT(status_when_asked.toStdString(),
                ::testing::StartsWith("Error del puerto " + bus.port_path() + ": "));
    EXPECT_EQ(entries_starting(QStringLiteral("Busqueda interrumpida por un error")).size(), 1);
    ASSERT_EQ(questions().size(), 1u);
    EXPECT_THAT(questions()[0].text.toStdString(),
                ::testing::StartsWith("Busqueda interrumpida por un error: el resultado es "
                                      "parcial; puede haber mas tarjetas.\n\n"));
    EXPECT_THAT(row_ids(), ElementsAre("1"));
    expect_rtu_controls_idle();
}

TEST_F(RtuScanWindowTest, ClosingTheWindowStopsTheScanAndWaitsForIt) {
    bus.add_card({.slave_id = 1, .baud_code = 3});
    make_app_scanning();
    app->rtu.start_scan();
    ASSERT_TRUE(bus.wait_for_frames(3, std::chrono::milliseconds(5000)));
    QThread* scan = TabProbe::worker(app->rtu, RtuWorker::scan);
    ASSERT_NE(scan, nullptr);

    // The window's close button.
    QCloseEvent close;
    QApplication::sendEvent(root, &close);
    EXPECT_FALSE(close.isAccepted()) << "the window must not close by itself";
    EXPECT_TRUE(app->stop_event.is_set());
    EXPECT_EQ(enabling_state(tab().scan_button), "disabled");
    ASSERT_TRUE(wait_until([this] { return root.isNull(); }, 5000));
    EXPECT_TRUE(scan->isFinished());
    const std::size_t frames_at_end = bus.received().size();
    EXPECT_LT(frames_at_end, 8u * 31u);
    run_for(200);
    EXPECT_EQ(bus.received().size(), frames_at_end);
    EXPECT_THAT(questions(), IsEmpty()) << "nothing is offered to a window that is closing";
}

// ---- one RTU worker at a time

// Another RTU worker, started on the bus, that runs until the test lets it end.
struct OtherWorker {
    std::string name;
    RtuWorker which;
    std::function<void(RtuTab&)> start;
    // Ends it (a walk is stopped; the others end by themselves).
    std::function<void(RtuTab&)> end;
};

std::ostream& operator<<(std::ostream& out, const OtherWorker& w) {
    return out << w.name;
}

const std::vector<OtherWorker>& other_workers() {
    static const std::vector<OtherWorker> workers = {
        {"walk", RtuWorker::sequence, [](RtuTab& rtu) { rtu.start_sequence(); },
         [](RtuTab& rtu) { rtu.stop_sequence(); }},
        {"manual_command", RtuWorker::manual, [](RtuTab& rtu) { rtu.toggle_manual_relay(0, 0); },
         [](RtuTab&) {}},
        {"baud_change", RtuWorker::baud_change,
         [](RtuTab& rtu) {
             probe(rtu).target_baud_var.set(QStringLiteral("9600"));
             rtu.start_baud_change();
         },
         [](RtuTab&) {}},
    };
    return workers;
}

class WhileAnotherRtuWorkerRuns : public RtuScanWindowTest,
                                  public ::testing::WithParamInterface<OtherWorker> {
  protected:
    void SetUp() override {
        // Slow enough that the other worker is still at work while the test looks.
        bus.add_card({.slave_id = 1, .baud_code = 3});
        bus.set_card_faults(1, {.delay = std::chrono::milliseconds(300)});
        make_app_scanning({1});
    }
};

TEST_P(WhileAnotherRtuWorkerRuns, TheScanIsLockedAndRefusedAndUnlocksWithItsEnd) {
    GetParam().start(app->rtu);
    ASSERT_NE(TabProbe::worker(app->rtu, GetParam().which), nullptr);
    EXPECT_EQ(enabling_state(tab().scan_button), "disabled");

    app->rtu.start_scan();
    EXPECT_EQ(TabProbe::worker(app->rtu, RtuWorker::scan), nullptr);
    EXPECT_FALSE(tab().scan_running);
    ASSERT_FALSE(dialogs.empty());
    EXPECT_EQ(dialogs.back().title, QStringLiteral("Comunicacion ocupada"));

    GetParam().end(app->rtu);
    ASSERT_TRUE(wait_until(
        [this] {
            return !ShellProbe::any_worker_alive(*app) &&
                   enabling_state(tab().scan_button) == "normal";
        },
        10000));
}

TEST_P(WhileAnotherRtuWorkerRuns, NoneStartsWhileAScanRuns) {
    app->rtu.start_scan();
    ASSERT_TRUE(tab().scan_running);
    dialogs.clear();

    GetParam().start(app->rtu);
    EXPECT_EQ(TabProbe::worker(app->rtu, GetParam().which), nullptr);
    EXPECT_FALSE(tab().sequence_running);
    EXPECT_FALSE(tab().baud_change_running);
    if (GetParam().which != RtuWorker::manual) {
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].title, QStringLiteral("Comunicacion ocupada"));
        EXPECT_EQ(dialogs[0].text, QStringLiteral("Espere a que termine la busqueda de tarjetas."));
    } else {
        EXPECT_THAT(dialogs, IsEmpty());
    }

    app->rtu.stop_scan();
    ASSERT_TRUE(scan_ended());
    expect_only_baud_code_reads();
}

INSTANTIATE_TEST_SUITE_P(RtuScanWindow, WhileAnotherRtuWorkerRuns,
                         ::testing::ValuesIn(other_workers()),
                         [](const auto& info) { return info.param.name; });

// ---- refused before anything is sent

struct ScanRefusal {
    std::string name;
    std::function<void(RtuTabParts&)> arrange;
    QString title;
    QString text;
};

class ScanStartRefusal : public RtuScanWindowTest,
                         public ::testing::WithParamInterface<ScanRefusal> {};

TEST_P(ScanStartRefusal, ShowsItsDialogAndSendsNothing) {
    make_app_scanning();
    GetParam().arrange(tab());
    app->rtu.start_scan();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, GetParam().title);
    EXPECT_EQ(dialogs[0].text, GetParam().text);
    EXPECT_FALSE(tab().scan_running);
    EXPECT_EQ(TabProbe::worker(app->rtu, RtuWorker::scan), nullptr);
    EXPECT_EQ(enabling_state(tab().scan_button), "normal");
    run_for(100);
    EXPECT_TRUE(bus.received().empty());
}

INSTANTIATE_TEST_SUITE_P(
    RtuScanWindow, ScanStartRefusal,
    ::testing::Values(ScanRefusal{"no_port",
                                  [](RtuTabParts& t) { t.port_var.set(QStringLiteral("  ")); },
                                  "Puerto", "Seleccione el puerto COM del adaptador RS485."},
                      ScanRefusal{"rate_not_a_bus_rate",
                                  [](RtuTabParts& t) { t.baud_var.set(QStringLiteral("14400")); },
                                  "Baud RS485", "El baud rate seleccionado no es valido."}),
    [](const auto& info) { return info.param.name; });

// ---- the scan's own channel in the window's pump

using RtuScanEventsTest = AppTest;

TEST_F(RtuScanEventsTest, APassAppliesTheScansEventsAfterThePortTextsPostedBeforeThem) {
    // The port's text goes to the main channel before the scan's first event; both wait for the
    // same pass, and the scan's word is the last.
    app->events.put(ev::Status{"Conectado a COM3 a 9600 baudios"});
    app->scan_events.put(ev::ScanProbe{9600, 1, 1, 248});
    ShellProbe::process_events(*app);
    EXPECT_EQ(probe(app->rtu).status_var.get(),
              QStringLiteral("Buscando: ID 1 a 9600 bit/s (1/248)"));
    EXPECT_EQ(probe(app->rtu).progress->maximum(), 248);
    EXPECT_EQ(probe(app->rtu).progress->value(), 1);
    EXPECT_TRUE(app->scan_events.empty());
}

TEST_F(RtuScanEventsTest, AScanEndedByTheCloseRequestOffersNothingAndUnlocksNothing) {
    // A scan that is still finishing keeps the window while the test looks.
    std::promise<void> let_go;
    std::shared_future<void> released = let_go.get_future().share();
    TabProbe::start_worker(app->rtu, RtuWorker::scan,
                           [released] { released.wait_for(std::chrono::seconds(10)); });
    probe(app->rtu).scan_running = true;
    TabProbe::set_sequence_controls(app->rtu, true);
    ShellProbe::close(*app);

    app->scan_events.put(ev::ScanFound{1, 9600, 3});
    app->scan_events.put(ev::ScanFinished{{{1, 9600, 3}}, 0, 5, true, false});
    ShellProbe::process_events(*app);
    run_for(100);
    EXPECT_FALSE(app->window_released()) << "the scan is still alive";
    EXPECT_TRUE(dialogs.empty()) << "nothing is offered to a window that is closing";
    EXPECT_EQ(enabling_state(probe(app->rtu).scan_button), "disabled");
    EXPECT_EQ(enabling_state(probe(app->rtu).play_button), "disabled");
    EXPECT_EQ(enabling_state(probe(app->rtu).manual_buttons[0][0]), "disabled");
    EXPECT_EQ(last_entry(probe(app->rtu).log),
              QStringLiteral("Busqueda detenida: 5 consulta(s); 1 tarjeta(s): ID 1 a 9600 bit/s."));
    let_go.set_value();
    ASSERT_TRUE(wait_until([this] { return root.isNull(); }, 5000));
}

}  // namespace
}  // namespace velquor::app::testing
