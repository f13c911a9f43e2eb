#pragma once
// Where the program's data files (the two brand pictures) live: next to the executable when it
// runs from its build folder, in the installed data folder when it runs as installed. The choice
// depends only on how the program runs; whether the file is there is the caller's concern.

#include <QString>

namespace velquor::app {

QString data_folder();
QString resource_path(const QString& file_name);

}  // namespace velquor::app
