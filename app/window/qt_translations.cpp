/*
 * Loads Qt's Spanish catalogue from the first folder that has it and installs it on the
 * application.
 */
#include "app/window/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace velquor::app {

bool install_qt_translations(QCoreApplication& application) {
    // The program speaks Spanish on every system, so Qt's texts do too.
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    const QStringList folders = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
    // Qt keeps only a pointer to an installed translator, so it must outlive this call: the
    // application owns it. It is deleted here only when both folders fail.
    auto* translator = new QTranslator(&application);
    for (const QString& folder : folders) {
        if (translator->load(spanish, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator)) {
            return true;
        }
    }
    delete translator;
    return false;
}

}  // namespace velquor::app
