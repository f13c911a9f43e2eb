#pragma once
// Where the program's data files (the two brand pictures) live, found from the program's own
// location only, never from the source tree or the working directory: next to the executable
// when it runs from the folder it was built in, and in the data folder of the install tree
// (bin/../share/velquor-communication-tester) anywhere else, which is where an installed or
// unpacked package puts them. Whether the file is there is the caller's concern.

#include <QString>

namespace velquor::app {

// The data folder of a program that runs from `program_folder`.
QString data_folder_for(const QString& program_folder);
// The data folder of this program.
QString data_folder();
QString resource_path(const QString& file_name);

}  // namespace velquor::app
