#include "anim/jobs/AnimationDataRequest.h"

#include <utility>

#include "anim/AnimationLoad.h"
#include "core/memory/FixedPool.h"
#include "core/memory/KeptStore.h"

namespace hlx {
namespace {

// The lists of inputs let go of, emptied with their room kept, for the
// copies of the next requests: each new model of a crowd starts its
// sequences under a binding key of its own, and each request's input, made
// anew in its pool slot, copied the records, durations and target entries
// into lists without room. The last reference to an input may go on the
// asset worker that ran its job, hence the lock. Made on first use and
// never freed (an input torn down with its pool at exit still finds it).
constexpr size_t kKeptInputLists = static_cast<size_t>(kAnimationDataInputSlots);

struct InputLists {
  AnimationFrameRecords loaded;
  std::vector<uint32_t> durations;
  AnimationTargetEntries targetEntries;
};

using KeptInputLists = KeptStore<InputLists, kKeptInputLists>;
struct KeptInputListsTag;

KeptInputLists& KeptAnimationInputLists() { return KeptInputLists::Leaked<KeptInputListsTag>(); }

// Gives `in` (new, its lists without room) the lists last kept, if any.
void TakeKeptLists(AnimationDataInput& in) {
  InputLists lists;
  if (!KeptAnimationInputLists().Take(lists)) return;
  in.loaded = std::move(lists.loaded);
  in.durations = std::move(lists.durations);
  in.targetEntries = std::move(lists.targetEntries);
}

bool AnimationDataIsLoaded(const std::shared_ptr<AnimationSequence>& data) {
  return data && data->loaded.load(std::memory_order_acquire) != 0;
}

// Fills `sequence` from the samples baked off the skeletal clip: one pose
// per frame, each frame lasting its given duration.
void BuildAnimationDataFromPoses(AnimationSequence& sequence, const AnimationFrameRecords& loaded,
                                 const std::vector<uint32_t>& durations, std::shared_ptr<const CurveClip> clip) {
  sequence.poses.clear();
  sequence.poses.reserve(loaded.size());
  sequence.frameLengths.clear();
  uint32_t total = 0;
  for (size_t i = 0; i < loaded.size(); ++i) {
    sequence.poses.push_back(loaded[i].sample ? loaded[i].sample->pose : LocalPose());
    const uint32_t length = i < durations.size() ? durations[i] : 1u;
    sequence.frameLengths.push_back(static_cast<int32_t>(length));
    total += length;
  }
  sequence.totalLength = total;
  sequence.clip = std::move(clip);
  sequence.loaded.store(1, std::memory_order_release);
}

}  // namespace

AnimationDataInput::~AnimationDataInput() {
  // Emptied first: no frame, sample or entry of this input outlives it.
  loaded.clear();
  durations.clear();
  targetEntries.clear();
  if (loaded.capacity() == 0 && durations.capacity() == 0 && targetEntries.capacity() == 0) return;
  KeptAnimationInputLists().Keep(InputLists{std::move(loaded), std::move(durations), std::move(targetEntries)});
}

const AssetStatus& AnimationDataJob::Run(void*) {
  auto* in = dynamic_cast<AnimationDataInput*>(input.get());
  if (in == nullptr) {
    result.Reset();
    return kAssetDone;
  }
  std::lock_guard<std::mutex> hold(in->lock);
  if (!in->data) {
    result.Reset();
    return kAssetDone;
  }
  // Read in place, under the lock: the input stays as the request made it.
  const std::shared_ptr<const CurveClip>& base = in->base;
  const std::vector<uint32_t>& durations = in->durations;
  const AnimationFrameRecords& loaded = in->loaded;
  bool poses = base != nullptr && !loaded.empty();
  for (const AnimationFrameRecord& record : loaded) poses = poses && static_cast<bool>(record.sample);
  if (poses) {
    BuildAnimationDataFromPoses(*in->data, loaded, durations, base);
  } else if (!loaded.empty()) {
    std::vector<std::shared_ptr<const AnimationFrame>> frames;
    frames.reserve(loaded.size());
    for (const AnimationFrameRecord& record : loaded) frames.push_back(record.frame);
    FrameLengths lengths;
    lengths.lengths.reserve(durations.size());
    for (uint32_t d : durations) lengths.lengths.push_back(static_cast<int32_t>(d));
    RunAnimationLoadJob(*in->data, frames, lengths, BoneReferences{}, nullptr, nullptr);
  }
  auto built = FixedPool<AnimationDataResult, kAnimationDataResultSlots>::Acquire();
  if (built) built->data = in->data;
  result = built;
  return kAssetDone;
}

AnimationDataRequest::AnimationDataRequest(int32_t priority, const std::shared_ptr<AnimationSequence>& data,
                                           const AnimationFrameRecords& loaded,
                                           const std::vector<uint32_t>& durations,
                                           const AnimationTargetEntries* target,
                                           const std::shared_ptr<const CurveClip>& base)
    : AssetRequest(kAssetJobAnimationData, priority) {
  SharedRef<AnimationDataInput> in = FixedPool<AnimationDataInput, kAnimationDataInputSlots>::Acquire();
  if (!in) return;
  TakeKeptLists(*in);
  in->data = data;
  in->loaded = loaded;
  in->durations = durations;
  if (target != nullptr) in->targetEntries = *target;
  in->base = base;
  dataInput = in;
}

AnimationDataRequest::~AnimationDataRequest() {
  dataInput.Reset();
  data.reset();
}

void AnimationDataRequest::Cancel() {
  AnimationDataInput* in = Input();
  if (in != nullptr && in->lock.try_lock()) {
    data.reset();
    // Held here so the input outlives its unlock even when this was its last reference.
    SharedRef<AssetObject> held = std::move(dataInput);
    in->data.reset();
    in->loaded.clear();
    in->durations.clear();
    in->targetEntries.clear();
    in->lock.unlock();
    held.Reset();
  }
  AssetRequest::Cancel();
}

const AssetStatus& AnimationDataRequest::Poll(ArchiveSet*, AssetDefinitionContext*) {
  if (!dataInput) return kAssetFailed;
  input = dataInput;
  return kAssetDone;
}

SharedRef<AssetJob> AnimationDataRequest::CreateJob() {
  return FixedPool<AnimationDataJob, kAnimationDataJobSlots>::Acquire();
}

SharedRef<AssetObject> AnimationDataRequest::Finish(const SharedRef<AssetObject>& finishedJobResult) {
  if (!finishedJobResult) return finishedJobResult;
  if (IsCancelled()) {
    data.reset();
    dataInput.Reset();
    return finishedJobResult;
  }
  if (auto* built = dynamic_cast<AnimationDataResult*>(finishedJobResult.get())) data = built->data;
  return finishedJobResult;
}

SharedRef<AnimationDataRequest> MakeAnimationDataRequest(int32_t priority,
                                                         const std::shared_ptr<AnimationSequence>& data,
                                                         const AnimationFrameRecords& loaded,
                                                         const std::vector<uint32_t>& durations,
                                                         const AnimationTargetEntries* target,
                                                         const std::shared_ptr<const CurveClip>& base) {
  return FixedPool<AnimationDataRequest, kAnimationDataRequestSlots>::Acquire(priority, data, loaded, durations,
                                                                              target, base);
}

bool AnimationDataHandle::Resolve() {
  if (data) {
    if (!request) return true;
    if (request->IsCancelled()) {
      request.Reset();
      data.reset();
      return false;
    }
    if (request->State() != kAssetStateFinished) return false;
    if (AnimationDataIsLoaded(request->data)) {
      data = request->data;
    } else {
      data.reset();
    }
  } else {
    if (!request) return false;
    if (request->State() != kAssetStateFinished && !request->IsCancelled()) return false;
    if (AnimationDataIsLoaded(request->data)) data = request->data;
  }
  request.Reset();
  return data != nullptr;
}

}  // namespace hlx
