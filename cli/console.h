#pragma once
// The terminal velquor-cli writes to, as each platform has it. On POSIX systems the streams are
// used as they come. On Windows the console is set to
// UTF-8 (the program's texts are), standard output and standard error are put in binary mode so
// a line ends in "\n" as everywhere (a file of --version or of JSON lines reads alike on every
// platform), and escape codes are used only where the console takes them (its VT mode).

namespace velquor::cli {

// How standard error can show the progress line: not at all (no terminal), redrawn with an escape
// code that clears the line, or redrawn with blanks over the old line (a console without escape
// codes).
enum class ProgressLine { none, escape_codes, blanks };

// Readies standard output and standard error as described above; returns how the progress line
// can be drawn. Call once, before anything is written.
ProgressLine prepare_console();

}  // namespace velquor::cli
