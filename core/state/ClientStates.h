// ClientStates: the numbers of the client states (where the client stands:
// start-up, login screen, lobby, game world...), named once for every
// folder. The application's ClientState holds the current one and tells its
// observers of each change; lower folders compare against these names.
// Plain constants; any thread.
#pragma once

#include <cstdint>

namespace hlx {

struct ClientStates {
  static constexpr int32_t kStartup = 0;
  static constexpr int32_t kDefinitionsLoaded = 1;
  static constexpr int32_t kLoginScreen = 10;
  static constexpr int32_t kLobby = 20;
  static constexpr int32_t kLoginScreenWithLobby = 23;
  static constexpr int32_t kInGame = 30;
  static constexpr int32_t kConnectionLost = 35;
  static constexpr int32_t kReconnecting = 36;
  static constexpr int32_t kChangingWorld = 37;
  static constexpr int32_t kLoggingIn = 40;

  // The start-up states: the client has shown no login screen yet.
  static constexpr bool IsStartup(int32_t state) { return state == kStartup || state == kDefinitionsLoaded; }

  // The login screens: alone, the lobby and the login screen over a lobby session.
  static constexpr bool IsLoginScreen(int32_t state) {
    return state == kLoginScreen || state == kLobby || state == kLoginScreenWithLobby;
  }
};

}  // namespace hlx
