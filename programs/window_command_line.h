#pragma once
// The window program's own command line, judged before any window is made: --help asks for the
// usage, and anything the program does not take is refused with it instead of being ignored.
// --self-test is decided earlier still (selftest/command_line.h) and wins wherever it stands.
// Qt's own options (-platform, -style, ...) are taken by Qt first and never reach the judging.

#include <QString>
#include <QStringList>

namespace velquor::window {

struct WindowCommandLine {
    enum class Ask { window, help, refused };
    Ask ask = Ask::window;
    // For a refused line: what is wrong, in Spanish, without the program's name.
    QString refusal;
};

// `arguments` without the program's own name. "--port PATH" and "--port=PATH" are the window's
// (their path is judged by program_options); "--help" or "-h" anywhere asks for the usage.
WindowCommandLine read_window_command_line(const QStringList& arguments);

// The usage, several lines, each ending in a line break.
QString window_usage();

}  // namespace velquor::window
