#include "common/windows_api.h"

// After <windows.h>, which it needs.
#include <shellapi.h>

#include <algorithm>

#include "common/program_arguments.h"

namespace velquor {

std::vector<std::string> program_arguments(int, char**) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i) {
        const int size =
            ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(std::max(size, 1)), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
        text.resize(text.size() - 1);  // the terminating NUL
        arguments.push_back(std::move(text));
    }
    if (wide != nullptr) {
        ::LocalFree(wide);
    }
    return arguments;
}

}  // namespace velquor
