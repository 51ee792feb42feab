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
  auto sequence = std::make_shared<AnimationSequence>();
  if (frames > 0 && frames <= kMaxFrames) {
    FrameLengths lengths;
    lengths.lengths.assign(definition->frameDurations.begin(),
                           definition->frameDurations.begin() + static_cast<std::ptrdiff_t>(frames));
    const std::vector<std::shared_ptr<const AnimationFrame>> empty(frames);
    RunAnimationLoadJob(*sequence, empty, lengths, BoneReferences{}, nullptr, nullptr);
  }
  built_.emplace(id, sequence);
  return sequence;
}

}  // namespace hlx
