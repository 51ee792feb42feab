#include "app/QuitSignal.h"

#include <signal.h>

namespace hlx {
namespace {

volatile sig_atomic_t gQuitSignal = 0;
volatile sig_atomic_t gQuitSignals = 0;  // quit signals received in all

void OnQuitSignal(int signalNumber) {
  if (gQuitSignals != 0) {
    // The first request has not led to an exit: the main thread may be stuck
    // (on a display that never answers, say). A second one ends the process
    // at once, dying of the signal as an unhandled one would.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
    return;
  }
  gQuitSignals = 1;
  gQuitSignal = 1;
}

}  // namespace

void InstallQuitSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = &OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

bool QuitSignalPending() { return gQuitSignal != 0; }

bool TakeQuitSignal() {
  if (gQuitSignal == 0) return false;
  gQuitSignal = 0;
  return true;
}

}  // namespace hlx
