// The "RTU · Salidas" tab's page, frame by frame: connection and walk settings, the card list
// with the bus scan's button, the start and stop buttons, counters, status line and the RTU log.
#include "app/rtu/rtu_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "app/kit/tab_widgets.h"
#include "app/kit/traffic_view.h"
#include "app/widgets/bindings.h"
#include "app/widgets/grid_place.h"
#include "app/widgets/page_keys.h"
#include "app/widgets/style.h"
#include "app/widgets/text_line.h"
#include "app/widgets/text_spin_box.h"
#include "rtu/frames.h"

namespace velquor::app {

namespace {

// Texts of the rates in rtu::RS485_BAUD_RATES, in that array's order. The line's rate list and the
// bus change's target list are both filled from here, so they offer the same rates.
QStringList baud_choices() {
    QStringList choices;
    for (int rate : rtu::RS485_BAUD_RATES) {
        choices << QString::number(rate);
    }
    return choices;
}

}  // namespace

// Sets variables and the scan's ID list but makes no widget: the widget pointers stay unusable
// until build() has run, and what is set here shows once the widgets are bound.
RtuTab::RtuTab(TabHost& host) : host_(host) {
    // A row's slave ID starts as its row number; only the first row takes part at first.
    for (int i = 0; i < CARD_COUNT; ++i) {
        // Row index 0 gets a checked box and ID "1", index 1 an unchecked box and ID "2", and so
        // on. IDs are kept as text and parsed when an operation starts.
        card_enabled_vars[i].set(i == 0);
        card_id_vars[i].set(QString::number(i + 1));
        card_mask_vars[i].set(QStringLiteral("Mascara: 0x00"));
    }
    cards_count_var.set(
        QStringLiteral("%1 de %2 tarjetas").arg(DEFAULT_VISIBLE_CARD_COUNT).arg(CARD_COUNT));
    // The scan asks IDs 1 to CARD_COUNT, both included, whatever the rows hold. The list is
    // appended to, so filling it a second time would ask the IDs twice.
    for (int id = 1; id <= CARD_COUNT; ++id) {
        scan_ids_.push_back(id);
    }
}

QString RtuTab::title() const {
    return QStringLiteral("RTU · Salidas");
}

// Builds the page first and then adds the keys. The shortcuts go through the buttons instead of
// calling refresh_ports() or the stops directly, so the enabling rules of the buttons hold for the
// keyboard too.
void RtuTab::build(QWidget* content) {
    _build_rtu_ui(content);
    auto* keys = new PageKeys(content);
    keys->on_key(Qt::Key_F5, [this] { press_if_enabled(refresh_button); });
    // The one stop button stops the walk or the scan, whichever runs.
    keys->on_key(Qt::Key_Escape, [this] { press_if_enabled(stop_button); });
}

// Fills a one-column page from top to bottom. The order matters in places: the cards frame must
// exist before rows are added to it, and the manual buttons are refreshed last, once the rows are
// there.
void RtuTab::_build_rtu_ui(QWidget* content) {
    const auto [main, grid] = tab_page(content);

    place(grid, _build_connection_frame(main), 0, 0);
    place(grid, _build_cards_frame(main), 1, 0, Gaps{0, 0, 8, 0});
    // These first rows are added with true, while the add button passes false. They need
    // manual_rows_frame, which _build_cards_frame has just made.
    for (int i = 0; i < DEFAULT_VISIBLE_CARD_COUNT; ++i) {
        add_rtu_card(true);
    }
    // The rates a scan found are of its bus and its rows' IDs.
    for (BoundText* bus : {&port_var, &baud_var}) {
        // A change of port or line rate makes _show_scan_rates compare the bus with the scanned
        // one and drop the rates if they differ. The new text is ignored because the method reads
        // both variables itself.
        bus->watch([this](const QString&) { _show_scan_rates(); });
    }
    // IDs of rows not yet shown are watched too, so a row added later needs no watch of its own.
    // Editing an ID from 5 to 6 hides the row's tip, and typing 5 again brings it back while the
    // port and line rate stay the same.
    for (BoundText& id : card_id_vars) {
        id.watch([this](const QString&) { _show_scan_rates(); });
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

    // Row 6: the bus's traffic, closed at first.
    traffic_view = new TrafficView(main, host_.rtu_traffic());
    traffic_view->on_save_requested([this] { save_rtu_traffic(); });
    place(grid, traffic_view, 6, 0, Gaps{0, 0, 6, 0});

    // Row 7: the closing note.
    place(grid,
          label(QStringLiteral("Secuencia global: tarjetas habilitadas en orden; K1/bit 0 → … → "
                               "K8/bit 7 → siguiente tarjeta."),
                main),
          7, 0, Gaps{0, 0, 6, 0}, LEFT);

    _refresh_all_manual_buttons();
}

// The port, the walk's pause and repeat, the line's rate and the bus's rate change.
QWidget* RtuTab::_build_connection_frame(QWidget* parent) {
    QGroupBox* connection = titled_frame(QStringLiteral("Conexion y secuencia"), parent);
    QGridLayout* c = frame_grid(connection);
    place(c, label(QStringLiteral("Puerto del adaptador RS485:"), connection), 0, 0, {}, LEFT);
    // The list starts empty; refresh_ports() fills it and picks the entry.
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
    // The activated signal comes from a choice made by the user and not from a change made in
    // code. When _offer_found_cards sets the rate itself, this message therefore does not run over
    // the one it writes.
    QObject::connect(baud_combo, &QComboBox::activated, this, [this] { _on_baud_selected(); });
    place(c, baud_combo, 1, 1, Gaps{6, 5, 7, 0});
    place(c,
          muted(QStringLiteral(
                    "Compatible con adaptadores USB-RS485 genericos y con el Mega actualizado."),
                connection),
          1, 2, Gaps{0, 14, 7, 0}, LEFT, 1, 5);

    place(c, label(QStringLiteral("Cambiar todo el bus a:"), connection), 2, 0, Gaps{0, 0, 7, 0},
          LEFT);
    // Choosing a target sends nothing to the bus. It is read when a baud change or a unify starts,
    // and until then it just renames the unify button.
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
    // Starts in column 3 and spans four columns, so it ends in column 6, the last one the first
    // row uses.
    place(c, baud_status, 2, 3, Gaps{0, 0, 7, 0}, Qt::AlignVCenter, 1, 4);
    // Column 7 holds no widget and takes the spare width, which keeps the controls together on the
    // left when the window grows.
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
    // The target rate is part of the button's title, so the title is made here once and again by
    // the watch below at each change of target_baud_var. A text that is no number gives
    // unify_title a 0.
    unify_button = button(QString::fromStdString(unify_title(target_baud_var.get().toInt())),
                          nullptr, toolbar);
    // Stays off until a scan's cards have been accepted into the table: _offer_found_cards fills
    // scanned_cards_, and _set_manual_controls enables the button only when that list is not
    // empty.
    unify_button->setEnabled(false);
    target_baud_var.watch([this](const QString& rate) {
        unify_button->setText(QString::fromStdString(unify_title(rate.trimmed().toInt())));
    });
    QObject::connect(unify_button, &QPushButton::clicked, this, [this] { start_unify(); });
    place(t, unify_button, 0, 2, Gaps{6, 0, 0, 0});
    QLabel* count = muted(QString(), toolbar);
    bind(count, cards_count_var);
    place(t, count, 0, 3, Gaps{12, 0, 0, 0}, LEFT);
    place(t, muted(QStringLiteral("Maximo 31 direcciones Modbus"), toolbar), 0, 4, {},
          Qt::AlignRight | Qt::AlignVCenter);
    // The last column takes the spare width, so the note in it sits at the right edge while the
    // buttons and the count stay on the left.
    t->setColumnStretch(4, 1);
    place(k, toolbar, 0, 0, Gaps{0, 0, 0, 7});

    // Column headers, lined up with the rows beside the list's scrollbar.
    auto* headers = new QWidget(cards);
    QGridLayout* h = bare_grid(headers);
    // The texts, the character widths below and RTU_MANUAL_COLUMN_WIDTHS are read with the same
    // column index. A new column needs an entry in each of them and a higher bound in both column
    // loops.
    const std::array<QString, 13> header_texts = {
        QStringLiteral("Sec."),  QStringLiteral("Tarjeta"), QStringLiteral("ID"),
        QStringLiteral("K1"),    QStringLiteral("K2"),      QStringLiteral("K3"),
        QStringLiteral("K4"),    QStringLiteral("K5"),      QStringLiteral("K6"),
        QStringLiteral("K7"),    QStringLiteral("K8"),      QStringLiteral("Accion"),
        QStringLiteral("Estado")};
    const std::array<int, 13> header_chars = {5, 7, 5, 6, 6, 6, 6, 6, 6, 6, 6, 11, 16};
    for (int column = 0; column < 13; ++column) {
        // The rows' grid takes its minimum widths from the same table, which is what keeps a
        // header above its column. Changing one side alone would shift them apart.
        h->setColumnMinimumWidth(column, RTU_MANUAL_COLUMN_WIDTHS[column]);
        const int gap = column >= 11 ? 3 : 2;
        place(h, label(header_texts[column], headers, header_chars[column], Qt::AlignCenter), 0,
              column, gaps(gap), Qt::AlignCenter);
    }

    // The card list: its own scrolled area, 190 px high, with the rows frame inside.
    manual_canvas = new QScrollArea(cards);
    manual_canvas->setFrameShape(QFrame::NoFrame);
    manual_canvas->setFocusPolicy(Qt::NoFocus);
    // The area leaves the size of the rows frame alone, so the frame itself has to grow when rows
    // are added; otherwise the new ones stay out of reach of the scrolling.
    manual_canvas->setWidgetResizable(false);
    // The scrollbar is shown even when the rows fit. Its width is therefore constant, and the
    // headers' right margin can be set once.
    manual_canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    manual_canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    manual_scrollbar = manual_canvas->verticalScrollBar();
    // The scrollbar's width is added to the 1010 px meant for the rows. With horizontal scrolling
    // off, a narrower area would cut the last columns with no way to reach them.
    manual_canvas->setMinimumSize(1010 + manual_scrollbar->sizeHint().width(), 190);
    manual_canvas->setFixedHeight(190);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // and deletes it.
    manual_rows_frame = new QWidget();
    manual_rows_frame->setProperty("canvas", true);
    QGridLayout* rows = bare_grid(manual_rows_frame);
    for (int column = 0; column < 13; ++column) {
        rows->setColumnMinimumWidth(column, RTU_MANUAL_COLUMN_WIDTHS[column]);
    }
    // Keeps a few rows together at the top instead of spreading them over the frame's height.
    rows->setAlignment(Qt::AlignTop);
    manual_canvas->setWidget(manual_rows_frame);
    // Both widgets are watched because the viewport gets the events where no row covers it and the
    // rows frame gets those over its own area. The scroll binding below is made on both for the
    // same reason.
    manual_canvas->viewport()->installEventFilter(this);
    manual_rows_frame->installEventFilter(this);
    _bind_manual_scroll(manual_canvas->viewport());
    _bind_manual_scroll(manual_rows_frame);

    // The headers stand outside the scroll area, so they give up the scrollbar's width on the
    // right to stay lined up with the rows.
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
    // Nothing runs yet. _set_sequence_controls enables it when a walk, a scan or a unify starts,
    // and a baud change switches it off again.
    stop_button->setEnabled(false);
    // One stop button for the three RTU workers that can be stopped.
    QObject::connect(stop_button, &QPushButton::clicked, this, [this] {
        // The starts refuse to run beside one another, so at most one of these flags is up. The
        // walk is the remaining case, and stop_sequence() does not check for a running walk: the
        // button's enabled state has to keep it from being called while idle.
        if (scan_running) {
            stop_scan();
        } else if (unify_running) {
            stop_unify();
        } else {
            stop_sequence();
        }
    });
    report_button = button(QStringLiteral("Guardar informe…"), nullptr, buttons, 18);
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
    // Each counter takes two columns, label then value: 2 and 3 for the first, 4 and 5 for the
    // second, 6 and 7 for the third. The last value has no gap to its right.
    for (int i = 0; i < 3; ++i) {
        place(s, label(counters[i].first, state), 0, 2 + 2 * i, {}, LEFT);
        auto* value = new TextLine(state, 8);
        bind(value, *counters[i].second);
        place(s, value, 0, 3 + 2 * i, Gaps{6, i < 2 ? 14 : 0, 0, 0}, LEFT);
    }
    progress = new QProgressBar(state);
    progress->setTextVisible(false);
    // The 8 is just a start value: start_sequence and start_scan set the maximum to their own
    // number of steps.
    progress->setRange(0, 8);
    progress->setValue(0);
    progress->setMinimumWidth(780);
    // Spans columns 0 to 7, under the output and the three counters. Column 8 is empty and takes
    // the spare width.
    place(s, progress, 1, 0, Gaps{0, 0, 7, 0}, {}, 1, 8);
    s->setColumnStretch(8, 1);
    return state;
}

}  // namespace velquor::app
