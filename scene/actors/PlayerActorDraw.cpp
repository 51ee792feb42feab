// Player actors: draw priority, bounds, head icons, movement sound and teleport.
#include "scene/actors/Actor.h"

namespace hlx {

// Two early results bypass the sum: -1 for mode one and 32767 when bits 48 to 55 of the flag word
// are set. Otherwise weights add up: with no hint icons, effects, values or flags, drawSuppressed
// 0 and size 1, the result is 1 + 16 + 288 + 1 = 306.
int32_t PlayerActor::ComputeDrawPriority(int32_t cycle, uint64_t flagWord) {
  if (IsModeOne()) return -1;
  if (((flagWord >> 48) & 0xFF) != 0) return 32767;
  int32_t p = 2048 * (owner ? owner->OccupiedHintIcons() : 0);
  if (drawSuppressed == 0) p += 1;
  // Only the front entry is looked at, and it counts once its start has been reached.
  if (!timedEffectStarts.empty() && timedEffectStarts.front() <= cycle) p += 2;
  p += 4 * (5 - size);
  if (GetPlayerValueA() != 0 || GetPlayerValueB() != 0) {
    p += 512;
  } else {
    p += (flagWord & 0xFFFFFFFFu) != 0 ? 384 : 288;
  }
  if (((flagWord >> 40) & 0xFF) != 0) p += 2047;
  return p + 1;
}

void PlayerActor::UpdateBounds(const Aabb* shownDefinitionBounds, bool hasShownDefinition, int32_t pickShapeSelector) {
  if (boundsDirty == 0) return;
  const Aabb* source = nullptr;
  // Declared outside the branches because source may point to it until SetLocalBounds has run.
  Aabb box;
  if (hasShownDefinition) {
    if (shownDefinitionBounds != nullptr) {
      source = shownDefinitionBounds;
    } else if (model.model && !model.model->bounds.IsEmpty()) {
      source = &model.model->bounds;
    } else {
      // Nothing to take the bounds from yet (a model that holds nothing has
      // no box to give): stays dirty.
      return;
    }
  } else if (pickShapeSelector == 1) {
    box = Aabb(Vector3{-256, 0, -256}, Vector3{256, 800, 256});
    source = &box;
  }
  if (source != nullptr) {
    TransformNode::SetLocalBounds(transform, *source);
    transform->SetFlags(static_cast<uint8_t>(transform->Flags() | 0x80));
  }
  // Also reached when no source was chosen: without a shown definition and with a selector other
  // than 1, the node keeps its old bounds and is not asked again until marked dirty.
  boundsDirty = 0;
}

const std::vector<HeadIcon>& PlayerActor::GetHeadIcons(HeadIconSprites* sprites) {
  headIcons.resize(kHeadIcons);
  for (int32_t i = 0; i < kHeadIcons; ++i) {
    HeadIcon entry;
    if (headIconIndex[i] != -1 && sprites != nullptr && !sprites->GetEntry(headIconSet[i], headIconIndex[i], entry)) {
      // A failed lookup may have written part of the entry, so it is blanked.
      entry = HeadIcon{};
    }
    headIcons[static_cast<size_t>(i)] = headIconIndex[i] == -1 ? HeadIcon{} : entry;
  }
  return headIcons;
}

// The action id takes precedence over the movement id, and movementA is searched before movementB,
// so an id in both gives movingSoundA.
int32_t PlayerActor::ChooseMovementSound(const PlayerSoundDefinition& d) const {
  const int32_t a = animation.actionId != -1 ? animation.actionId : animation.movementId;
  if (a == -1) return standingSound;
  for (int32_t id : d.movementA) {
    if (id == a) return movingSoundA;
  }
  for (int32_t id : d.movementB) {
    if (id == a) return movingSoundB;
  }
  return otherSound;
}

void PlayerActor::Teleport(int32_t tick, const Step& position, bool force) {
  MoveTo(position, force);
  if (animation.movementId != -1 && animation.movementId == animation.actionId) {
    // When both slots show the same animation, the movement slot takes over the action's frame so
    // that the pose doesn't jump. The next frame is derived from the current one, hence the order.
    animation.movement.currentFrame = animation.action.currentFrame;
    animation.movement.AdvanceNextFrame();
  }
  (void)tick;
  if (isLocal) placedFlag = 1;
}

void PlayerActor::UpdateTint(const HighlightView& view, int32_t tick, float dt) {
  if (!owner || !model.model) return;
  auto reset = [this] { ClearOutline(); };
  if (!(view.switches[0] && view.switches[1] && view.switches[2])) {
    reset();
    return;
  }
  if (isLocal) {
    const HighlightStyle& s = view.styles[0];
    // The local player's outline has a fixed alpha and skips the fade stepping and distance
    // evaluation used for others.
    ShowOutline(s.width, s.colour, s.width != 0.0f ? 0.83f : 0.5f);
    return;
  }
  const int32_t category = highlight.category;
  if (category == HighlightSettings::kNone && highlight.fadeCounter == HighlightFade::kIdle) {
    reset();
    return;
  }
  highlight.Step(tick, dt);
  // A category outside 0 to 7 falls back to entry 0, which keeps the table index in range.
  const HighlightStyle& style = category == HighlightSettings::kNone ? view.noneStyle
                                : (category >= 0 && category < 8 ? view.styles[category] : view.styles[0]);
  HighlightResult r;
  if (HighlightStyle::Evaluate(style, highlight, view.distances, r)) ShowOutline(r.width, r.colour, r.alpha);
}

}  // namespace hlx
