// AssetWorkerPool: runs asset requests on the "AssetWorker-%d" threads.
//
// Requesters on the main thread Submit requests into `queue`, a capped list
// ordered by priority (highest first, equal priorities in submission order).
// Once per game tick Update polls every queued request, makes the jobs of the
// ready ones and hands their handles to `runQueue`; a worker takes a handle,
// gives the job its input, runs it and puts the handle on `completed`; the
// next Update finishes completed requests (Finish on the main thread, only
// for error 0) and releases the completion list (taken whole, under one
// lock), so the last references a worker took are always dropped on the
// main thread. RunDetached hands a job
// that needs no poll or finish straight to the run queue, under a request of
// its own that never enters `queue`.
//
// Bounds: `queue` holds at most `cap` entries (256): a request that does not
// beat the lowest queued priority is cancelled and keeps state 0 and id -1;
// a better one evicts (cancels) the last entry. Ids come from one counter
// shared by every pool, 0 to 65535, then 0 again. The queue takes its
// nodes from room for 4096 nodes inside the pool object, then from the
// heap; the run queue is a ring of handles, and the completion list and the
// handles being dropped hold room for 4096 handles each from the start: all
// three grow as needed and keep what they grew to, so nothing is refused for
// lack of room and a steady flow of requests takes nothing from the heap.
//
// Threads: Submit, HasRoom, Update, `queue` and `count` belong to the main
// thread (no lock). `runLock` guards `runQueue` (and is the mutex of `wake`);
// `doneLock` guards `completed`; no thread holds both, and no lock is held
// while a job runs. Update hands the jobs it makes to `runQueue` in chunks
// of kHandOverChunk under one lock each (the workers start while the walk
// goes on), and takes the completed handles out under `doneLock` before
// dropping them, so the workers wait on neither. A worker takes a few
// handles per lock while the run queue is long, and puts its finished
// handles on `completed` in batches, always before it waits and before it
// ends; a request's state, not the list, tells Update that it is complete.
// Waking: a worker out of work watches the run queue for kWorkerWatchMicros
// (trying the lock, never blocking on it) before it waits on `wake`. A
// hand-over wakes one waiting worker, and only when none watches and no
// wake is on its way; a worker that leaves work behind its share wakes up
// to two more (kWorkerWakeFanOut) that no wake is on its way to. So the
// main thread pays for about one wake a busy tick, and none while every
// worker is awake, and six sleeping workers are all up after three rounds
// of wakes rather than six.
// `running` is atomic and is cleared under `runLock`. The workers are
// WorkerThreads started through the worker registry (at most 8); Stop
// (called by the destructor at the latest) stops and joins them before it
// releases the lists, so every worker is gone before any object pool that
// its jobs use can be torn down. A registry-wide StopAll also ends them.
// The registry must outlive the pool (the process-wide one does).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "assets/pool/AssetRequest.h"
#include "assets/pool/PooledList.h"
#include "core/containers/RingQueue.h"

namespace hlx {

class WorkerRegistry;
class WorkerThread;

class AssetWorkerPool {
 public:
  static constexpr int32_t kMaxThreads = 8;
  static constexpr int32_t kDefaultThreadCount = 6;
  static constexpr int64_t kDefaultCap = 256;
  static constexpr int64_t kNoCap = -1;
  static constexpr int32_t kListNodes = 4096;
  static constexpr int32_t kMainThreadJobsPerUpdate = 10;
  static constexpr int32_t kLastId = 65535;
  static constexpr const char* kThreadNameFormat = "AssetWorker-%d";
  // Jobs an Update walk makes before it hands them to the run queue.
  static constexpr int32_t kHandOverChunk = 32;
  // Handles ahead whose lines Update asks the memory for while it walks the
  // queue or drops completed handles: each was last written on a worker.
  static constexpr int32_t kLookahead = 6;
  // Entries ahead of the walk whose completed result it asks for (their
  // request lines were asked for kLookahead entries ahead).
  static constexpr int32_t kResultLookahead = 3;
  // Handles a worker takes from the run queue under one lock, at most, and
  // finished handles it gathers before it puts them on the completion list
  // under one lock (it puts them there before it waits, whatever their number).
  // Each take moves the lock's and the queue's lines to the taker's core,
  // from the main thread's or another worker's: 32 at a time cut the
  // workers' build time in a burst by 5 to 8 % against 8 with 2 to 6 workers
  // (a share is still at most a worker's part of half the queue).
  static constexpr uint64_t kWorkerTakeMax = 32;
  static constexpr int32_t kWorkerDoneBatch = 16;
  // How many runs ahead a worker asks for a taken request and job, and for
  // what the job reaches (read from the job's lines, so the later of the two).
  // Asking for all the handles taken at once, 32 of them, outran what the
  // memory takes in flight: a rolling window took a few per cent off each build.
  static constexpr size_t kHandleAhead = 4;
  static constexpr size_t kPrefetchAhead = 2;
  // Finished handles a worker keeps while the completion list is busy, at
  // most, before it waits for the list's lock.
  static constexpr int32_t kWorkerDoneMax = 64;
  // How long a worker out of work watches the run queue before it sleeps.
  static constexpr int32_t kWorkerWatchMicros = 50;
  // Sleeping workers a worker wakes, at most, when it leaves work behind.
  static constexpr int32_t kWorkerWakeFanOut = 2;

  // Starts `threadCount` workers (clamped to 0..8) through `registry`
  // (the process-wide one when null).
  AssetWorkerPool(ArchiveSet* cacheContext, AssetDefinitionContext* definitionContext,
                  int32_t threadCount = kDefaultThreadCount, WorkerRegistry* registry = nullptr);
  ~AssetWorkerPool();
  AssetWorkerPool(const AssetWorkerPool&) = delete;
  AssetWorkerPool& operator=(const AssetWorkerPool&) = delete;

  // Main thread. Queues the request (state 1, a new id), or cancels it when
  // the queue is full and it does not beat the last entry. A request already
  // submitted (state other than 0) is left alone. Called from a Poll or a
  // Finish inside Update, it takes effect when Update has visited the queue.
  // The reference comes by value and moves into the queue: a request handed
  // over as its own class (converted on the way) changes its count once.
  void Submit(SharedRef<AssetRequest> request);
  // Main thread: queues a job that needs neither poll nor finish (work
  // handed off the main thread, such as freeing what it let go of) straight
  // for the workers, behind the jobs already made. It does not count
  // against the cap and nobody waits for it; its handle is dropped on the
  // main thread like any other. A pool without workers runs it at once.
  void RunDetached(SharedRef<AssetJob> job);
  // Main thread: whether a request of this priority would be queued.
  bool HasRoom(int32_t priority) const;
  // Main thread, once per tick.
  void Update();
  // Runs the handle's job once and applies its answer (workers and Update).
  void RunJob(const AssetRequestHandle& handle);
  // Body of worker `index`; returns when the pool stops.
  void WorkerMain(int32_t index);
  // Hands the request's input to its job when the job's kind takes one and
  // the job holds none yet (a request may give its job the input it made).
  static void PrepareJobInput(AssetJob& job, AssetRequest& request);
  // Stops and joins the workers, then drops every handle and queued request
  // without cancelling or finishing any. Main thread; repeated calls do nothing.
  void Stop();

  // Main thread settings and views.
  void SetCap(int64_t cap) { cap_ = cap; }
  void SetMainThreadJobs(int32_t jobs) { mainThreadJobs_ = jobs; }
  uint64_t Count() const { return count_; }
  int64_t Cap() const { return cap_; }
  int32_t ThreadCount() const { return threadCount_; }
  bool Running() const { return running_.load(std::memory_order_acquire); }
  // Handles waiting to run or to be released (take the list's lock).
  uint64_t RunQueueSize();
  uint64_t CompletedSize();

 private:
  struct QueueEntry {
    QueueEntry(int32_t priority, SharedRef<AssetRequest>&& request) : priority(priority), request(std::move(request)) {}
    int32_t priority;
    SharedRef<AssetRequest> request;
  };
  using Queue = PooledList<QueueEntry, kListNodes>;

  void EndRequest(AssetRequest& request, int32_t errorCode);
  void QueueForRun(AssetRequestHandle handle);
  void HandOverMade();
  void HandBackDone(std::vector<AssetRequestHandle>& done, bool mustWait);
  bool KeepRunning(int32_t index) const;
  bool TakeShare(std::vector<AssetRequestHandle>& taken);
  bool WatchAndTake(std::vector<AssetRequestHandle>& taken, std::vector<AssetRequestHandle>& done, int32_t index);
  bool ClaimWake();
  int32_t ClaimWorkerWakes(int32_t most);
  void WakeWorkers(int32_t wakes);
  void ReleaseCompleted();
  void RunTaken(const AssetRequestHandle& handle);

  ArchiveSet* cacheContext_;
  AssetDefinitionContext* definitionContext_;
  int32_t mainThreadJobs_ = 0;
  int32_t threadCount_ = 0;
  std::atomic<bool> running_{true};  // cleared under runLock_
  std::atomic<bool> workerStop_[kMaxThreads];  // a registry stop per worker; set under runLock_
  WorkerRegistry* registry_;
  std::shared_ptr<WorkerThread> threads_[kMaxThreads];  // main thread only
  bool stopped_ = false;  // main thread only

  bool walking_ = false;   // Update is visiting queue_; main thread only
  std::vector<SharedRef<AssetRequest>> deferred_;  // submitted during the walk; main thread only
  std::vector<AssetRequestHandle> made_;       // jobs made by the walk, not yet queued; main thread only
  std::vector<AssetRequestHandle> releasing_;  // completed handles being dropped; main thread only
  uint64_t count_ = 0;     // entries in queue_; main thread only
  int64_t cap_ = kDefaultCap;
  Queue queue_;            // main thread only

  std::condition_variable wake_;  // used with runLock_
  std::mutex runLock_;
  RingQueue<AssetRequestHandle> runQueue_;  // guarded by runLock_
  std::atomic<uint64_t> runCount_{0};  // runQueue_'s size, stored under runLock_, read by watching workers
  std::atomic<int32_t> watching_{0};   // workers watching runQueue_ instead of waiting on wake_
  int32_t sleepers_ = 0;        // workers waiting on wake_; guarded by runLock_
  int32_t wakesInFlight_ = 0;   // wakes claimed and not yet answered; guarded by runLock_
  std::mutex doneLock_;
  // Guarded by doneLock_. One block of handles that Update takes whole,
  // swapping it with releasing_, so the room of both is kept.
  std::vector<AssetRequestHandle> completed_;
};

}  // namespace hlx
