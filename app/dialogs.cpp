/*
 * Shows each message kind as its own modal QMessageBox and turns the outcome into the seam's bool;
 * the call returns once the user has dismissed the box.
 */
#include "app/dialogs.h"

#include <QMessageBox>
#include <QPointer>

namespace velquor::app {

DialogSeam message_box_dialogs(QWidget* parent) {
    // QPointer turns null when the parent widget is deleted, so the stored function can outlive it
    // without holding a dangling pointer.
    return [parent = QPointer<QWidget>(parent)](DialogKind kind, const QString& title,
                                                const QString& text) {
        switch (kind) {
            case DialogKind::Error:
                QMessageBox::critical(parent, title, text);
                return true;
            case DialogKind::Info:
                QMessageBox::information(parent, title, text);
                return true;
            case DialogKind::Warning:
                QMessageBox::warning(parent, title, text);
                return true;
            case DialogKind::Question:
                return QMessageBox::question(parent, title, text) == QMessageBox::Yes;
        }
        return false;
    };
}

}  // namespace velquor::app
