#include "app/client/StateObservers.h"

namespace hlx {

namespace {
constexpr int32_t kLogin = ClientState::kLoginScreen;
constexpr int32_t kLobby = ClientState::kLobby;
constexpr int32_t kGame = ClientState::kInGame;
constexpr int32_t kLost = ClientState::kConnectionLost;
constexpr int32_t kReconnect = ClientState::kReconnecting;
constexpr int32_t kWorldChange = ClientState::kChangingWorld;
}  // namespace

void FocusStateObserver::OnStateChange(int32_t, int32_t newState) {
  if (newState == kGame) sender.SendWindowFocusState();
}

void MinimapState::OnStateChange(int32_t, int32_t) {
  value = 0;
  firstIndex = -1;
  secondIndex = -1;
  flag = false;
  if (view != nullptr) view->Refresh();
}

void LevelTracker::Record(int32_t reading, bool allowTrigger) {
  last = reading;
  if (reading < minimum) minimum = reading;
  if (raised) {
    if (reading >= upper) {
      raised = false;
      counter = 0;
    }
  } else if (reading < lower && allowTrigger) {
    raised = true;
  }
}

void CameraStateReaction::OnStateChange(int32_t oldState, int32_t newState) {
  field = 0;
  if (oldState != kLost && newState == kGame) {
    host.RebuildControllers();
    counter = 0;
    index = -1;
  }
  flag = false;
  const bool release = (oldState == kGame && newState != kLost) ||
                       (oldState == kLost && newState != kReconnect && newState != kGame) ||
                       (oldState == kReconnect && newState != kGame);
  if (release) {
    host.ReleaseSceneObjects();
    tracker.Record(0, true);
  }
  if (newState == kWorldChange || newState == kGame) tracker.Record(0, true);
}

void MessageHistory::OnStateChange(int32_t, int32_t newState) {
  if (newState != kLogin) return;
  byType.clear();
  byId.clear();
  counters[2] = 0;
}

void DeferredComponentChanges::OnStateChange(int32_t oldState, int32_t newState) {
  if (oldState == kLost || newState == kLost) return;
  changeLists[0].clear();
  changeLists[1].clear();
  pending.clear();
  counter = 0;
  changed = false;
}

void RecordLists::OnStateChange(int32_t oldState, int32_t) {
  if (oldState != kLogin) return;
  first.clear();  // capacity kept
  second.clear();
}

void CounterBlock::OnStateChange(int32_t, int32_t newState) {
  if (newState != kLogin && newState != kLobby) return;
  for (int32_t& count : counts) count = 0;
  for (int32_t& value : counters) value = 0;
}

void PooledListPair::OnStateChange(int32_t oldState, int32_t newState) {
  first.clear();
  if (mode == 0) {
    second.clear();
  } else if (mode == 1 && oldState != newState && newState == kGame) {
    mode = 2;
  }
}

}  // namespace hlx
