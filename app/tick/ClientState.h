// ClientState: the one integer that says where the client stands (start-up,
// login screen, lobby, game world...), and the observers told of every change
// before it takes effect.
//
// A minimal working piece of the application's client state: the value, the
// observer list and the change operations. The observers are owned by the
// subsystem objects that contain them; the list only points at them and never
// removes one. Main thread only; observers must not be added from inside
// OnStateChange.
#pragma once

#include <cstdint>
#include <vector>

#include "core/state/ClientStates.h"

namespace hlx {

class ClientStateObserver {
 public:
  virtual ~ClientStateObserver() = default;
  virtual void OnStateChange(int32_t oldState, int32_t newState) = 0;
};

// The state numbers and their tests are ClientStates' (core), reached as
// ClientState::kInGame and so on.
class ClientState : public ClientStates {
 public:
  int32_t Get() const { return value; }
  void AddObserver(ClientStateObserver& observer) { observers.push_back(&observer); }
  // For an observer destroyed before the application (the shutdown's order):
  // the list must never point at it afterwards. Not from inside OnStateChange.
  void RemoveObserver(ClientStateObserver& observer) { std::erase(observers, &observer); }
  const std::vector<ClientStateObserver*>& Observers() const { return observers; }

  // Tells every observer, last registered first, then stores the new state.
  // The stored state is read again before each call, so an observer that
  // changes the state changes the old value the later observers receive. An
  // exception thrown by one observer is reported and the others still run.
  void Set(int32_t newState);
  // Stores a state without telling anybody (the move to another world).
  void SetDirect(int32_t newState) { value = newState; }

 private:
  int32_t value = kStartup;
  std::vector<ClientStateObserver*> observers;
};

}  // namespace hlx
