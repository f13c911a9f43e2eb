#pragma once
// Two-way ties between bound values and the widgets that show them. A user edit writes the value;
// a write of the value updates the widget without echoing back as a second write.

#include <QStringList>

#include "app/widgets/bound_value.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace velquor::app {

class TextSpinBox;

void bind(QLineEdit* edit, BoundText& value);
void bind(TextSpinBox* spin, BoundText& value);
void bind(QCheckBox* check, BoundFlag& value);
// A TextLine shows the whole text cut to its width, with the whole text in its tooltip.
void bind(QLabel* label, BoundText& value);
// A pick-only list: a pick in the list (QComboBox::activated, the user's alone) writes the value.
// A value that is not among the choices shows as no selection.
void bind(QComboBox* combo, BoundText& value);

// Replaces the choices of a pick-only list; the value keeps its text and the list shows it again.
void set_choices(QComboBox* combo, const QStringList& choices, const BoundText& value);

}  // namespace velquor::app
