// The "Ethernet · Salidas" tab's page, frame by frame: protocol, destination, the text commands,
// the walk's settings, the manual actions, start and stop, counters, status line and the Ethernet
// log.
#include "app/outputs/outputs_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <array>
#include <utility>

#include "app/kit/tab_widgets.h"
#include "app/kit/traffic_view.h"
#include "app/widgets/bindings.h"
#include "app/widgets/grid_place.h"
#include "app/widgets/page_keys.h"
#include "app/widgets/style.h"
#include "app/widgets/text_line.h"
#include "app/widgets/text_spin_box.h"
#include "commands/velquor_commands.h"

namespace velquor::app {

namespace {

// Builds the page of the Ethernet outputs tab and connects its widgets to the tab's bound values
// and operations. build() calls _build_tcp_ui(), which creates the frames from top to bottom, sets
// their first state and only then starts watching the destination. What the user types goes into
// bound values, and the operations read those values, not the widgets; results return to the page
// the same way. Controls that send a command or start the walk open an ActionFocus::Starter before
// the operation runs. The order of building matters, because key bindings, refreshes and watchers
// use widgets that must exist by then.
QStringList command_labels() {
    QStringList labels;
    for (const Command& command : COMMANDS) {
        labels << from_view(command.label);
    }
    return labels;
}

// A one-line entry `chars` characters wide at least.
QLineEdit* entry(QWidget* parent, int chars) {
    auto* edit = new QLineEdit(parent);
    // Pixels, from the font's character width plus 12: at 7 pixels a character, 18 characters give
    // 7 * 18 + 12 = 138. It is a minimum, so the layout may still widen the entry.
    edit->setMinimumWidth(char_width(edit) * chars + 12);
    return edit;
}

}  // namespace

// The host is kept by reference and must outlive the tab. No widget exists yet: only values are
// set here, and build() makes the widgets that show them.
OutputsTab::OutputsTab(TabHost& host) : host_(host) {
    network_protocol_var.set(QLatin1String(MODBUS_TCP));
    network_previous_protocol = QLatin1String(MODBUS_TCP);
    // One port for each protocol, under the same strings network_protocol_var holds. The ports are
    // kept as text because tcp_port_var is text too.
    network_ports = {{QLatin1String(MODBUS_TCP), QString::number(TCP_DEFAULT_PORT)},
                     {QLatin1String(TEXT_TCP), QString::number(TEXT_TCP_DEFAULT_PORT)}};
    // The choice is stored as a label, not as an index. build_command() later receives this same
    // text, so it has to be a label from COMMANDS, and front() needs that table to have at least
    // one entry.
    command_choice_var.set(from_view(COMMANDS.front().label));
    // The real start until someone replaces it.
    _start_tcp_manual_command = [this](const QString& action, std::optional<int> bit,
                                       std::optional<QString> command) {
        // The hook captures the tab, so a copy of it must not be called after the tab is gone. The
        // manual actions call the hook, not this method, which lets a replacement see each action
        // before a thread is started.
        _launch_tcp_manual_command(action, bit, std::move(command));
    };
}

// ---- layout

QString OutputsTab::title() const {
    return QStringLiteral("Ethernet · Salidas");
}

// The page comes first: the Return bindings below are given widgets that _build_tcp_ui() creates.
void OutputsTab::build(QWidget* content) {
    _build_tcp_ui(content);
    auto* keys = new PageKeys(content);
    // Escape acts through the button, so it does nothing while no walk can be stopped. The button
    // starts disabled and is enabled when a walk starts.
    keys->on_key(Qt::Key_Escape, [this] { press_if_enabled(tcp_stop_button); });
    // Return in the card's address reads it, as its read button does.
    press_on_return(tcp_host_entry, tcp_read_button);
    press_on_return(tcp_port_spin, tcp_read_button);
}

// Gives each part its own grid row. The frame builders also fill the member pointers, so the two
// refresh calls and the watchers have to stay after the last of them.
void OutputsTab::_build_tcp_ui(QWidget* content) {
    const auto [main, grid] = tab_page(content);
    focus_.set_page(main);

    const Gaps below{0, 0, 0, 8};
    place(grid, _build_protocol_frame(main), 0, 0, below);
    place(grid, _build_destination_frame(main), 1, 0, below);
    place(grid, _build_text_commands_frame(main), 2, 0, below);
    place(grid, _build_walk_frame(main), 3, 0, below);
    place(grid, _build_manual_frame(main), 4, 0);
    place(grid, _build_start_stop(main), 5, 0, Gaps{0, 0, 8, 8}, Qt::AlignHCenter);
    place(grid, _build_status_frame(main), 6, 0);

    // Row 7: the status line, as wide as the page, whatever it says; row 8 stays empty.
    auto* status = new TextLine(main);
    set_named_style(status, "Status");
    bind(status, tcp_status_var);
    place(grid, status, 7, 0, Gaps{0, 0, 7, 3}, Qt::AlignVCenter);

    // Row 9: the Ethernet log.
    tcp_log = new LogPane(main);
    // The pane only reports the request; the tab does the saving, because the result also goes to
    // its status line and log.
    tcp_log->on_save_requested([this] { save_tcp_log(); });
    place(grid, tcp_log, 9, 0, {}, Qt::AlignHCenter);

    // Row 10: the traffic of both Ethernet tabs, closed at first.
    traffic_view = new TrafficView(main, host_.ethernet_traffic());
    traffic_view->on_save_requested([this] { save_tcp_traffic(); });
    place(grid, traffic_view, 10, 0, Gaps{0, 0, 6, 0}, Qt::AlignHCenter);

    // Row 11: the note.
    place(grid,
          label(QStringLiteral("Modbus: coils 00001-00008. TCP texto: puerto inicial 5000, sin "
                               "Unit ID. Cada escritura manual/secuencia se verifica por lectura. "
                               "La prueba activa salidas reales."),
                main),
          11, 0, Gaps{0, 0, 6, 0}, LEFT);

    _update_network_controls(false);
    // Paints the relay buttons from tcp_mask. Before _build_manual_frame() has run, the list of
    // buttons would be empty and nothing would be painted.
    _refresh_tcp_buttons();
    // Host, port and protocol say which card is meant, so an edit to one of them can leave the
    // page showing another card's state. The unit ID and the timeout are not watched. Registered
    // last, the watchers do not react to writes made while the page is built.
    for (BoundText* where : {&tcp_host_var, &tcp_port_var, &network_protocol_var}) {
        where->watch([this](const QString&) {
            // Tested before and after follow(), so _outdate_relays() runs once, when the display
            // stops being current, and not at each further keystroke. Once outdated, this branch
            // is skipped, so typing the old address again does not make the display current here.
            if (relays_shown_.current()) {
                relays_shown_.follow(_tcp_destination());
                if (!relays_shown_.current()) {
                    _outdate_relays();
                }
            }
            // The health text has a state of its own and may be outdated at another moment than
            // the relays. Its line is marked after each follow(), whatever the outcome.
            if (health_shown_.current()) {
                health_shown_.follow(_tcp_destination());
                health_shown_.mark(tcp_health_line);
            }
        });
    }
}

QWidget* OutputsTab::_build_protocol_frame(QWidget* parent) {
    QGroupBox* frame = titled_frame(QStringLiteral("Tipo de comunicacion"), parent);
    QGridLayout* g = frame_grid(frame);
    place(g, label(QStringLiteral("Protocolo:"), frame), 0, 0, {}, LEFT);
    network_protocol_combo = pick_list(network_protocol_choices(), frame, 19);
    bind(network_protocol_combo, network_protocol_var);
    // The switch follows a pick in the list (the same entry included), not writes of the value.
    QObject::connect(network_protocol_combo, &QComboBox::activated, this,
                     [this] { _network_selection_changed(); });
    place(g, network_protocol_combo, 0, 1, Gaps{6, 14, 0, 0});
    place(g, label(QStringLiteral("Conexion: Ethernet"), frame), 0, 2, Gaps{0, 14, 0, 0}, LEFT);
    place(g, label(QStringLiteral("Tarjeta actual: 8 salidas de rele"), frame), 0, 4, {}, LEFT);
    place(g,
          label(QStringLiteral("Usa la IP real de la tarjeta. No cambia la IP ni las rutas de la "
                               "PC o de la tarjeta."),
                frame),
          1, 0, Gaps{0, 0, 6, 0}, LEFT, 1, 5);
    // The empty last column takes the spare width, which keeps the controls together at the left.
    g->setColumnStretch(5, 1);
    return frame;
}

QWidget* OutputsTab::_build_destination_frame(QWidget* parent) {
    QGroupBox* frame = titled_frame(QStringLiteral("Destino de red"), parent);
    QGridLayout* g = frame_grid(frame);
    place(g, label(QStringLiteral("Direccion IP / host:"), frame), 0, 0, {}, LEFT);
    tcp_host_entry = entry(frame, 18);
    bind(tcp_host_entry, tcp_host_var);
    place(g, tcp_host_entry, 0, 1, Gaps{6, 14, 0, 0}, LEFT);
    // The helper gets the grid and the three values and returns the spins. They are kept as
    // members because code outside this method needs them: build() ties Return to the port spin.
    const DestinationSpins spins =
        place_destination_spins(g, frame, tcp_port_var, tcp_unit_id_var, tcp_timeout_var);
    tcp_port_spin = spins.port;
    tcp_unit_id_spin = spins.unit_id;
    tcp_timeout_spin = spins.timeout;
    g->setColumnStretch(8, 1);
    return frame;
}

// Offers two ways to send a text command. The guided row goes through build_command() and the free
// entry through tcp_raw_command(); both then start the same "raw" manual action, so their replies
// are handled alike.
QWidget* OutputsTab::_build_text_commands_frame(QWidget* parent) {
    text_commands_frame =
        titled_frame(QStringLiteral("Comandos TCP de texto · salidas de relés"), parent);
    QGroupBox* frame = text_commands_frame;
    QGridLayout* g = frame_grid(frame);
    g->setColumnStretch(0, 1);
    place(g,
          label(QStringLiteral(
                    "Selecciona un comando, revisa la vista previa y pulsa Enviar comando."),
                frame),
          0, 0, {}, LEFT);

    // The guided command row.
    auto* guided = new QWidget(frame);
    QGridLayout* r = bare_grid(guided);
    command_combo = pick_list(command_labels(), guided, 35);
    bind(command_combo, command_choice_var);
    // Follows a pick by the user only, as the protocol list does; writing command_choice_var from
    // code does not run the handler.
    QObject::connect(command_combo, &QComboBox::activated, this,
                     [this] { _command_selection_changed(); });
    place(r, command_combo, 0, 0, Gaps{0, 10, 0, 0});
    place(r, label(QStringLiteral("Rele:"), guided), 0, 1, {}, LEFT);
    QStringList relays;
    // Relays count from 1 here, like the K labels, while the manual buttons pass bits counted from
    // 0: relay 3 in this list is bit 2 there.
    for (int n = 1; n <= RELAY_COUNT; ++n) {
        relays << QString::number(n);
    }
    command_relay_combo = pick_list(relays, guided, 3);
    bind(command_relay_combo, command_relay_var);
    place(r, command_relay_combo, 0, 2, Gaps{6, 10, 0, 0});
    place(r, label(QStringLiteral("Mascara:"), guided), 0, 3, {}, LEFT);
    // One byte, in decimal. The value stays text until build_command() reads it; a ValueError
    // raised there ends as a dialog and nothing is sent.
    command_mask_spin = new TextSpinBox(0, 255, 1, 5, guided);
    bind(command_mask_spin, command_mask_var);
    place(r, command_mask_spin, 0, 4, Gaps{6, 10, 0, 0}, LEFT);
    auto* preview = new TextLine(guided, 18);
    bind(preview, command_preview_var);
    place(r, preview, 0, 5, Gaps{0, 10, 0, 0}, LEFT);
    // Sending builds the command again from the choice, relay and mask values. The preview's text
    // is for reading only and is never sent.
    command_send_button = button(QStringLiteral("Enviar comando"), nullptr, guided);
    _on_click(command_send_button, &OutputsTab::send_selected_tcp_command);
    place(r, command_send_button, 0, 6);
    // The preview's column takes the spare width, so the send button stays at the right end of the
    // row.
    r->setColumnStretch(5, 1);
    place(g, guided, 1, 0, Gaps{0, 0, 7, 0});

    QLabel* description = label(QString(), frame);
    bind(description, command_description_var);
    place(g, description, 2, 0, Gaps{0, 0, 6, 0}, LEFT);

    command_advanced_check = new QCheckBox(QStringLiteral("Comando manual avanzado"), frame);
    bind(command_advanced_check, command_advanced_var);
    // Connected after the binding, so the value is written before the frame follows it.
    QObject::connect(command_advanced_check, &QCheckBox::clicked, this,
                     [this] { _toggle_advanced_command(); });
    place(g, command_advanced_check, 3, 0, Gaps{0, 0, 6, 0}, LEFT);

    // The free command, hidden until asked for; its cell stays reserved.
    raw_advanced_frame = new QWidget(frame);
    QGridLayout* a = bare_grid(raw_advanced_frame);
    a->setColumnStretch(0, 1);
    raw_command_entry = entry(raw_advanced_frame, 55);
    bind(raw_command_entry, raw_command_var);
    // Return does the same as the button beside it. It needs its own Starter because _on_click()
    // accepts push buttons only.
    QObject::connect(raw_command_entry, &QLineEdit::returnPressed, this, [this] {
        const ActionFocus::Starter from(focus_, raw_command_entry);
        send_raw_tcp_command();
    });
    place(a, raw_command_entry, 0, 0, Gaps{0, 10, 0, 0});
    raw_send_button = button(QStringLiteral("Enviar manual"), nullptr, raw_advanced_frame);
    _on_click(raw_send_button, &OutputsTab::send_raw_tcp_command);
    place(a, raw_send_button, 0, 1);
    place(g, raw_advanced_frame, 4, 0, Gaps{0, 0, 6, 0});
    raw_advanced_frame->hide();

    // The panel is complete: from now on the parameters keep the preview up to date.
    command_relay_var.watch([this](const QString&) { _refresh_command_preview(); });
    command_mask_var.watch([this](const QString&) { _refresh_command_preview(); });
    // Shows the first preview without waiting for the relay or the mask to change.
    _refresh_command_preview();
    return frame;
}

// These controls only write values. The start of a walk reads them once and gives the worker its
// own copy, so a change made during a walk counts from the next start.
QWidget* OutputsTab::_build_walk_frame(QWidget* parent) {
    QGroupBox* frame = titled_frame(QStringLiteral("Prueba automatica"), parent);
    QGridLayout* g = frame_grid(frame);
    place(g, label(QStringLiteral("Pausa por relevador (ms):"), frame), 0, 0, {}, LEFT);
    // The limits here are not the last check: tcp_sequence_settings() gets the pause as text and
    // can still refuse the start.
    tcp_pause_spin = new TextSpinBox(WALK_PAUSE_MIN_MS, WALK_PAUSE_MAX_MS, 1, 8, frame);
    bind(tcp_pause_spin, tcp_pause_var);
    place(g, tcp_pause_spin, 0, 1, Gaps{6, 14, 0, 0}, LEFT);
    tcp_repeat_check = new QCheckBox(QStringLiteral("Repetir continuamente"), frame);
    bind(tcp_repeat_check, tcp_repeat_var);
    place(g, tcp_repeat_check, 0, 2, Gaps{0, 10, 0, 0}, LEFT);
    tcp_off_check = new QCheckBox(QStringLiteral("Apagar al detener"), frame);
    bind(tcp_off_check, tcp_turn_off_var);
    place(g, tcp_off_check, 0, 3, {}, LEFT);
    g->setColumnStretch(4, 1);
    return frame;
}

// Each relay has a column, with its caption above its button. The rows below reuse those columns
// through spans: read takes columns 0 to 2, all off 3 and 4, and the mask 5 and 6.
QWidget* OutputsTab::_build_manual_frame(QWidget* parent) {
    QGroupBox* frame = titled_frame(QStringLiteral("Control manual y lectura"), parent);
    QGridLayout* g = frame_grid(frame);
    for (int bit = 0; bit < RELAY_COUNT; ++bit) {
        place(g, label(QStringLiteral("K%1").arg(bit + 1), frame, 0, Qt::AlignCenter), 0, bit,
              gaps(2), Qt::AlignCenter);
        auto* relay = new QPushButton(QStringLiteral("OFF"), frame);
        // Matches the OFF text until _refresh_tcp_buttons() paints the button from tcp_mask.
        relay->setProperty("relay", QStringLiteral("off"));
        relay->setProperty("tcp", true);
        relay->setFlat(true);
        relay->setCursor(Qt::PointingHandCursor);
        // With TabFocus the button takes the focus from the keyboard only; a mouse click leaves it
        // where it was.
        relay->setFocusPolicy(Qt::TabFocus);
        // Room for seven characters, so a change of the short state text does not shift the
        // columns.
        relay->setMinimumWidth(char_width(relay) * 7 + 10);
        // The bit is captured by value, so each button keeps its own number after the loop has
        // moved on.
        QObject::connect(relay, &QPushButton::clicked, this, [this, bit, relay] {
            const ActionFocus::Starter from(focus_, relay);
            toggle_tcp_manual_relay(bit);
        });
        place(g, relay, 1, bit, Gaps{2, 2, 3, 3});
        // Added in bit order: the index in this list is the relay's bit, and the painting of the
        // mask relies on that.
        tcp_manual_buttons.push_back(relay);
    }
    tcp_read_button = button(QStringLiteral("Probar conexion / leer"), "Primary", frame);
    _on_click(tcp_read_button, &OutputsTab::read_tcp_status);
    place(g, tcp_read_button, 2, 0, Gaps{2, 2, 6, 0}, {}, 1, 3);
    tcp_all_off_button = button(QStringLiteral("Todo OFF"), "Danger", frame);
    _on_click(tcp_all_off_button, &OutputsTab::tcp_manual_all_off);
    place(g, tcp_all_off_button, 2, 3, Gaps{2, 2, 6, 0}, {}, 1, 2);
    // The text has a fixed shape, such as "Mascara: 0x0F", which is 13 characters and fits in 17.
    tcp_mask_line = new TextLine(frame, 17);
    bind(tcp_mask_line, tcp_mask_var);
    place(g, tcp_mask_line, 2, 5, Gaps{8, 0, 6, 0}, LEFT, 1, 2);
    place(g, label(QStringLiteral("Salidas:"), frame), 3, 0, Gaps{0, 6, 6, 0},
          Qt::AlignRight | Qt::AlignVCenter);
    // At least 38 characters, and the whole of its five columns: a Modbus card's health text
    // ("... puerto reportado 502 · IO=OK") then shows to its last token.
    tcp_health_line = new TextLine(frame, 38);
    tcp_health_line->grow_in_cell();
    bind(tcp_health_line, tcp_health_var);
    place(g, tcp_health_line, 3, 1, Gaps{0, 0, 6, 0}, Qt::AlignVCenter, 1, 5);
    g->setColumnStretch(8, 1);
    return frame;
}

QWidget* OutputsTab::_build_start_stop(QWidget* parent) {
    auto* frame = new QWidget(parent);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    tcp_play_button = button(QStringLiteral("▶  Iniciar prueba"), "Primary", frame, 18);
    _on_click(tcp_play_button, &OutputsTab::start_tcp_sequence);
    tcp_stop_button = button(QStringLiteral("■  Detener"), "Danger", frame, 18);
    tcp_stop_button->setEnabled(false);
    // Connected without a Starter, since stopping moves the focus by itself: stop_tcp_sequence()
    // parks it if it is on this button, then disables the button.
    QObject::connect(tcp_stop_button, &QPushButton::clicked, this, [this] { stop_tcp_sequence(); });
    tcp_report_button = button(QStringLiteral("Guardar informe…"), nullptr, frame, 18);
    // There is nothing to save before a walk has left a report. save_tcp_walk_report() tests for
    // that too and returns at once without one.
    tcp_report_button->setEnabled(false);
    QObject::connect(tcp_report_button, &QPushButton::clicked, this,
                     [this] { save_tcp_walk_report(); });
    row->addWidget(tcp_play_button);
    row->addWidget(tcp_stop_button);
    row->addWidget(tcp_report_button);
    return frame;
}

QWidget* OutputsTab::_build_status_frame(QWidget* parent) {
    QGroupBox* frame = titled_frame(QStringLiteral("Estado"), parent);
    QGridLayout* g = frame_grid(frame);
    // Pairs each caption with the address of its value, so the loop can bind a line to the tab's
    // own member and not to a copy.
    const std::array<std::pair<QString, BoundText*>, 4> values = {
        std::pair{QStringLiteral("Salida actual:"), &tcp_current_var},
        std::pair{QStringLiteral("Comandos correctos:"), &tcp_requests_var},
        std::pair{QStringLiteral("Ciclos:"), &tcp_cycles_var},
        std::pair{QStringLiteral("Errores:"), &tcp_errors_var}};
    for (int i = 0; i < 4; ++i) {
        // Caption i goes to column 2 * i and its value to the next one: "Ciclos:", with i = 2,
        // takes columns 4 and 5.
        place(g, label(values[i].first, frame), 0, 2 * i, {}, LEFT);
        // The first value holds words such as "Conectando...", the other three only counters,
        // hence 34 characters against 8.
        auto* value = new TextLine(frame, i == 0 ? 34 : 8);
        bind(value, *values[i].second);
        place(g, value, 0, 2 * i + 1, Gaps{6, i < 3 ? 14 : 0, 0, 0}, LEFT);
    }
    tcp_progress = new QProgressBar(frame);
    tcp_progress->setTextVisible(false);
    // One step for each relay. A new walk sets only the value back to 0, not the range.
    tcp_progress->setRange(0, RELAY_COUNT);
    tcp_progress->setValue(0);
    tcp_progress->setMinimumWidth(780);
    place(g, tcp_progress, 1, 0, Gaps{0, 0, 7, 0}, {}, 1, 8);
    g->setColumnStretch(8, 1);
    return frame;
}

// Takes operations without arguments, so the relay buttons, which pass a bit, make their own
// connection. With the tab as context object, Qt drops the connection when the tab is destroyed.
void OutputsTab::_on_click(QPushButton* control, void (OutputsTab::*operation)()) {
    QObject::connect(control, &QPushButton::clicked, this, [this, control, operation] {
        // A named object, so that it lives until the operation has returned; a temporary would be
        // destroyed before the call.
        const ActionFocus::Starter from(focus_, control);
        (this->*operation)();
    });
}

}  // namespace velquor::app
