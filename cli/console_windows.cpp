/*
 * Sets the console to UTF-8 and both output streams to binary, then probes standard error for the
 * way a progress line can be redrawn there.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "cli/console.h"
#include "common/windows_api.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace velquor::cli {

ProgressLine prepare_console() {
    ::SetConsoleOutputCP(CP_UTF8);
    // Text still buffered has to leave under the old mode before the mode changes.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (err == INVALID_HANDLE_VALUE || err == nullptr || !::GetConsoleMode(err, &mode)) {
        return ProgressLine::none;  // a file or a pipe
    }
    // When the mode is off and cannot be switched on, blanks remain.
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
        ::SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        return ProgressLine::escape_codes;
    }
    return ProgressLine::blanks;
}

}  // namespace velquor::cli
