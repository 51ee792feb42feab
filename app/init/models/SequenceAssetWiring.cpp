/*
 * Turns a sequence id into shared objects built from its animation definition: frames with loop
 * settings, or the timing mode with frame sounds. Both lookups take the same path: refuse a
 * negative id or an unready manager, return the object if someone still holds it, else read the
 * definition, build and remember it weakly. The caller's pointer is what keeps the object alive.
 */
#include "app/init/models/SequenceAssetWiring.h"

#include <algorithm>

#include "definitions/DefinitionManager.h"
#include "definitions/types/AnimationDefinition.h"

namespace hlx {

namespace {

// Erasing yields the next valid iterator, so the loop steps by hand only past entries it keeps.
template <typename Map>
void SweepExpiredSequenceEntries(Map& map) {
  for (auto it = map.begin(); it != map.end();) {
    it = it->second.expired() ? map.erase(it) : std::next(it);
  }
}

// The loop-back length: 0xFFFF and negative values mean no loop.
int32_t SequenceLoopFrames(int32_t value) { return value < 0 || value >= 0xFFFF ? -1 : value; }

}  // namespace

std::shared_ptr<const SequenceFrameSounds> FrameSoundsOf(const AnimationDefinition& definition) {
  if (!definition.frameExtras) return nullptr;
  const AnimationFrameExtras& extras = *definition.frameExtras;
  auto sounds = std::make_shared<SequenceFrameSounds>();
  sounds->frames = extras.frameLists;
  sounds->frameBytes = extras.frameBytes;
  sounds->minimums = extras.framePairA;
  sounds->maximums = extras.framePairB;
  sounds->tableValue = extras.value22;
  return sounds;
}

bool ClientSequenceAssets::Ready() { return definitions_ != nullptr && definitions_->Ready(); }

std::shared_ptr<SequenceAssets> ClientSequenceAssets::GetSequenceAssets(int32_t sequenceId) {
  if (sequenceId < 0 || !Ready()) return nullptr;
  auto found = assets_.find(sequenceId);
  if (found != assets_.end()) {
    // An expired entry fails the lock and falls through; the rebuilt object later overwrites it
    // under the same id.
    if (std::shared_ptr<SequenceAssets> kept = found->second.lock()) return kept;
  }
  DefinitionRef<AnimationDefinition> definition = definitions_->LookupKind12(sequenceId);
  if (!definition) return nullptr;  // still loading: asked again next time
  // The shorter list decides, so both can be indexed: 5 durations with 4 ids give 4 frames.
  const size_t frames = std::min(definition->frameDurations.size(), definition->frameIds.size());
  auto made = std::make_shared<SequenceAssets>();
  // When this fails the result is still returned and remembered, with its loop values but no set
  // assigned.
  if (frames <= kMaxFrames && provider_ != nullptr) {
    std::vector<uint32_t> ids(definition->frameIds.begin(),
                              definition->frameIds.begin() + static_cast<std::ptrdiff_t>(frames));
    std::vector<uint32_t> durations;
    durations.reserve(frames);
    for (size_t i = 0; i < frames; ++i) {
      // Negative durations become 0 first; cast directly, -1 would turn into 4294967295.
      durations.push_back(static_cast<uint32_t>(std::max(definition->frameDurations[i], 0)));
    }
    made->set = std::make_shared<AssetSet>(provider_, std::move(ids), std::move(durations), -1);
  }
  made->loopFrames = SequenceLoopFrames(definition->value2);
  made->maximumLoops = definition->value8;
  // Sweeping happens before the insert and drops only expired entries, so the map can pass the
  // threshold while its objects are held.
  if (assets_.size() >= kSweepAt) SweepExpiredSequenceEntries(assets_);
  assets_[sequenceId] = made;
  return made;
}

std::shared_ptr<const SequenceDefinitionView> ClientSequenceAssets::GetSequenceDefinition(int32_t sequenceId) {
  if (sequenceId < 0 || !Ready()) return nullptr;
  auto found = views_.find(sequenceId);
  if (found != views_.end()) {
    if (std::shared_ptr<const SequenceDefinitionView> kept = found->second.lock()) return kept;
  }
  DefinitionRef<AnimationDefinition> definition = definitions_->LookupKind12(sequenceId);
  if (!definition) return nullptr;
  auto view = std::make_shared<SequenceDefinitionView>();
  view->sequenceId = sequenceId;
  view->timingMode = definition->value11;
  view->frameSounds = FrameSoundsOf(*definition);
  if (views_.size() >= kSweepAt) SweepExpiredSequenceEntries(views_);
  views_[sequenceId] = view;
  return view;
}

}  // namespace hlx
