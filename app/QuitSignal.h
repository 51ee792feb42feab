// Quit signals: SIGTERM and SIGINT -- what a desktop session's log-out, a
// terminal's Ctrl-C or a supervising script send -- become the application's
// close request. The window's own close arrives through its close listeners;
// SDL's quit event is switched off with the window, so without this a
// terminated client would ignore the request and never close its cache.
//
// The first signal only sets a flag; the game tick takes it on the main thread
// and asks for the close there, which then runs the normal shutdown. A second
// quit signal ends the process at once, so a client whose main thread is stuck
// (waiting on a display that never answers) still stops without SIGKILL.
#pragma once

namespace hlx {

// Replaces the handlers of SIGTERM and SIGINT. The entry point installs them
// before anything else (and tells SDL to leave the signals alone), so a quit
// request is never lost, however early it comes.
void InstallQuitSignalHandlers();
// Whether a quit signal waits to be taken; does not take it.
bool QuitSignalPending();
// True once after a quit signal arrived.
bool TakeQuitSignal();

}  // namespace hlx
