#pragma once
// Saving a document the user asked for (a test report, a log) to a file the user named. The file
// is written whole or not at all (procedures/file_replace.h): a full disk or a failure half way
// never leaves an empty or cut document in place of an older one. Failures are told in Spanish,
// the same words from the window, the command line and the PDF helper, the platform's reasons in
// the wording of common/system_failures.h.

#include <QIODevice>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velquor {

// What keeps a document from being saved at `path`, found before any work that would be lost
// (a walk of many cards): no name, a name that is not UTF-8, a folder by that name, a folder that
// does not exist or takes no new files. Nothing when it looks writable. Nothing is created.
std::optional<std::string> save_path_problem(const std::string& path);

// Saves what `write` puts on the device it is handed, replacing any file at `path` only once all
// of it is on the disk. `write` returns false when it could not make the whole document. Throws
// OsError "No se pudo guardar {path}: {reason}".
void save_file(const std::string& path, const std::function<bool(QIODevice&)>& write);
void save_file(const std::string& path, std::string_view bytes);

}  // namespace velquor
