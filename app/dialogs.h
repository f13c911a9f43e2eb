#pragma once
// Every modal message of the window goes through one replaceable seam, so a headless test (or the
// self-test) answers and records them instead of a person.

#include <QString>
#include <functional>

class QWidget;

namespace velquor::app {

enum class DialogKind { Error, Info, Warning, Question };

// Shows one modal message; returns the answer of a yes/no question (true for yes), and true for
// the other kinds once the user has dismissed them.
using DialogSeam = std::function<bool(DialogKind kind, const QString& title, const QString& text)>;

// The program's own seam: QMessageBox on `parent`.
DialogSeam message_box_dialogs(QWidget* parent);

}  // namespace velquor::app
