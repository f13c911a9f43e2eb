#include "common/windows_api.h"

// After <windows.h>, which it needs.
#include <shellapi.h>

#include <algorithm>

#include "common/program_arguments.h"

namespace velquor {

namespace {

std::string converted(const wchar_t* text, UINT code_page) {
    const int size = ::WideCharToMultiByte(code_page, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(size, 1)), '\0');
    ::WideCharToMultiByte(code_page, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

std::string utf8_of_ansi(const char* text) {
    const int size = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(size, 1)), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), size);
    return converted(wide.c_str(), CP_UTF8);
}

}  // namespace

std::vector<std::string> program_arguments(int argc, char** argv) {
    // The Unicode command line is taken when argv is its ANSI form, as the run-time library made
    // it; an argv of the caller's own (a test's) is taken as it stands.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    bool same = wide != nullptr && count == argc;
    for (int i = 1; same && i < argc; ++i) {
        same = converted(wide[i], CP_ACP) == argv[i];
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(same ? converted(wide[i], CP_UTF8) : utf8_of_ansi(argv[i]));
    }
    if (wide != nullptr) {
        ::LocalFree(wide);
    }
    return arguments;
}

}  // namespace velquor
