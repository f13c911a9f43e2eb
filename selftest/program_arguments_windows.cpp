#include "common/windows_api.h"

// After <windows.h>, which it needs.
#include <shellapi.h>

#include "selftest/command_line.h"

namespace velquor::communication_selftest {

// argv holds the arguments in the ANSI code page, where a letter outside it (a report path
// "informe-Ω.json") is already lost; the command line itself is Unicode.
QStringList arguments_after_program_name(int, char**) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    QStringList arguments;
    for (int i = 1; wide != nullptr && i < count; ++i) {
        arguments << QString::fromWCharArray(wide[i]);
    }
    if (wide != nullptr) {
        ::LocalFree(wide);
    }
    return arguments;
}

}  // namespace velquor::communication_selftest
