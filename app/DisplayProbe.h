// DisplayProbe: asks the X server named by DISPLAY whether it answers at all,
// before the window system library opens its own connection.
//
// Xlib's connection set-up waits for the server's reply without a time-out:
// a server that accepts the connection and never answers would hold the
// client there for good, deaf to quit requests. The probe opens a connection
// of its own (a local socket for ":N" and "unix:N", TCP for a numeric host),
// sends the connection set-up of protocol 11.0 without credentials and waits
// for the first byte of any reply -- a refusal counts as an answer too --
// for at most `timeoutMs`, looking at `quitRequested` between short waits.
// Display names it cannot read (host names, other protocols) are left to
// Xlib. No state. Main thread, before the window exists.
//
// An X server that nobody else uses resets when its last client leaves, and
// drops the clients that connect meanwhile: closed at once, the probe's
// connection would set off such a reset just as the window system library
// connects (and that library itself connects, leaves and connects again).
// So a caller that passes `held` gets an answered connection back open in
// it and closes it once its own connection is made; on every other path,
// and without `held`, the socket is closed here.
#pragma once

#include <functional>
#include <string>

namespace hlx {

enum class DisplayProbeResult {
  kAnswered,  // the server replied: Xlib may connect
  kSkipped,   // a name the probe does not read; Xlib decides
  kNoServer,  // nothing listens there: Xlib reports it at once
  kNoAnswer,  // connected, but no reply within the time-out
  kQuit,      // a quit request arrived while waiting
};

inline constexpr int kDisplayAnswerTimeoutMs = 10000;

DisplayProbeResult ProbeDisplay(const std::string& display, int timeoutMs,
                                const std::function<bool()>& quitRequested, int* held = nullptr);

}  // namespace hlx
