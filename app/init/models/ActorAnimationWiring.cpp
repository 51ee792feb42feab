#include "app/init/models/ActorAnimationWiring.h"

#include "anim/AnimationLoad.h"
#include "app/FrameClock.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/AnimationDefinition.h"

namespace hlx {

namespace {
// A definition naming more frames than this is not a real animation.
constexpr size_t kMaxFrames = 4096;
}  // namespace

uint64_t ActorAnimationClockNs() { return GetFrameClock().frameTimeNs; }

uint64_t DefinitionSequenceSource::FrameClockMs() { return GetFrameClock().frameTimeNs / 1000000u; }

std::shared_ptr<const AnimationSequence> DefinitionSequenceSource::BuildOnWorkers(
    int32_t id, AssetWorkerPool& pool, const std::vector<uint32_t>& frameIds, const std::vector<int32_t>& durations) {
  SequenceBuild& build = builds_[id];
  if (!build.set) {
    std::vector<uint32_t> lengths;
    lengths.reserve(durations.size());
    for (int32_t d : durations) lengths.push_back(static_cast<uint32_t>(d));
    // Animation definitions name no skeletal clip (their format has no such
    // field), so their sequences are frame sequences; a set given a clip id
    // bakes the clip on the thread pool before its request.
    build.set = std::make_unique<AssetSet>(&provider_, frameIds, std::move(lengths), -1);
  }
  if (&build.set->Update(pool, build.handle, 0, nullptr) != &kAssetDone || !build.handle.Resolve()) return nullptr;
  std::shared_ptr<const AnimationSequence> built = build.handle.data;
  if (build.set->PendingCount() == 0) builds_.erase(id);
  return built;
}

std::shared_ptr<const AnimationSequence> DefinitionSequenceSource::GetSequence(int32_t id) {
  if (id < 0 || definitions_ == nullptr) return nullptr;
  auto found = built_.find(id);
  if (found != built_.end()) return found->second;
  DefinitionRef<AnimationDefinition> definition = definitions_->LookupKind12(id);
  if (!definition) return nullptr;  // not loaded yet: asked again next tick
  const size_t frames = std::min(definition->frameDurations.size(), definition->frameIds.size());
  std::vector<std::shared_ptr<const AnimationFrame>> loaded(frames <= kMaxFrames ? frames : 0);
  const uint64_t asked = FrameClockMs();
  AssetWorkerPool* pool = workers ? workers() : nullptr;
  if (!loaded.empty() && hasCache_ && pool != nullptr) {
    const std::vector<uint32_t> ids(definition->frameIds.begin(),
                                    definition->frameIds.begin() + static_cast<std::ptrdiff_t>(frames));
    const std::vector<int32_t> durations(definition->frameDurations.begin(),
                                         definition->frameDurations.begin() + static_cast<std::ptrdiff_t>(frames));
    if (std::shared_ptr<const AnimationSequence> built = BuildOnWorkers(id, *pool, ids, durations)) {
      firstAsked_.erase(id);
      built_.emplace(id, built);
      return built;
    }
    // Frames that never arrive: after the wait the timing-only sequence below.
    const uint64_t first = firstAsked_.try_emplace(id, asked).first->second;
    if (asked - first < kFrameWaitMs) return nullptr;
    builds_.erase(id);
  }
  if (!loaded.empty() && hasCache_) {
    // Every group is asked for, also after one is missing, so that all of
    // them are being fetched at once.
    const uint64_t now = asked;
    bool ready = true;
    for (size_t i = 0; i < loaded.size(); ++i) {
      const uint32_t frameId = definition->frameIds[i];
      std::shared_ptr<const FrameGroupRecord> group =
          provider_.GetFrameGroup(static_cast<int32_t>(frameId >> 16));
      if (!group) {
        ready = false;
        continue;
      }
      const uint32_t file = frameId & 0xFFFFu;
      if (file < group->frames.size()) loaded[i] = group->frames[file];
    }
    if (!ready) {
      const uint64_t first = firstAsked_.try_emplace(id, now).first->second;
      if (now - first < kFrameWaitMs) return nullptr;
    }
    firstAsked_.erase(id);
  }
  auto sequence = std::make_shared<AnimationSequence>();
  if (!loaded.empty()) {
    FrameLengths lengths;
    lengths.lengths.assign(definition->frameDurations.begin(),
                           definition->frameDurations.begin() + static_cast<std::ptrdiff_t>(frames));
    RunAnimationLoadJob(*sequence, loaded, lengths, BoneReferences{}, nullptr, nullptr);
  }
  built_.emplace(id, sequence);
  return sequence;
}

}  // namespace hlx
