// The "Ethernet · Entradas" tab's page, frame by frame: protocol, destination, the read, the text
// queries, the eight indicators and the map of the inputs.
#include "app/inputs/inputs_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/kit/tab_widgets.h"
#include "app/widgets/bindings.h"
#include "app/widgets/grid_place.h"
#include "app/widgets/log_pane.h"
#include "app/widgets/page_keys.h"
#include "app/widgets/style.h"
#include "app/widgets/text_line.h"
#include "app/widgets/text_spin_box.h"
#include "commands/velquor_input_commands.h"

namespace velquor::app {

namespace {

// A text that wraps within 1040 pixels, from the left edge of its cell.
constexpr int WRAP_PX = 1040;
// Made for the fixed texts of the map: it passes 0 where the reply line passes RESPONSE_LINES.
TextLine* wrapping(const QString& text, QWidget* parent) {
    TextLine* l = TextLine::wrapping(parent, WRAP_PX, 0);
    l->set_text(text);
    return l;
}

// A card's reply wraps the same way, but a long one keeps to a few lines: the rest is in the
// tooltip.
constexpr int RESPONSE_LINES = 3;

}  // namespace

// Gives the bound values their starting contents before any widget exists; build makes the widgets
// later and binds them to these values. The first entry of INPUT_COMMANDS supplies both the label
// and the description, so the two agree from the start.
InputsTab::InputsTab(TabHost& host) : host_(host) {
    input_host_var.set(QLatin1String(TCP_DEFAULT_HOST));
    input_protocol_var.set(QLatin1String(MODBUS_TCP));
    input_port_var.set(QString::number(TCP_DEFAULT_PORT));
    input_unit_var.set(QString::number(TCP_DEFAULT_UNIT_ID));
    input_timeout_var.set(QString::number(TCP_DEFAULT_TIMEOUT_MS));
    input_command_choice_var.set(from_view(INPUT_COMMANDS.front().label));
    input_command_description_var.set(from_view(INPUT_COMMANDS.front().description));
    // Both send methods hand their finished command text to this function object instead of
    // calling start_input_text_command directly, so whatever is assigned here receives the guided
    // and the manual commands alike. It captures this and must not be called after the tab is
    // gone.
    _start_input_text_command = [this](const QString& command) {
        start_input_text_command(command);
    };
}

QString InputsTab::title() const {
    return QStringLiteral("Ethernet · Entradas");
}

// The Return keys are wired last because they need the host entry, the port entry and the read
// button, all of which _build_input_ui creates.
void InputsTab::build(QWidget* content) {
    _build_input_ui(content);
    new PageKeys(content);
    // Return in the card's address reads it, as its read button does.
    press_on_return(input_host_entry, input_read_button);
    press_on_return(input_port_entry, input_read_button);
}

void InputsTab::_build_input_ui(QWidget* content) {
    const Fonts fonts = pick_fonts();
    // This has to be filled before the indicators frame is built: _paint_indicator puts it into
    // the style sheet of each indicator, and the first painting happens during that build.
    indicator_font_ = QStringLiteral("font-family: \"%1\"; font-weight: %2; font-size: 9pt;")
                          .arg(fonts.semibold)
                          .arg(fonts.semibold_weight);

    const auto [main, grid] = tab_page(content);
    read_focus_.set_page(main);
    query_focus_.set_page(main);

    place(grid, _build_protocol_frame(main), 0, 0);
    place(grid, _build_destination_frame(main), 1, 0, Gaps{0, 0, 8, 0});
    place(grid, _build_read_row(main), 2, 0, Gaps{0, 0, 10, 8});
    place(grid, _build_text_commands_frame(main), 3, 0, Gaps{0, 0, 0, 8});
    // The preview follows every write of the input number, once the panel is complete.
    input_command_number_var.watch([this](const QString&) { _refresh_input_command_preview(); });
    // Fills the preview, the description and the manual field for the initial choice, without
    // waiting for the user to touch a list.
    _refresh_input_command_preview();
    place(grid, _build_indicators_frame(main), 4, 0);
    input_log = new LogPane(main);
    input_log->setFixedHeight(120);
    place(grid, input_log, 5, 0, Gaps{0, 0, 10, 0}, Qt::AlignHCenter);
    place(grid, _build_map_frame(main), 6, 0, Gaps{0, 0, 10, 0});

    // Brings the page in line with the initial protocol: under Modbus TCP the query panel is
    // hidden and the read button shown. It touches widgets from the destination, read and query
    // frames, so it can run only after all of them are built. It also writes the port, and doing
    // so before the watches below are set keeps that first write from being taken for a change of
    // destination.
    _input_protocol_changed();
    // These are the three values _input_destination joins. A protocol switch writes the port too,
    // so the follow-up can run twice for one choice; it compares the age before and after, and the
    // second run repaints nothing unless the age flips again.
    for (BoundText* where : {&input_host_var, &input_port_var, &input_protocol_var}) {
        where->watch([this](const QString&) { _follow_input_destination(); });
    }
}

// The protocol, the connection and the card.
QWidget* InputsTab::_build_protocol_frame(QWidget* parent) {
    QGroupBox* kind = titled_frame(QStringLiteral("Tipo de comunicación"), parent);
    QGridLayout* k = frame_grid(kind);
    place(k, label(QStringLiteral("Protocolo:"), kind), 0, 0, {}, LEFT);
    input_protocol_combo = pick_list(network_protocol_choices(), kind, 18);
    bind(input_protocol_combo, input_protocol_var);
    // The activated signal comes from a choice by the user, not from a change made in code, so
    // setting the protocol value elsewhere does not reset the port. The slot reads the protocol
    // from input_protocol_var, so the binding must already have stored the new choice when it
    // runs.
    QObject::connect(input_protocol_combo, &QComboBox::activated, this,
                     [this] { _input_protocol_changed(); });
    place(k, input_protocol_combo, 0, 1, Gaps{6, 14, 0, 0}, LEFT);
    place(k, label(QStringLiteral("Conexión: Ethernet"), kind), 0, 2, Gaps{0, 14, 0, 0}, LEFT);
    place(k, label(QStringLiteral("Tarjeta actual: 8 entradas digitales"), kind), 0, 4, {}, LEFT);
    // The card's name follows the connection, as on the outputs tab; the space is left after it.
    k->setColumnStretch(5, 1);
    place(k,
          label(QStringLiteral("Solo lectura: consulta el estado de las entradas; no envía "
                               "órdenes de activación."),
                kind),
          1, 0, Gaps{0, 0, 6, 0}, LEFT, 1, 5);
    return kind;
}

// Where the card is.
QWidget* InputsTab::_build_destination_frame(QWidget* parent) {
    QGroupBox* destination = titled_frame(QStringLiteral("Destino de red"), parent);
    QGridLayout* d = frame_grid(destination);
    d->setColumnStretch(1, 1);
    place(d, label(QStringLiteral("Dirección IP / host:"), destination), 0, 0, {}, LEFT);
    input_host_entry = new QLineEdit(destination);
    input_host_entry->setMinimumWidth(char_width(input_host_entry) * 18);
    bind(input_host_entry, input_host_var);
    place(d, input_host_entry, 0, 1, Gaps{6, 14, 0, 0});
    // The helper makes and places the port, unit and timeout boxes and returns them together. They
    // are kept in members because the protocol switch disables the unit and the continuous reading
    // locks all three.
    const DestinationSpins spins =
        place_destination_spins(d, destination, input_port_var, input_unit_var, input_timeout_var);
    input_port_entry = spins.port;
    input_unit_entry = spins.unit_id;
    input_timeout_entry = spins.timeout;
    return destination;
}

// The read and its outcome.
QWidget* InputsTab::_build_read_row(QWidget* parent) {
    auto* read_row = new QWidget(parent);
    QGridLayout* r = bare_grid(read_row);
    r->setColumnStretch(5, 1);
    input_read_button =
        button(QStringLiteral("Probar conexión / leer entradas"), "Primary", read_row);
    // The single read goes through _on_click so that read_focus_ learns which button started it;
    // the read's finish event then gives the focus back. The two buttons of the continuous reading
    // are connected directly and take no part in this.
    _on_click(input_read_button, read_focus_, &InputsTab::read_input_indicators);
    place(r, input_read_button, 0, 0, Gaps{0, 12, 0, 0}, LEFT);
    input_watch_button = button(QStringLiteral("Leer continuamente"), "Primary", read_row);
    QObject::connect(input_watch_button, &QPushButton::clicked, this,
                     [this] { start_input_watch(); });
    place(r, input_watch_button, 0, 1, Gaps{0, 8, 0, 0}, LEFT);
    place(r, label(QStringLiteral("cada (ms):"), read_row), 0, 2, Gaps{0, 4, 0, 0}, LEFT);
    // The limits guide what is entered here, but the interval travels as text and
    // start_input_watch has it validated again together with the connection before a worker is
    // started.
    input_watch_interval_entry =
        new TextSpinBox(INPUT_WATCH_INTERVAL_MIN_MS, INPUT_WATCH_INTERVAL_MAX_MS, 100, 6, read_row);
    bind(input_watch_interval_entry, input_watch_interval_var);
    place(r, input_watch_interval_entry, 0, 3, Gaps{0, 8, 0, 0}, LEFT);
    input_watch_stop_button = button(QStringLiteral("■  Detener lectura"), "Danger", read_row);
    // No continuous reading runs yet, so there is nothing to stop. From here on
    // _set_input_watch_controls switches this button opposite to the interval and destination
    // fields.
    input_watch_stop_button->setEnabled(false);
    QObject::connect(input_watch_stop_button, &QPushButton::clicked, this,
                     [this] { stop_input_watch(); });
    place(r, input_watch_stop_button, 0, 4, Gaps{0, 12, 0, 0}, LEFT);
    auto* status = new TextLine(read_row);
    set_named_style(status, "Status");
    bind(status, input_status_var);
    place(r, status, 0, 5, {}, Qt::AlignVCenter);
    return read_row;
}

// The read-only text queries, shown under the text protocol only.
QWidget* InputsTab::_build_text_commands_frame(QWidget* parent) {
    input_text_commands_frame =
        titled_frame(QStringLiteral("Comandos TCP de texto · entradas digitales"), parent);
    QGridLayout* t = frame_grid(input_text_commands_frame);
    t->setColumnStretch(0, 1);
    place(t,
          label(QStringLiteral("Elige el comando, revisa la vista previa y pulsa Enviar comando. "
                               "Estos comandos solo consultan."),
                input_text_commands_frame),
          0, 0, {}, LEFT);
    auto* guided = new QWidget(input_text_commands_frame);
    QGridLayout* g = bare_grid(guided);
    QStringList labels;
    // The text shown in the list is also the key: chosen_input_command looks the command up by
    // this label, and build_input_command is given the same label. A label changed in the list
    // alone would no longer be found.
    for (const InputCommand& command : INPUT_COMMANDS) {
        labels << from_view(command.label);
    }
    input_command_combo = pick_list(labels, guided, 34);
    bind(input_command_combo, input_command_choice_var);
    QObject::connect(input_command_combo, &QComboBox::activated, this,
                     [this] { _input_command_selection_changed(); });
    place(g, input_command_combo, 0, 0, Gaps{0, 10, 0, 0}, LEFT);
    place(g, label(QStringLiteral("Entrada DI:"), guided), 0, 1, {}, LEFT);
    // The numbers count from 1 like the DI captions, one above the bit position: choice 3 is DI3,
    // held in bit 2 of the mask.
    input_command_number_combo = pick_list(
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
         QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")},
        guided, 3);
    bind(input_command_number_combo, input_command_number_var);
    place(g, input_command_number_combo, 0, 2, Gaps{6, 10, 0, 0}, LEFT);
    place(g, label(QStringLiteral("Comando:"), guided), 0, 3, {}, LEFT);
    auto* preview = new TextLine(guided, 18);
    bind(preview, input_command_preview_var);
    place(g, preview, 0, 4, Gaps{6, 10, 0, 0}, LEFT);
    input_command_send_button = button(QStringLiteral("Enviar comando"), nullptr, guided);
    // Sending may open an error dialog or start a worker; either way the click runs under
    // query_focus_, which the Return key and the manual button share.
    _on_click(input_command_send_button, query_focus_, &InputsTab::send_selected_input_command);
    place(g, input_command_send_button, 0, 5, {}, LEFT);
    g->setColumnStretch(6, 1);
    place(t, guided, 1, 0, Gaps{0, 0, 6, 6});
    QLabel* description = label(QString(), input_text_commands_frame);
    bind(description, input_command_description_var);
    place(t, description, 2, 0, {}, LEFT);
    TextLine* response = TextLine::wrapping(input_text_commands_frame, WRAP_PX, RESPONSE_LINES);
    set_named_style(response, "Status");
    bind(response, input_command_response_var);
    place(t, response, 3, 0, Gaps{0, 0, 6, 0});
    input_command_advanced_check =
        new QCheckBox(QStringLiteral("Comando manual avanzado"), input_text_commands_frame);
    bind(input_command_advanced_check, input_command_advanced_var);
    // The clicked signal follows the user's click and not a change made in code, so setting
    // input_command_advanced_var directly would neither show the manual row nor enable it.
    QObject::connect(input_command_advanced_check, &QCheckBox::clicked, this,
                     [this] { _toggle_input_advanced_command(); });
    place(t, input_command_advanced_check, 4, 0, Gaps{0, 0, 6, 0}, LEFT);
    input_raw_advanced_frame = new QWidget(input_text_commands_frame);
    QGridLayout* a = bare_grid(input_raw_advanced_frame);
    a->setColumnStretch(0, 1);
    input_raw_command_entry = new QLineEdit(input_raw_advanced_frame);
    input_raw_command_entry->setMinimumWidth(char_width(input_raw_command_entry) * 55);
    bind(input_raw_command_entry, input_raw_command_var);
    // Return in the manual field sends just as the button beside it does, but names the field as
    // the starter. The Starter object has to live through the call, since start_input_text_command
    // parks the focus inside it.
    QObject::connect(input_raw_command_entry, &QLineEdit::returnPressed, this, [this] {
        const ActionFocus::Starter from(query_focus_, input_raw_command_entry);
        send_raw_input_command();
    });
    place(a, input_raw_command_entry, 0, 0, Gaps{0, 8, 0, 0});
    input_raw_send_button =
        button(QStringLiteral("Enviar manual"), nullptr, input_raw_advanced_frame);
    _on_click(input_raw_send_button, query_focus_, &InputsTab::send_raw_input_command);
    place(a, input_raw_send_button, 0, 1);
    place(t, input_raw_advanced_frame, 5, 0, Gaps{0, 0, 6, 0});
    // The row stays out of sight until the box is ticked; _toggle_input_advanced_command then
    // shows it and enables its field and button.
    input_raw_advanced_frame->hide();
    return input_text_commands_frame;
}

// The eight indicators and the mask.
QWidget* InputsTab::_build_indicators_frame(QWidget* parent) {
    QGroupBox* state =
        titled_frame(QStringLiteral("Estado de entradas · bit 0=DI1, nivel bajo=ON"), parent);
    QGridLayout* s = frame_grid(state, 12);
    // One column for each bit, captioned one higher: bit 0 is DI1 and bit 7 is DI8. The indicators
    // are appended in the same order, and _show_input_age relies on that, taking the position in
    // the list as the bit to test.
    for (int bit = 0; bit < 8; ++bit) {
        place(s, label(QStringLiteral("DI%1").arg(bit + 1), state), 0, bit, Gaps{3, 3, 0, 4},
              Qt::AlignCenter);
        QLabel* indicator = label(QString(), state, 12, Qt::AlignCenter);
        // No value means not read yet, so the indicator says SIN LEER instead of passing for an
        // input that is off.
        _paint_indicator(indicator, std::nullopt);
        input_indicators.push_back(indicator);
        place(s, indicator, 1, bit, Gaps{3, 3, 0, 0});
    }
    // Made after the loop on purpose or not, this order matters: _show_input_age takes a label
    // that is not null as the sign that it may paint, and by then all eight indicators are in the
    // list.
    input_mask_label = label(QString(), state);
    bind(input_mask_label, input_mask_var);
    // The mask takes columns 0 to 3 and the time of the last read columns 4 to 7, so together they
    // span the eight indicators above.
    place(s, input_mask_label, 2, 0, Gaps{0, 0, 8, 0}, LEFT, 1, 4);
    QLabel* last_read = muted(QString(), state);
    bind(last_read, input_watch_last_var);
    place(s, last_read, 2, 4, Gaps{0, 0, 8, 0}, Qt::AlignRight | Qt::AlignVCenter, 1, 4);
    return state;
}

// Where the inputs live on each protocol.
QWidget* InputsTab::_build_map_frame(QWidget* parent) {
    QGroupBox* map = titled_frame(QStringLiteral("Mapa de entradas"), parent);
    QGridLayout* m = frame_grid(map, 10);
    m->setColumnStretch(0, 1);
    place(m,
          wrapping(QStringLiteral("Modbus TCP: función FC02, direcciones PDU 0–7 (referencias "
                                  "10001–10008).  TCP de texto, puerto inicial 5000: PING, "
                                  "STATUS, GET 1–8 y HELP."),
                   map),
          0, 0, {}, Qt::AlignLeft | Qt::AlignTop);
    place(m,
          wrapping(QStringLiteral("La tarjeta de entradas Ethernet es de solo lectura: esta "
                                  "pestaña consulta las ocho entradas y no envía órdenes de "
                                  "escritura."),
                   map),
          1, 0, Gaps{0, 0, 4, 0}, Qt::AlignLeft | Qt::AlignTop);
    return map;
}

// Connects a click to an operation and names the button as its starter for as long as the
// operation runs. The focus object is captured by reference, so it must outlive the connection;
// the callers pass members of the tab, and the connection ends with the tab. The operation returns
// once its worker is started, so the focus is given back later, by the finish event.
void InputsTab::_on_click(QPushButton* control, ActionFocus& focus,
                          void (InputsTab::*operation)()) {
    QObject::connect(control, &QPushButton::clicked, this, [control, &focus, this, operation] {
        const ActionFocus::Starter from(focus, control);
        (this->*operation)();
    });
}

}  // namespace velquor::app
