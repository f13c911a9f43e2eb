// "Llevar todas a {rate} bit/s" on the RTU tab, end to end: the window scans a simulated bus whose
// cards listen at three rates, offers to bring them to one, and moves them group by group through
// the program's own serial port code; a card that goes quiet in the middle ends it with the moved
// and unmoved cards named.
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/widgets/widget_state.h"
#include "simulated_bus_fixture.h"
#include "tests/support/bus_rates.h"

namespace velquor::app::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using velquor::testing::after_first_broadcast;
using velquor::testing::code_of;

constexpr int UNIFY_SCAN_MARGIN_MS = 150;
constexpr int UNIFY_WAIT_MS = 60000;

const QString ROWS_QUESTION_TITLE = QStringLiteral("Tarjetas encontradas");
const QString UNIFY_TITLE = QStringLiteral("Llevar todas a 9600 bit/s");

// ID 2 at the factory's 9600, ID 9 at 1200, ID 5 at 19200; the scan finds them in that order (the
// line's rate first), so the groups are 1200 (ID 9), then 19200 (ID 5).
class RtuUnifyWindowTest : public SimulatedBusTest {
  protected:
    void SetUp() override {
        bus.set_adapter_faults({.echo = true});
        bus.add_card({.slave_id = 2, .baud_code = code_of(9600)});
        bus.add_card({.slave_id = 5, .baud_code = code_of(19200)});
        bus.add_card({.slave_id = 9, .baud_code = code_of(1200)});
        make_app_on_bus();
        TabProbe::set_scan_scope(app->rtu, {2, 5, 9}, UNIFY_SCAN_MARGIN_MS);
        tab().target_baud_var.set(QStringLiteral("9600"));
        answer(true, true);
    }

    RtuTabParts& tab() { return probe(app->rtu); }

    // The rows question is answered `rows`, the one-rate question `unify`.
    void answer(bool rows, bool unify) {
        app->dialog = [this, rows, unify](DialogKind kind, const QString& title,
                                          const QString& text) {
            dialogs.push_back({kind, title, text});
            if (kind != DialogKind::QuestionDefaultNo) {
                return true;
            }
            return title == ROWS_QUESTION_TITLE ? rows : unify;
        };
    }

    std::vector<RecordedDialog> asked(const QString& title) const {
        std::vector<RecordedDialog> out;
        for (const RecordedDialog& d : dialogs) {
            if (d.title == title) {
                out.push_back(d);
            }
        }
        return out;
    }

    // Scans and waits for the questions after it and for whatever they started to end.
    bool scan_and_settle() {
        app->rtu.start_scan();
        return wait_until([this] { return !tab().scan_running; }, UNIFY_WAIT_MS) &&
               wait_until([this] { return !asked(ROWS_QUESTION_TITLE).empty(); }) && settle();
    }

    bool settle() {
        return wait_until(
            [this] { return !tab().unify_running && !ShellProbe::any_worker_alive(*app); },
            UNIFY_WAIT_MS);
    }

    QStringList entries_starting(const QString& start) const {
        QStringList out;
        for (const QString& line : pane_lines(probe(app->rtu).log)) {
            if (line.mid(11).startsWith(start)) {
                out << line.mid(11);
            }
        }
        return out;
    }

    int broadcasts() const {
        int count = 0;
        for (const auto& logged : bus.received()) {
            count += logged.frame.at(0) == 0 ? 1 : 0;
        }
        return count;
    }
};

TEST_F(RtuUnifyWindowTest, TheScansQuestionBringsABusAtThreeRatesTo9600OneLinePerGroup) {
    ASSERT_TRUE(scan_and_settle());
    const auto questions = asked(UNIFY_TITLE);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].kind, DialogKind::QuestionDefaultNo);
    EXPECT_THAT(questions[0].text.toStdString(), HasSubstr("- IDs 9: de 1200 a 9600 bit/s"));
    EXPECT_THAT(questions[0].text.toStdString(), HasSubstr("- IDs 5: de 19200 a 9600 bit/s"));

    for (const int id : {2, 5, 9}) {
        EXPECT_EQ(bus.card(id).baud_code, code_of(9600)) << "ID " << id;
    }
    EXPECT_EQ(broadcasts(), 2);
    EXPECT_THAT(entries_starting(QStringLiteral("Grupo de ")),
                ElementsAre(QStringLiteral("Grupo de 1200 bit/s: IDs 9 responden ahora a 9600 "
                                           "bit/s."),
                            QStringLiteral("Grupo de 19200 bit/s: IDs 5 responden ahora a 9600 "
                                           "bit/s.")));
    const QString done = QStringLiteral("Bus unificado: IDs 2, 9, 5 responden a 9600 bit/s.");
    EXPECT_EQ(last_entry(tab().log), done);
    EXPECT_EQ(tab().status_var.get(), done);
    EXPECT_EQ(tab().baud_var.get(), QStringLiteral("9600"));
    EXPECT_EQ(enabling_state(tab().unify_button), "normal");
    EXPECT_EQ(enabling_state(tab().play_button), "normal");
    EXPECT_EQ(enabling_state(tab().stop_button), "disabled");

    // Again from the tab's action: every card is at the target now, so only the check runs.
    bus.clear_log();
    app->rtu.start_unify();
    ASSERT_TRUE(settle());
    EXPECT_EQ(asked(UNIFY_TITLE).size(), 2u);
    EXPECT_EQ(broadcasts(), 0);
    EXPECT_EQ(last_entry(tab().log), done);
}

TEST_F(RtuUnifyWindowTest, NoIsTheDefaultAndSendsNothingAndTheActionWaitsForScannedRows) {
    EXPECT_EQ(enabling_state(tab().unify_button), "disabled");
    EXPECT_EQ(tab().unify_button->text(), UNIFY_TITLE);
    tab().target_baud_var.set(QStringLiteral("19200"));
    EXPECT_EQ(tab().unify_button->text(), QStringLiteral("Llevar todas a 19200 bit/s"));
    tab().target_baud_var.set(QStringLiteral("9600"));

    answer(true, false);
    ASSERT_TRUE(scan_and_settle());
    EXPECT_EQ(asked(UNIFY_TITLE).size(), 1u);
    EXPECT_EQ(broadcasts(), 0);
    EXPECT_EQ(bus.card(5).baud_code, code_of(19200));
    EXPECT_EQ(bus.card(9).baud_code, code_of(1200));
    EXPECT_THAT(entries_starting(QStringLiteral("Grupo de ")), IsEmpty());
    // The rows hold the scanned cards: the action is there for later.
    EXPECT_EQ(enabling_state(tab().unify_button), "normal");
}

TEST_F(RtuUnifyWindowTest, ACardQuietInTheMiddleEndsItNamingTheMovedAndUnmovedCards) {
    // ID 5 answered the scan and goes quiet once the first group (ID 9) has been sent its order.
    after_first_broadcast(bus, [this] { bus.set_card_faults(5, {.silent = true}); });
    ASSERT_TRUE(scan_and_settle());
    EXPECT_EQ(bus.card(9).baud_code, code_of(9600));
    EXPECT_EQ(bus.card(5).baud_code, code_of(19200));
    EXPECT_EQ(broadcasts(), 1) << "nothing was sent after the failure";
    EXPECT_THAT(entries_starting(QStringLiteral("Grupo de ")),
                ElementsAre(QStringLiteral("Grupo de 1200 bit/s: IDs 9 responden ahora a 9600 "
                                           "bit/s.")));
    const QStringList failed = entries_starting(QStringLiteral("Unificacion no completada: "));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_THAT(failed[0].toStdString(),
                ::testing::MatchesRegex(".*ID 5 .*\\. Llevadas a 9600 bit/s: IDs 9; sin mover: "
                                        "IDs 5\\."));
    EXPECT_EQ(tab().status_var.get(), failed[0]);
    EXPECT_EQ(enabling_state(tab().play_button), "normal");
    EXPECT_EQ(enabling_state(tab().unify_button), "normal");
}

TEST_F(RtuUnifyWindowTest, TheStopButtonEndsItBeforeTheNextGroup) {
    answer(true, false);
    ASSERT_TRUE(scan_and_settle());
    answer(true, true);
    // The stop comes while the first group is being moved (set from the bus's thread, as the stop
    // button sets it, so it cannot miss the group); that group still finishes.
    after_first_broadcast(bus, [this] { app->stop_event.set(); });
    app->rtu.start_unify();
    ASSERT_TRUE(wait_until([this] { return tab().unify_running; }));
    EXPECT_EQ(enabling_state(tab().stop_button), "normal");
    EXPECT_EQ(enabling_state(tab().unify_button), "disabled");
    ASSERT_TRUE(settle());
    EXPECT_EQ(broadcasts(), 1);
    EXPECT_EQ(bus.card(9).baud_code, code_of(9600));
    EXPECT_EQ(bus.card(5).baud_code, code_of(19200));
    EXPECT_EQ(last_entry(tab().log),
              QStringLiteral("Unificacion detenida antes del grupo de 19200 bit/s. Llevadas a "
                             "9600 bit/s: IDs 9; sin mover: IDs 5."));
}

}  // namespace
}  // namespace velquor::app::testing
