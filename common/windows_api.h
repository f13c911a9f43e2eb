#pragma once
// <windows.h> without its old Winsock part: the unity build puts several sources in one unit, and
// one that includes <winsock2.h> after this must still build. And the one conversion the program's
// texts need to reach Windows' wide calls.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace velquor {

// UTF-8 text (a path, a port name) as the UTF-16 that the W functions take.
inline std::wstring utf16_of_utf8(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                          size);
    return text;
}

}  // namespace velquor
