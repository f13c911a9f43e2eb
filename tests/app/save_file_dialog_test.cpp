// The program's own question of where to save a file, the real dialog the window shows: it opens
// on the proposed folder and name, a name typed without an extension gets the proposed file's, and
// a cancel answers nothing.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include <gtest/gtest.h>

#include "app/window/dialogs.h"

namespace velquor::app::testing {
namespace {

// Asks through the program's seam and hands the dialog to `answer` once it is up. A dialog that
// never shows up, or that `answer` leaves open, is closed after a few seconds so the test cannot
// hang.
QString ask(const QString& proposed, const std::function<void(QFileDialog&)>& answer) {
    QWidget parent;
    parent.show();
    const FileNameSeam seam = save_file_dialogs(&parent);
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || answered) {
            return;
        }
        answered = true;
        answer(*dialog);
    });
    poll.start(20);
    QTimer::singleShot(5000, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "the file dialog was still open after 5 s";
            dialog->close();
        }
    });
    const QString chosen =
        seam(QStringLiteral("Guardar informe"), proposed, QStringLiteral("Informe PDF (*.pdf)"));
    EXPECT_TRUE(answered) << "no file dialog showed up";
    return chosen;
}

QLineEdit* name_field(QFileDialog& dialog) {
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    EXPECT_NE(field, nullptr) << "the dialog has no file name field";
    return field;
}

TEST(SaveFileDialog, OpensOnTheProposedNameAndGivesATypedNameTheProposedExtension) {
    QTemporaryDir dir;
    QString shown_folder;
    QString shown_name;
    const QString chosen =
        ask(dir.filePath(QStringLiteral("velquor-informe-rtu-2026-12-14-1530.pdf")),
            [&](QFileDialog& dialog) {
                EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
                shown_folder = dialog.directory().absolutePath();
                QLineEdit* field = name_field(dialog);
                if (field == nullptr) {
                    dialog.reject();
                    return;
                }
                shown_name = field->text();
                field->setText(QStringLiteral("linea-3"));
                // As the dialog's own save button does.
                QMetaObject::invokeMethod(&dialog, "accept");
            });
    EXPECT_EQ(shown_folder, QDir(dir.path()).absolutePath());
    EXPECT_EQ(shown_name, QStringLiteral("velquor-informe-rtu-2026-12-14-1530.pdf"));
    EXPECT_EQ(chosen, QDir(dir.path()).absoluteFilePath(QStringLiteral("linea-3.pdf")));
}

TEST(SaveFileDialog, ACancelAnswersNothing) {
    QTemporaryDir dir;
    const QString chosen = ask(dir.filePath(QStringLiteral("informe.pdf")),
                               [](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_TRUE(chosen.isEmpty()) << chosen.toStdString();
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

}  // namespace
}  // namespace velquor::app::testing
