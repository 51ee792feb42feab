#include "app/DisplayLoss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include "core/diag/Log.h"

namespace hlx {
namespace {

int OnDisplayLost(Display*) {
  // Only async-signal-safe calls: the display is gone and the client's
  // threads may hold any lock.
  LogFromHandler(log_tag::kWindow, "lost the connection to the X display; exiting");
  _exit(kDisplayLostStatus);
}

}  // namespace

void InstallDisplayLossHandler() { XSetIOErrorHandler(&OnDisplayLost); }

}  // namespace hlx
