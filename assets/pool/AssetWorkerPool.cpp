#include "assets/pool/AssetWorkerPool.h"

#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/memory/BlockAllocator.h"
#include "core/memory/FixedPool.h"
#include "core/memory/Prefetch.h"
#include "core/memory/ThreadState.h"
#include "core/threads/SpinMutex.h"
#include "core/threads/WorkerRegistry.h"
#include "core/threads/WorkerThread.h"

namespace hlx {
namespace {

// The request id counter of every pool; Submit runs on the main thread only.
int32_t gNextRequestId = 0;

// Each worker's small-block pools: allocations made while jobs run stay on
// the worker's own pools instead of contending with other threads.
constexpr uint64_t kFirstPoolBlocks = 16;
constexpr uint64_t kWorkerBlockPools[][2] = {
    {24, 64},   {32, 8192}, {64, 32768}, {128, 8192}, {512, 8},   {1024, 8},
    {2048, 8},  {4096, 4},  {8192, 4},   {16384, 4},  {32768, 2}, {65536, 1},
};

// Locks `lock`, trying a few times before blocking: the other side holds it
// for a few list operations only, and a blocked thread costs its holder a
// system call to wake it.
void LockSpinning(std::mutex& lock) {
  for (int32_t n = 0; n < 64; ++n) {
    if (lock.try_lock()) return;
    SpinMutex::Pause();
  }
  lock.lock();
}

}  // namespace

// One asset worker as the registry sees it: its loop is the pool's WorkerMain.
class AssetPoolWorker final : public WorkerThread {
 public:
  AssetPoolWorker(AssetWorkerPool& pool, int32_t index, std::atomic<bool>& stopFlag,
                  std::mutex& runLock, std::condition_variable& wake)
      : pool_(pool), index_(index), stopFlag_(stopFlag), runLock_(runLock), wake_(wake) {}

  void Run() override { pool_.WorkerMain(index_); }
  // A registry-wide stop ends this worker too: its loop waits on the pool's
  // condition, not the worker's own.
  void OnStopRequested() override {
    {
      std::lock_guard<std::mutex> lock(runLock_);
      stopFlag_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
  }

 private:
  AssetWorkerPool& pool_;
  int32_t index_;
  std::atomic<bool>& stopFlag_;
  std::mutex& runLock_;
  std::condition_variable& wake_;
};

AssetWorkerPool::AssetWorkerPool(ArchiveSet* cacheContext, AssetDefinitionContext* definitionContext,
                                 int32_t threadCount, WorkerRegistry* registry)
    : cacheContext_(cacheContext),
      definitionContext_(definitionContext),
      registry_(registry != nullptr ? registry : &WorkerRegistry::Get()) {
  completed_.reserve(kListNodes);
  releasing_.reserve(kListNodes);
  threadCount_ = threadCount < 0 ? 0 : (threadCount > kMaxThreads ? kMaxThreads : threadCount);
  for (int32_t i = 0; i < kMaxThreads; ++i) workerStop_[i].store(false, std::memory_order_relaxed);
  for (int32_t i = 0; i < threadCount_; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), kThreadNameFormat, i);
    auto worker = std::make_shared<AssetPoolWorker>(*this, i, workerStop_[i], runLock_, wake_);
    if (registry_->StartThread(name, worker)) threads_[i] = std::move(worker);
  }
}

AssetWorkerPool::~AssetWorkerPool() { Stop(); }

void AssetWorkerPool::Submit(SharedRef<AssetRequest> request) {
  // A request is submitted once: a second entry would poll, run and finish it twice.
  if (!request || request->State() != kAssetStateNew) return;
  if (walking_) {
    // From a Poll or Finish inside Update: an eviction now could free the
    // entry that Update stands on, so the request is queued after the walk.
    deferred_.push_back(std::move(request));
    return;
  }
  AssetRequest& r = *request;  // held by the queue entry from step 2 or 3 on
  const int32_t p = r.priority;
  // 1. The first entry that this request beats. The queue is ordered highest
  // first, so when the last entry is not beaten none is: requests of one
  // priority, the usual case, are not walked past one by one.
  Queue::Link* at = queue_.End();
  if (!queue_.Empty() && Queue::ValueOf(queue_.Last()).priority < p) {
    at = queue_.First();
    while (at != queue_.End() && Queue::ValueOf(at).priority >= p) at = at->next;
  }
  if (at == queue_.End()) {
    // 2. Nothing to beat: a full queue rejects it.
    if (cap_ != kNoCap && static_cast<int64_t>(count_) >= cap_) {
      r.Cancel();
      return;
    }
    // The reference moves into the node once the node is there: a list
    // out of memory leaves it here for the cancel.
    if (queue_.PushBack(p, std::move(request)) == nullptr) {
      r.Cancel();
      return;
    }
    ++count_;
  } else {
    // 3. In front of it; a queue now over its cap loses its last entry.
    if (queue_.InsertBefore(at, p, std::move(request)) == nullptr) {
      r.Cancel();
      return;
    }
    ++count_;
    if (cap_ != kNoCap && static_cast<int64_t>(count_) > cap_) {
      Queue::Link* last = queue_.Last();
      Queue::ValueOf(last).request->Cancel();
      queue_.Erase(last);
      --count_;
    }
  }
  // 4. The id, then 5. the state.
  r.id = gNextRequestId;
  gNextRequestId = gNextRequestId >= kLastId ? 0 : gNextRequestId + 1;
  r.state.store(kAssetStateQueued, std::memory_order_release);
}

bool AssetWorkerPool::HasRoom(int32_t priority) const {
  if (cap_ == kNoCap || static_cast<int64_t>(count_) != cap_) return true;
  if (queue_.Empty()) return false;
  return priority > Queue::ValueOf(queue_.Last()).priority;
}

namespace {

// The request of a detached job: it is never polled or finished.
class DetachedRequest final : public AssetRequest {
 public:
  // The detached jobs in flight at once (the model release's few a tick).
  static constexpr int32_t kPoolSlots = 64;

  explicit DetachedRequest(int32_t kind) : AssetRequest(kind, 0) {}
  const AssetStatus& Poll(ArchiveSet*, AssetDefinitionContext*) override { return kAssetFailed; }
  SharedRef<AssetJob> CreateJob() override { return SharedRef<AssetJob>(); }
};

}  // namespace

void AssetWorkerPool::RunDetached(SharedRef<AssetJob> job) {
  if (!job || stopped_) return;  // a stopped pool drops it unrun
  SharedRef<AssetRequest> request = FixedPool<DetachedRequest, DetachedRequest::kPoolSlots>::Acquire(job->GetKind());
  if (!request) return;
  request->state.store(kAssetStateJobMade, std::memory_order_release);
  AssetRequestHandle handle{std::move(request), std::move(job)};
  if (threadCount_ == 0) {
    RunTaken(handle);  // nobody else would run it
    return;
  }
  made_.push_back(std::move(handle));
  // Inside Update's walk the made jobs go over with the walk's own. Else it
  // wakes a worker as a hand-over does: the work then runs while this
  // thread goes on (a worker that watches takes the next ones at no cost),
  // not later beside the jobs that the next Update makes.
  if (!walking_) HandOverMade();
}

// A request that ends on the main thread without a job (or without a result).
void AssetWorkerPool::EndRequest(AssetRequest& request, int32_t errorCode) {
  request.jobResult.Reset();
  request.Complete(errorCode);
  request.result.Reset();
  request.state.store(kAssetStateFinished, std::memory_order_release);
}

// The jobs made so far join the run queue together: one lock for all of
// them instead of one per job, which the woken workers would contend for.
// It wakes one sleeping worker at most: waking a sleeping thread
// costs the waker a system call (several microseconds on a virtual machine),
// so a worker that finds more work behind its share wakes the next one, and
// the main thread pays for one wake however many jobs it hands over.
void AssetWorkerPool::HandOverMade() {
  if (made_.empty()) return;
  bool wake = false;
  {
    LockSpinning(runLock_);
    std::lock_guard<std::mutex> lock(runLock_, std::adopt_lock);
    for (AssetRequestHandle& handle : made_) runQueue_.push_back(std::move(handle));
    runCount_.store(runQueue_.size(), std::memory_order_release);
    wake = ClaimWake();
  }
  made_.clear();
  if (wake) wake_.notify_one();
}

// Under runLock_, with work in the run queue: whether the caller (the main
// thread handing work over) is to wake a sleeping worker once it has
// unlocked. Nobody is, while a worker watches (it takes the work and wakes
// others when there is more) or while a wake is on its way (the woken
// worker does the same).
bool AssetWorkerPool::ClaimWake() {
  if (wakesInFlight_ != 0) return false;
  return ClaimWorkerWakes(1) != 0;
}

// Under runLock_: how many sleeping workers (at most `most`, and no more
// than the run queue has handles for) the caller is to wake once it has
// unlocked, none while a worker watches. Only sleepers no claimed wake is
// on its way to count. A worker stops counting as watching before it takes
// the lock to wait, and every worker that leaves its wait answers one
// claim, so claims never stay counted while workers sleep with work waiting.
int32_t AssetWorkerPool::ClaimWorkerWakes(int32_t most) {
  if (runQueue_.empty() || sleepers_ <= wakesInFlight_) return 0;
  if (watching_.load(std::memory_order_seq_cst) != 0) return 0;
  int32_t wakes = sleepers_ - wakesInFlight_;
  if (wakes > most) wakes = most;
  if (static_cast<uint64_t>(wakes) > runQueue_.size()) wakes = static_cast<int32_t>(runQueue_.size());
  wakesInFlight_ += wakes;
  return wakes;
}

// A woken worker that leaves work behind wakes up to kWorkerWakeFanOut
// others: the workers come up in a few rounds of wakes instead of one
// after another, each a system call and a reschedule apart.
void AssetWorkerPool::WakeWorkers(int32_t wakes) {
  for (int32_t n = 0; n < wakes; ++n) wake_.notify_one();
}

// A worker's finished handles join the completion list together. Unless
// it must (before it sleeps or ends), a worker does not wait for a busy
// list until it holds kWorkerDoneMax handles: the main thread may be taking
// a long list out.
void AssetWorkerPool::HandBackDone(std::vector<AssetRequestHandle>& done, bool mustWait) {
  if (done.empty()) return;
  std::unique_lock<std::mutex> lock(doneLock_, std::try_to_lock);
  if (!lock.owns_lock()) {
    if (!mustWait && done.size() < static_cast<size_t>(kWorkerDoneMax)) return;
    lock.lock();
  }
  for (AssetRequestHandle& handle : done) completed_.push_back(std::move(handle));
  lock.unlock();
  done.clear();
}

// A re-queued job wakes nobody: whoever ran it looks again (a worker at
// once, the main thread at its next Update).
void AssetWorkerPool::QueueForRun(AssetRequestHandle handle) {
  std::lock_guard<std::mutex> lock(runLock_);
  runQueue_.push_back(std::move(handle));
  runCount_.store(runQueue_.size(), std::memory_order_release);
}

void AssetWorkerPool::Update() {
  // 1. Every queued request once.
  walking_ = true;
  Queue::Link* link = queue_.First();
  // The walk reads each request's state, which a worker wrote last, and a
  // completed one's result: the memory is asked for the requests a few
  // entries on (kLookahead), and, once a request's line is here, for the
  // result of a completed one a few entries on (kResultLookahead).
  Queue::Link* ahead = link;
  for (int32_t n = 0; n < kLookahead && ahead != queue_.End(); ++n) {
    PrefetchLineForRead(Queue::ValueOf(ahead).request.get());
    ahead = ahead->next;
  }
  const auto askForResult = [](const SharedRef<AssetRequest>& request) {
    if (request->State() != kAssetStateCompleted) return;
    // Its finish reads the result and takes a count of it, and writes the
    // request's state and lets go of the entry's count, on lines the worker
    // wrote last: asked for to be written.
    PrefetchLineForWrite(request->jobResult.block());
    PrefetchLineForRead(request->jobResult.get());
    PrefetchLineForWrite(request.block());
  };
  Queue::Link* near = link;
  for (int32_t n = 0; n < kResultLookahead && near != queue_.End(); ++n) {
    askForResult(Queue::ValueOf(near).request);
    near = near->next;
  }
  while (link != queue_.End()) {
    if (ahead != queue_.End()) {
      PrefetchLineForRead(Queue::ValueOf(ahead).request.get());
      ahead = ahead->next;
    }
    // `near` stays ahead of `link`: the walk only ever erases the entry at `link`.
    if (near != queue_.End()) {
      askForResult(Queue::ValueOf(near).request);
      near = near->next;
    }
    AssetRequest& r = *Queue::ValueOf(link).request;
    int32_t state = r.State();
    if (r.IsCancelled() || state == kAssetStateFinished) {
      link = queue_.Erase(link);
      --count_;
      continue;
    }
    if (state == kAssetStateQueued) {
      const AssetStatus& answer = r.Poll(cacheContext_, definitionContext_);
      if (IsPending(answer)) {
        link = link->next;
        continue;
      }
      // The entry leaves at the next Update, counting against the cap until then.
      if (IsFailed(answer)) {
        EndRequest(r, kAssetErrorFailed);
        link = link->next;
        continue;
      }
      if (!r.input) {
        EndRequest(r, kAssetErrorNoResult);
        link = link->next;
        continue;
      }
      r.state.store(kAssetStateReady, std::memory_order_release);
      state = kAssetStateReady;
    }
    if (state == kAssetStateReady) {
      SharedRef<AssetJob> job = r.CreateJob();
      if (!job) {
        // No job could be made (out of memory): a failure, not a silent hang.
        EndRequest(r, kAssetErrorFailed);
        link = link->next;
        continue;
      }
      r.state.store(kAssetStateJobMade, std::memory_order_release);
      made_.push_back(AssetRequestHandle{Queue::ValueOf(link).request, std::move(job)});
      // A long walk hands its jobs over as it goes, so the workers start on
      // the first ones while this thread polls the rest.
      if (made_.size() >= static_cast<size_t>(kHandOverChunk)) HandOverMade();
    } else if (state == kAssetStateCompleted) {
      if (r.Error() == kAssetErrorNone) {
        SharedRef<AssetObject> finished = r.Finish(r.jobResult);
        r.result = std::move(finished);
      } else {
        r.result.Reset();
      }
      r.state.store(kAssetStateFinished, std::memory_order_release);
      link = queue_.Erase(link);
      --count_;
      continue;
    }
    link = link->next;
  }
  walking_ = false;
  HandOverMade();
  if (!deferred_.empty()) {
    std::vector<SharedRef<AssetRequest>> submitted;
    submitted.swap(deferred_);
    for (const SharedRef<AssetRequest>& request : submitted) Submit(request);
  }

  // 2. Jobs run on the main thread itself when asked to.
  for (int32_t n = 0; n < mainThreadJobs_ && n < kMainThreadJobsPerUpdate; ++n) {
    AssetRequestHandle handle;
    {
      std::lock_guard<std::mutex> lock(runLock_);
      if (runQueue_.empty()) break;
      handle = runQueue_.pop_front();
      runCount_.store(runQueue_.size(), std::memory_order_release);
    }
    RunTaken(handle);
  }

  // 3. The handles the workers are done with.
  ReleaseCompleted();
}

// Steps 3 to 4 of a taken handle: a cancelled request is not run.
void AssetWorkerPool::RunTaken(const AssetRequestHandle& handle) {
  AssetRequest& r = *handle.request;
  if (r.IsCancelled()) return;
  const int32_t state = r.State();
  if (state == kAssetStateJobMade) {
    PrepareJobInput(*handle.job, r);
    r.state.store(kAssetStateRunning, std::memory_order_release);
    RunJob(handle);
  } else if (state == kAssetStateRunning) {
    RunJob(handle);
  }
}

void AssetWorkerPool::ReleaseCompleted() {
  // The whole list leaves under its lock, in exchange for the empty room of
  // the last one; the references (and whatever their release frees) are
  // dropped after it, so no worker waits for that.
  {
    LockSpinning(doneLock_);
    std::lock_guard<std::mutex> lock(doneLock_, std::adopt_lock);
    releasing_.swap(completed_);
  }
  // Each drop writes the counts of a job and a request that a worker wrote
  // last: the lines of the ones a few handles on are asked for meanwhile.
  const size_t n = releasing_.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + kLookahead < n) {
      const AssetRequestHandle& ahead = releasing_[i + kLookahead];
      PrefetchLineForWrite(ahead.job.block());
      PrefetchLineForWrite(ahead.request.block());
    }
    AssetRequestHandle& handle = releasing_[i];
    handle.job.Reset();
    handle.request.Reset();
  }
  releasing_.clear();
}

void AssetWorkerPool::RunJob(const AssetRequestHandle& handle) {
  AssetJob& job = *handle.job;
  AssetRequest& r = *handle.request;
  const AssetStatus& answer = job.Run(nullptr);
  if (IsPending(answer)) {
    QueueForRun(handle);
  } else if (IsDone(answer)) {
    if (job.result) {
      // Moved: the job keeps no second reference for the main thread to
      // let go of when it drops the job.
      r.jobResult = std::move(job.result);
      r.Complete(kAssetErrorNone);
    } else {
      r.jobResult.Reset();
      r.Complete(kAssetErrorNoResult);
    }
  } else if (IsFailed(answer)) {
    r.jobResult.Reset();
    r.Complete(kAssetErrorFailed);
  }
}

void AssetWorkerPool::WorkerMain(int32_t index) {
  // 1. Name and allocator state.
  char name[32];
  std::snprintf(name, sizeof(name), kThreadNameFormat, index);
  InitThreadState();
  SetThreadName(name);
  // 2. Small-block pools.
  InitThreadBlockPools(kFirstPoolBlocks, 0);
  for (const auto& pool : kWorkerBlockPools) AddThreadBlockPool(pool[0], pool[1]);

  auto keepRunning = [&] { return KeepRunning(index); };
  // Handles taken at once, and run handles not yet on the completion list.
  std::vector<AssetRequestHandle> taken;
  std::vector<AssetRequestHandle> done;
  taken.reserve(kWorkerTakeMax);
  done.reserve(kWorkerDoneMax + kWorkerTakeMax);
  while (keepRunning()) {
    // 3. Take the front handles: watch the run queue a while first, and
    // only then wait on `wake` under the lock.
    if (!WatchAndTake(taken, done, index)) {
      std::unique_lock<std::mutex> lock(runLock_);
      if (runQueue_.empty() && !done.empty()) {
        // Nothing to run: what this worker finished goes back before it sleeps.
        lock.unlock();
        HandBackDone(done, true);
        lock.lock();
      }
      ++sleepers_;
      while (runQueue_.empty() && keepRunning()) {
        wake_.wait(lock);
        // Every return answers a claimed wake, even one that finds the
        // work gone: a claim left counted would keep the next one from waking.
        if (wakesInFlight_ > 0) --wakesInFlight_;
      }
      --sleepers_;
      if (!keepRunning()) break;
      const int32_t wakes = TakeShare(taken) ? ClaimWorkerWakes(kWorkerWakeFanOut) : 0;
      lock.unlock();
      WakeWorkers(wakes);
    }
    // 4. Run each unless cancelled; once the pool stops, the rest are not
    // run. A request and its job are asked for kHandleAhead runs before
    // their own (the request's state and result, the job's whole base with
    // its reach), and what the job's maker noted it reaches kPrefetchAhead
    // runs before, once the job's lines are there to read it from.
    const size_t n = taken.size();
    const auto askForHandle = [&](size_t k) {
      PrefetchForWrite(taken[k].request.get(), sizeof(AssetRequest));
      PrefetchForWrite(taken[k].job.get(), sizeof(AssetJob));
    };
    for (size_t i = 0; i < kHandleAhead && i < n; ++i) askForHandle(i);
    for (size_t i = 1; i < kPrefetchAhead && i < n; ++i) {
      if (taken[i].job) taken[i].job->reach.Prefetch();
    }
    for (size_t i = 0; i < n; ++i) {
      if (i + kHandleAhead < n) askForHandle(i + kHandleAhead);
      if (i + kPrefetchAhead < n && taken[i + kPrefetchAhead].job) taken[i + kPrefetchAhead].job->reach.Prefetch();
      AssetRequestHandle& handle = taken[i];
      if (keepRunning()) RunTaken(handle);
      done.push_back(std::move(handle));
    }
    taken.clear();
    // 5. The main thread drops the last references, taken from the
    // completion list a batch at a time (the requests' states have already
    // told the main thread that they are complete). A busy list is left for
    // the next batch rather than waited for.
    if (done.size() >= static_cast<size_t>(kWorkerDoneBatch)) HandBackDone(done, false);
  }
  HandBackDone(done, true);
  // 6. The thread's block pools are given back when the thread ends.
}

bool AssetWorkerPool::KeepRunning(int32_t index) const {
  return running_.load(std::memory_order_acquire) && !workerStop_[index].load(std::memory_order_acquire);
}

// Under runLock_: while the queue is long, a small share of it (each
// worker's share of half the queue, at most kWorkerTakeMax), else one, so
// that no worker holds work another idle one could run. Answers whether
// work is left, for which the caller wakes the next worker after unlocking.
bool AssetWorkerPool::TakeShare(std::vector<AssetRequestHandle>& taken) {
  uint64_t share = runQueue_.size() / (2 * static_cast<uint64_t>(threadCount_ > 0 ? threadCount_ : 1));
  share = share < 1 ? 1 : (share > kWorkerTakeMax ? kWorkerTakeMax : share);
  for (uint64_t n = 0; n < share && !runQueue_.empty(); ++n) taken.push_back(runQueue_.pop_front());
  runCount_.store(runQueue_.size(), std::memory_order_release);
  return !runQueue_.empty();
}

// A worker out of work watches the run queue for kWorkerWatchMicros before
// it sleeps: while a tick hands jobs over, the next ones come within a few
// microseconds, and waking a sleeping worker costs the main thread a system
// call. It never blocks on the lock meanwhile, so the main thread's unlock
// wakes nobody either. Answers whether it took handles.
bool AssetWorkerPool::WatchAndTake(std::vector<AssetRequestHandle>& taken, std::vector<AssetRequestHandle>& done,
                                   int32_t index) {
  watching_.fetch_add(1, std::memory_order_seq_cst);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(kWorkerWatchMicros);
  for (uint32_t looks = 1;; ++looks) {
    if (!KeepRunning(index)) break;
    if (runCount_.load(std::memory_order_acquire) != 0 && runLock_.try_lock()) {
      std::unique_lock<std::mutex> lock(runLock_, std::adopt_lock);
      if (!runQueue_.empty()) {
        // No longer watching: the claim below must not see this worker.
        watching_.fetch_sub(1, std::memory_order_seq_cst);
        const int32_t wakes = TakeShare(taken) ? ClaimWorkerWakes(kWorkerWakeFanOut) : 0;
        lock.unlock();
        WakeWorkers(wakes);
        return true;
      }
    }
    // What this worker finished goes back while it has nothing to run.
    if (!done.empty()) HandBackDone(done, false);
    if (looks % 64 == 0 && std::chrono::steady_clock::now() >= deadline) break;
    SpinMutex::Pause();
  }
  watching_.fetch_sub(1, std::memory_order_seq_cst);
  return false;
}

void AssetWorkerPool::PrepareJobInput(AssetJob& job, AssetRequest& request) {
  if (!job.input && JobKindTakesInput(job.GetKind())) job.input = request.input;
}

void AssetWorkerPool::Stop() {
  if (stopped_) return;
  stopped_ = true;
  // 1. Workers first: nothing may run while the lists go.
  {
    std::lock_guard<std::mutex> lock(runLock_);
    running_.store(false, std::memory_order_release);
  }
  wake_.notify_all();
  for (int32_t i = 0; i < threadCount_; ++i) {
    if (threads_[i]) registry_->StopThread(threads_[i]);
    threads_[i].reset();
  }
  // 2. Handles, job reference first.
  {
    std::lock_guard<std::mutex> lock(doneLock_);
    completed_.clear();
  }
  {
    std::lock_guard<std::mutex> lock(runLock_);
    // Each handle is destroyed whole (its job reference first).
    while (!runQueue_.empty()) runQueue_.pop_front();
    runCount_.store(0, std::memory_order_release);
  }
  // 3. Queued requests keep the state they had.
  queue_.Clear();
  deferred_.clear();
  made_.clear();
  releasing_.clear();
  count_ = 0;
}

uint64_t AssetWorkerPool::RunQueueSize() {
  std::lock_guard<std::mutex> lock(runLock_);
  return runQueue_.size();
}

uint64_t AssetWorkerPool::CompletedSize() {
  std::lock_guard<std::mutex> lock(doneLock_);
  return completed_.size();
}

}  // namespace hlx
