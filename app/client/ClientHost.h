// ClientHost: what the client object asks of its application: the
// subsystems its client-state observer resets and the few application
// services its gesture reactions use.
//
// The application implements it (ApplicationClientHost); an operation whose
// subsystem does not exist yet does nothing there and answers "absent".
// Nothing is owned through it. Main thread only.
#pragma once

#include <cstdint>

namespace hlx {

struct ServerEnvironment;
struct TwoFingerRecord;

class ClientHost {
 public:
  virtual ~ClientHost() = default;
  // Whether the interface tree has its root interface, so the login screen
  // has something to show.
  virtual bool InterfaceTreeHasRoot() = 0;
  // Entering the login screen: ticks-only mode off, 20 ms ticks, window
  // shown, launcher told once.
  virtual void EnterLoginScreen() = 0;
  // The stat table's records back to experience 0, level 1, current level 1;
  // false when there is no table or it is empty.
  virtual bool ResetStatTable() = 0;
  // The synced-variable upload starts its pending snapshot again from the
  // first record (sent count 0).
  virtual void RestartSyncedUpload() = 0;
  // ServerVariableDomain::Clear on the application's domain.
  virtual void ClearServerVariables() = 0;
  // The definition manager's session list.
  virtual void ClearDefinitionSessionList() = 0;
  // The graphics settings' entered-game time.
  virtual void SetEnteredGameTime(int64_t nowMs) = 0;
  // The single-instance index (0: the first running copy); the lock is
  // taken when the index is not known yet.
  virtual int32_t InstanceIndex() = 0;
  // The cache prefetcher's allowance and, when the disk store has pending
  // prefetch work, its prefetch-enabled flag.
  virtual void SetPrefetchAllowance(int32_t allowance, bool prefetchEnabled) = 0;
  // Queued to the main thread: open the developer console, optionally after a direct login.
  virtual void QueueOpenConsole(bool directLoginFirst) = 0;
  // A two-finger gesture's start, movement or end, for the interfaces'
  // two-pointer input.
  virtual void OnTwoFingerGesture(const TwoFingerRecord& record) = 0;
  virtual const ServerEnvironment* Environment() = 0;
  virtual int32_t CurrentState() = 0;
  virtual int64_t NowMs() = 0;
};

}  // namespace hlx
