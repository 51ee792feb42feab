// StateObservers: the client-state observers of the start-up wiring whose
// reaction is their own: what each session-bound holder forgets when the
// client state changes.
//
// Each observer is owned by the application member that the client init
// builds and points back at nothing it owns; the ClientState list only
// points at them. The holders here keep plain standard containers; the
// subsystems that fill them (chat, interface runtime, camera, minimap) will
// grow them. Where a reaction reaches a subsystem that lives elsewhere it goes
// through the small interfaces below, which that subsystem implements. Main
// thread only: every reaction runs inside ClientState::Set.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/tick/ClientState.h"

namespace hlx {

// Implemented by the input recorder of the game protocol.
class FocusStateSender {
 public:
  virtual ~FocusStateSender() = default;
  virtual void SendWindowFocusState() = 0;
};

// Sends the focus state when the client enters the game world.
class FocusStateObserver final : public ClientStateObserver {
 public:
  explicit FocusStateObserver(FocusStateSender& sender) : sender(sender) {}
  void OnStateChange(int32_t oldState, int32_t newState) override;

 private:
  FocusStateSender& sender;
};

// The client's way to its minimap (the minimap components' services, which
// hand both on to the view at its next draw): a refresh draws every square
// again; a location the server changed redraws the squares when its tile is
// on the minimap. (Not named MinimapView: that is the renderer's minimap
// view class, and two classes of one name would break the program's type
// identity.)
class MinimapRefreshView {
 public:
  virtual ~MinimapRefreshView() = default;
  virtual void Refresh() = 0;
  virtual void LocationChanged(int32_t tileX, int32_t tileY) = 0;
};

class MinimapState final : public ClientStateObserver {
 public:
  void OnStateChange(int32_t oldState, int32_t newState) override;

  int32_t value = 0;
  int32_t firstIndex = -1;
  int32_t secondIndex = -1;
  bool flag = false;
  MinimapRefreshView* view = nullptr;  // not owned
};

// Hysteresis record of the camera system: the flag rises when a reading
// falls below the lower bound (when triggering is allowed) and drops when a
// reading reaches the upper bound.
struct LevelTracker {
  void Record(int32_t reading, bool allowTrigger);

  int32_t lower = 0;
  int32_t upper = 0;
  int32_t last = 0;
  int32_t minimum = INT32_MAX;
  bool raised = false;
  int32_t counter = 0;
};

// Implemented by the camera controllers and the scene areas.
class CameraHost {
 public:
  virtual ~CameraHost() = default;
  // Rebuilds both camera controllers with their defaults.
  virtual void RebuildControllers() = 0;
  // SceneAreas::ReleaseObjects on the application's scene areas.
  virtual void ReleaseSceneObjects() = 0;
};

class CameraStateReaction final : public ClientStateObserver {
 public:
  explicit CameraStateReaction(CameraHost& host) : host(host) {}
  void OnStateChange(int32_t oldState, int32_t newState) override;

  int64_t field = 0;
  bool flag = false;
  int32_t counter = 0;
  int32_t index = -1;
  LevelTracker tracker;

 private:
  CameraHost& host;
};

// The chat message history: per message type a list of messages, and the
// message records by id. Forgotten on the way back to the login screen.
class MessageHistory final : public ClientStateObserver {
 public:
  void OnStateChange(int32_t oldState, int32_t newState) override;

  std::map<int32_t, std::vector<std::string>> byType;
  std::unordered_map<int32_t, std::string> byId;
  int32_t counters[3] = {};
};

// Interface component changes waiting for the next interface pass.
class DeferredComponentChanges final : public ClientStateObserver {
 public:
  struct Operation {
    std::function<void()> callables[3];
  };
  void OnStateChange(int32_t oldState, int32_t newState) override;

  std::vector<int32_t> changeLists[2];
  std::map<int64_t, Operation> pending;
  int32_t counter = 0;
  bool changed = false;
};

// Two lists of records holding callables, dropped when leaving the login screen.
class RecordLists final : public ClientStateObserver {
 public:
  struct FourCallables {
    std::function<void()> callables[4];
  };
  struct ThreeCallables {
    std::function<void()> callables[3];
  };
  void OnStateChange(int32_t oldState, int32_t newState) override;

  std::vector<FourCallables> first;
  std::vector<ThreeCallables> second;
};

// Six counted arrays and eleven counters, zeroed at the login screen and the lobby.
class CounterBlock final : public ClientStateObserver {
 public:
  void OnStateChange(int32_t oldState, int32_t newState) override;

  std::vector<int32_t> arrays[6];
  int32_t counts[6] = {};
  int32_t counters[11] = {};
};

// Two pooled lists; the mode says whether the second one survives changes
// (the world reset sets 1; entering the game world then moves it to 2).
class PooledListPair final : public ClientStateObserver {
 public:
  void OnStateChange(int32_t oldState, int32_t newState) override;

  std::vector<std::function<void()>> first;  // payloads; destroyed on every change
  std::vector<std::function<void()>> second;
  int32_t mode = 0;
};

class ValueHolder final : public ClientStateObserver {
 public:
  void OnStateChange(int32_t, int32_t) override {
    value = 0;
    index = -1;
  }
  int64_t value = 0;
  int32_t index = -1;
};

class TextEntryList final : public ClientStateObserver {
 public:
  void OnStateChange(int32_t, int32_t) override { entries.clear(); }
  std::vector<std::string> entries;
};

}  // namespace hlx
