/*
 * Keeps an NPC's head icons, bounds, sounds and outline in step with its definition and the
 * server's override record. ReconcileHeadIcons sizes the icon list, HeadIconAt picks the source of
 * an icon, and GetHeadIcons then fills the entries that already exist, so the sizing has to come
 * first. Bounds are recomputed while boundsDirty is set. Dropping the definition empties the
 * values these methods read, and the next sound update then stops the voices.
 */
#include "scene/actors/Actor.h"

#include <algorithm>

#include "model/node/TransformNode.h"

namespace hlx {

namespace {

// The voice kind (and stop key) of an NPC's ambient and movement sounds.
constexpr int32_t kNpcMovementSoundKind = 13;

// The two definition lists may differ in length; an entry past the end of one reads as -1, so its
// pair is incomplete and not shown.
int32_t NpcHeadIconListValue(const std::vector<int32_t>& list, size_t i) {
  return i < list.size() ? list[i] : -1;
}

}  // namespace

// Without an override the definition alone decides the size. With one, the record is completed
// first and the list grows to kHeadIcons once a single entry has both a sprite index and a set.
void NpcActor::ReconcileHeadIcons() {
  ActorUpdateState& u = updates;
  HeadIconOverride& o = u.headIconOverride;
  const bool definitionIcons = !definitionHeadIconIndexes.empty() || !definitionHeadIconSets.empty();
  const auto resize = [this](size_t n) {
    // Surplus entries are released with their sprite references.
    headIcons.resize(n);
  };
  if (!u.hasOverride) {
    resize(definitionIcons ? kHeadIcons : 0);
    return;
  }
  if (definitionIcons) {
    // What the server leaves at -1 the definition fills.
    const size_t longer = std::max(definitionHeadIconIndexes.size(), definitionHeadIconSets.size());
    const size_t n = std::min<size_t>(kHeadIcons, longer);
    for (size_t i = 0; i < n; ++i) {
      // The fill is written into the record itself, because HeadIconAt reads nothing but the
      // record while an override exists. With indexes {4, 5} and sets {9}, an untouched entry 1
      // becomes (5, -1) and stays hidden.
      if (o.first[i] == -1) o.first[i] = NpcHeadIconListValue(definitionHeadIconIndexes, i);
      if (o.second[i] == -1) o.second[i] = NpcHeadIconListValue(definitionHeadIconSets, i);
    }
    o.changed = false;
  } else if (o.changed) {
    for (size_t i = 0; i < HeadIconOverride::kEntries; ++i) {
      // With no definition icons to fill the gap, a set without a sprite index is dropped as well.
      if (o.first[i] == -1) o.second[i] = -1;
    }
    o.changed = false;
  }
  const auto shows = [&o](int32_t i) { return o.first[i] != -1 && o.second[i] != -1; };
  bool any = shows(0);
  for (int32_t i = 1; i < kHeadIcons && !any; ++i) any = shows(i);
  // A record that overrides nothing leaves the list as it was.
  if (!any) return;
  resize(kHeadIcons);
}

// The first call seeds the record from the definition's lists, so entries the caller leaves alone
// keep their definition icons. Later calls return the same record without seeding it again, which
// preserves earlier changes.
HeadIconOverride& NpcActor::OpenHeadIconOverride() {
  ActorUpdateState& u = updates;
  if (!u.hasOverride) {
    u.hasOverride = true;
    u.overrideFromNothing = !hasDefinition;
    if (hasDefinition) {
      u.headIconOverride.Init(definitionHeadIconIndexes, definitionHeadIconSets);
    } else {
      u.headIconOverride.Init({}, {});
    }
  }
  return u.headIconOverride;
}

// Both outputs start at -1, so an index outside 0 to kHeadIcons - 1 reports no icon.
void NpcActor::HeadIconAt(int32_t i, int32_t& spriteIndex, int32_t& setId) const {
  spriteIndex = -1;
  setId = -1;
  if (i < 0 || i >= kHeadIcons) return;
  if (updates.hasOverride) {
    spriteIndex = updates.headIconOverride.first[i];
    setId = updates.headIconOverride.second[i];
    return;
  }
  spriteIndex = NpcHeadIconListValue(definitionHeadIconIndexes, static_cast<size_t>(i));
  setId = NpcHeadIconListValue(definitionHeadIconSets, static_cast<size_t>(i));
}

// Rewrites the member list and returns a reference to it, so the contents change with the next
// call.
const std::vector<HeadIcon>& NpcActor::GetHeadIcons(HeadIconSprites* sprites) {
  for (size_t i = 0; i < headIcons.size(); ++i) {
    int32_t index = -1, set = -1;
    HeadIconAt(static_cast<int32_t>(i), index, set);
    HeadIcon entry;
    // The null test must precede GetEntry, and a failed lookup resets whatever it may have left in
    // the entry.
    if (index == -1 || set == -1 || sprites == nullptr || !sprites->GetEntry(set, index, entry)) entry = HeadIcon{};
    headIcons[i] = std::move(entry);
  }
  return headIcons;
}

// The list is emptied before ReconcileHeadIcons sizes it, so the entries it adds are blank ones
// rather than old sprites. An override with no complete pair leaves it empty.
void NpcActor::ReleaseModels() {
  Actor::ReleaseModels();
  // The icons' sprite references go with the models; the list is sized again.
  headIcons.clear();
  model.Reset();
  boundsDirty = 1;
  ReconcileHeadIcons();
}

// The override record is not touched here, and the icon list keeps its size until
// ReconcileHeadIcons runs again.
void NpcActor::DropDefinition() {
  hasDefinition = false;
  definitionHeadIconIndexes.clear();
  definitionHeadIconSets.clear();
  soundDefinition = NpcSoundDefinition{};
  highlightDefinition = NpcHighlightDefinition{};
  hasFixedBounds = false;
  highlight.categoryExpiry = 0;
}

void NpcActor::UpdateBounds(bool animationReady) {
  if (boundsDirty == 0 || transform == nullptr) return;
  if (hasDefinition && hasFixedBounds) {
    TransformNode::SetLocalBounds(transform, fixedBounds);
    // The bit is merged in so that the node's other flags survive.
    transform->SetFlags(static_cast<uint8_t>(transform->Flags() | 0x80));
    boundsDirty = 0;
    return;
  }
  // A model that holds nothing yet has no box to give: a node's box is never
  // empty (moved into the world, an empty box would span all of space).
  if (animationReady && model.model && !model.model->bounds.IsEmpty()) {
    TransformNode::SetLocalBounds(transform, model.model->bounds);
    transform->SetFlags(static_cast<uint8_t>(transform->Flags() | 0x80));
    boundsDirty = 0;
    return;
  }
  // Until the model shows, the box of its size; asked again next time.
  TransformNode::SetLocalBounds(transform, NpcDefaultBounds(size));
}

// A finished action keeps its id, so the finished flag is tested too; otherwise its sound would
// mask the movement's.
int32_t NpcActor::SoundSequenceId() const {
  if (animation.actionId != -1 && !animation.action.finished) return animation.actionId;
  return animation.movementId;
}

bool NpcActor::UpdateSounds(bool soundSystemExists, int32_t listenerLevel, const std::vector<int32_t>* setSequences) {
  if (!UpdateSoundPositions(soundSystemExists, listenerLevel)) return false;
  if (!hasDefinition) {
    StopSounds();
    return false;
  }
  if (!soundDefinition.hasSounds) return true;
  int32_t sound = soundDefinition.idleSound;
  if (setSequences != nullptr) {
    const int32_t sequence = SoundSequenceId();
    if (sequence != -1) sound = ChooseNpcSound(soundDefinition, *setSequences, sequence);
  }
  // A voice already playing the chosen sound is left alone; stopping first would restart it on
  // every update.
  if (FindVoice(sound) != nullptr) return true;
  StopSound(kNpcMovementSoundKind);
  // A negative choice means silence, reached after the previous sound was stopped.
  if (sound < 0) return true;
  PlaySound(sound, soundDefinition.volume, 0, soundDefinition.firstDistance * 512,
            soundDefinition.secondDistance * 512, GetEmitterPosition(), 0, 0, kNpcMovementSoundKind, level, 256);
  return true;
}

void NpcActor::UpdateTint(const HighlightView& view, int32_t tick, float dt) {
  if (!owner || !model.model) return;
  if (view.switches[0] && view.switches[1] && view.switches[2]) {
    const int32_t styleIndex = highlight.category;
    const bool special = styleIndex == kNpcSpecialHighlightStyle;
    // Read before Step, which may change the counter, so this update is judged by the state it
    // began with.
    const bool idle = highlight.fadeCounter == HighlightFade::kIdle;
    highlight.Step(tick, dt);
    if (!(special && idle)) {
      // The special style 8 takes noneStyle here because NpcHighlightStyleEntry would map it to
      // entry 0.
      const HighlightStyle& style = special ? view.noneStyle : view.styles[NpcHighlightStyleEntry(styleIndex)];
      HighlightResult r;
      if (HighlightStyle::Evaluate(style, highlight, view.distances, r)) {
        ShowOutline(r.width, r.colour, r.alpha);
        return;
      }
    }
  }
  ClearOutline();
}

}  // namespace hlx
