// The "RTU · Salidas" tab: its state at start, adding card rows up to the limit, the enabling
// rules of every mode, the card list's own wheel, the port list and the build without a
// serial-port component.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/kit/serial_component.h"
#include "app/widgets/text_spin_box.h"
#include "app/widgets/widget_state.h"
#include "app_fixture.h"
#include "rtu/serial_port.h"

namespace velquor::app::testing {
namespace {

using RtuTabTest = AppTest;

// The tests act on a live tab by clicking buttons, writing its variables or sending Qt events, and
// read the outcome back through probes. Fixtures differ in how they build the app: the wheel tests
// extend the common setup with a filled, visible list, while the port and missing-component tests
// pass their own options to make_app. Tests that pump a finishing event raise the running flag by
// hand first, next to switching the controls. Scroll ranges, resized layouts and delayed dialogs
// need the event loop to run, so those checks wait for their condition.
TEST_F(RtuTabTest, StartsWithOneTickedRowAndIdleControls) {
    EXPECT_EQ(probe(app->rtu).visible_card_count, 1);
    // Asserted, not just expected, because the next lines index into the first row.
    ASSERT_EQ(probe(app->rtu).card_row_widgets.size(), 1u);
    // Cells are found by position: 1 is the card number and 12 the mask label. The cast gives null
    // for another widget type, so moving a cell in the row means changing these indexes too.
    EXPECT_EQ(qobject_cast<QLabel*>(probe(app->rtu).card_row_widgets[0][1])->text(),
              QStringLiteral("1"));
    EXPECT_EQ(probe(app->rtu).card_id_spins[0]->text(), QStringLiteral("1"));
    EXPECT_TRUE(probe(app->rtu).card_enable_checks[0]->isChecked());
    for (QPushButton* relay : probe(app->rtu).manual_buttons[0]) {
        EXPECT_EQ(relay->text(), QStringLiteral("OFF"));
    }
    EXPECT_EQ(qobject_cast<QLabel*>(probe(app->rtu).card_row_widgets[0][12])->text(),
              QStringLiteral("Mascara: 0x00"));
    EXPECT_EQ(probe(app->rtu).cards_count_var.get(), QStringLiteral("1 de 31 tarjetas"));
    EXPECT_EQ(enabling_state(probe(app->rtu).stop_button), "disabled");
    EXPECT_EQ(probe(app->rtu).baud_combo->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(probe(app->rtu).target_baud_combo->currentText(), QStringLiteral("19200"));
    // Eight rates are offered; checking both ends and the count notices a rate dropped or added.
    EXPECT_EQ(probe(app->rtu).baud_combo->count(), 8);
    EXPECT_EQ(probe(app->rtu).baud_combo->itemText(0), QStringLiteral("1200"));
    EXPECT_EQ(probe(app->rtu).baud_combo->itemText(7), QStringLiteral("115200"));
    EXPECT_EQ(probe(app->rtu).pause_spin->text(), QStringLiteral("500"));
    EXPECT_TRUE(probe(app->rtu).repeat_check->isChecked());
    EXPECT_TRUE(probe(app->rtu).off_check->isChecked());
    EXPECT_EQ(probe(app->rtu).current_var.get(), QStringLiteral("Detenido"));
    EXPECT_EQ(probe(app->rtu).baud_change_status_var.get(),
              QStringLiteral("Baud de las tarjetas sin verificar"));
    // Rows not shown never take part in a walk.
    for (int i = 1; i < CARD_COUNT; ++i) {
        // The variables exist for all 31 rows from the start, although widgets exist for one. A
        // hidden row holding true could be taken for an enabled card.
        EXPECT_FALSE(probe(app->rtu).card_enabled_vars[i].get()) << "row " << i + 1;
    }
    EXPECT_TRUE(probe(app->rtu).log->isReadOnly());
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(RtuTabTest, AddingARowReportsItAndScrollsToIt) {
    // The list needs a real layout before its scroll bar has a range, so the window is shown
    // before any row is added.
    show_window();
    probe(app->rtu).add_card_button->click();
    EXPECT_EQ(probe(app->rtu).visible_card_count, 2);
    EXPECT_EQ(probe(app->rtu).card_id_spins[1]->text(), QStringLiteral("2"));
    EXPECT_TRUE(probe(app->rtu).card_enable_checks[1]->isChecked());
    EXPECT_TRUE(probe(app->rtu).card_enabled_vars[1].get());
    EXPECT_EQ(probe(app->rtu).cards_count_var.get(), QStringLiteral("2 de 31 tarjetas"));
    EXPECT_EQ(probe(app->rtu).status_var.get(), QStringLiteral("Tarjeta 2 agregada con ID 2"));
    // Six more clicks make eight rows, enough to overflow the visible part of the list.
    for (int i = 0; i < 6; ++i) {
        probe(app->rtu).add_card_button->click();
    }
    QScrollBar* bar = probe(app->rtu).manual_scrollbar;
    // The range grows only after the layout has run. Requiring a maximum above zero keeps 0 == 0
    // from passing before that has happened.
    ASSERT_TRUE(wait_until([bar] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }))
        << "the newest row is brought into view";
}

TEST_F(RtuTabTest, ThirtyOneRowsAtMostAndTheButtonStaysDisabled) {
    // One row is there already, so 30 additions reach the limit of 31. The button must still be
    // enabled before each of them, including the last.
    for (int i = 1; i < CARD_COUNT; ++i) {
        EXPECT_TRUE(probe(app->rtu).add_card_button->isEnabled()) << "before row " << i + 1;
        app->rtu.add_rtu_card(false);
    }
    EXPECT_EQ(probe(app->rtu).visible_card_count, 31);
    EXPECT_EQ(probe(app->rtu).cards_count_var.get(), QStringLiteral("31 de 31 tarjetas"));
    EXPECT_EQ(probe(app->rtu).status_var.get(), QStringLiteral("Tarjeta 31 agregada con ID 31"));
    EXPECT_FALSE(probe(app->rtu).add_card_button->isEnabled());

    // At the limit the argument decides whether the refusal is announced: true leaves the status
    // line as it was, false writes the limit text. Neither call adds a row.
    app->rtu.add_rtu_card(true);
    EXPECT_EQ(probe(app->rtu).status_var.get(), QStringLiteral("Tarjeta 31 agregada con ID 31"));
    app->rtu.add_rtu_card(false);
    EXPECT_EQ(probe(app->rtu).status_var.get(),
              QStringLiteral("Ya se agregaron las 31 tarjetas permitidas"));
    EXPECT_EQ(probe(app->rtu).visible_card_count, 31);
    // The per-row lists are read with the same row index, so they must all stop at 31 together.
    EXPECT_EQ(probe(app->rtu).card_row_widgets.size(), 31u);
    EXPECT_EQ(probe(app->rtu).manual_buttons.size(), 31u);

    // Ending a walk normally enables the add button again along with the other settings. With 31
    // rows it has to stay disabled, so the limit takes precedence over the mode.
    probe(app->rtu).sequence_running = true;
    TabProbe::set_sequence_controls(app->rtu, true);
    app->events.put(ev::SequenceFinished{false});
    ShellProbe::process_events(*app);
    EXPECT_FALSE(probe(app->rtu).add_card_button->isEnabled());
    // The end of a baud change enables the settings as well, so the limit is checked on that way
    // out too.
    probe(app->rtu).baud_change_running = true;
    TabProbe::set_baud_change_controls(app->rtu, true);
    app->events.put(ev::BaudChangeFinished{});
    ShellProbe::process_events(*app);
    EXPECT_FALSE(probe(app->rtu).add_card_button->isEnabled());
}

// ---- enabling rules

enum class Mode { Idle, Walk, WalkEnded, BaudChange, BaudChangeEnded, ManualCommand };

// Expected states are the words that enabling_state returns. All the fields after the mode have
// the same type, so a swapped pair in the table still compiles; keep the order given here.
struct EnablingCase {
    const char* name;
    Mode mode;
    // Expected state of: port/baud combos, settings (pause, repeat, off, refresh, rows' checks
    // and IDs, add), play, stop, manual controls (relays, all off, change button), target combo.
    const char* combos;
    const char* settings;
    const char* play;
    const char* stop;
    const char* manual;
    const char* target;
};

class EnablingTest : public AppTest, public ::testing::WithParamInterface<EnablingCase> {};

// Two additions give three rows, so rows created later are held to the same rules as the first.
// The control functions are called directly, with no worker and no running flag, which leaves the
// enabling rules as the only thing tested.
TEST_P(EnablingTest, ControlsFollowTheMode) {
    const EnablingCase& c = GetParam();
    app->rtu.add_rtu_card(false);
    app->rtu.add_rtu_card(false);
    switch (c.mode) {
        case Mode::Idle:
            break;
        case Mode::Walk:
            TabProbe::set_sequence_controls(app->rtu, true);
            break;
        case Mode::WalkEnded:
            // Entering the mode first makes the second call undo a real lock. The expected values
            // are the same as for idle.
            TabProbe::set_sequence_controls(app->rtu, true);
            TabProbe::set_sequence_controls(app->rtu, false);
            break;
        case Mode::BaudChange:
            TabProbe::set_baud_change_controls(app->rtu, true);
            break;
        case Mode::BaudChangeEnded:
            TabProbe::set_baud_change_controls(app->rtu, true);
            TabProbe::set_baud_change_controls(app->rtu, false);
            break;
        case Mode::ManualCommand:
            // The argument has the opposite sense here: false locks the manual controls, while
            // true starts the mode in the other two functions.
            TabProbe::set_manual_controls(app->rtu, false);
            break;
    }
    EXPECT_EQ(enabling_state(probe(app->rtu).port_combo), c.combos);
    EXPECT_EQ(enabling_state(probe(app->rtu).baud_combo), c.combos);
    // These widgets share one expected state in every mode, so they are gathered as plain QWidget
    // pointers and checked in one loop.
    std::vector<QWidget*> settings = {probe(app->rtu).pause_spin, probe(app->rtu).repeat_check,
                                      probe(app->rtu).off_check, probe(app->rtu).refresh_button,
                                      probe(app->rtu).add_card_button};
    for (int row = 0; row < 3; ++row) {
        settings.push_back(probe(app->rtu).card_enable_checks[row]);
        settings.push_back(probe(app->rtu).card_id_spins[row]);
    }
    for (QWidget* widget : settings) {
        // The class name tells which kind of widget failed, since the loop has no other name for
        // it.
        EXPECT_EQ(enabling_state(widget), c.settings) << widget->metaObject()->className();
    }
    EXPECT_EQ(enabling_state(probe(app->rtu).play_button), c.play);
    EXPECT_EQ(enabling_state(probe(app->rtu).stop_button), c.stop);
    for (int row = 0; row < 3; ++row) {
        for (QPushButton* relay : probe(app->rtu).manual_buttons[row]) {
            EXPECT_EQ(enabling_state(relay), c.manual) << "row " << row + 1;
        }
        EXPECT_EQ(enabling_state(probe(app->rtu).all_off_buttons[row]), c.manual);
    }
    EXPECT_EQ(enabling_state(probe(app->rtu).change_baud_button), c.manual);
    // The target rate has a column of its own. As a combo box it is "readonly" when enabled,
    // unlike the change button, and during a manual command it is locked while the port and baud
    // combos are not.
    EXPECT_EQ(enabling_state(probe(app->rtu).target_baud_combo), c.target);
}

// Values follow the struct: combos, settings, play, stop, manual, target. Stop is enabled only
// while a walk runs. A manual command locks play, the manual controls and the target rate but
// leaves the port selection and settings usable.
INSTANTIATE_TEST_SUITE_P(
    Modes, EnablingTest,
    ::testing::Values(EnablingCase{"idle", Mode::Idle, "readonly", "normal", "normal", "disabled",
                                   "normal", "readonly"},
                      EnablingCase{"walk_running", Mode::Walk, "disabled", "disabled", "disabled",
                                   "normal", "disabled", "disabled"},
                      EnablingCase{"walk_ended", Mode::WalkEnded, "readonly", "normal", "normal",
                                   "disabled", "normal", "readonly"},
                      EnablingCase{"baud_change_running", Mode::BaudChange, "disabled", "disabled",
                                   "disabled", "disabled", "disabled", "disabled"},
                      EnablingCase{"baud_change_ended", Mode::BaudChangeEnded, "readonly", "normal",
                                   "normal", "disabled", "normal", "readonly"},
                      // The walk's start is locked too: it would only answer with a dialog.
                      EnablingCase{"manual_command_running", Mode::ManualCommand, "readonly",
                                   "normal", "disabled", "disabled", "disabled", "disabled"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RtuTabTest, RowsAddedDuringAManualCommandCanStillBeAdded) {
    TabProbe::set_manual_controls(app->rtu, false);
    EXPECT_TRUE(probe(app->rtu).add_card_button->isEnabled());
    // click() does nothing on a disabled button, so the new row also proves that the button works
    // in this state.
    probe(app->rtu).add_card_button->click();
    EXPECT_EQ(probe(app->rtu).visible_card_count, 2);
}

// ---- the card list's wheel

QWheelEvent wheel(int delta) {
    // The position hardly matters because the event is sent straight to a widget. Only the
    // vertical angle delta is filled in, where a negative value means down and one usual wheel
    // notch is 120.
    const QPointF at(3, 3);
    return QWheelEvent(at, at, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
}

class CardListWheelTest : public AppTest {
  protected:
    // The base setup has to run first, because it provides the app used below. Eleven additions
    // make twelve rows, enough for the list to scroll once it is shown.
    void SetUp() override {
        AppTest::SetUp();
        for (int i = 0; i < 11; ++i) {
            app->rtu.add_rtu_card(true);
        }
        show_window();
        ASSERT_TRUE(wait_until([this] { return probe(app->rtu).manual_scrollbar->maximum() > 0; }));
        // Adding rows scrolls to the newest one, so the list is put back at the top to give the
        // tests a known start.
        probe(app->rtu).manual_scrollbar->setValue(0);
        // One step is a tenth of the visible height in whole pixels: a height of 305 gives 30. It
        // must not be zero, or a list that never moves would satisfy the comparisons.
        unit = probe(app->rtu).manual_canvas->viewport()->height() / 10;
        ASSERT_GT(unit, 0);
    }
    int unit = 0;
};

TEST_F(CardListWheelTest, WheelOverAnIdSpinBoxScrollsTheListAndKeepsTheId) {
    TextSpinBox* id = probe(app->rtu).card_id_spins[0];
    auto down = wheel(-120);
    // A spin box normally changes its value on the wheel. Here the event must go to the list
    // instead, or scrolling past a row would silently change its card ID.
    QApplication::sendEvent(id, &down);
    EXPECT_EQ(probe(app->rtu).manual_scrollbar->value(), unit);
    EXPECT_EQ(id->text(), QStringLiteral("1"));
    EXPECT_EQ(probe(app->rtu).card_id_vars[0].get(), QStringLiteral("1"));
    // The editor inside the spin box is covered too.
    auto again = wheel(-120);
    // The editor is a separate child widget that receives its own wheel events, so redirecting
    // those of the spin box alone would not be enough. The second step brings the list to two
    // units.
    QApplication::sendEvent(id->editor(), &again);
    EXPECT_EQ(probe(app->rtu).manual_scrollbar->value(), 2 * unit);
    EXPECT_EQ(id->text(), QStringLiteral("1"));
}

// Only the sign of the delta counts. -960, eight notches, moves one unit down; 0 moves nothing;
// +1, far less than a notch, still moves a whole unit back up to 0. The targets are different
// kinds of cells in different rows.
TEST_F(CardListWheelTest, OneUnitPerEventWhateverItsSizeAndNoneForZero) {
    QWidget* relay = probe(app->rtu).manual_buttons[1][3];
    auto big = wheel(-960);
    QApplication::sendEvent(relay, &big);
    EXPECT_EQ(probe(app->rtu).manual_scrollbar->value(), unit);
    auto zero = wheel(0);
    QApplication::sendEvent(relay, &zero);
    EXPECT_EQ(probe(app->rtu).manual_scrollbar->value(), unit);
    auto small_up = wheel(1);
    QApplication::sendEvent(probe(app->rtu).card_row_widgets[2][12], &small_up);
    EXPECT_EQ(probe(app->rtu).manual_scrollbar->value(), 0);
    auto on_check = wheel(-120);
    QApplication::sendEvent(probe(app->rtu).card_enable_checks[3], &on_check);
    EXPECT_EQ(probe(app->rtu).manual_scrollbar->value(), unit);
    EXPECT_TRUE(probe(app->rtu).card_enable_checks[3]->isChecked());
}

TEST_F(CardListWheelTest, RowsFrameIsExactlyAsWideAsTheList) {
    EXPECT_EQ(probe(app->rtu).manual_rows_frame->width(),
              probe(app->rtu).manual_canvas->viewport()->width());
    // The frame has to follow the list when the window grows. The new layout may arrive later
    // through the event loop, hence the wait.
    root->resize(root->width() + 200, root->height());
    ASSERT_TRUE(wait_until([this] {
        return probe(app->rtu).manual_rows_frame->width() ==
               probe(app->rtu).manual_canvas->viewport()->width();
    }));
}

// ---- port list and selections

class PortListTest : public AppTest {
  protected:
    // Builds the app itself instead of calling the base setup, so that the port list is in place
    // when the tab first reads it.
    void SetUp() override {
        // The list is shared with the app's options, so a test can change it later and the next
        // refresh sees the new names.
        ports =
            std::make_shared<std::vector<std::string>>(std::vector<std::string>{"COM3", "COM10"});
        make_app(test_options(ports));
    }
    QStringList choices() const {
        QStringList items;
        for (int i = 0; i < probe(app->rtu).port_combo->count(); ++i) {
            items << probe(app->rtu).port_combo->itemText(i);
        }
        return items;
    }
    std::shared_ptr<std::vector<std::string>> ports;
};

TEST_F(PortListTest, NamesInPlainCharacterOrderAndTheFirstChosen) {
    // The names are given as COM3, COM10 and come out reversed, because '1' sorts before '3' when
    // compared character by character. The preselected port is the first after sorting.
    EXPECT_EQ(choices(), (QStringList{"COM10", "COM3"}));
    EXPECT_EQ(probe(app->rtu).port_var.get(), QStringLiteral("COM10"));
    EXPECT_EQ(probe(app->rtu).port_combo->currentText(), QStringLiteral("COM10"));
    EXPECT_EQ(probe(app->rtu).status_var.get(), QStringLiteral("Listo: RS485 a 9600 baudios, 8E1"));
}

TEST_F(PortListTest, AChoiceSurvivesARefreshUntilItsPortGoes) {
    // COM3 is deliberately not the first name. After the refresh COM1 leads the list, so a refresh
    // that simply took the first entry would lose the choice.
    probe(app->rtu).port_var.set(QStringLiteral("COM3"));
    ports->push_back("COM1");
    probe(app->rtu).refresh_button->click();
    EXPECT_EQ(choices(), (QStringList{"COM1", "COM10", "COM3"}));
    EXPECT_EQ(probe(app->rtu).port_var.get(), QStringLiteral("COM3"));
    EXPECT_EQ(probe(app->rtu).port_combo->currentText(), QStringLiteral("COM3"));

    *ports = {"COM7", "COM5"};
    // COM3 is gone, so the choice falls to the first name in sorted order, COM5, and not to COM7,
    // which was supplied first.
    app->rtu.refresh_ports();
    EXPECT_EQ(probe(app->rtu).port_var.get(), QStringLiteral("COM5"));

    ports->clear();
    app->rtu.refresh_ports();
    EXPECT_TRUE(choices().isEmpty());
    // With no ports left the variable is emptied too, so the name of a vanished port does not
    // linger as the selection.
    EXPECT_EQ(probe(app->rtu).port_var.get(), QString());
    EXPECT_EQ(probe(app->rtu).status_var.get(),
              QStringLiteral("No se encontraron puertos seriales"));
}

TEST_F(PortListTest, APickInTheBaudListIsAnnouncedForTheNextCommand) {
    const int index = probe(app->rtu).baud_combo->findText(QStringLiteral("4800"));
    ASSERT_GE(index, 0);
    probe(app->rtu).baud_combo->setCurrentIndex(index);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // emits it to stand for the pick.
    emit probe(app->rtu).baud_combo->activated(index);
    EXPECT_EQ(probe(app->rtu).baud_var.get(), QStringLiteral("4800"));
    EXPECT_EQ(probe(app->rtu).status_var.get(),
              QStringLiteral(
                  "RS485 seleccionado: 4800 baudios, 8E1; se aplicara en el siguiente comando."));
}

TEST_F(PortListTest, TypingAnIdWritesTheRowValue) {
    // The variable takes the typed text as it is, even when it is no number, so whoever reads it
    // must be ready for that. Writing the variable updates the editor in turn.
    probe(app->rtu).card_id_spins[0]->editor()->setText(QStringLiteral("abc"));
    EXPECT_EQ(probe(app->rtu).card_id_vars[0].get(), QStringLiteral("abc"));
    probe(app->rtu).card_id_vars[0].set(QStringLiteral("7"));
    EXPECT_EQ(probe(app->rtu).card_id_spins[0]->text(), QStringLiteral("7"));
}

TEST_F(PortListTest, WatchersHearEveryWriteWhoeverWrites) {
    int heard = 0;
    probe(app->rtu).repeat_var.watch([&heard](bool) { ++heard; });
    // The click turns the initial true into false and counts as the first write.
    probe(app->rtu).repeat_check->click();
    EXPECT_FALSE(probe(app->rtu).repeat_var.get());
    EXPECT_EQ(heard, 1);
    // This write also changes the check box, whose own signal must not come back as another write:
    // the count goes to 2, not 3.
    probe(app->rtu).repeat_var.set(true);
    EXPECT_TRUE(probe(app->rtu).repeat_check->isChecked());
    EXPECT_EQ(heard, 2) << "a write from code is heard once, without an echo from the widget";
    probe(app->rtu).repeat_var.set(true);
    EXPECT_EQ(heard, 3) << "an unchanged value is still a write";
}

// ---- a build without the serial-port component

class MissingSerialPortTest : public AppTest {
  protected:
    void SetUp() override {
        AppOptions options = test_options();
        options.serial_available = false;
        // The lister fails the test if it is called at all. It still returns a name, which would
        // also show up as an entry in the port combo.
        options.list_ports = [] {
            ADD_FAILURE() << "no port is listed without a serial-port component";
            return std::vector<std::string>{"COM1"};
        };
        make_app(std::move(options));
    }
};

TEST_F(MissingSerialPortTest, StatusLineNamesTheComponentAndTheBuildCommand) {
    EXPECT_EQ(probe(app->rtu).port_combo->count(), 0);
    EXPECT_TRUE(probe(app->rtu).status_var.get().contains(serial_component_name()));
    EXPECT_TRUE(probe(app->rtu).status_var.get().contains(serial_component_build_command()));
    // Refreshing by hand must take the same path as the start and leave the lister alone.
    probe(app->rtu).refresh_button->click();
    EXPECT_EQ(probe(app->rtu).port_combo->count(), 0);
}

TEST_F(MissingSerialPortTest, WarningComesOneHundredMillisecondsAfterStart) {
    QElapsedTimer clock;
    clock.start();
    app->warn_if_serial_port_missing();
    // Checked straight after the call, before the event loop has run, so a dialog opened inside
    // the call itself would be caught.
    EXPECT_TRUE(dialogs.empty()) << "the warning waits for the window to be up";
    ASSERT_TRUE(wait_until([this] { return !dialogs.empty(); }, 2000));
    // The clock reports whole milliseconds, so the bound is one below 100 to allow for rounding.
    EXPECT_GE(clock.elapsed(), 99);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, DialogKind::Warning);
    EXPECT_EQ(dialogs[0].title, QStringLiteral("Dependencia necesaria"));
    // A blank line splits the text in two: an explanation, then the build command with nothing
    // around it.
    const QStringList parts = dialogs[0].text.split(QStringLiteral("\n\n"));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_TRUE(parts[0].contains(serial_component_name()));
    EXPECT_EQ(parts[1], serial_component_build_command());
    // Twice the delay, long enough for a second pending warning to appear.
    run_for(200);
    EXPECT_EQ(dialogs.size(), 1u) << "shown once";
}

// Nothing installed beside a program built without the component can add it: every text says
// the program was built without it and names what a new build needs.
TEST_F(MissingSerialPortTest, EveryTextSaysTheBuildLacksTheComponent) {
    // Read before the later steps, since they could replace the status line.
    const QString status = probe(app->rtu).status_var.get();
    app->warn_if_serial_port_missing();
    ASSERT_TRUE(wait_until([this] { return !dialogs.empty(); }, 2000));
    // Play has to answer with a dialog here. It comes second, after the warning, which is why
    // index 1 is read below.
    probe(app->rtu).play_button->click();
    ASSERT_EQ(dialogs.size(), 2u);
    const QString warning = dialogs[0].text;
    for (const QString& text : {status, warning, dialogs[1].text}) {
        EXPECT_TRUE(text.contains(QStringLiteral("compilo sin el componente de puerto serie")))
            << text.toStdString();
        // Case is ignored because the phrase may open a sentence in one text and sit inside one in
        // another.
        EXPECT_TRUE(text.contains(QStringLiteral("vuelva a compilar"), Qt::CaseInsensitive))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("libqt6serialport6")))
            << "a run-time package cannot add the component to this build";
    }
#if defined(Q_OS_LINUX)
    // The command names the development package, which a build needs, in contrast to the run-time
    // package ruled out above.
    EXPECT_EQ(serial_component_build_command(),
              QStringLiteral("sudo apt-get install qt6-serialport-dev"));
#endif
#if !VELQUOR_HAVE_SERIALPORT
    // What the port's own open error says in such a build, the warning says too. (Nothing is
    // opened: this build has no serial code at all.)
    try {
        // The call is expected to throw, so the next line is reached only if it returns.
        rtu::open_serial_port("COM3", 9600);
        ADD_FAILURE() << "a build without the component opened a port";
    } catch (const SerialPortError& error) {
        // Keeps what follows the first ": ", so "A: B: C" gives "B: C". Without a separator the
        // result is empty, and every text contains an empty string, so emptiness is checked first.
        const QString reason = QString::fromUtf8(error.what()).section(QStringLiteral(": "), 1);
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_TRUE(warning.contains(reason, Qt::CaseInsensitive))
            << warning.toStdString() << " / " << reason.toStdString();
    }
#endif
}

TEST_F(RtuTabTest, NoWarningWhenTheSerialPortComponentIsThere) {
    app->warn_if_serial_port_missing();
    // Three times the delay of the warning, so one that was merely late would still be noticed.
    run_for(300);
    EXPECT_TRUE(dialogs.empty());
}

}  // namespace
}  // namespace velquor::app::testing
