/*
 * Finds the data folder by comparing the program's folder with the build folder, both in canonical
 * form.
 */
#include "app/window/resource_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace velquor::app {
namespace {

// Symbolic links and ".." must not make the build folder look like an install tree.
QString canonical(const QString& folder) {
    // canonicalFilePath() is empty for a path that does not exist, as the build folder may not on
    // another machine; the cleaned path then stands in, so two missing folders never compare equal
    // as empty texts.
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(folder) : resolved;
}

}  // namespace

QString data_folder_for(const QString& program_folder) {
    if (canonical(program_folder) == canonical(QStringLiteral(VELQUOR_BUILD_PROGRAM_DIR))) {
        return program_folder;
    }
    return QDir::cleanPath(program_folder + QLatin1Char('/') +
                           QStringLiteral(VELQUOR_DATA_FROM_PROGRAM_DIR));
}

QString data_folder() {
    return data_folder_for(QCoreApplication::applicationDirPath());
}

QString resource_path(const QString& file_name) {
    return QDir(data_folder()).filePath(file_name);
}

}  // namespace velquor::app
