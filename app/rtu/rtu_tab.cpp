// The "RTU · Salidas" tab: connection and walk settings, the card grid with its own scrolling and
// the bus scan's button, the start and stop buttons, counters, status line and the RTU log; its
// enabling rules, the painting of the relay buttons and what the RTU workers' events do to it.
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "app/kit/number_texts.h"
#include "app/kit/tab_widgets.h"
#include "app/rtu/rtu_tab.h"
#include "app/widgets/bindings.h"
#include "app/widgets/grid_place.h"
#include "app/widgets/style.h"
#include "app/widgets/text_line.h"
#include "app/widgets/text_spin_box.h"
#include "procedures/log_texts.h"
#include "rtu/frames.h"

namespace velquor::app {

namespace {

QStringList baud_choices() {
    QStringList choices;
    for (int rate : rtu::RS485_BAUD_RATES) {
        choices << QString::number(rate);
    }
    return choices;
}

// The bound for card indexes that arrive in events. It covers all CARD_COUNT rows, shown or not,
// because card_masks and card_mask_vars have an entry for rows that are not on screen yet.
bool valid_row(int index) {
    return index >= 0 && index < CARD_COUNT;
}

// The RTU log entry of one of the bus scan's events.
QString scan_log_text(const ScanEvent& event) {
    return qs(log_entry(event).value_or(std::string()));
}

}  // namespace

// Only bound values are filled here; no widget exists until build() runs. The widgets take these
// values when they are bound to them.
RtuTab::RtuTab(TabHost& host) : host_(host) {
    // A row's slave ID starts as its row number; only the first row takes part at first.
    for (int i = 0; i < CARD_COUNT; ++i) {
        card_enabled_vars[i].set(i == 0);
        card_id_vars[i].set(QString::number(i + 1));
        card_mask_vars[i].set(QStringLiteral("Mascara: 0x00"));
    }
    cards_count_var.set(
        QStringLiteral("%1 de %2 tarjetas").arg(DEFAULT_VISIBLE_CARD_COUNT).arg(CARD_COUNT));
    // The scan's ID list starts as the full run from 1 to CARD_COUNT.
    for (int id = 1; id <= CARD_COUNT; ++id) {
        scan_ids_.push_back(id);
    }
}

QString RtuTab::title() const {
    return QStringLiteral("RTU · Salidas");
}

void RtuTab::build(QWidget* content) {
    _build_rtu_ui(content);
}

void RtuTab::_build_rtu_ui(QWidget* content) {
    QGridLayout* page = bare_grid(content);
    page->setColumnStretch(0, 1);
    // The page's row 1 stays empty and takes the spare height, so the content in row 0 keeps its
    // own height at the top.
    page->setRowStretch(1, 1);
    auto* main = new QWidget(content);
    place(page, main, 0, 0);
    QGridLayout* grid = bare_grid(main);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setColumnStretch(0, 1);

    place(grid, _build_connection_frame(main), 0, 0);
    place(grid, _build_cards_frame(main), 1, 0, Gaps{0, 0, 8, 0});
    // Must follow _build_cards_frame: add_rtu_card uses manual_rows_frame, its grid and
    // add_card_button, which that call creates. Passing true keeps these first rows from writing
    // to the status line.
    for (int i = 0; i < DEFAULT_VISIBLE_CARD_COUNT; ++i) {
        add_rtu_card(true);
    }
    place(grid, _build_start_stop(main), 2, 0, Gaps{0, 0, 8, 8}, Qt::AlignHCenter);
    place(grid, _build_status_frame(main), 3, 0);

    // Row 4: the status line, as wide as the page, whatever it says.
    auto* status = new TextLine(main);
    set_named_style(status, "Status");
    bind(status, status_var);
    place(grid, status, 4, 0, Gaps{0, 0, 7, 3}, Qt::AlignVCenter);

    // Row 5: the RTU log.
    log = new LogPane(main);
    log->on_save_requested([this] { save_rtu_log(); });
    place(grid, log, 5, 0);

    // Row 6: the closing note.
    place(grid,
          label(QStringLiteral("Secuencia global: tarjetas habilitadas en orden; K1/bit 0 → … → "
                               "K8/bit 7 → siguiente tarjeta."),
                main),
          6, 0, Gaps{0, 0, 6, 0}, LEFT);

    _refresh_all_manual_buttons();
}

// The port, the walk's pause and repeat, the line's rate and the bus's rate change.
QWidget* RtuTab::_build_connection_frame(QWidget* parent) {
    QGroupBox* connection = titled_frame(QStringLiteral("Conexion y secuencia"), parent);
    QGridLayout* c = frame_grid(connection);
    place(c, label(QStringLiteral("Puerto del adaptador RS485:"), connection), 0, 0, {}, LEFT);
    port_combo = pick_list({}, connection, 15);
    bind(port_combo, port_var);
    place(c, port_combo, 0, 1, Gaps{6, 5, 0, 0});
    refresh_button = button(QStringLiteral("Actualizar"), "Primary", connection);
    QObject::connect(refresh_button, &QPushButton::clicked, this, [this] { refresh_ports(); });
    place(c, refresh_button, 0, 2, Gaps{0, 14, 0, 0});
    place(c, label(QStringLiteral("Pausa por relevador (ms):"), connection), 0, 3, {}, LEFT);
    pause_spin = new TextSpinBox(WALK_PAUSE_MIN_MS, WALK_PAUSE_MAX_MS, 1, 8, connection);
    bind(pause_spin, pause_var);
    place(c, pause_spin, 0, 4, Gaps{6, 14, 0, 0}, LEFT);
    repeat_check = new QCheckBox(QStringLiteral("Repetir continuamente"), connection);
    bind(repeat_check, repeat_var);
    place(c, repeat_check, 0, 5, Gaps{0, 10, 0, 0}, LEFT);
    off_check = new QCheckBox(QStringLiteral("Apagar al detener"), connection);
    bind(off_check, turn_off_var);
    place(c, off_check, 0, 6, {}, LEFT);

    place(c, label(QStringLiteral("Baud RS485:"), connection), 1, 0, Gaps{0, 0, 7, 0}, LEFT);
    baud_combo = pick_list(baud_choices(), connection, 15);
    bind(baud_combo, baud_var);
    // QComboBox emits activated only for a choice made by the user. When apply(ev::BaudActive)
    // writes baud_var, the list follows without running _on_baud_selected.
    QObject::connect(baud_combo, &QComboBox::activated, this, [this] { _on_baud_selected(); });
    place(c, baud_combo, 1, 1, Gaps{6, 5, 7, 0});
    place(c,
          muted(QStringLiteral(
                    "Compatible con adaptadores USB-RS485 genericos y con el Mega actualizado."),
                connection),
          1, 2, Gaps{0, 14, 7, 0}, LEFT, 1, 5);

    place(c, label(QStringLiteral("Cambiar todo el bus a:"), connection), 2, 0, Gaps{0, 0, 7, 0},
          LEFT);
    target_baud_combo = pick_list(baud_choices(), connection, 15);
    bind(target_baud_combo, target_baud_var);
    place(c, target_baud_combo, 2, 1, Gaps{6, 5, 7, 0});
    change_baud_button = button(QStringLiteral("Aplicar y verificar"), "Primary", connection);
    QObject::connect(change_baud_button, &QPushButton::clicked, this,
                     [this] { start_baud_change(); });
    place(c, change_baud_button, 2, 2, Gaps{0, 14, 7, 0});
    // The outcome of a baud change names every card it checked: it takes the rest of the row and
    // no more.
    auto* baud_status = new TextLine(connection);
    set_named_style(baud_status, "Muted");
    bind(baud_status, baud_change_status_var);
    place(c, baud_status, 2, 3, Gaps{0, 0, 7, 0}, Qt::AlignVCenter, 1, 4);
    // Nothing is placed in column 7; it takes the spare width so that columns 0 to 6 stay packed
    // to the left.
    c->setColumnStretch(7, 1);
    return connection;
}

// The toolbar (add a card, scan the bus), the column headers and the card list with its own
// scrolling; the rows themselves come with add_rtu_card.
QWidget* RtuTab::_build_cards_frame(QWidget* parent) {
    QGroupBox* cards = titled_frame(QStringLiteral("Tarjetas y control manual"), parent);
    QGridLayout* k = frame_grid(cards);
    k->setColumnStretch(0, 1);

    auto* toolbar = new QWidget(cards);
    QGridLayout* t = bare_grid(toolbar);
    add_card_button = button(QStringLiteral("Agregar tarjeta  +"), "Primary", toolbar);
    QObject::connect(add_card_button, &QPushButton::clicked, this, [this] { add_rtu_card(false); });
    place(t, add_card_button, 0, 0);
    scan_button = button(QStringLiteral("Buscar tarjetas"), "Primary", toolbar);
    QObject::connect(scan_button, &QPushButton::clicked, this, [this] { start_scan(); });
    place(t, scan_button, 0, 1, Gaps{6, 0, 0, 0});
    QLabel* count = muted(QString(), toolbar);
    bind(count, cards_count_var);
    place(t, count, 0, 2, Gaps{12, 0, 0, 0}, LEFT);
    place(t, muted(QStringLiteral("Maximo 31 direcciones Modbus"), toolbar), 0, 3, {},
          Qt::AlignRight | Qt::AlignVCenter);
    t->setColumnStretch(3, 1);
    place(k, toolbar, 0, 0, Gaps{0, 0, 0, 7});

    // Column headers, lined up with the rows beside the list's scrollbar.
    auto* headers = new QWidget(cards);
    QGridLayout* h = bare_grid(headers);
    const std::array<QString, 13> header_texts = {
        QStringLiteral("Sec."),  QStringLiteral("Tarjeta"), QStringLiteral("ID"),
        QStringLiteral("K1"),    QStringLiteral("K2"),      QStringLiteral("K3"),
        QStringLiteral("K4"),    QStringLiteral("K5"),      QStringLiteral("K6"),
        QStringLiteral("K7"),    QStringLiteral("K8"),      QStringLiteral("Accion"),
        QStringLiteral("Estado")};
    const std::array<int, 13> header_chars = {5, 7, 5, 6, 6, 6, 6, 6, 6, 6, 6, 11, 16};
    for (int column = 0; column < 13; ++column) {
        // Headers and rows live in two separate grids. They line up only because both take their
        // column widths from RTU_MANUAL_COLUMN_WIDTHS, so a width must be changed there and not in
        // one grid alone.
        h->setColumnMinimumWidth(column, RTU_MANUAL_COLUMN_WIDTHS[column]);
        // The same side gaps as the cells in add_rtu_card: 2 from the card number to K8, 3 for the
        // last two columns.
        const int gap = column >= 11 ? 3 : 2;
        place(h, label(header_texts[column], headers, header_chars[column], Qt::AlignCenter), 0,
              column, gaps(gap), Qt::AlignCenter);
    }

    // The card list: its own scrolled area, 190 px high, with the rows frame inside.
    manual_canvas = new QScrollArea(cards);
    manual_canvas->setFrameShape(QFrame::NoFrame);
    manual_canvas->setFocusPolicy(Qt::NoFocus);
    // The frame's size is set by hand in _update_manual_scrollregion; a resizable scroll area
    // would set it as well and the two would compete.
    manual_canvas->setWidgetResizable(false);
    // With the bar shown at all times, the viewport's width does not change when rows overflow,
    // and the headers' right margin set below stays correct.
    manual_canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    manual_canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    manual_scrollbar = manual_canvas->verticalScrollBar();
    manual_canvas->setMinimumSize(1010 + manual_scrollbar->sizeHint().width(), 190);
    manual_canvas->setFixedHeight(190);
    // Created without a parent because setWidget hands its ownership to the scroll area.
    manual_rows_frame = new QWidget();
    manual_rows_frame->setProperty("canvas", true);
    QGridLayout* rows = bare_grid(manual_rows_frame);
    for (int column = 0; column < 13; ++column) {
        rows->setColumnMinimumWidth(column, RTU_MANUAL_COLUMN_WIDTHS[column]);
    }
    rows->setAlignment(Qt::AlignTop);
    manual_canvas->setWidget(manual_rows_frame);
    // These two filters serve eventFilter's layout cases: the viewport reports Resize and the rows
    // frame reports LayoutRequest, and each leads to a new size for the rows frame.
    manual_canvas->viewport()->installEventFilter(this);
    manual_rows_frame->installEventFilter(this);
    // Qt keeps a single registration when the same filter is installed twice, so the calls here
    // add just the entry in manual_scroll_targets_ that makes the wheel work over the empty parts
    // of the list.
    _bind_manual_scroll(manual_canvas->viewport());
    _bind_manual_scroll(manual_rows_frame);

    // The right margin is as wide as the scrollbar, so the headers end where the rows do.
    h->setContentsMargins(0, 0, manual_scrollbar->sizeHint().width(), 0);
    place(k, headers, 1, 0);
    place(k, manual_canvas, 2, 0);
    return cards;
}

// Start, stop and the walk's report.
QWidget* RtuTab::_build_start_stop(QWidget* parent) {
    auto* buttons = new QWidget(parent);
    auto* b = new QHBoxLayout(buttons);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(8);
    play_button = button(QStringLiteral("▶  Iniciar prueba"), "Primary", buttons, 18);
    QObject::connect(play_button, &QPushButton::clicked, this, [this] { start_sequence(); });
    stop_button = button(QStringLiteral("■  Detener"), "Danger", buttons, 18);
    // Starts disabled; _set_sequence_controls(true) is what turns it on.
    stop_button->setEnabled(false);
    // One stop button for the two RTU workers that can be stopped.
    QObject::connect(stop_button, &QPushButton::clicked, this,
                     [this] { scan_running ? stop_scan() : stop_sequence(); });
    report_button = button(QStringLiteral("Guardar informe…"), nullptr, buttons, 18);
    // Stays disabled until a finished walk has stored walk_report_ and _set_sequence_controls
    // finds it.
    report_button->setEnabled(false);
    QObject::connect(report_button, &QPushButton::clicked, this, [this] { save_walk_report(); });
    b->addWidget(play_button);
    b->addWidget(stop_button);
    b->addWidget(report_button);
    return buttons;
}

// The current output, the counters and the walk's progress.
QWidget* RtuTab::_build_status_frame(QWidget* parent) {
    QGroupBox* state = titled_frame(QStringLiteral("Estado"), parent);
    QGridLayout* s = frame_grid(state);
    place(s, label(QStringLiteral("Salida actual:"), state), 0, 0, {}, LEFT);
    auto* current = new TextLine(state, 38);
    bind(current, current_var);
    place(s, current, 0, 1, Gaps{8, 16, 0, 0}, LEFT);
    const std::array<std::pair<QString, BoundText*>, 3> counters = {
        std::pair{QStringLiteral("Comandos correctos:"), &requests_var},
        std::pair{QStringLiteral("Ciclos:"), &cycles_var},
        std::pair{QStringLiteral("Errores:"), &errors_var}};
    // Each counter takes two columns, text then value: i = 0 uses 2 and 3, i = 1 uses 4 and 5, i =
    // 2 uses 6 and 7. The progress bar below spans those eight columns, and column 8 takes the
    // spare width.
    for (int i = 0; i < 3; ++i) {
        place(s, label(counters[i].first, state), 0, 2 + 2 * i, {}, LEFT);
        auto* value = new TextLine(state, 8);
        bind(value, *counters[i].second);
        place(s, value, 0, 3 + 2 * i, Gaps{6, i < 2 ? 14 : 0, 0, 0}, LEFT);
    }
    progress = new QProgressBar(state);
    progress->setTextVisible(false);
    // A starting range only: each ev::Relay and ev::ScanProbe brings its own total as the new
    // maximum.
    progress->setRange(0, 8);
    progress->setValue(0);
    progress->setMinimumWidth(780);
    place(s, progress, 1, 0, Gaps{0, 0, 7, 0}, {}, 1, 8);
    s->setColumnStretch(8, 1);
    return state;
}

// Appends one row at the end of the list. The old count is the new row's index: with 3 rows shown,
// the new one has index 3, number 4 and uses card_id_vars[3]. initial is true for rows the program
// adds itself, and then the status line is left alone.
void RtuTab::add_rtu_card(bool initial) {
    if (visible_card_count >= CARD_COUNT) {
        add_card_button->setEnabled(false);
        if (!initial) {
            status_var.set(QStringLiteral("Ya se agregaron las 31 tarjetas permitidas"));
        }
        return;
    }
    const int index = visible_card_count;
    // An added row takes part in the walk at once, whatever value the constructor or an earlier
    // removal left here.
    card_enabled_vars[index].set(true);

    // The cast holds because _build_cards_frame gave this frame its layout through bare_grid;
    // another layout type there would break it.
    auto* rows = static_cast<QGridLayout*>(manual_rows_frame->layout());
    // The row's cells by column, 0 to 12. _remove_last_rtu_card deletes exactly what is stored
    // here, so a cell left out would stay on screen after its row is gone.
    std::array<QWidget*, 13> widgets{};

    auto* enable = new QCheckBox(manual_rows_frame);
    bind(enable, card_enabled_vars[index]);
    place(rows, enable, index, 0, Gaps{17, 17, 4, 4}, Qt::AlignCenter);
    widgets[0] = enable;

    QLabel* number = label(QString::number(index + 1), manual_rows_frame, 7, Qt::AlignCenter);
    place(rows, number, index, 1, gaps(2), Qt::AlignCenter);
    widgets[1] = number;

    auto* id = new TextSpinBox(CARD_ID_MIN, CARD_ID_MAX, 1, 5, manual_rows_frame);
    id->setAlignment(Qt::AlignCenter);
    bind(id, card_id_vars[index]);
    place(rows, id, index, 2, gaps(2), Qt::AlignCenter);
    widgets[2] = id;

    std::array<QPushButton*, RELAY_COUNT> relays{};
    for (int bit = 0; bit < RELAY_COUNT; ++bit) {
        auto* relay = new QPushButton(QStringLiteral("OFF"), manual_rows_frame);
        relay->setProperty("relay", QStringLiteral("off"));
        relay->setFlat(true);
        relay->setCursor(Qt::PointingHandCursor);
        // Tab can reach the button but a click does not take the keyboard focus, so it stays where
        // the user was typing.
        relay->setFocusPolicy(Qt::TabFocus);
        relay->setMinimumWidth(char_width(relay) * 6 + 6);
        // The index is captured by value and stays right for the button's whole life, because rows
        // are removed only from the end and never renumbered.
        QObject::connect(relay, &QPushButton::clicked, this,
                         [this, index, bit] { toggle_manual_relay(index, bit); });
        place(rows, relay, index, 3 + bit, Gaps{2, 2, 3, 3});
        relays[bit] = relay;
        widgets[3 + bit] = relay;
    }

    QPushButton* all_off = button(QStringLiteral("Todo OFF"), "Danger", manual_rows_frame, 11);
    QObject::connect(all_off, &QPushButton::clicked, this,
                     [this, index] { manual_all_off(index); });
    place(rows, all_off, index, 11, gaps(3), Qt::AlignCenter);
    widgets[11] = all_off;

    auto* mask = new TextLine(manual_rows_frame, 16);
    mask->setAlignment(Qt::AlignCenter);
    bind(mask, card_mask_vars[index]);
    place(rows, mask, index, 12, gaps(3), Qt::AlignCenter);
    widgets[12] = mask;

    // These five lists are parallel: position i in each belongs to row i. They must grow here and
    // shrink in _remove_last_rtu_card together.
    card_enable_checks.push_back(enable);
    card_id_spins.push_back(id);
    manual_buttons.push_back(relays);
    all_off_buttons.push_back(all_off);
    card_row_widgets.push_back(widgets);

    // The wheel event goes first to the widget under the pointer, so each cell has to be
    // registered for the list to scroll from anywhere in the row.
    for (QWidget* widget : widgets) {
        _bind_manual_scroll(widget);
    }
    // The spin box's editor sees the wheel before the spin box does.
    _bind_manual_scroll(id->editor());

    ++visible_card_count;
    cards_count_var.set(
        QStringLiteral("%1 de %2 tarjetas").arg(visible_card_count).arg(CARD_COUNT));
    // Comes after the push into manual_buttons, since the painting skips rows without buttons. A
    // mask that an event stored before this row was shown appears on the buttons now.
    _refresh_card_buttons(index);
    if (visible_card_count >= CARD_COUNT) {
        add_card_button->setEnabled(false);
    }
    // Put off to the next turn of the event loop, so the whole row is in the grid before its
    // height is measured. With this as context, the call is dropped if the tab is destroyed first.
    QTimer::singleShot(0, this, [this] { _finish_adding_rtu_card(); });
    if (!initial) {
        // The count has already grown, so it is the new card's number counted from 1: index 3
        // reads as "Tarjeta 4".
        status_var.set(QStringLiteral("Tarjeta %1 agregada con ID %2")
                           .arg(visible_card_count)
                           .arg(card_id_vars[index].get()));
    }
}

// Brings the list to the given number of rows by adding or removing at the end; the rows that
// remain keep their IDs, ticks and masks. Nothing is written to the status line.
void RtuTab::_show_card_rows(int count) {
    // The clamp is also what ends the loops below. _remove_last_rtu_card refuses to drop the last
    // row and add_rtu_card refuses to pass CARD_COUNT, so a target of 0 or one above the limit
    // would never be reached.
    count = std::clamp(count, 1, CARD_COUNT);
    while (visible_card_count > count) {
        _remove_last_rtu_card();
    }
    while (visible_card_count < count) {
        add_rtu_card(true);
    }
}

// The counterpart of add_rtu_card: deletes the last row's widgets, takes them out of the parallel
// lists and resets the row's values. The first row is never removed.
void RtuTab::_remove_last_rtu_card() {
    if (visible_card_count <= 1) {
        return;
    }
    const int index = visible_card_count - 1;
    for (QWidget* widget : card_row_widgets.back()) {
        // Its place in the grid and its wheel binding go with it.
        delete widget;
    }
    // The lists still point at the deleted widgets here. They must drop them before this method
    // returns, or _set_sequence_controls and _set_manual_controls would use dangling pointers.
    card_enable_checks.pop_back();
    card_id_spins.pop_back();
    manual_buttons.pop_back();
    all_off_buttons.pop_back();
    card_row_widgets.pop_back();
    // Added again, the row starts as a new one.
    card_enabled_vars[index].set(false);
    card_id_vars[index].set(QString::number(index + 1));
    card_masks[index] = 0;
    card_mask_vars[index].set(QStringLiteral("Mascara: 0x00"));
    --visible_card_count;
    cards_count_var.set(
        QStringLiteral("%1 de %2 tarjetas").arg(visible_card_count).arg(CARD_COUNT));
    add_card_button->setEnabled(true);
    // Measured on the next turn of the event loop, as after an addition, but without moving the
    // list to its end.
    QTimer::singleShot(0, this, [this] { _update_manual_scrollregion(); });
}

// The order matters: the scrollbar's maximum follows from the frame's height, so the frame is
// resized first and the jump then reaches the new row.
void RtuTab::_finish_adding_rtu_card() {
    _update_manual_scrollregion();
    manual_scrollbar->setValue(manual_scrollbar->maximum());
}

void RtuTab::_update_manual_scrollregion() {
    // The rows frame is exactly as wide as the list and as tall as its rows.
    const QSize size(manual_canvas->viewport()->width(), manual_rows_frame->sizeHint().height());
    // A layout request that changes neither width nor height ends here without another resize.
    if (manual_rows_frame->size() != size) {
        manual_rows_frame->resize(size);
    }
}

void RtuTab::_resize_manual_canvas_window() {
    _update_manual_scrollregion();
}

// Registers a widget whose wheel events scroll the card list. The entry is erased when the widget
// is destroyed, so the set holds no stale address that a later object could happen to reuse. In
// that handler the pointer serves only as a key.
void RtuTab::_bind_manual_scroll(QWidget* widget) {
    manual_scroll_targets_.insert(widget);
    widget->installEventFilter(this);
    QObject::connect(widget, &QObject::destroyed, this,
                     [this](QObject* gone) { manual_scroll_targets_.erase(gone); });
}

void RtuTab::_on_manual_mousewheel(QWheelEvent* event) {
    // One unit per event whatever its size; the event goes no further, so the wheel over an ID
    // spin box scrolls the list and leaves the ID alone.
    event->accept();
    const QPoint angle = event->angleDelta();
    // The vertical turn decides; the horizontal one counts only when there is no vertical
    // movement.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta == 0) {
        return;
    }
    // A tenth of the visible height and at least one pixel: a 190 px viewport moves 19 px per
    // event. A positive delta scrolls up and a negative one down, and the scrollbar keeps the
    // value within its range.
    const int unit = std::max(1, manual_canvas->viewport()->height() / 10);
    manual_scrollbar->setValue(manual_scrollbar->value() + (delta > 0 ? -unit : unit));
}

// Switches the whole tab between a running worker (true) and idle (false). Settings and row
// entries are locked while running, so they cannot change under the worker. Controls that start
// device traffic also need the host's consent, so an idle tab does not by itself enable them.
void RtuTab::_set_sequence_controls(bool running) {
    const bool idle = !running;
    port_combo->setEnabled(idle);
    baud_combo->setEnabled(idle);
    pause_spin->setEnabled(idle);
    repeat_check->setEnabled(idle);
    off_check->setEnabled(idle);
    refresh_button->setEnabled(idle);
    for (QCheckBox* check : card_enable_checks) {
        check->setEnabled(idle);
    }
    for (TextSpinBox* spin : card_id_spins) {
        spin->setEnabled(idle);
    }
    // Two conditions: when the list is full the button stays off even while idle, as add_rtu_card
    // left it.
    add_card_button->setEnabled(idle && visible_card_count < CARD_COUNT);
    play_button->setEnabled(host_.may_enable_traffic(idle));
    stop_button->setEnabled(running);
    // A report is of a walk that has ended; it is saved while the tab is idle.
    report_button->setEnabled(idle && walk_report_.has_value());
    _set_manual_controls(idle);
}

void RtuTab::_set_manual_controls(bool wanted) {
    const bool enabled = host_.may_enable_traffic(wanted);
    for (const auto& row : manual_buttons) {
        for (QPushButton* relay : row) {
            relay->setEnabled(enabled);
        }
    }
    for (QPushButton* all_off : all_off_buttons) {
        all_off->setEnabled(enabled);
    }
    target_baud_combo->setEnabled(enabled);
    change_baud_button->setEnabled(enabled);
    // A scan holds the port for its whole run and changes the line's rate: like the baud change,
    // it waits for every other RTU worker and they for it.
    scan_button->setEnabled(enabled);
}

void RtuTab::_set_baud_change_controls(bool running) {
    // Goes first: with running true it enables stop_button, which the lines below then have to
    // turn off again.
    _set_sequence_controls(running);
    if (running) {
        // A baud change cannot be stopped half-way.
        stop_button->setEnabled(false);
    }
}

void RtuTab::_refresh_all_manual_buttons() {
    for (int index = 0; index < visible_card_count; ++index) {
        _refresh_card_buttons(index);
    }
}

// Shows card_masks[index] in two places. The mask text is written for any of the CARD_COUNT rows;
// the buttons are painted only if the row has been built. An index out of range is ignored.
void RtuTab::_refresh_card_buttons(int index) {
    if (index < 0 || index >= CARD_COUNT) {
        return;
    }
    const int mask = card_masks[index];
    card_mask_vars[index].set(QStringLiteral("Mascara: 0x%1").arg(hex2(mask)));
    if (index >= static_cast<int>(manual_buttons.size())) {
        return;
    }
    // Bit 0 is K1 and bit 7 is K8: mask 0x05 has bits 0 and 2 set, so K1 and K3 are painted on and
    // the others off.
    for (int bit = 0; bit < RELAY_COUNT; ++bit) {
        paint_relay_button(manual_buttons[index][bit], (mask >> bit) & 1);
    }
}

void RtuTab::_append_log(const QString& text) {
    host_.append_to_pane(log, text);
}

// The single filter behind the card list. Wheel events over registered widgets are consumed by
// returning true; all other events are only observed and continue to their widget.
bool RtuTab::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Wheel:
            // Only registered widgets scroll the list; elsewhere the wheel keeps its usual effect.
            if (manual_scroll_targets_.count(watched) != 0) {
                _on_manual_mousewheel(static_cast<QWheelEvent*>(event));
                return true;
            }
            break;
        case QEvent::Resize:
            // The viewport's width has changed, and the rows frame has to follow it because the
            // scroll area does not resize it.
            if (manual_canvas != nullptr && watched == manual_canvas->viewport()) {
                _resize_manual_canvas_window();
            }
            break;
        case QEvent::LayoutRequest:
            // Posted by Qt when the rows' layout is invalidated, as when a cell is added, deleted
            // or wants another size; the frame's height is then fitted again.
            if (watched == manual_rows_frame) {
                _update_manual_scrollregion();
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

// Locks start, stop and the manual controls but leaves the settings as they are. A worker that
// ends later still calls _set_sequence_controls(false), and there the host's answer decides
// whether the traffic controls come back.
void RtuTab::on_close_request() {
    status_var.set(QStringLiteral("Cerrando..."));
    play_button->setEnabled(false);
    stop_button->setEnabled(false);
    _set_manual_controls(false);
}

std::vector<const QThread*> RtuTab::worker_handles() const {
    return {sequence_thread, manual_thread, baud_change_thread, scan_thread};
}

// Has a value only after a walk's finish event arrived while the window was closing and named
// cards that did not confirm the switch-off. Asked before that event is handled, it returns
// nothing.
std::optional<QString> RtuTab::unconfirmed_switch_off_at_close() const {
    return unconfirmed_at_close_;
}

// ---- events of the relay walk

void RtuTab::apply(const ev::Relay& e) {
    // The event counts cards and relays from 0 and the text from 1: card_index 1 with bit 2 reads
    // "Tarjeta 2" and "K3 (bit 2)".
    current_var.set(QStringLiteral("Tarjeta %1, ID %2: K%3 (bit %4)")
                        .arg(e.card_index + 1)
                        .arg(e.slave_id)
                        .arg(e.bit + 1)
                        .arg(e.bit));
    // The maximum goes first because QProgressBar ignores a value outside its current range: step
    // 9 of 16 would be lost while the maximum was still 8.
    progress->setMaximum(e.total);
    progress->setValue(e.step);
}

void RtuTab::apply(const ev::Mask& e) {
    if (!valid_row(e.card_index)) {
        return;
    }
    // Keeps the eight relay bits: 0x1FF is stored as 0xFF. The row may not be on screen yet; its
    // mask is kept and painted when the row is added.
    card_masks[e.card_index] = e.mask & 0xFF;
    _refresh_card_buttons(e.card_index);
}

void RtuTab::apply(const ev::Successful& e) {
    requests_var.set(QString::number(e.count));
}

// Unlike the other two counters, a completed cycle also leaves a line in the log.
void RtuTab::apply(const ev::Cycles& e) {
    cycles_var.set(QString::number(e.count));
    _append_log(log_entry_text(e));
}

void RtuTab::apply(const ev::Errors& e) {
    errors_var.set(QString::number(e.count));
}

void RtuTab::apply(const ev::Status& e) {
    status_var.set(qs(e.text));
}

void RtuTab::apply(const ev::Log& e) {
    _append_log(log_entry_text(e));
}

// Leaves the controls locked; they are released by the ev::SequenceFinished that follows.
void RtuTab::apply(const ev::Fatal& e) {
    status_var.set(qs(e.text));
    _append_log(log_entry_text(e));
}

void RtuTab::apply(const ev::SequenceFinished& e) {
    // The log that tells which card did not confirm goes away with the window: the window says it
    // once more before it goes.
    if (host_.closing() && !e.unconfirmed_switch_off_ids().empty()) {
        const auto& ids = e.unconfirmed_switch_off_ids();
        // The three values go in through one arg() call, which replaces them in a single pass, so
        // a percent sign in the port's name is not taken for a place marker.
        unconfirmed_at_close_ =
            QStringLiteral("Bus RTU %1: %2 %3")
                .arg(walk_port_, ids.size() == 1 ? QStringLiteral("ID") : QStringLiteral("IDs"),
                     join_ids(ids));
    }
    if (walk_settings_) {
        // The report joins the settings kept for this walk with the outcome the worker sent.
        // Without stored settings the previous value of walk_report_ stays.
        walk_report_ = walk_report(*walk_settings_, e.outcome);
    }
    sequence_running = false;
    current_var.set(QStringLiteral("Detenido"));
    // After a failure the status line keeps the failure text posted just before.
    if (!e.failed) {
        status_var.set(QStringLiteral("Secuencia detenida; puerto conectado"));
    }
    // Must come after walk_report_ is stored, because this call enables the report button
    // according to whether there is one.
    _set_sequence_controls(false);
}

// ---- events of the manual command

void RtuTab::apply(const ev::ManualSuccess& e) {
    // A row index out of range skips only the painting; the confirmation is still shown and
    // logged.
    if (valid_row(e.card_index)) {
        card_masks[e.card_index] = e.mask & 0xFF;
        _refresh_card_buttons(e.card_index);
    }
    status_var.set(QStringLiteral("Tarjeta %1, ID %2: mascara 0x%3 confirmada")
                       .arg(e.card_index + 1)
                       .arg(e.slave_id)
                       .arg(hex2(e.mask)));
    _append_log(log_entry_text(e));
}

void RtuTab::apply(const ev::ManualError& e) {
    const QString text = log_entry_text(e);
    status_var.set(text);
    _append_log(text);
}

void RtuTab::apply(const ev::ManualFinished&) {
    // A walk, a baud change or a scan that started meanwhile owns the manual controls until its
    // own end.
    if (!sequence_running && !baud_change_running && !scan_running) {
        _set_manual_controls(true);
    }
}

// ---- events of the bus baud-rate change

void RtuTab::apply(const ev::BaudChangeProgress& e) {
    baud_change_status_var.set(qs(e.text));
    status_var.set(qs(e.text));
}

void RtuTab::apply(const ev::BaudActive& e) {
    baud_var.set(QString::number(e.baud_rate));
    status_var.set(QStringLiteral("Puerto y bus operando a %1 baudios; verificando tarjetas...")
                       .arg(e.baud_rate));
}

void RtuTab::apply(const ev::BaudChangeSuccess& e) {
    const QString message = log_entry_text(e);
    baud_change_status_var.set(message);
    status_var.set(message);
    _append_log(message);
}

void RtuTab::apply(const ev::BaudChangeError& e) {
    // Only this short hint goes beside the baud controls; the full message goes to the status line
    // and the log it points to.
    baud_change_status_var.set(QStringLiteral("No confirmado; revise el registro de eventos"));
    const QString message = log_entry_text(e);
    status_var.set(message);
    _append_log(message);
}

void RtuTab::apply(const ev::BaudChangeFinished&) {
    // Cleared before the controls are released. While it is set, apply(ev::ManualFinished) leaves
    // the manual controls locked.
    baud_change_running = false;
    _set_baud_change_controls(false);
}

// ---- events of the bus scan

void RtuTab::apply(const ev::ScanProbe& e) {
    status_var.set(qs(scan_probe_text(e)));
    progress->setMaximum(e.total);
    progress->setValue(e.step);
}

// Goes only to the log, so the status line keeps showing the probe in progress.
void RtuTab::apply(const ev::ScanFound& e) {
    _append_log(scan_log_text(e));
}

void RtuTab::apply(const ev::ScanRefused& e) {
    _append_log(scan_log_text(e));
}

void RtuTab::apply(const ev::ScanError& e) {
    status_var.set(qs(e.text));
    _append_log(scan_log_text(e));
}

void RtuTab::apply(const ev::ScanFinished& e) {
    scan_running = false;
    const QString summary = scan_log_text(e);
    _append_log(summary);
    // After a failure the status line keeps the failure's text, posted just before.
    if (!e.failed) {
        status_var.set(summary);
    }
    // Only a scan that ran to its end fills the bar; a stopped or failed one leaves it at the last
    // probe, showing how far it got.
    if (!e.stopped && !e.failed) {
        progress->setValue(progress->maximum());
    }
    std::vector<int> rates;
    // Collects the distinct rates in the order they were found: cards at 9600, 19200 and 9600 give
    // two entries, and more than one brings the advice below. Cards at a single rate, or no cards,
    // add nothing to the log.
    for (const ev::ScanCard& card : e.cards) {
        if (std::find(rates.begin(), rates.end(), card.baud_rate) == rates.end()) {
            rates.push_back(card.baud_rate);
        }
    }
    if (rates.size() > 1) {
        // The broadcast that moves a bus is heard only by the cards at the rate it is sent at.
        _append_log(
            QStringLiteral("Las tarjetas respondieron a distintas velocidades; para "
                           "llevarlas a una sola, elija cada velocidad en \"Baud RS485:\", "
                           "deje marcadas solo sus tarjetas y use \"Cambiar todo el bus "
                           "a:\"."));
    }
    _set_sequence_controls(false);
    // No offer is made for an empty result or while the window is closing. The list is copied into
    // the lambda because e is only a reference and the timer fires after this call has returned.
    if (!e.cards.empty() && !host_.closing()) {
        // Asked once this pass has written its lines, so the log shows what was found meanwhile.
        QTimer::singleShot(0, this, [this, cards = e.cards] { _offer_found_cards(cards); });
    }
}

}  // namespace velquor::app
