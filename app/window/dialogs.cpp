/*
 * Builds the modal dialogs behind the window's replaceable seams, and finds or cancels whichever
 * one is open. Each factory returns a closure that creates its dialog on the stack, runs it with
 * exec() and turns the outcome into a plain value, so the caller blocks while a nested event loop
 * keeps delivering events. The closures hold the parent through a QPointer, so one that outlives
 * the window passes null instead of a dangling pointer. Cancelling works from inside such a nested
 * loop: rejecting a dialog makes its blocked exec() return as if the user had cancelled.
 */
#include "app/window/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace velquor::app {

namespace {

QMessageBox::StandardButton show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                     const QString& text, QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(default_button);
    // Escape and closing the box give the default button's answer, so a Yes/No question with No as
    // default returns No for both.
    box.setEscapeButton(default_button);
    const int answer = box.exec();
    return static_cast<QMessageBox::StandardButton>(answer);
}

}  // namespace

DialogSeam message_box_dialogs(QWidget* parent) {
    return [parent = QPointer<QWidget>(parent)](DialogKind kind, const QString& title,
                                                const QString& text) {
        switch (kind) {
            case DialogKind::Error:
                show_box(parent, QMessageBox::Critical, title, text, QMessageBox::Ok,
                         QMessageBox::Ok);
                return true;
            case DialogKind::Info:
                show_box(parent, QMessageBox::Information, title, text, QMessageBox::Ok,
                         QMessageBox::Ok);
                return true;
            case DialogKind::Warning:
                show_box(parent, QMessageBox::Warning, title, text, QMessageBox::Ok,
                         QMessageBox::Ok);
                return true;
            case DialogKind::QuestionDefaultNo:
                return show_box(parent, QMessageBox::Question, title, text,
                                QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
        }
        // Reached only by a value outside the enumerators, which then counts as a "no".
        return false;
    };
}

FileNameSeam save_file_dialogs(QWidget* parent) {
    return [parent = QPointer<QWidget>(parent)](const QString& title, const QString& proposed,
                                                const QString& filter) {
        QFileDialog dialog(parent, title, proposed, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // "informe" becomes "informe.pdf": the file must open with the program it was made for.
        dialog.setDefaultSuffix(QFileInfo(proposed).suffix());
        if (dialog.exec() != QDialog::Accepted) {
            return QString();
        }
        // value(0) gives an empty string for an empty list, which the caller reads as a cancel.
        return dialog.selectedFiles().value(0);
    };
}

ReportFieldsSeam report_fields_dialogs(QWidget* parent) {
    return [parent = QPointer<QWidget>(parent)](
               const QString& title,
               const std::vector<int>& card_ids) -> std::optional<ReportFieldsInput> {
        QDialog dialog(parent);
        dialog.setWindowTitle(title);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(
            QStringLiteral("Datos opcionales que el informe muestra en su encabezado."), &dialog));
        auto* form = new QFormLayout();
        const auto line = [&dialog] {
            auto* edit = new QLineEdit(&dialog);
            edit->setMaxLength(REPORT_FIELD_MAX_CHARACTERS);
            edit->setMinimumWidth(280);
            return edit;
        };
        QLineEdit* operator_name = line();
        form->addRow(QStringLiteral("Técnico:"), operator_name);
        QLineEdit* work_order = line();
        form->addRow(QStringLiteral("Orden de trabajo:"), work_order);
        std::vector<QLineEdit*> serials;
        // One line edit per card, in the order of card_ids: the loop that reads the answers pairs
        // both lists by index. The ID appears in the label only when there are several cards to
        // tell apart.
        for (const int id : card_ids) {
            serials.push_back(line());
            form->addRow(card_ids.size() == 1 ? QStringLiteral("Número de serie:")
                                              : QStringLiteral("Número de serie, ID %1:").arg(id),
                         serials.back());
        }
        // A bus of many cards keeps the form on the screen: its lines scroll.
        auto* fields = new QWidget();
        // The line edits were created as children of the dialog; setting the layout moves them
        // under this widget, which the scroll area then owns. The whole tree goes with the dialog
        // when the closure returns.
        fields->setLayout(form);
        auto* scroll = new QScrollArea(&dialog);
        scroll->setWidget(fields);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // The form's own height plus 4 pixels, capped at 360: a form of 120 asks for 124, one of
        // 500 asks for 360 and scrolls. The rows must already be in place for the size hint to
        // count them.
        scroll->setMinimumHeight(std::min(fields->sizeHint().height() + 4, 360));
        layout->addWidget(scroll);
        auto* buttons =
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(buttons);
        if (dialog.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        ReportFieldsInput typed;
        typed.operator_name = operator_name->text().toStdString();
        typed.work_order = work_order->text().toStdString();
        for (std::size_t i = 0; i < card_ids.size(); ++i) {
            typed.serials.push_back({card_ids[i], serials[i]->text().toStdString()});
        }
        return typed;
    };
}

QWidget* open_dialog_or_menu() {
    // A popup is asked for first because a menu opened from a modal dialog lies above it and has
    // to go before it.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        return popup;
    }
    return QApplication::activeModalWidget();
}

void cancel_open_dialogs_and_menus() {
    // Each turn removes the innermost one and looks again, so a menu over a message box takes two
    // turns and a third finds nothing. The limit of eight ends the loop even if a dialog stays
    // open after reject().
    for (int tries = 0; tries < 8; ++tries) {
        QWidget* open = open_dialog_or_menu();
        if (open == nullptr) {
            return;
        }
        if (auto* dialog = qobject_cast<QDialog*>(open)) {
            dialog->reject();
        } else if (!open->close()) {
            return;
        }
    }
}

}  // namespace velquor::app
