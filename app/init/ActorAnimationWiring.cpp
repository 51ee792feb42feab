#include "app/init/ActorAnimationWiring.h"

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

std::shared_ptr<const AnimationSequence> DefinitionSequenceSource::GetSequence(int32_t id) {
  if (id < 0 || definitions_ == nullptr) return nullptr;
  auto found = built_.find(id);
  if (found != built_.end()) return found->second;
  DefinitionRef<AnimationDefinition> definition = definitions_->LookupKind12(id);
  if (!definition) return nullptr;  // not loaded yet: asked again next tick
  const size_t frames = std::min(definition->frameDurations.size(), definition->frameIds.size());
  std::vector<std::shared_ptr<const AnimationFrame>> loaded(frames <= kMaxFrames ? frames : 0);
  if (!loaded.empty() && hasCache_) {
    // Every group is asked for, also after one is missing, so that all of
    // them are being fetched at once.
    const uint64_t now = GetFrameClock().frameTimeNs / 1000000u;
    bool ready = true;
    for (size_t i = 0; i < loaded.size(); ++i) {
      const uint32_t frameId = definition->frameIds[i];
      std::shared_ptr<const FrameGroupRecord> group =
          frameGroups_.GetFrameGroup(static_cast<int32_t>(frameId >> 16), now);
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
