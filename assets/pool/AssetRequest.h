// AssetRequest, AssetJob and AssetRequestHandle: the vocabulary every
// background load or build shares.
//
// A request describes what is wanted; the pool (AssetWorkerPool) polls it on
// the main thread until its prerequisites are ready, asks it for its job, runs
// the job on a worker and finally calls Finish on the main thread. Requests
// and jobs answer with the process-wide AssetStatus objects (Done, Pending,
// Failed, compared by identity), the same ones the cache lookups answer, so a
// poll may pass a lookup's answer straight through.
//
// Ownership: requests, jobs, inputs and results are held by SharedRefs and
// destroyed by whichever thread drops the last reference; each releases what
// it owns in its own destructor. A request owns `input` (what its job needs),
// `jobResult` (what the job produced) and `result` (what Finish made of it);
// its destructor releases them in the order result, jobResult, input. A job
// owns its copy of the input and its result.
//
// Threads: `state`, `error` and `cancelled` are atomics. A running thread
// publishes jobResult, then error, then state (release); the main thread reads
// state first (acquire) and looks at error and jobResult only in state 5.
// `input` is written on the main thread before the request is handed to a
// worker and read once by that worker (the hand-over goes through the run
// queue's mutex); Cancel must never touch it. `result`, `id` and `priority`
// belong to the main thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "cache/CacheTokens.h"
#include "core/containers/SharedRef.h"
#include "core/memory/Prefetch.h"

namespace hlx {

class ArchiveSet;

// What the definitions layer (above this one) hands to every Poll: the
// client's definition manager, seen through what the requests ask of it.
class AssetDefinitionContext {
 public:
  virtual ~AssetDefinitionContext() = default;
  // Whether the definition manager has finished loading (its ready state);
  // requests that look definitions up wait until it has.
  virtual bool DefinitionsReady() const = 0;
};

// Base of every job input and job result; they travel as SharedRef<AssetObject>
// and each request or job class knows its own concrete types.
class AssetObject {
 public:
  virtual ~AssetObject() = default;
};

// Job kinds: the value of AssetJob::GetKind and of AssetRequest::kind.
inline constexpr int32_t kAssetJobAnimationData = 0;
inline constexpr int32_t kAssetJobLocationBatch = 10;
inline constexpr int32_t kAssetJobLocationModel = 12;
inline constexpr int32_t kAssetJobSceneBuild = 30;
inline constexpr int32_t kAssetJobRenderObjects = 40;
inline constexpr int32_t kAssetJobModelBuild = 50;
// The client's own: freeing what released models held (detached jobs).
inline constexpr int32_t kAssetJobModelRelease = 51;

// The job kinds that receive their request's input.
bool JobKindTakesInput(int32_t kind);

// Request states.
inline constexpr int32_t kAssetStateNew = 0;        // constructed, not submitted
inline constexpr int32_t kAssetStateQueued = 1;     // polled every tick
inline constexpr int32_t kAssetStateReady = 2;      // input set, job about to be made
inline constexpr int32_t kAssetStateJobMade = 3;    // waiting in the run queue
inline constexpr int32_t kAssetStateRunning = 4;    // job has its input
inline constexpr int32_t kAssetStateCompleted = 5;  // error and jobResult final
inline constexpr int32_t kAssetStateFinished = 6;   // result final, dropped by the pool

// Request error codes.
inline constexpr int32_t kAssetErrorUnset = -1;
inline constexpr int32_t kAssetErrorNone = 0;
inline constexpr int32_t kAssetErrorNoResult = 1;
inline constexpr int32_t kAssetErrorFailed = 2;

// The memory a job's run reaches first, noted by whoever makes the job from
// what it holds at that moment (on the main thread, before the hand-over):
// the worker asks for those lines while it runs the job before, without
// reading anything a cancel may change meanwhile. What a request's job
// reads was written on the main thread, or on the worker that last freed
// it, so each run would otherwise start with a wait for every object it
// reaches. A job whose maker notes nothing is asked for nothing; an address
// gone stale by the run is only asked for in vain.
struct AssetJobReach {
  static constexpr int32_t kSpans = 6;
  struct Span {
    const void* at;
    uint32_t bytes;
    bool write;  // the run writes it: the lines come to the worker's core for its own
  };

  // A span beyond the sixth, or a null one, is left out.
  void Add(const void* at, uint64_t bytes, bool write) {
    if (at == nullptr || count >= kSpans) return;
    spans[count++] = Span{at, static_cast<uint32_t>(bytes), write};
  }
  void Prefetch() const {
    for (int32_t i = 0; i < count; ++i) {
      if (spans[i].write) {
        PrefetchForWrite(spans[i].at, spans[i].bytes);
      } else {
        PrefetchForRead(spans[i].at, spans[i].bytes);
      }
    }
  }

  Span spans[kSpans] = {};
  int32_t count = 0;
};

class AssetJob {
 public:
  virtual ~AssetJob() = default;
  virtual int32_t GetKind() const = 0;
  // Done (result set or empty), Pending (run me again later) or Failed. The
  // pool passes a null context, the asset worker role itself.
  virtual const AssetStatus& Run(void* context) = 0;
  SharedRef<AssetObject> input;   // set from the request before the first run
  SharedRef<AssetObject> result;  // set by Run when it produces something
  AssetJobReach reach;            // noted by whoever makes the job, or nothing
};

class AssetRequest {
 public:
  AssetRequest(int32_t kind, int32_t priority) : kind(kind), priority(priority) {}
  virtual ~AssetRequest();
  AssetRequest(const AssetRequest&) = delete;
  AssetRequest& operator=(const AssetRequest&) = delete;

  // Marks the request cancelled. Classes that share a payload with their job
  // first try (without blocking) to lock the payload and release it.
  virtual void Cancel() { cancelled.store(1, std::memory_order_release); }
  // Main thread, while queued: Pending (ask again next tick), Failed, or Done
  // with `input` set when there is work for a job.
  virtual const AssetStatus& Poll(ArchiveSet* cacheContext, AssetDefinitionContext* definitionContext) = 0;
  // Main thread: a new job of the request's kind (classes take it from their
  // fixed job pool); empty only when memory ran out.
  virtual SharedRef<AssetJob> CreateJob() = 0;
  // Main thread, after a successful job: what becomes `result`. The base
  // answers the job's result unchanged.
  virtual SharedRef<AssetObject> Finish(const SharedRef<AssetObject>& finishedJobResult) { return finishedJobResult; }
  // The reference through which the requester reads what was loaded.
  virtual SharedRef<AssetObject>* GetData() { return &result; }

  bool IsCancelled() const { return cancelled.load(std::memory_order_acquire) != 0; }
  int32_t State() const { return state.load(std::memory_order_acquire); }
  int32_t Error() const { return error.load(std::memory_order_acquire); }
  // Publishes error and state in that order (state last, release).
  void Complete(int32_t errorCode) {
    error.store(errorCode, std::memory_order_relaxed);
    state.store(kAssetStateCompleted, std::memory_order_release);
  }

  int32_t id = -1;  // set by AssetWorkerPool::Submit
  const int32_t kind;
  int32_t priority;  // higher values are served first
  std::atomic<uint8_t> cancelled{0};  // set by Cancel, never cleared
  std::atomic<int32_t> state{kAssetStateNew};
  std::atomic<int32_t> error{kAssetErrorUnset};
  SharedRef<AssetObject> input;
  SharedRef<AssetObject> jobResult;
  SharedRef<AssetObject> result;
};

// What callers of the pool and the pool's own lists hold. The job reference is
// empty until the request reaches state 3; it is released before the request.
struct AssetRequestHandle {
  SharedRef<AssetRequest> request;
  SharedRef<AssetJob> job;  // declared last: destroyed first
};

}  // namespace hlx
