/*
 * Reduces a widget to one word, testing for disabled first so that it wins over read-only, then
 * asking whichever of four control types matches; an enabled widget of another type counts as
 * normal.
 */
#include "app/widgets/widget_state.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace velquor::app {

QString enabling_state(const QWidget* widget) {
    // Also false when a parent is disabled, whatever the widget's own setting.
    if (!widget->isEnabled()) {
        return QStringLiteral("disabled");
    }
    bool read_only = false;
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        read_only = !combo->isEditable();
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        read_only = edit->isReadOnly();
    } else if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) {
        read_only = spin->isReadOnly();
    } else if (const auto* pane = qobject_cast<const QPlainTextEdit*>(widget)) {
        read_only = pane->isReadOnly();
    }
    return read_only ? QStringLiteral("readonly") : QStringLiteral("normal");
}

}  // namespace velquor::app
