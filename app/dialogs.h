#pragma once
// Every modal message of the window goes through one replaceable seam, so a headless test (or the
// self-test) answers and records them instead of a person.

#include <QString>
#include <functional>

class QWidget;

namespace velquor::app {

// The kind of a message names its buttons and which of them Return presses. Every question of the
// program leads to device traffic when answered yes (a broadcast to the whole bus), so a question
// offers "Sí" and "No" with "No" as its default: a stray Return starts nothing.
enum class DialogKind { Error, Info, Warning, QuestionDefaultNo };

// Shows one modal message; returns the answer of a yes/no question (true for yes), and true for
// the other kinds once the user has dismissed them.
using DialogSeam = std::function<bool(DialogKind kind, const QString& title, const QString& text)>;

// The program's own seam: QMessageBox on `parent`. The text is shown as the characters it is,
// since it may quote a card's reply or what the technician typed.
DialogSeam message_box_dialogs(QWidget* parent);

}  // namespace velquor::app
