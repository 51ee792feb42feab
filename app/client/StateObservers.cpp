/*
 * Resets what session-bound holders gathered when the client state changes. The reactions differ
 * in what they test: some look only at the new state, some only at the old one, some at both, and
 * the minimap's resets on every call.
 */
#include "app/client/StateObservers.h"

namespace hlx {


void FocusStateObserver::OnStateChange(int32_t, int32_t newState) {
  if (newState == ClientState::kInGame) sender.SendWindowFocusState();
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
    // With lower 10 and upper 20, a reading of 9 raises the flag, 15 leaves it raised and 20 drops
    // it. allowTrigger gates only the rise.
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
  if (oldState != ClientState::kConnectionLost && newState == ClientState::kInGame) {
    host.RebuildControllers();
    counter = 0;
    index = -1;
  }
  flag = false;
  // In game to connection lost to reconnecting and back in game releases nothing at any step;
  // reconnecting to lobby does.
  const bool release = (oldState == ClientState::kInGame && newState != ClientState::kConnectionLost) ||
                       (oldState == ClientState::kConnectionLost && newState != ClientState::kReconnecting &&
                        newState != ClientState::kInGame) ||
                       (oldState == ClientState::kReconnecting && newState != ClientState::kInGame);
  if (release) {
    host.ReleaseSceneObjects();
    tracker.Record(0, true);
  }
  if (newState == ClientState::kChangingWorld || newState == ClientState::kInGame) tracker.Record(0, true);
}

void MessageHistory::OnStateChange(int32_t, int32_t newState) {
  if (newState != ClientState::kLoginScreen) return;
  byType.clear();
  byId.clear();
  counters[2] = 0;
}

void DeferredComponentChanges::OnStateChange(int32_t oldState, int32_t newState) {
  // Queued changes survive both entering and leaving a lost connection.
  if (oldState == ClientState::kConnectionLost || newState == ClientState::kConnectionLost) return;
  changeLists[0].clear();
  changeLists[1].clear();
  pending.clear();
  counter = 0;
  changed = false;
}

void RecordLists::OnStateChange(int32_t oldState, int32_t) {
  if (oldState != ClientState::kLoginScreen) return;
  first.clear();  // capacity kept
  second.clear();
}

void CounterBlock::OnStateChange(int32_t, int32_t newState) {
  if (newState != ClientState::kLoginScreen && newState != ClientState::kLobby) return;
  // Only the counts go to zero; the vectors in arrays keep their elements, so their size() says
  // nothing about the count.
  for (int32_t& count : counts) count = 0;
  for (int32_t& value : counters) value = 0;
}

void PooledListPair::OnStateChange(int32_t oldState, int32_t newState) {
  first.clear();
  // Only mode 0 clears the second list; modes 1 and 2 leave it alone.
  if (mode == 0) {
    second.clear();
  } else if (mode == 1 && oldState != newState && newState == ClientState::kInGame) {
    mode = 2;
  }
}

}  // namespace hlx
