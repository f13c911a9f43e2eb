/*
 * Installs one handler for four signals and ignores SIGPIPE; a later call replaces the handler for
 * the whole process.
 */
#include "common/terminating_signals.h"

#include <csignal>
#include <initializer_list>

namespace velquor {

void catch_terminating_signals(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    // With an empty mask, another of the four signals may interrupt the running handler.
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaction(number, &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace velquor
