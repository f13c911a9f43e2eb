/*
 * Saves through Win32 calls: the bytes are written to a temporary sibling of the target, flushed
 * and closed, and a rename then gives them the target's name. Each failing step returns a text
 * built from its Win32 error code, which is first sorted into one of the shared failure
 * categories. The only state kept between calls is an atomic counter that helps make temporary
 * names distinct.
 */
#include "common/windows_api.h"

#include <atomic>
#include <string>

#include "common/system_failures.h"
#include "procedures/file_replace.h"

namespace velquor {

namespace {

// Several codes share one category: a target held open by another program
// (ERROR_SHARING_VIOLATION) is reported as permission denied, like ERROR_ACCESS_DENIED.
SystemFailure failure_of(DWORD error) {
    switch (error) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return SystemFailure::disk_full;
        case ERROR_WRITE_PROTECT:
            return SystemFailure::disk_read_only;
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_GEN_FAILURE:
            return SystemFailure::disk_io_error;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_FILE_NOT_FOUND:
            return SystemFailure::folder_not_found;
        case ERROR_FILENAME_EXCED_RANGE:
            return SystemFailure::file_name_too_long;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return SystemFailure::permission_denied;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_TOO_MANY_OPEN_FILES:
            return SystemFailure::out_of_resources;
        default:
            return SystemFailure::other;
    }
}

std::string failure_text(DWORD error) {
    return system_failure_text(failure_of(error), "codigo " + std::to_string(error));
}

}  // namespace

std::optional<std::string> replace_file(const std::string& path, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    const std::wstring target = utf16_of_utf8(path);
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        // The process id separates processes and the counter separates calls within one, so two
        // saves of the same path do not share a temporary file.
        temporary = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                    std::to_wstring(counter.fetch_add(1)) + L"-" +
                    std::to_wstring(GetTickCount64() & 0xFFFFFF) + L".tmp";
        // CREATE_NEW fails rather than open an existing file; only that collision earns another
        // attempt with a new name.
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        return failure_text(GetLastError());
    }
    // The error arrives as an argument, read before CloseHandle and DeleteFileW can overwrite it.
    // The handle was opened without sharing, so it must be closed before the delete can work.
    const auto give_up = [&temporary](DWORD error, HANDLE open_file) {
        if (open_file != INVALID_HANDLE_VALUE) {
            CloseHandle(open_file);
        }
        DeleteFileW(temporary.c_str());
        return failure_text(error);
    };
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit length, so pieces stop at 1 MiB: 2,500,000 bytes go as
        // 1,048,576, 1,048,576 and 402,848 when each write is complete.
        const DWORD piece =
            bytes.size() > 1u << 20 ? DWORD{1u << 20} : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), piece, &written, nullptr) || written == 0) {
            return give_up(written == 0 && GetLastError() == 0 ? ERROR_WRITE_FAULT : GetLastError(),
                           file);
        }
        // Advances by what was really written, so a short write resumes at the first byte left.
        bytes.remove_prefix(written);
    }
    if (!FlushFileBuffers(file)) {
        return give_up(GetLastError(), file);
    }
    // Must precede the rename, which the unshared handle would block.
    if (!CloseHandle(file)) {
        return give_up(GetLastError(), INVALID_HANDLE_VALUE);
    }
    if (!MoveFileExW(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return give_up(GetLastError(), INVALID_HANDLE_VALUE);
    }
    return std::nullopt;
}

}  // namespace velquor
