#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "app/QuitSignal.h"

namespace hlx {
namespace {

// The first quit signal is a request the tick takes; a second one ends the
// process even when nothing ever takes the first (a main thread stuck on a
// display that never answers). Run in a child process.
TEST(QuitSignalDeathTest, FirstRequestsTheCloseSecondEndsTheProcess) {
  auto child = [] {
    InstallQuitSignalHandlers();
    raise(SIGTERM);
    if (!TakeQuitSignal()) _exit(2);
    if (TakeQuitSignal()) _exit(3);  // taken once
    raise(SIGINT);  // the process ends here
    _exit(0);
  };
  EXPECT_EXIT(child(), ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
}  // namespace hlx
