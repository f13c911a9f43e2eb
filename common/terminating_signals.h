#pragma once
// The signals that end a program unless it catches them: SIGINT (Ctrl-C), SIGTERM (kill, logout,
// shutdown), SIGHUP (the terminal or the SSH session went away) and SIGQUIT (Ctrl-\). The window
// and velquor-cli catch all four, so that a walk ends as by its stop button, with its final
// switch-off, instead of the process dying with a relay on.

namespace velquor {

// Makes `handler` the action of each of those signals (interrupted system calls restart) and
// ignores SIGPIPE, so that a reader that went away shows as a failed write, which the caller
// handles, instead of ending the process. `handler` may do only what is safe in a signal handler.
//
// Windows has console events instead: Ctrl-C and Ctrl-Break call `handler` with SIGINT; closing
// the console, a logoff and a shutdown call it with SIGTERM. The system ends the process as soon
// as the call for one of those three returns, so it is then held back (for at most
// SESSION_END_GRACE) while the program makes its final switch-off and exits on its own. A program
// that has Windows' user library loaded (Qt's does) hears of a logoff or shutdown only through a
// top-level window; a hidden one of its own, on a thread of its own, takes that message. `handler`
// then runs on a thread of the system's or of its own, not in a signal: it may do only what is
// safe from any thread without a lock the program might hold.
void catch_terminating_signals(void (*handler)(int));

// How long a console's close, a logoff or a shutdown is held back on Windows while the program
// ends: longer than any final switch-off takes, within the time the system grants anyway.
inline constexpr int SESSION_END_GRACE_MS = 20000;

}  // namespace velquor
