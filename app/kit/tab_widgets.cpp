/*
 * Makes the tabs' widgets in one common form and turns plain C++ strings into Qt's. Each widget
 * made here belongs to the parent it is given, which deletes it. The simple makers leave placing
 * to the caller, while tab_page and place_destination_spins also fill a grid. label and button
 * turn a width in characters into pixels through char_width, and zero sets no minimum there.
 */
#include "app/kit/tab_widgets.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "app/widgets/bindings.h"
#include "app/widgets/grid_place.h"
#include "app/widgets/style.h"
#include "app/widgets/text_spin_box.h"
#include "procedures/log_texts.h"
#include "procedures/tcp_settings.h"

namespace velquor::app {

int char_width(const QWidget* widget) {
    // The digit 0 stands for an average character, so widths are approximate for proportional
    // fonts and follow the widget's font at the time of the call.
    return widget->fontMetrics().horizontalAdvance(QLatin1Char('0'));
}

QLabel* label(const QString& text, QWidget* parent, int chars, Qt::Alignment alignment) {
    auto* l = new QLabel(text, parent);
    // Every text of the window is shown as the characters it is, never read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(alignment);
    if (chars > 0) {
        l->setMinimumWidth(char_width(l) * chars);
    }
    return l;
}

QLabel* muted(const QString& text, QWidget* parent) {
    auto* l = label(text, parent);
    set_named_style(l, "Muted");
    return l;
}

QPushButton* button(const QString& text, const char* style, QWidget* parent, int chars) {
    auto* b = new QPushButton(text, parent);
    if (style != nullptr) {
        set_named_style(b, style);
    }
    if (chars > 0) {
        // The 20 extra pixels leave room around the caption: with a digit 8 pixels wide, 12
        // characters give 116.
        b->setMinimumWidth(char_width(b) * chars + 20);
    }
    // Reached with the Tab key but not by a click, so clicking a button leaves the keyboard focus
    // where it was.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

QComboBox* pick_list(const QStringList& choices, QWidget* parent, int chars) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(false);
    combo->addItems(choices);
    combo->setMinimumContentsLength(chars);
    // With this policy the width follows the length set above and not the longest choice, so a
    // long entry cannot widen the tab.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return combo;
}

QGroupBox* titled_frame(const QString& title, QWidget* parent) {
    return new QGroupBox(title, parent);
}

QGridLayout* frame_grid(QGroupBox* frame, int margin) {
    QGridLayout* grid = bare_grid(frame);
    // The caption sits in the group box's own top margin.
    grid->setContentsMargins(margin, margin, margin, margin);
    return grid;
}

TabPage tab_page(QWidget* content) {
    QGridLayout* page = bare_grid(content);
    page->setColumnStretch(0, 1);
    // Row 1 stays empty and takes the spare height, which keeps the frame in row 0 at the top of a
    // tall page.
    page->setRowStretch(1, 1);
    auto* frame = new QWidget(content);
    place(page, frame, 0, 0);
    QGridLayout* grid = bare_grid(frame);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setColumnStretch(0, 1);
    return {frame, grid};
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

std::optional<QString> qs(const std::optional<std::string>& text) {
    // No text stays distinct from an empty text, which comes back as an empty QString.
    if (!text) {
        return std::nullopt;
    }
    return qs(*text);
}

QString from_view(std::string_view text) {
    // A view need not end in a null character, so its length is passed along.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QStringList network_protocol_choices() {
    QStringList choices;
    for (std::string_view protocol : NETWORK_PROTOCOLS) {
        choices << from_view(protocol);
    }
    return choices;
}

QString log_entry_text(const Event& event) {
    // An event without a log entry gives an empty text, so a caller that must not log blanks has
    // to test for it.
    return qs(log_entry(event).value_or(std::string()));
}

// Fills columns 2 to 7 of row 0 with three pairs of label and box, leaving columns 0 and 1 to the
// caller. Each box is bound to the caller's own text, and the boxes are returned so that the
// caller can reach them later.
DestinationSpins place_destination_spins(QGridLayout* grid, QWidget* parent, BoundText& port,
                                         BoundText& unit_id, BoundText& timeout) {
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    DestinationSpins spins{new TextSpinBox(TCP_PORT_MIN, TCP_PORT_MAX, 1, 7, parent),
                           new TextSpinBox(TCP_UNIT_ID_MIN, TCP_UNIT_ID_MAX, 1, 5, parent),
                           new TextSpinBox(TCP_TIMEOUT_MIN_MS, TCP_TIMEOUT_MAX_MS, 100, 7, parent)};
    place(grid, label(QStringLiteral("Puerto:"), parent), 0, 2, {}, left);
    bind(spins.port, port);
    place(grid, spins.port, 0, 3, Gaps{6, 14, 0, 0}, left);
    place(grid, label(QStringLiteral("Unit ID:"), parent), 0, 4, {}, left);
    bind(spins.unit_id, unit_id);
    place(grid, spins.unit_id, 0, 5, Gaps{6, 14, 0, 0}, left);
    place(grid, label(QStringLiteral("Timeout (ms):"), parent), 0, 6, {}, left);
    bind(spins.timeout, timeout);
    place(grid, spins.timeout, 0, 7, Gaps{6, 0, 0, 0}, left);
    return spins;
}

}  // namespace velquor::app
