#pragma once
// Grid placement with a gap on each side of one cell, so that a layout can give every control its
// own spacing (the window's grids have no uniform spacing of their own). A hidden widget keeps its
// cell: hide() takes it out of the layout and show() puts it back in the same place.

#include <Qt>

class QGridLayout;
class QWidget;

namespace velquor::app {

struct Gaps {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// The alignment of a label or a control that keeps its own width in its cell: at the left,
// centred in height.
inline constexpr Qt::Alignment LEFT = Qt::AlignLeft | Qt::AlignVCenter;

// Both sides of each axis at once: Gaps{x, x, y, y}.
constexpr Gaps gaps(int x, int y = 0) {
    return Gaps{x, x, y, y};
}

// Puts `widget` (already a child of the grid's widget) into cell (row, column) with the gaps
// around it. `alignment` 0 stretches it over the cell.
void place(QGridLayout* grid, QWidget* widget, int row, int column, Gaps around = {},
           Qt::Alignment alignment = {}, int row_span = 1, int column_span = 1);

// A grid with no margins and no spacing: every gap comes from place().
QGridLayout* bare_grid(QWidget* parent);

}  // namespace velquor::app
