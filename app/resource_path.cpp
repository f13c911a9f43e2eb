/*
 * Compares canonical paths, so a symbolic link or a ".." in either folder does not hide that the
 * program runs as installed.
 */
#include "app/resource_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace velquor::app {

QString data_folder() {
    const QString program_folder = QCoreApplication::applicationDirPath();
#if defined(VELQUOR_INSTALL_BINDIR) && defined(VELQUOR_INSTALL_DATADIR)
    const QString installed_bin =
        QFileInfo(QStringLiteral(VELQUOR_INSTALL_BINDIR)).canonicalFilePath();
    // canonicalFilePath() is empty for a folder that does not exist; this test keeps two empty
    // results from counting as a match.
    if (!installed_bin.isEmpty() &&
        QFileInfo(program_folder).canonicalFilePath() == installed_bin) {
        return QStringLiteral(VELQUOR_INSTALL_DATADIR);
    }
#endif
    return program_folder;
}

QString resource_path(const QString& file_name) {
    return QDir(data_folder()).filePath(file_name);
}

}  // namespace velquor::app
