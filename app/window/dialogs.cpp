#include "app/window/dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

namespace velquor::app {

namespace {

QMessageBox::StandardButton show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                     const QString& text, QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(default_button);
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
        return dialog.selectedFiles().value(0);
    };
}

}  // namespace velquor::app
