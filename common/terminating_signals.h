#pragma once
// The signals that end a program unless it catches them: SIGINT (Ctrl-C), SIGTERM (kill, logout,
// shutdown), SIGHUP (the terminal or the SSH session went away) and SIGQUIT (Ctrl-\). The window
// and velquor-cli catch all four, so that a walk ends as by its stop button, with its final
// switch-off, instead of the process dying with a relay on.

namespace velquor {

// Makes `handler` the action of each of those signals (interrupted system calls restart) and
// ignores SIGPIPE, so that a reader that went away shows as a failed write, which the caller
// handles, instead of ending the process. `handler` may do only what is safe in a signal handler.
// Where the system has no such signals, only SIGINT and SIGTERM are caught.
void catch_terminating_signals(void (*handler)(int));

}  // namespace velquor
