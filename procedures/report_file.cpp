#include "procedures/report_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include "common/errors.h"
#include "common/json_string.h"
#include "procedures/file_replace.h"

namespace velquor {

namespace {

// A path as the system writes it ("C:\\informes\\a.json" on Windows), so that a message naming
// the file and its folder names both alike, whichever separator was typed.
std::string native(const std::string& path) {
    return QDir::toNativeSeparators(QString::fromStdString(path)).toStdString();
}

[[noreturn]] void fail(const std::string& path, const std::string& why) {
    throw OsError("No se pudo guardar " + native(path) + ": " + why);
}

}  // namespace

std::optional<std::string> save_path_problem(const std::string& path) {
    if (path.empty()) {
        return "Indique el nombre del archivo.";
    }
    // Such a name could be neither written as it is nor shown as it is: the file would land under
    // another name than the one the log and the JSON give.
    if (!valid_utf8(path)) {
        return "El nombre del archivo no es texto UTF-8 valido; indique otro nombre.";
    }
    const QFileInfo file(QString::fromStdString(path));
    if (file.isDir()) {
        return native(path) + " es una carpeta; indique un archivo.";
    }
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
    // The whole document is made before the disk is touched (a page of PDF, a log of a few
    // hundred lines), so what reaches the disk is checked in one place, write by write.
    QByteArray document;
    QBuffer buffer(&document);
    buffer.open(QIODevice::WriteOnly);
    if (!write(buffer)) {
        fail(path, "no se pudo preparar el documento");
    }
    buffer.close();
    save_file(path,
              std::string_view(document.constData(), static_cast<std::size_t>(document.size())));
}

void save_file(const std::string& path, std::string_view bytes) {
    if (const auto problem = save_path_problem(path)) {
        fail(path, *problem);
    }
    if (const auto failure = replace_file(path, bytes)) {
        fail(path, *failure);
    }
}

}  // namespace velquor
