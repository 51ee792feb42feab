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

namespace hlx {

class ClientStateObserver {
 public:
  virtual ~ClientStateObserver() = default;
  virtual void OnStateChange(int32_t oldState, int32_t newState) = 0;
};

class ClientState {
 public:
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

  // The start-up states {0, 1}: the client has shown no login screen yet.
  static bool IsStartup(int32_t state) { return state == kStartup || state == kDefinitionsLoaded; }

  // The login screens {10, 20, 23}.
  static bool IsLoginScreen(int32_t state) {
    return state == kLoginScreen || state == kLobby || state == kLoginScreenWithLobby;
  }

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
