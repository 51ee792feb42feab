// SequenceProvider and AssetSet: turning an animation sequence's frame data
// into built animation data (an AnimationSequence), one build per binding key.
//
// SequenceProvider owns the two shared caches of loaded records that the
// sequences use — frame groups and skeletal clips — over the client's
// AnimationFileSource; each get answers the loaded record or null while the
// files are still on their way, and never waits.
//
// AssetSet belongs to one sequence. Each frame, a caller whose animation has
// no built data yet calls Update with its handle and key: finished builds are
// collected (at most kCollectPerCall pending entries looked at per call) into
// a small LRU cache by key; a cached result is handed out at once; otherwise
// the set waits until every frame group (or the skeletal clip) is in memory,
// bakes the clip into one pooled FrameSample per frame on the thread pool
// (one AnimationBakeTask per worker's range), and starts an
// AnimationDataRequest on the asset worker pool.
//
// Ownership: the set owns its cache, its pending requests, its bake tasks'
// futures and the records gathered for the next request; the provider, asset
// worker pool and thread pool are the caller's and outlive the set. The
// destructor waits for the bake tasks, which write into the set.
//
// Threads: Update and everything but the bake tasks run on the main thread.
// Each bake task writes only its own index range of the frame samples and
// frame states; the main thread touches them again only once every task is
// ready.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "anim/FrameGroupCache.h"
#include "anim/SkeletalAnimationCache.h"
#include "anim/jobs/AnimationDataRequest.h"

namespace hlx {

class AssetWorkerPool;
class ThreadPool;

class SequenceProvider {
 public:
  // `nowMs` gives the clock the caches pace their retries by.
  SequenceProvider(AnimationFileSource* source, std::function<uint64_t()> nowMs)
      : frameGroups_(source), skeletal_(source), nowMs_(std::move(nowMs)) {}

  std::shared_ptr<const CurveClip> GetSkeletalAnimation(int32_t id) { return skeletal_.GetSkeletalAnimation(id, Now()); }
  std::shared_ptr<const FrameGroupRecord> GetFrameGroup(int32_t groupId) {
    return frameGroups_.GetFrameGroup(groupId, Now());
  }

 private:
  uint64_t Now() const { return nowMs_ ? nowMs_() : 0; }

  FrameGroupCache frameGroups_;
  SkeletalAnimationCache skeletal_;
  std::function<uint64_t()> nowMs_;
};

// The shared empty animation data: stored in a handle to mean that the
// sequence has nothing to load (its loaded flag stays 0).
const std::shared_ptr<AnimationSequence>& SharedEmptyAnimationData();

class AssetSet {
 public:
  static constexpr int32_t kCollectPerCall = 6;
  static constexpr size_t kResultCapacity = 16;
  static constexpr int32_t kRequestPriority = 512;
  // More frames than this in one sequence is bad data: nothing is built.
  static constexpr size_t kMaxFrames = 65535;
  // The state of a baked frame: it lasts one tick.
  static constexpr uint32_t kBakedFrameState = 1;

  // The sequence's frame ids (group << 16 | file), its durations (one per
  // frame) and its skeletal clip id (-1 for none). `threads` null uses the
  // shared thread pool.
  AssetSet(SequenceProvider* provider, std::vector<uint32_t> frameIds, std::vector<uint32_t> durations,
           int32_t skeletalId, ThreadPool* threads = nullptr);
  ~AssetSet();
  AssetSet(const AssetSet&) = delete;
  AssetSet& operator=(const AssetSet&) = delete;

  // Pending: ask again next frame. Done: the handle holds loaded data, a
  // running request or the shared empty data; the caller resolves it.
  const AssetStatus& Update(AssetWorkerPool& pool, AnimationDataHandle& handle, int32_t key,
                            const AnimationTargetEntries* target);

  // Views for the owner and tests.
  size_t PendingCount() const { return pending_.size(); }
  size_t CachedCount() const { return results_.size(); }
  bool PosePhaseRunning() const { return !tasks_.empty(); }
  const std::vector<uint32_t>& Durations() const { return durations_; }

 private:
  struct PendingEntry {
    uint64_t key;
    SharedRef<AnimationDataRequest> request;
  };
  struct ResultEntry {
    uint64_t key;
    std::shared_ptr<AnimationSequence> data;
    uint64_t age;
  };

  static bool Finished(const AnimationDataRequest& request);
  void CollectInto(const PendingEntry& entry);
  void InsertResult(uint64_t key, const std::shared_ptr<AnimationSequence>& data);
  std::shared_ptr<const CurveClip> SkeletalClip();
  bool StartPosePhase(const std::shared_ptr<const CurveClip>& clip);
  bool PoseTasksReady();

  SequenceProvider* provider_;
  std::vector<uint32_t> frameIds_;
  std::vector<uint32_t> durations_;  // per frame; the frame states of a baked clip
  int32_t skeletalId_;
  ThreadPool* threads_;
  std::vector<ResultEntry> results_;  // at most kResultCapacity
  uint64_t age_ = 0;
  std::vector<PendingEntry> pending_;  // sorted by key, one per key
  std::vector<std::future<void>> tasks_;  // the running bake, if any
  std::shared_ptr<const CurveClip> bakedClip_;  // the clip of that bake
  AnimationFrameRecords loaded_;          // the frame records, or the frame samples of a baked clip
};

}  // namespace hlx
