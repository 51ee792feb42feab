/*
 * Pins the number of ten client states, and which of two predicates, startup or login screen,
 * accepts each one.
 */
#include <gtest/gtest.h>

#include "core/state/ClientStates.h"

namespace hlx {
namespace {

TEST(ClientStates, EachStateHasItsNumberAndItsGroup) {
  struct Case {
    int32_t state, number;
    bool startup, loginScreen;
  } cases[] = {
      {ClientStates::kStartup, 0, true, false},
      {ClientStates::kDefinitionsLoaded, 1, true, false},
      {ClientStates::kLoginScreen, 10, false, true},
      {ClientStates::kLobby, 20, false, true},
      {ClientStates::kLoginScreenWithLobby, 23, false, true},
      {ClientStates::kInGame, 30, false, false},
      {ClientStates::kConnectionLost, 35, false, false},
      {ClientStates::kReconnecting, 36, false, false},
      {ClientStates::kChangingWorld, 37, false, false},
      {ClientStates::kLoggingIn, 40, false, false},
  };
  // No row belongs to both groups. kLoggingIn (40) belongs to neither, although 10, 20 and 23 all
  // count as login screens.
  for (const Case& c : cases) {
    EXPECT_EQ(c.state, c.number);
    EXPECT_EQ(ClientStates::IsStartup(c.state), c.startup) << c.number;
    EXPECT_EQ(ClientStates::IsLoginScreen(c.state), c.loginScreen) << c.number;
  }
}

}  // namespace
}  // namespace hlx
