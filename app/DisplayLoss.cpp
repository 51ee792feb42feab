#include "app/DisplayLoss.h"

#include <X11/Xlib.h>
#include <unistd.h>

namespace hlx {
namespace {

int OnDisplayLost(Display*) {
  // Only async-signal-safe calls: the display is gone and the client's
  // threads may hold any lock.
  static constexpr char kMessage[] = "hlxclient: lost the connection to the X display; exiting\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  _exit(kDisplayLostStatus);
}

}  // namespace

void InstallDisplayLossHandler() { XSetIOErrorHandler(&OnDisplayLost); }

}  // namespace hlx
