// LoginHost: what the login steps ask of the application they run in.
//
// The application implements it; the login objects keep a reference and own
// nothing of it. Main thread only.
#pragma once

#include <cstdint>

namespace hlx {

class LoginHost {
 public:
  virtual ~LoginHost() = default;
  virtual int32_t CurrentClientState() = 0;
  // Tells the client-state observers, then stores the state.
  virtual void SetClientState(int32_t state) = 0;
  // Fades the music of the login screens out; nothing when there is no sound.
  virtual void FadeOutLoginMusic(float seconds) = 0;
  // Tells the launcher whether the player is in a game world.
  virtual void TellLauncherInGame(bool inGame) = 0;
};

}  // namespace hlx
