// ProtocolHost: what the game protocol asks of the application it runs in.
//
// The application implements it (the client state, the script runner's
// waiting lists and the login steps live above the protocol); the protocol
// keeps a reference and owns nothing of it. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/state/ClientStates.h"

namespace hlx {

class ProtocolHost {
 public:
  virtual ~ProtocolHost() = default;
  virtual int32_t CurrentClientState() = 0;
  // Tells the client-state observers, then stores the state.
  virtual void SetClientState(int32_t state) = 0;
  // Whether a script waits on one of the script runner's pending lists:
  // while one does, no packet is read (the packets would change what it waits on).
  virtual bool ScriptsWaiting() = 0;
  // Whether the lobby session's login step is logged in (its stage 30).
  virtual bool LobbySessionActive() = 0;
  // Whether the login controller is in a login stage (its stage is not 0).
  virtual bool LoginInProgress() = 0;
  // Called when an appearance record names the local player: the name is
  // kept in the player's login settings (under the display-name key of the
  // environment), written only when it differs from the one kept there.
  virtual void KeepLocalPlayerName(const std::string& name) = 0;
};

}  // namespace hlx
