#include "anim/jobs/AssetSet.h"

#include <algorithm>
#include <chrono>

#include "anim/jobs/AnimationBakeTask.h"
#include "assets/pool/AssetWorkerPool.h"
#include "core/memory/SharedSlotPool.h"
#include "core/threads/ThreadPool.h"

namespace hlx {
namespace {

// The empty data objects of new requests, each with its control block in
// one slot: every new model of a crowd starts its sequences under a binding
// key of its own, each with data of its own, and the data of models gone
// leave their slots to the next. More alive at once than the slots come from
// the heap. Never destroyed: a player may let go of its data during exit.
constexpr int32_t kAnimationDataSlots = 512;
constexpr size_t kAnimationDataBytes = 256;
using AnimationDataPool = SharedSlotPool<kAnimationDataSlots, kAnimationDataBytes>;
AnimationDataPool& AnimationDataSlots() {
  static AnimationDataPool* pool = new AnimationDataPool;
  return *pool;
}

}  // namespace

const std::shared_ptr<AnimationSequence>& SharedEmptyAnimationData() {
  static const std::shared_ptr<AnimationSequence> empty = std::make_shared<AnimationSequence>();
  return empty;
}

AssetSet::AssetSet(SequenceProvider* provider, std::vector<uint32_t> frameIds, std::vector<uint32_t> durations,
                   int32_t skeletalId, ThreadPool* threads)
    : provider_(provider),
      frameIds_(std::move(frameIds)),
      durations_(std::move(durations)),
      skeletalId_(skeletalId),
      threads_(threads) {
  if (frameIds_.size() > kMaxFrames) frameIds_.clear();
}

AssetSet::~AssetSet() {
  // The tasks write into loaded_ and durations_.
  for (std::future<void>& task : tasks_) {
    if (task.valid()) task.wait();
  }
}

bool AssetSet::Finished(const AnimationDataRequest& request) {
  return request.State() == kAssetStateFinished || request.IsCancelled();
}

void AssetSet::CollectInto(const PendingEntry& entry) {
  const AnimationDataRequest& request = *entry.request;
  if (request.Error() != kAssetErrorNone) return;
  auto* built = dynamic_cast<AnimationDataResult*>(request.result.get());
  if (built == nullptr || !built->data || built->data->loaded.load(std::memory_order_acquire) == 0) return;
  InsertResult(entry.key, built->data);
}

void AssetSet::InsertResult(uint64_t key, const std::shared_ptr<AnimationSequence>& data) {
  ++age_;
  for (ResultEntry& entry : results_) {
    if (entry.key == key) {
      entry.data = data;
      entry.age = age_;
      return;
    }
  }
  if (results_.size() >= kResultCapacity) {
    auto oldest = std::min_element(results_.begin(), results_.end(),
                                   [](const ResultEntry& a, const ResultEntry& b) { return a.age < b.age; });
    results_.erase(oldest);
  }
  results_.push_back({key, data, age_});
}

std::shared_ptr<const CurveClip> AssetSet::SkeletalClip() {
  if (skeletalId_ == -1 || provider_ == nullptr) return nullptr;
  return provider_->GetSkeletalAnimation(skeletalId_);
}

bool AssetSet::StartPosePhase(const std::shared_ptr<const CurveClip>& clip) {
  const uint64_t n = static_cast<uint16_t>(clip->endFrame + 1u);
  // Entries kept from the frame records are replaced by their frame's sample.
  loaded_.resize(n);
  durations_.resize(n);
  if (n == 0) return false;
  bakedClip_ = clip;
  ThreadPool& threads = threads_ != nullptr ? *threads_ : ThreadPool::Get();
  AnimationBakeTask task;
  task.animation = clip;
  task.frameSamples = &loaded_;
  task.frameStates = &durations_;
  task.state = kBakedFrameState;
  if (threads.WorkerCount() == 0) {
    // No worker to post to: baked here, and the phase ends at the next call.
    task.first = 0;
    task.end = n;
    task();
    std::promise<void> done;
    done.set_value();
    tasks_.push_back(done.get_future());
    return true;
  }
  for (const TaskRange& range : threads.Partition(n, 0)) {
    task.first = range.first;
    task.end = range.end;
    tasks_.push_back(threads.Post(task, "AnimationBake"));
  }
  return true;
}

bool AssetSet::PoseTasksReady() {
  for (std::future<void>& task : tasks_) {
    if (!task.valid()) continue;
    if (task.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  }
  // The futures are dropped unread: a task that failed (or that a stopping
  // pool never ran) left its entries without samples, which the data job
  // builds as empty frames; rethrowing here would end the main loop.
  tasks_.clear();
  return true;
}

const AssetStatus& AssetSet::Update(AssetWorkerPool& pool, AnimationDataHandle& handle, int32_t signedKey,
                                    const AnimationTargetEntries* target) {
  const uint64_t key = static_cast<uint32_t>(signedKey);

  // 1. Collect a few finished builds; every entry looked at counts.
  size_t index = 0;
  for (int32_t looked = 0; looked < kCollectPerCall && index < pending_.size(); ++looked) {
    if (Finished(*pending_[index].request)) {
      CollectInto(pending_[index]);
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
    } else {
      ++index;
    }
  }

  // 2. The key's own entry.
  auto own = std::lower_bound(pending_.begin(), pending_.end(), key,
                              [](const PendingEntry& e, uint64_t k) { return e.key < k; });
  if (own != pending_.end() && own->key == key) {
    if (!Finished(*own->request)) return kAssetPending;
    CollectInto(*own);
    pending_.erase(own);
  }

  // 3. Cache.
  for (ResultEntry& entry : results_) {
    if (entry.key != key) continue;
    entry.age = ++age_;
    if (entry.data) {
      handle.data = entry.data;
      handle.request.Reset();
    }
    break;
  }

  // 4.
  if (handle.data || handle.request) return kAssetDone;

  std::shared_ptr<const CurveClip> clip;
  if (tasks_.empty()) {
    // 5.1 Readiness: every group is asked for, so all missing ones are fetched at once.
    if (frameIds_.empty() && skeletalId_ != -1) {
      if (!SkeletalClip()) return kAssetPending;
    }
    if (!frameIds_.empty()) {
      bool ready = true;
      for (uint32_t id : frameIds_) {
        if (provider_ == nullptr || !provider_->GetFrameGroup(static_cast<int32_t>(id >> 16))) ready = false;
      }
      if (!ready) return kAssetPending;
    }
    // 5.2
    clip = SkeletalClip();
    // 5.3
    if (!clip && frameIds_.empty()) {
      handle.data = SharedEmptyAnimationData();
      handle.request.Reset();
      return kAssetDone;
    }
    // 5.4 Frame records.
    loaded_.assign(frameIds_.size(), AnimationFrameRecord{});
    for (size_t i = 0; i < frameIds_.size(); ++i) {
      std::shared_ptr<const FrameGroupRecord> group = provider_->GetFrameGroup(static_cast<int32_t>(frameIds_[i] >> 16));
      const uint32_t file = frameIds_[i] & 0xFFFFu;
      if (group && file < group->frames.size()) loaded_[i].frame = group->frames[file];
    }
    // 5.6 The clip's frames are baked on the thread pool.
    if (clip) {
      StartPosePhase(clip);
      return kAssetPending;
    }
  } else {
    // 6. The request gets the clip its samples were baked from: asked again,
    // the cache may have let it go meanwhile and answer nothing, and the
    // samples would then be built as a sequence of empty frames.
    if (!PoseTasksReady()) return kAssetPending;
    clip = std::move(bakedClip_);
    bakedClip_.reset();
  }

  // 7. Start the request.
  std::shared_ptr<AnimationSequence> data = AnimationDataSlots().MakeShared<AnimationSequence>();
  SharedRef<AnimationDataRequest> request =
      MakeAnimationDataRequest(kRequestPriority, data, loaded_, durations_, target, clip);
  loaded_.clear();
  if (!request) return kAssetPending;
  pool.Submit(request);
  auto place = std::lower_bound(pending_.begin(), pending_.end(), key,
                                [](const PendingEntry& e, uint64_t k) { return e.key < k; });
  if (place == pending_.end() || place->key != key) pending_.insert(place, PendingEntry{key, request});
  handle.data = data;
  handle.request = request;
  return handle.Resolve() ? kAssetDone : kAssetPending;
}

}  // namespace hlx
