#include "app/QuitSignal.h"

#include <signal.h>

namespace hlx {
namespace {

volatile sig_atomic_t gQuitSignal = 0;

void OnQuitSignal(int) { gQuitSignal = 1; }

}  // namespace

void InstallQuitSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = &OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

bool TakeQuitSignal() {
  if (gQuitSignal == 0) return false;
  gQuitSignal = 0;
  return true;
}

}  // namespace hlx
