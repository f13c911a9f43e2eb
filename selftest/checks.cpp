// The self-test's checks, step by step. Each step drives the window only through the operations
// its controls call, then compares what a user would see with fixed expectations.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>

#include "app/inputs/inputs_tab.h"
#include "app/outputs/outputs_tab.h"
#include "app/widgets/text_spin_box.h"
#include "app/window/communication_tester_app.h"
#include "app/window/tab_probe.h"
#include "commands/velquor_input_commands.h"
#include "selftest/expect.h"
#include "selftest/session.h"

namespace velquor::communication_selftest {

using app::TabProbe;
namespace {

// The states enabling() results are compared with. A usable combo box is expected as READONLY (a
// choice can be picked but not typed), a usable button or spin box as NORMAL, so the two are not
// interchangeable when a new expectation is written.
const QString NORMAL = QStringLiteral("normal");
const QString READONLY = QStringLiteral("readonly");
const QString DISABLED = QStringLiteral("disabled");

QStringList tab_titles(const QTabWidget& notebook) {
    QStringList titles;
    for (int i = 0; i < notebook.count(); ++i) {
        titles << notebook.tabText(i);
    }
    return titles;
}

// The title carries the program's version, so a version change has to be made in this text too or
// the first step fails.
void check_window_title(Session& s) {
    expect_eq(QStringLiteral("window title"), s.root.windowTitle(),
              QStringLiteral("Velquor Communication Tester 2.7.4"));
}

// A Qt image that could not be loaded is a null image and raises nothing by itself, so the absence
// of a picture has to be asked for with isNull().
void check_brand_images(Session& s) {
    expect_true(QStringLiteral("logo_image present"), !s.app.logo_image.isNull());
    expect_true(QStringLiteral("app_icon_image present"), !s.app.app_icon_image.isNull());
}

// Titles are compared in tab order, not as a set. Later steps select tabs by position (1 for the
// Ethernet outputs, 2 for the Ethernet inputs), so a moved tab shows up here first.
void check_notebook_tabs(Session& s) {
    expect_eq(QStringLiteral("notebook tab titles"),
              tab_titles(required(s.app.notebook, "notebook")),
              QStringList{QStringLiteral("RTU · Salidas"), QStringLiteral("Ethernet · Salidas"),
                          QStringLiteral("Ethernet · Entradas")});
}

void check_rtu_card_rows(Session& s) {
    expect_eq(QStringLiteral("visible_card_count"), probe(s.app.rtu).visible_card_count, 1);
}

// ---- the Ethernet outputs tab

QString described(const OutputsCall& call) {
    // The three texts go in through one arg() call, which fills the places in a single pass: a
    // "%1" inside a command would stay as it is. Quotes mark a command that is present, so an
    // empty one reads "" and a missing one reads none. A recorded relay command becomes: action
    // "raw", bit none, command "RELAY 8 ON".
    return QStringLiteral("action \"%1\", bit %2, command %3")
        .arg(call.action, call.bit ? QString::number(*call.bit) : QStringLiteral("none"),
             call.command ? QLatin1Char('"') + *call.command + QLatin1Char('"')
                          : QStringLiteral("none"));
}

// Turns the calls into text so that two recordings compare as string lists, where a difference in
// number, order or any field counts, and a failure can be read.
QStringList described(const std::vector<OutputsCall>& calls) {
    QStringList out;
    for (const OutputsCall& call : calls) {
        out << described(call);
    }
    return out;
}

// Compares the whole recording since the recorder was put in place. No step empties it, so the
// expected list must also hold the calls of earlier steps.
void expect_outputs_recorded(Session& s, const std::vector<OutputsCall>& expected) {
    expect_eq(QStringLiteral("outputs recorder"), described(s.outputs_recorder),
              described(expected));
}

// Has to run before any step changes the protocol: the next step already moves the port away from
// 502.
void check_outputs_defaults(Session& s) {
    auto& t = s.app.outputs;
    expect_eq(QStringLiteral("network_protocol_var"), probe(t).network_protocol_var.get(),
              QStringLiteral("Modbus TCP"));
    expect_eq(QStringLiteral("tcp_port_var"), probe(t).tcp_port_var.get(), QStringLiteral("502"));
}

// Switches to the text protocol and looks at everything that should follow from it: the host typed
// before the switch stays, the port goes from 502 to 5000, the unit id is locked and the text
// command controls open. Setting the variable is followed by an explicit call of the selection
// handler, which does the switch's work.
void check_outputs_text_protocol(Session& s) {
    auto& t = s.app.outputs;
    required(s.app.notebook, "notebook").setCurrentIndex(1);
    probe(t).tcp_host_var.set(QStringLiteral("192.168.0.77"));
    probe(t).network_protocol_var.set(QStringLiteral("TCP de texto"));
    TabProbe::network_selection_changed(t);
    // Pending layout and visibility work is let through first, because the positions and the
    // hidden frame are looked at further down.
    process_pending_ui_work();
    expect_eq(QStringLiteral("tcp_host_var"), probe(t).tcp_host_var.get(),
              QStringLiteral("192.168.0.77"));
    expect_eq(QStringLiteral("tcp_port_var"), probe(t).tcp_port_var.get(), QStringLiteral("5000"));
    expect_eq(QStringLiteral("tcp_unit_id_spin"),
              enabling(required(probe(t).tcp_unit_id_spin, "tcp_unit_id_spin")), DISABLED);
    expect_eq(QStringLiteral("raw_send_button"),
              enabling(required(probe(t).raw_send_button, "raw_send_button")), NORMAL);
    expect_eq(QStringLiteral("command_combo"),
              enabling(required(probe(t).command_combo, "command_combo")), READONLY);
    const QWidget& frame = required(probe(t).text_commands_frame, "text_commands_frame");
    expect_eq(QStringLiteral("title of text_commands_frame"), frame_title(frame),
              QStringLiteral("Comandos TCP de texto · salidas de relés"));
    expect_eq(QStringLiteral("command_send_button"),
              widget_text(required(probe(t).command_send_button, "command_send_button")),
              QStringLiteral("Enviar comando"));
    // Vertical positions grow downwards, so the smaller number is the higher widget. Equal tops
    // fail as well: 120 against 120 is not above. Both numbers go into the failure text, since a
    // bare "not above" would not tell how the layout moved.
    const int frame_top = top_edge(frame);
    const int play_top = top_edge(required(probe(t).tcp_play_button, "tcp_play_button"));
    if (frame_top >= play_top) {
        throw CheckFailed(QStringLiteral("text_commands_frame above tcp_play_button\ntop edges: "
                                         "text_commands_frame %1, tcp_play_button %2")
                              .arg(frame_top)
                              .arg(play_top)
                              .toStdString());
    }
    // The command previewed at this point is PING, which takes no relay number, so the relay
    // choice must be locked even though the text protocol is active.
    expect_eq(QStringLiteral("command_relay_combo"),
              enabling(required(probe(t).command_relay_combo, "command_relay_combo")), DISABLED);
    expect_eq(QStringLiteral("command_preview_var"), probe(t).command_preview_var.get(),
              QStringLiteral("PING"));
    expect_true(QStringLiteral("raw_advanced_frame hidden"),
                !shown(required(probe(t).raw_advanced_frame, "raw_advanced_frame")));
}

// Puts a recording function where the tab starts a manual command, so the sends of later steps end
// up in the session's list. It must be in place before the first send step. The function holds the
// session by reference, so the session has to outlive every call the tab may make to it.
void install_outputs_recorder(Session& s) {
    TabProbe::replace_manual_command_start(
        s.app.outputs,
        [&s](const QString& action, std::optional<int> bit, std::optional<QString> command) {
            s.outputs_recorder.push_back({action, bit, std::move(command)});
        });
}

// The relay number is set after the handler has run and the preview is read straight away, so the
// preview must follow the variable itself, without another handler call or event processing.
void check_relay_command_preview(Session& s) {
    auto& t = s.app.outputs;
    probe(t).command_choice_var.set(QStringLiteral("Activar un rele"));
    TabProbe::command_selection_changed(t);
    probe(t).command_relay_var.set(QStringLiteral("8"));
    expect_eq(QStringLiteral("command_preview_var"), probe(t).command_preview_var.get(),
              QStringLiteral("RELAY 8 ON"));
    expect_eq(QStringLiteral("command_relay_combo"),
              enabling(required(probe(t).command_relay_combo, "command_relay_combo")), READONLY);
    // Choosing a command and previewing it must not send it: the recording is still empty.
    expect_outputs_recorded(s, {});
}

// Sends what the previous step left selected, so it cannot run alone. The whole text travels as
// the command of a "raw" action and no bit is given; exactly one entry must result, which later
// steps count on.
void check_relay_command_sent(Session& s) {
    s.app.outputs.send_selected_tcp_command();
    expect_outputs_recorded(s,
                            {{QStringLiteral("raw"), std::nullopt, QStringLiteral("RELAY 8 ON")}});
}

// Choosing the mask command swaps which argument can be edited: the mask opens and the relay
// number, open in the relay step, is locked again. The mask text 85 goes into the command as
// written, giving "MASK 85".
void check_mask_command_preview(Session& s) {
    auto& t = s.app.outputs;
    probe(t).command_choice_var.set(QStringLiteral("Aplicar mascara de salidas"));
    TabProbe::command_selection_changed(t);
    probe(t).command_mask_var.set(QStringLiteral("85"));
    expect_eq(QStringLiteral("command_preview_var"), probe(t).command_preview_var.get(),
              QStringLiteral("MASK 85"));
    expect_eq(QStringLiteral("command_mask_spin"),
              enabling(required(probe(t).command_mask_spin, "command_mask_spin")), NORMAL);
    expect_eq(QStringLiteral("command_relay_combo"),
              enabling(required(probe(t).command_relay_combo, "command_relay_combo")), DISABLED);
}

// Relies on the mask command still being chosen. An emptied field must give the message and not a
// command without its argument, "MASK " with nothing after it.
void check_empty_mask_preview(Session& s) {
    auto& t = s.app.outputs;
    probe(t).command_mask_var.set(QString());
    expect_eq(QStringLiteral("command_preview_var"), probe(t).command_preview_var.get(),
              QStringLiteral("Valor no valido"));
}

void check_advanced_command_shown(Session& s) {
    auto& t = s.app.outputs;
    // Replaces the empty mask of the previous step with a valid one, so that later refusals to
    // send cannot come from an invalid mask.
    probe(t).command_mask_var.set(QStringLiteral("255"));
    // The variable is set before the toggle handler is called, in the order a click on the check
    // box would give. The same frame was expected hidden when the text protocol was first chosen.
    probe(t).command_advanced_var.set(true);
    TabProbe::toggle_advanced_command(t);
    process_pending_ui_work();
    expect_true(QStringLiteral("raw_advanced_frame shown"),
                shown(required(probe(t).raw_advanced_frame, "raw_advanced_frame")));
}

// The way back from the text protocol. A new host is set before the switch so that the comparison
// shows this value surviving it, while the port returns to 502 and the unit id and free send trade
// places: one opens, the other locks.
void check_outputs_back_to_modbus(Session& s) {
    auto& t = s.app.outputs;
    probe(t).tcp_host_var.set(QStringLiteral("192.168.0.99"));
    probe(t).network_protocol_var.set(QStringLiteral("Modbus TCP"));
    TabProbe::network_selection_changed(t);
    expect_eq(QStringLiteral("tcp_host_var"), probe(t).tcp_host_var.get(),
              QStringLiteral("192.168.0.99"));
    expect_eq(QStringLiteral("tcp_port_var"), probe(t).tcp_port_var.get(), QStringLiteral("502"));
    expect_eq(QStringLiteral("tcp_unit_id_spin"),
              enabling(required(probe(t).tcp_unit_id_spin, "tcp_unit_id_spin")), NORMAL);
    expect_eq(QStringLiteral("raw_send_button"),
              enabling(required(probe(t).raw_send_button, "raw_send_button")), DISABLED);
    expect_eq(QStringLiteral("command_combo"),
              enabling(required(probe(t).command_combo, "command_combo")), DISABLED);
}

// Calls the send operation directly, so the operation itself must decline under Modbus TCP; locked
// controls alone would not pass. The one entry expected is the relay command sent earlier.
void check_no_send_under_modbus(Session& s) {
    s.app.outputs.send_selected_tcp_command();
    expect_eq(QStringLiteral("outputs recorder entries"), int(s.outputs_recorder.size()), 1);
}

// Sets no host of its own: the address compared was typed before the switch to Modbus TCP and must
// have survived both switches. The step also leaves the text protocol active, which the relay walk
// steps need, because under Modbus TCP the free send is locked anyway and its lock would prove
// nothing.
void check_host_kept_on_protocol_switch(Session& s) {
    auto& t = s.app.outputs;
    probe(t).network_protocol_var.set(QStringLiteral("TCP de texto"));
    TabProbe::network_selection_changed(t);
    expect_eq(QStringLiteral("tcp_host_var"), probe(t).tcp_host_var.get(),
              QStringLiteral("192.168.0.99"));
}

// Applies the lock of a relay walk without starting one. The mask command is the last one chosen,
// so its spin box would be open otherwise and its DISABLED state comes from the lock. The lock
// stays on until the step that ends the walk.
void check_walk_locks_the_controls(Session& s) {
    auto& t = s.app.outputs;
    TabProbe::set_tcp_sequence_controls(t, true);
    expect_eq(QStringLiteral("network_protocol_combo"),
              enabling(required(probe(t).network_protocol_combo, "network_protocol_combo")),
              DISABLED);
    expect_eq(QStringLiteral("command_send_button"),
              enabling(required(probe(t).command_send_button, "command_send_button")), DISABLED);
    expect_eq(QStringLiteral("command_mask_spin"),
              enabling(required(probe(t).command_mask_spin, "command_mask_spin")), DISABLED);
}

// The text protocol is active and the mask is valid, so the lock set by the earlier step is what
// must stop this send. The count therefore stays at the one entry from the relay command.
void check_no_send_during_walk(Session& s) {
    s.app.outputs.send_selected_tcp_command();
    expect_eq(QStringLiteral("outputs recorder entries"), int(s.outputs_recorder.size()), 1);
}

// The tab offers no network-route selector at all; what remains to see is the locked free send.
void check_no_route_and_raw_send_locked(Session& s) {
    auto& t = s.app.outputs;
    expect_eq(QStringLiteral("raw_send_button"),
              enabling(required(probe(t).raw_send_button, "raw_send_button")), DISABLED);
}

// Releases the lock and expects each control in its own usable state, not one common state: the
// protocol choice returns to READONLY, the buttons to NORMAL. The free send opens because the text
// protocol is still active.
void check_walk_end_unlocks_the_controls(Session& s) {
    auto& t = s.app.outputs;
    TabProbe::set_tcp_sequence_controls(t, false);
    expect_eq(QStringLiteral("network_protocol_combo"),
              enabling(required(probe(t).network_protocol_combo, "network_protocol_combo")),
              READONLY);
    expect_eq(QStringLiteral("raw_send_button"),
              enabling(required(probe(t).raw_send_button, "raw_send_button")), NORMAL);
    expect_eq(QStringLiteral("command_send_button"),
              enabling(required(probe(t).command_send_button, "command_send_button")), NORMAL);
}

// ---- the Ethernet inputs tab

QStringList input_command_labels() {
    // The expected list is built from the command table itself, so adding or reordering a query
    // there needs no change here. What is checked is that the combo box offers the table's labels
    // completely and in its order.
    QStringList labels;
    for (const InputCommand& command : INPUT_COMMANDS) {
        // The label is passed with its length, so it needs no terminating zero, and its bytes are
        // decoded as UTF-8, which keeps accented letters intact.
        labels << QString::fromUtf8(command.label.data(), static_cast<int>(command.label.size()));
    }
    return labels;
}

// Like its outputs counterpart, this compares everything recorded so far, copied into a
// QStringList so that both sides have the same type.
void expect_inputs_recorded(Session& s, const QStringList& expected) {
    expect_eq(QStringLiteral("inputs recorder"),
              QStringList(s.inputs_recorder.begin(), s.inputs_recorder.end()), expected);
}

// Eight indicators are required here because the last step reads them by position, up to index 7.
void check_inputs_defaults(Session& s) {
    auto& t = s.app.inputs;
    expect_eq(QStringLiteral("input_protocol_var"), probe(t).input_protocol_var.get(),
              QStringLiteral("Modbus TCP"));
    expect_eq(QStringLiteral("input_indicators count"), int(probe(t).input_indicators.size()), 8);
    expect_eq(QStringLiteral("values of input_protocol_combo"),
              combo_values(required(probe(t).input_protocol_combo, "input_protocol_combo")),
              QStringList{QStringLiteral("Modbus TCP"), QStringLiteral("TCP de texto")});
}

// Under the text protocol the command frame takes over from the read button: the frame must be
// shown and the button taken out of its place. The step back to Modbus TCP expects the reverse.
// Pending work is let through before looking.
void check_inputs_text_protocol(Session& s) {
    auto& t = s.app.inputs;
    required(s.app.notebook, "notebook").setCurrentIndex(2);
    probe(t).input_protocol_var.set(QStringLiteral("TCP de texto"));
    TabProbe::input_protocol_changed(t);
    process_pending_ui_work();
    expect_eq(QStringLiteral("input_port_var"), probe(t).input_port_var.get(),
              QStringLiteral("5000"));
    expect_eq(QStringLiteral("input_unit_entry"),
              enabling(required(probe(t).input_unit_entry, "input_unit_entry")), DISABLED);
    const QWidget& frame =
        required(probe(t).input_text_commands_frame, "input_text_commands_frame");
    expect_eq(QStringLiteral("title of input_text_commands_frame"), frame_title(frame),
              QStringLiteral("Comandos TCP de texto · entradas digitales"));
    expect_true(QStringLiteral("input_text_commands_frame shown"), shown(frame));
    expect_true(QStringLiteral("input_read_button not placed"),
                !placed(required(probe(t).input_read_button, "input_read_button")));
}

// Runs before any query is chosen, so PING here is the preview the tab has on its own.
void check_input_command_list(Session& s) {
    auto& t = s.app.inputs;
    expect_eq(QStringLiteral("values of input_command_combo"),
              combo_values(required(probe(t).input_command_combo, "input_command_combo")),
              input_command_labels());
    expect_eq(QStringLiteral("input_command_preview_var"), probe(t).input_command_preview_var.get(),
              QStringLiteral("PING"));
}

// Works as on the outputs tab, but each entry is just the command text. The session is again held
// by reference and must outlive the tab's use of the function.
void install_inputs_recorder(Session& s) {
    TabProbe::replace_text_command_start(
        s.app.inputs, [&s](const QString& command) { s.inputs_recorder.push_back(command); });
}

// The guided query's preview and whether its input number can be picked.
void expect_query_preview(app::InputsTab& t, const QString& preview, const QString& number_combo) {
    expect_eq(QStringLiteral("input_command_preview_var"), probe(t).input_command_preview_var.get(),
              preview);
    expect_eq(QStringLiteral("input_command_number_combo"),
              enabling(required(probe(t).input_command_number_combo, "input_command_number_combo")),
              number_combo);
}

// Here the number is set before the handler is called, so the handler must build "GET 8" from a
// number already there. Nothing may be recorded yet.
void check_single_input_preview(Session& s) {
    auto& t = s.app.inputs;
    probe(t).input_command_choice_var.set(QStringLiteral("Consultar una entrada"));
    probe(t).input_command_number_var.set(QStringLiteral("8"));
    TabProbe::input_command_selection_changed(t);
    expect_query_preview(t, QStringLiteral("GET 8"), READONLY);
    expect_inputs_recorded(s, {});
}

// Sends the query left by the previous step; the recording must hold that one text and nothing
// else.
void check_single_input_sent(Session& s) {
    s.app.inputs.send_selected_input_command();
    expect_inputs_recorded(s, {QStringLiteral("GET 8")});
}

// The input number is still 8 from the earlier query, yet it must not appear in the preview:
// STATUS takes no argument, so the number choice is locked too.
void check_status_query_preview(Session& s) {
    auto& t = s.app.inputs;
    probe(t).input_command_choice_var.set(QStringLiteral("Consultar estado de entradas"));
    TabProbe::input_command_selection_changed(t);
    expect_query_preview(t, QStringLiteral("STATUS"), DISABLED);
}

// Hiding and placing again take effect at once: nothing pending is processed before looking.
void check_inputs_back_to_modbus(Session& s) {
    auto& t = s.app.inputs;
    probe(t).input_protocol_var.set(QStringLiteral("Modbus TCP"));
    TabProbe::input_protocol_changed(t);
    expect_true(QStringLiteral("input_text_commands_frame hidden"),
                !shown(required(probe(t).input_text_commands_frame, "input_text_commands_frame")));
    expect_true(QStringLiteral("input_read_button placed"),
                placed(required(probe(t).input_read_button, "input_read_button")));
}

// The mask 129 is 128 + 1, so bits 0 and 7 are set. Bit 0 belongs to DI1 and bit 7 to DI8, which
// makes both ends of the row active; DI2, bit 1, shows that a clear bit is painted as inactive.
void check_input_indicators_painted(Session& s) {
    auto& t = s.app.inputs;
    TabProbe::set_input_mask(t, 129);
    // The return type is spelled out so that the lambda gives back a reference; without it the
    // label would be returned by value, and a QLabel cannot be copied.
    const auto indicator = [&t](int bit) -> const QLabel& {
        // The size is tested before indexing, so a row that is too short becomes a failed check
        // naming the indicator (index 7 gives DI8) and not an access past the end.
        if (bit >= int(probe(t).input_indicators.size())) {
            throw CheckFailed("input indicator DI" + std::to_string(bit + 1) + " does not exist");
        }
        return required(probe(t).input_indicators[bit], "input indicator");
    };
    expect_eq(QStringLiteral("DI1"), widget_text(indicator(0)), QStringLiteral("ON · ACTIVA"));
    expect_eq(QStringLiteral("DI8"), widget_text(indicator(7)), QStringLiteral("ON · ACTIVA"));
    expect_eq(QStringLiteral("DI2"), widget_text(indicator(1)), QStringLiteral("OFF · INACTIVA"));
}

}  // namespace

// Builds the table of steps without running any: each entry has its number, its title and the
// function to call. The steps share one session and build on what earlier ones left (chosen tab,
// protocol, command, recordings, lock), so they must run in this order on the same session. A
// recorder step comes before the sends it captures, for example 7 before 9 and 23 before 25. A new
// step that sends an output command in between also changes the counts expected in 14 and 17.
std::vector<Check> standard_checks() {
    return {
        {1, QStringLiteral("window title"), check_window_title},
        {2, QStringLiteral("brand images loaded"), check_brand_images},
        {3, QStringLiteral("notebook tabs"), check_notebook_tabs},
        {4, QStringLiteral("RTU card rows at start"), check_rtu_card_rows},
        {5, QStringLiteral("Ethernet outputs defaults"), check_outputs_defaults},
        {6, QStringLiteral("Ethernet outputs on the text protocol"), check_outputs_text_protocol},
        {7, QStringLiteral("outputs recorder in place"), install_outputs_recorder},
        {8, QStringLiteral("relay command preview"), check_relay_command_preview},
        {9, QStringLiteral("relay command sent"), check_relay_command_sent},
        {10, QStringLiteral("mask command preview"), check_mask_command_preview},
        {11, QStringLiteral("empty mask preview"), check_empty_mask_preview},
        {12, QStringLiteral("free command shown"), check_advanced_command_shown},
        {13, QStringLiteral("Ethernet outputs back on Modbus TCP"), check_outputs_back_to_modbus},
        {14, QStringLiteral("no text command under Modbus TCP"), check_no_send_under_modbus},
        {15, QStringLiteral("host kept on a protocol switch"), check_host_kept_on_protocol_switch},
        {16, QStringLiteral("relay walk locks the controls"), check_walk_locks_the_controls},
        {17, QStringLiteral("no text command during a relay walk"), check_no_send_during_walk},
        {18, QStringLiteral("no route selector; free send locked"),
         check_no_route_and_raw_send_locked},
        {19, QStringLiteral("relay walk end unlocks the controls"),
         check_walk_end_unlocks_the_controls},
        {20, QStringLiteral("Ethernet inputs defaults"), check_inputs_defaults},
        {21, QStringLiteral("Ethernet inputs on the text protocol"), check_inputs_text_protocol},
        {22, QStringLiteral("input query list"), check_input_command_list},
        {23, QStringLiteral("inputs recorder in place"), install_inputs_recorder},
        {24, QStringLiteral("single input query preview"), check_single_input_preview},
        {25, QStringLiteral("single input query sent"), check_single_input_sent},
        {26, QStringLiteral("input status query preview"), check_status_query_preview},
        {27, QStringLiteral("Ethernet inputs back on Modbus TCP"), check_inputs_back_to_modbus},
        {28, QStringLiteral("input indicators painted"), check_input_indicators_painted},
    };
}

}  // namespace velquor::communication_selftest
