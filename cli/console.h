#pragma once
// The terminal velquor-cli writes to and the arguments it was given, as each platform has them.
// On POSIX systems the streams and argv are used as they come. On Windows the console is set to
// UTF-8 (the program's texts are), standard output and standard error are put in binary mode so
// a line ends in "\n" as everywhere (a file of --version or of JSON lines reads alike on every
// platform), escape codes are used only where the console takes them (its VT mode), and the
// arguments are taken from Qt as Unicode, since argv holds them in the ANSI code page.

#include <string>
#include <vector>

namespace velquor::cli {

// How standard error can show the progress line: not at all (no terminal), redrawn with an escape
// code that clears the line, or redrawn with blanks over the old line (a console without escape
// codes).
enum class ProgressLine { none, escape_codes, blanks };

// Readies standard output and standard error as described above; returns how the progress line
// can be drawn. Call once, before anything is written.
ProgressLine prepare_console();

// The arguments after the program's name, in UTF-8. The application object must exist.
std::vector<std::string> command_arguments(int argc, char** argv);

}  // namespace velquor::cli
