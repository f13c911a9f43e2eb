/*
 * Checks a destination path and saves a file through QSaveFile, which writes to a temporary file
 * and puts it in place only on commit, so a failed save leaves an earlier file as it was. Every
 * failure leaves save_file as an OsError with the path and a Spanish reason.
 */
#include "procedures/report_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "common/errors.h"

namespace velquor {

namespace {

// Qt's own texts are English; the technician reads these.
std::string reason(QFileDevice::FileError error) {
    switch (error) {
        case QFileDevice::WriteError:
            return "no se pudo escribir (disco lleno?)";
        case QFileDevice::ResourceError:
            return "sin espacio o sin recursos del sistema";
        case QFileDevice::OpenError:
            return "no se pudo crear el archivo";
        case QFileDevice::PermissionsError:
            return "permiso denegado";
        case QFileDevice::RenameError:
        case QFileDevice::RemoveError:
            return "no se pudo reemplazar el archivo anterior";
        case QFileDevice::FatalError:
            return "error grave del sistema de archivos";
        default:
            return "error del sistema de archivos";
    }
}

// Never returns, so the callers below need no return after it.
[[noreturn]] void fail(const std::string& path, const std::string& why) {
    throw OsError("No se pudo guardar " + path + ": " + why);
}

}  // namespace

// Returns the first problem found, or nothing. The order matters: an empty path is caught before
// it is resolved against a folder.
std::optional<std::string> save_path_problem(const std::string& path) {
    if (path.empty()) {
        return "Indique el nombre del archivo.";
    }
    const QFileInfo file(QString::fromStdString(path));
    if (file.isDir()) {
        return path + " es una carpeta; indique un archivo.";
    }
    // A bare file name resolves against the current directory, so that folder is the one checked.
    const QFileInfo folder(file.absolutePath());
    const std::string folder_name = QDir::toNativeSeparators(folder.filePath()).toStdString();
    if (!folder.isDir()) {
        return "La carpeta " + folder_name + " no existe.";
    }
    if (!folder.isWritable()) {
        return "Sin permiso para escribir en la carpeta " + folder_name + ".";
    }
    return std::nullopt;
}

void save_file(const std::string& path, const std::function<bool(QIODevice&)>& write) {
    if (const auto problem = save_path_problem(path)) {
        fail(path, *problem);
    }
    QSaveFile file(QString::fromStdString(path));
    // Still checked after the tests above, since the folder can change in between.
    if (!file.open(QIODevice::WriteOnly)) {
        fail(path, reason(file.error()));
    }
    if (!write(file) || file.error() != QFileDevice::NoError) {
        // Read before cancelWriting(), which sets an error code itself. When the callback returns
        // false without a device error, the reason falls back to a write error.
        const auto error = file.error();
        file.cancelWriting();
        fail(path, reason(error == QFileDevice::NoError ? QFileDevice::WriteError : error));
    }
    // The destination is replaced only here, so a rename failure shows up at this point.
    if (!file.commit()) {
        fail(path, reason(file.error()));
    }
}

void save_file(const std::string& path, std::string_view bytes) {
    // Capturing the view is enough because the callback runs before this call returns. A short
    // write or -1 differs from the size and counts as failure.
    save_file(path, [bytes](QIODevice& device) {
        return device.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
    });
}

}  // namespace velquor
