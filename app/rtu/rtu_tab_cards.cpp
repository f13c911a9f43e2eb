// The RTU tab's card rows: adding and taking away a row, the list's own scrolling under the wheel,
// and the painting of each row's relay buttons from its mask.
#include "app/rtu/rtu_tab.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "app/kit/number_texts.h"
#include "app/kit/tab_widgets.h"
#include "app/widgets/bindings.h"
#include "app/widgets/grid_place.h"
#include "app/widgets/style.h"
#include "app/widgets/text_line.h"
#include "app/widgets/text_spin_box.h"

namespace velquor::app {

// Builds the next row at index visible_card_count. The row's slot in the bound arrays, its grid
// row and its position in the widget vectors are all that same index, which _refresh_card_buttons
// and the click handlers rely on. With `initial` true the status line is left alone.
void RtuTab::add_rtu_card(bool initial) {
    if (visible_card_count >= CARD_COUNT) {
        add_card_button->setEnabled(false);
        if (!initial) {
            status_var.set(QStringLiteral("Ya se agregaron las 31 tarjetas permitidas"));
        }
        return;
    }
    const int index = visible_card_count;
    card_enabled_vars[index].set(true);

    // The cast is unchecked: the rows frame must already carry its QGridLayout when the first row
    // is added.
    auto* rows = static_cast<QGridLayout*>(manual_rows_frame->layout());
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
    // Bit 0 goes to column 3 and bit 7 to column 10, which leaves 11 and 12 for the two widgets
    // that follow.
    for (int bit = 0; bit < RELAY_COUNT; ++bit) {
        auto* relay = new QPushButton(QStringLiteral("OFF"), manual_rows_frame);
        relay->setProperty("relay", QStringLiteral("off"));
        relay->setFlat(true);
        relay->setCursor(Qt::PointingHandCursor);
        // A click leaves the keyboard focus where it was, while the Tab key still reaches the
        // button.
        relay->setFocusPolicy(Qt::TabFocus);
        relay->setMinimumWidth(char_width(relay) * 6 + 6);
        // The index captured here stays right for the button's whole life, because rows are only
        // added and removed at the end.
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

    // The vectors grow together, and before the refresh further down: _refresh_card_buttons paints
    // no buttons for a row that manual_buttons does not hold yet.
    card_enable_checks.push_back(enable);
    card_id_spins.push_back(id);
    manual_buttons.push_back(relays);
    all_off_buttons.push_back(all_off);
    card_row_widgets.push_back(widgets);

    for (QWidget* widget : widgets) {
        _bind_manual_scroll(widget);
    }
    // The spin box's editor sees the wheel before the spin box does.
    _bind_manual_scroll(id->editor());

    ++visible_card_count;
    cards_count_var.set(
        QStringLiteral("%1 de %2 tarjetas").arg(visible_card_count).arg(CARD_COUNT));
    // A mask event may have recorded a mask for this row before it was shown, so the new buttons
    // are painted from card_masks instead of being assumed off.
    _refresh_card_buttons(index);
    if (visible_card_count >= CARD_COUNT) {
        add_card_button->setEnabled(false);
    }
    // Runs on a later pass of the event loop, once the layout can count the new row; with `this`
    // as context, the call is dropped if the tab is destroyed first.
    QTimer::singleShot(0, this, [this] { _finish_adding_rtu_card(); });
    if (!initial) {
        status_var.set(QStringLiteral("Tarjeta %1 agregada con ID %2")
                           .arg(visible_card_count)
                           .arg(card_id_vars[index].get()));
    }
}

void RtuTab::_show_card_rows(int count) {
    // The clamp also makes both loops end: removal stops at one row and adding stops at
    // CARD_COUNT, so a target of 0 or one above the limit would never be reached.
    count = std::clamp(count, 1, CARD_COUNT);
    while (visible_card_count > count) {
        _remove_last_rtu_card();
    }
    while (visible_card_count < count) {
        add_rtu_card(true);
    }
}

// Deletes the last row's widgets at once, then drops their pointers from the vectors before
// control returns to the event loop, so no handler meets a dangling one. The first row always
// stays.
void RtuTab::_remove_last_rtu_card() {
    if (visible_card_count <= 1) {
        return;
    }
    const int index = visible_card_count - 1;
    for (QWidget* widget : card_row_widgets.back()) {
        // Its place in the grid and its wheel binding go with it.
        delete widget;
    }
    card_enable_checks.pop_back();
    card_id_spins.pop_back();
    manual_buttons.pop_back();
    all_off_buttons.pop_back();
    card_row_widgets.pop_back();
    // Added again, the row starts as a new one.
    card_enabled_vars[index].set(false);
    // Row index 4 goes back to ID "5". Resetting the mask changes only what the tab remembers;
    // nothing is sent to the card.
    card_id_vars[index].set(QString::number(index + 1));
    card_masks[index] = 0;
    card_mask_vars[index].set(QStringLiteral("Mascara: 0x00"));
    --visible_card_count;
    cards_count_var.set(
        QStringLiteral("%1 de %2 tarjetas").arg(visible_card_count).arg(CARD_COUNT));
    add_card_button->setEnabled(true);
    QTimer::singleShot(0, this, [this] { _update_manual_scrollregion(); });
}

void RtuTab::_finish_adding_rtu_card() {
    _update_manual_scrollregion();
    // Read after the resize, so that the maximum takes in the new row and the list ends up showing
    // it.
    manual_scrollbar->setValue(manual_scrollbar->maximum());
}

void RtuTab::_update_manual_scrollregion() {
    // The rows frame is exactly as wide as the list and as tall as its rows.
    const QSize size(manual_canvas->viewport()->width(), manual_rows_frame->sizeHint().height());
    // Resize and layout events both lead here, so a size that already fits is left alone.
    if (manual_rows_frame->size() != size) {
        manual_rows_frame->resize(size);
    }
}

void RtuTab::_resize_manual_canvas_window() {
    _update_manual_scrollregion();
}

void RtuTab::_bind_manual_scroll(QWidget* widget) {
    manual_scroll_targets_.insert(widget);
    widget->installEventFilter(this);
    // Forgets the address once the widget is gone, since a later object could be given the same
    // one. The pointer serves only as a key here.
    QObject::connect(widget, &QObject::destroyed, this,
                     [this](QObject* gone) { manual_scroll_targets_.erase(gone); });
}

void RtuTab::_on_manual_mousewheel(QWheelEvent* event) {
    // One unit per event whatever its size; the event goes no further, so the wheel over an ID
    // spin box scrolls the list and leaves the ID alone.
    event->accept();
    const QPoint angle = event->angleDelta();
    // A purely horizontal turn scrolls the list too.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta == 0) {
        return;
    }
    // A tenth of the visible height, so 300 pixels give steps of 30; the minimum of 1 keeps a very
    // small list moving.
    const int unit = std::max(1, manual_canvas->viewport()->height() / 10);
    // A positive delta moves towards the top. The scroll bar keeps the value within its own range.
    manual_scrollbar->setValue(manual_scrollbar->value() + (delta > 0 ? -unit : unit));
}

void RtuTab::_refresh_all_manual_buttons() {
    for (int index = 0; index < visible_card_count; ++index) {
        _refresh_card_buttons(index);
    }
}

// The mask text is set for any valid index, even a row not shown, but buttons are painted only
// where they exist. Mask 0x05 has bits 0 and 2 set, so K1 and K3 are painted on.
void RtuTab::_refresh_card_buttons(int index) {
    if (index < 0 || index >= CARD_COUNT) {
        return;
    }
    const int mask = card_masks[index];
    card_mask_vars[index].set(QStringLiteral("Mascara: 0x%1").arg(hex2(mask)));
    if (index >= static_cast<int>(manual_buttons.size())) {
        return;
    }
    for (int bit = 0; bit < RELAY_COUNT; ++bit) {
        paint_relay_button(manual_buttons[index][bit], (mask >> bit) & 1);
    }
}

bool RtuTab::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Wheel:
            if (manual_scroll_targets_.count(watched) != 0) {
                _on_manual_mousewheel(static_cast<QWheelEvent*>(event));
                // Returning true keeps the event from the widget itself; the other cases fall
                // through to normal handling.
                return true;
            }
            break;
        case QEvent::Resize:
            // The null check covers events that arrive before the list has been created.
            if (manual_canvas != nullptr && watched == manual_canvas->viewport()) {
                _resize_manual_canvas_window();
            }
            break;
        // Qt posts this when the rows' layout needs redoing, so the frame's height follows its
        // contents even when no row was added or removed.
        case QEvent::LayoutRequest:
            if (watched == manual_rows_frame) {
                _update_manual_scrollregion();
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace velquor::app
