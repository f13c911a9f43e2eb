#pragma once
// The small widget makers every tab builds its layout with, so the three tabs size and style their
// labels, buttons, pick lists and titled frames alike.

#include <QString>
#include <QStringList>
#include <Qt>
#include <optional>
#include <string>
#include <string_view>

#include "app/widgets/bound_value.h"
#include "procedures/events.h"

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace velquor::app {

class TextSpinBox;

// The width of one average character ("0") in the widget's font, the unit of the layout's widths.
int char_width(const QWidget* widget);

// A label `chars` characters wide at least, the way the grids' text columns are sized. For a text
// that changes while the window runs (a value, a status line, a card's reply), use a TextLine.
QLabel* label(const QString& text, QWidget* parent, int chars = 0,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// A label in the muted named style.
QLabel* muted(const QString& text, QWidget* parent);
// A button in a named style (nullptr: the basic style), `chars` characters wide at least.
QPushButton* button(const QString& text, const char* style, QWidget* parent, int chars = 0);
// A pick-only list `chars` characters wide.
QComboBox* pick_list(const QStringList& choices, QWidget* parent, int chars);
QGroupBox* titled_frame(const QString& title, QWidget* parent);
// The grid of a titled frame, with `margin` pixels of inner margin on every side.
QGridLayout* frame_grid(QGroupBox* frame, int margin = 8);

// The frame a tab's sections go in, one per row of its grid: at the top of the page's scrolled
// content, as wide as the content, with the page's margins.
struct TabPage {
    QWidget* frame;
    QGridLayout* grid;
};
TabPage tab_page(QWidget* content);

// The port, unit ID and time-out fields of an Ethernet tab's "Destino de red" row, each with its
// label, bound to its value and placed in columns 2 to 7 of the grid's first row.
struct DestinationSpins {
    TextSpinBox* port;
    TextSpinBox* unit_id;
    TextSpinBox* timeout;
};
DestinationSpins place_destination_spins(QGridLayout* grid, QWidget* parent, BoundText& port,
                                         BoundText& unit_id, BoundText& timeout);

// A worker's UTF-8 text as the window shows it.
QString qs(const std::string& text);
// The same for a text that may be absent: a log entry that an event does not always have.
std::optional<QString> qs(const std::optional<std::string>& text);
// A catalogue's UTF-8 text (labels, descriptions, protocol names) as the window shows it.
QString from_view(std::string_view text);
// The Ethernet tabs' protocol choices, in the catalogue's order.
QStringList network_protocol_choices();
// The log entry that `event` adds (procedures/log_texts: the words every front end writes), or
// an empty text for an event that adds none.
QString log_entry_text(const Event& event);

}  // namespace velquor::app
