#pragma once
// Every modal message of the window, and the question of where to save a file, goes through one
// replaceable seam each, so a headless test (or the self-test) answers and records them instead of
// a person.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "procedures/report_fields.h"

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

// Asks where to save a document the user asked for: the dialog's title, the path proposed (a
// folder and a file name) and the dialog's filter ("Texto (*.txt)"). Returns the path chosen, or
// an empty text when the user cancelled.
using FileNameSeam =
    std::function<QString(const QString& title, const QString& proposed, const QString& filter)>;

// The program's own seam: a save dialog on `parent`. It asks before it replaces a file, and a
// name typed without an extension gets the proposed file's.
FileNameSeam save_file_dialogs(QWidget* parent);

// Asks who and what a report is for: the technician, the work order and one serial number for
// each of `card_ids` (the walk's cards, in card order), every one optional and empty at first.
// Returns what was typed, each serial with its card's ID, or nothing when the user cancelled.
using ReportFieldsSeam = std::function<std::optional<ReportFieldsInput>(
    const QString& title, const std::vector<int>& card_ids)>;

// The program's own seam: a small form on `parent`, made anew each time, so nothing typed for
// one report is offered for the next.
ReportFieldsSeam report_fields_dialogs(QWidget* parent);

// The innermost dialog or menu that runs an event loop of its own while it is open (a message box,
// a file dialog, a context menu); nullptr when none is open.
QWidget* open_dialog_or_menu();

// Answers every open dialog and menu as cancelled, innermost first: a dialog is rejected (a
// message box as with Escape, so a question answers no), a menu closed. Bounded: one that refuses
// to go stays open rather than hold up the caller.
void cancel_open_dialogs_and_menus();

}  // namespace velquor::app
