#pragma once
// The window's answer to the signals that would end the process (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT: a logout, a shutdown, a closed terminal, Ctrl-C): the close request, exactly as the
// window's close button makes it, so that a relay walk still makes its final switch-off and
// "Cerrando..." shows until the workers are done. SIGPIPE is ignored.
//
// The handler itself only writes a byte to a pipe; a socket notifier on the UI thread reads it and
// makes the close request there. A message box, file dialog or menu that is open at that moment is
// cancelled (a question then answers no): nobody may be there to answer it, and the close must not
// wait for it. For the same reason the closing's own last warning (a final switch-off not
// confirmed) goes to standard error, not into a box; a signal during a close the window's button
// started dismisses that box too.

namespace velquor::app {

class CommunicationTesterApp;

// From now on those signals ask `app` to close, once its thread's event loop runs. Call it once,
// after `app` is built; the signals go back to their default action when `app` goes away. Returns
// false when that is not possible (no pipe could be made; a system without these signals): the
// signals then keep their default action.
//
// On Windows the window has no console and no signals: a logoff or a shutdown (the session's end
// messages) makes the same close request, and the end of the session is held back, for at most
// SESSION_END_GRACE_MS, until the window has let its workers finish.
bool close_on_terminating_signals(CommunicationTesterApp& app);

// The close request as those signals make it: open dialogs and menus cancelled, then the close
// button's request with its last warning on standard error, unless the window is gone already.
// On the UI thread.
void make_close_request(CommunicationTesterApp& app);

}  // namespace velquor::app
