// AssetWorkerRole: a second executor of asset requests, built as the worker
// role "AssetWorkerThread" of the worker registry. The client registers its
// factory at start-up but never creates it: every request goes through
// AssetWorkerPool. The role exists for tools and tests that want one thread.
//
// Requests arrive ready (input set, distinct ids) through Submit and wait in
// `submitted`; Pump moves up to 32 of them into flight (`requests`, `jobs`)
// and posts each id to the role's thread; the role thread gives the job its
// input, runs it every update (1 ms) until it answers Done or Failed, and
// replies to the main thread with {flag, id}; OnReply finishes the request
// (state 5, then 6) and drops it from flight. The role does not look at
// `cancelled` and has no error 2: a failed job or one without a result ends
// with error 1. Messages whose id is not in flight are ignored; a request
// whose job cannot be made, or whose id is already in flight, ends at once
// with error 1 (state 6) instead of waiting for a reply that never comes.
//
// Threads: Submit, Pump, OnReply (HandleOnMainThread), `submitted` and
// `outstanding` belong to the main thread; `runningJobs` to the role thread;
// `mapLock` guards `requests` and `jobs`. No lock is held while CreateJob,
// Run, PrepareJobInput or Finish runs. Messages cross threads only through
// the worker's two queues; their ids are 4-byte big-endian values.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string_view>

#include "assets/pool/AssetRequest.h"
#include "core/threads/WorkerThread.h"

namespace hlx {

class WorkerRegistry;

// What hands asset requests to an executor.
class AssetExecutor {
 public:
  virtual ~AssetExecutor() = default;
  virtual void Submit(const SharedRef<AssetRequest>& request) = 0;
  virtual void Pump() = 0;
};

class AssetWorkerRole final : public AssetExecutor, public WorkerThread {
 public:
  static constexpr std::string_view kRoleName = "AssetWorkerThread";
  static constexpr size_t kMaxInFlight = 32;
  static constexpr int32_t kUpdateIntervalMs = 1;
  static constexpr uint8_t kReplyResult = 1;    // Done with a result
  static constexpr uint8_t kReplyNoResult = 0;  // Done without one, or Failed

  AssetWorkerRole() { tickInterval_ = kUpdateIntervalMs; }
  ~AssetWorkerRole() override;

  void Submit(const SharedRef<AssetRequest>& request) override;
  void Pump() override;

  // Role thread.
  void Tick(uint64_t nowNs, float elapsedSeconds) override;
  void HandleMessage(WorkerMessage* message) override;
  // Main thread.
  void HandleOnMainThread(WorkerMessage* message) override;

  // Main thread views.
  int32_t Outstanding() const { return outstanding_; }
  size_t Waiting() const { return submitted_.size(); }
  size_t InFlight();

 private:
  static void EndWithoutResult(AssetRequest& request);
  // The request (and its job, when there is one) in flight under `id`.
  bool FindInFlight(int32_t id, SharedRef<AssetRequest>& request, SharedRef<AssetJob>& job);

  int32_t outstanding_ = 0;                         // main thread only
  std::deque<SharedRef<AssetRequest>> submitted_;   // main thread only
  std::mutex mapLock_;
  std::map<int32_t, SharedRef<AssetRequest>> requests_;  // guarded by mapLock_
  std::map<int32_t, SharedRef<AssetJob>> jobs_;          // guarded by mapLock_
  std::map<int32_t, SharedRef<AssetJob>> runningJobs_;   // role thread only
};

// Registers the role's factory under "AssetWorkerThread" (it creates nothing).
void RegisterAssetWorkerRole(WorkerRegistry& registry);

}  // namespace hlx
