#pragma once
// Puts a new file in place of another in one step. The bytes go to a new file in the same folder,
// every step is checked (each write, the sync to disk, the close), and only then does the new file
// take the name, replacing any older one at once. On any failure the older file stays as it was
// and the new one is removed: a full disk never leaves an empty or cut file behind.
//
// One source file per platform holds it (POSIX calls, or Win32 ones).

#include <optional>
#include <string>
#include <string_view>

namespace velquor {

// Nothing once `bytes` are in place at `path` (UTF-8); else why not, in the Spanish wording of
// platform failures (common/system_failures.h).
std::optional<std::string> replace_file(const std::string& path, std::string_view bytes);

}  // namespace velquor
