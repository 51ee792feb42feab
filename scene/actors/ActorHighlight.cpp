/*
 * Sorts actors into outline categories, stamps those highlighted this cycle, decides roof
 * visibility and copies an outline to the model. Update and UpdatePlayer ask for the category
 * first, then the style table's mode, and only then renew the stamp; they answer true once a
 * category is found, stamped or not. A computed category stands until categoryExpiry, so changed
 * inputs can go unseen until then. Outline values are kept in the actor as well, because
 * AddModelItem writes them to the model again before the actor's draws are filed.
 */
#include "scene/actors/ActorHighlight.h"

#include "model/RenderModel.h"
#include "scene/actors/Actor.h"

namespace hlx {

namespace {
// The remainder keeps the shift in range; -1 maps to bit 31.
uint32_t Bit(int32_t n) { return 1u << (static_cast<uint32_t>(n) % 32u); }
}  // namespace

bool ActorHighlight::NpcCategory(uint32_t now, const NpcHighlightDefinition* d, bool ready, bool categoryOverride,
                                 int32_t stageMask) {
  if (now < categoryExpiry) return category != HighlightSettings::kNone;
  // No expiry is set here, so an NPC that is not ready is looked at again on the next call.
  if (d == nullptr || !ready) return false;
  category = HighlightSettings::kNone;
  categoryExpiry = now + kCacheMs;
  if (categoryOverride) {
    category = 7;
    return true;
  }
  if (d->category != 9) {
    category = d->category;
    return d->category != HighlightSettings::kNone;
  }
  if (d->fixed) {
    category = 7;
    return true;
  }
  const int32_t c = d->currentStage, first = d->firstStage, f = d->thirdStage;
  const uint32_t e = static_cast<uint32_t>(stageMask);
  // With c 1, first 3 and f 5, a clear bit 1 in stageMask gives category 4.
  if (c < first && c < f && (Bit(c) & e) == 0) {
    category = 4;
    return true;
  }
  if ((first == 6 && c == 6 && f != 6) || first > 5) return false;
  // Each stage from first to 5 must be c, f or set in stageMask: first 3, c 3, f 4 and an empty
  // mask leave 5 uncovered, so the category is 3.
  const uint32_t mask = Bit(c) | Bit(f) | e;
  bool missing = (Bit(first) & mask) == 0;
  for (int32_t n = first + 1; n <= 5; ++n) missing = missing || (Bit(n) & mask) == 0;
  if (missing) {
    category = 3;
    return true;
  }
  return false;
}

bool ActorHighlight::Update(uint32_t now, bool force, float newIntensity, const HighlightStyleTable& styles,
                            int32_t worldState, const NpcHighlightDefinition* d, bool ready, bool categoryOverride,
                            int32_t stageMask) {
  if (!NpcCategory(now, d, ready, categoryOverride, stageMask)) return false;
  const int32_t mode = styles.ModeOf(category);
  if (!(mode == 2 || (mode == 1 && worldState == 1))) return true;
  // Without force only an unbroken run goes on: a last stamp of 41 is renewed at 42 but not at 43.
  // The 64-bit compare keeps the + 1 from overflowing.
  if (force || static_cast<int64_t>(now) == static_cast<int64_t>(lastHighlightCycle) + 1) {
    lastHighlightCycle = static_cast<int32_t>(now);
  }
  if (newIntensity >= 0.0f) highlightIntensity = newIntensity;
  return true;
}

bool ActorHighlight::PlayerCategory(uint32_t now, const PlayerHighlightView& v) {
  if (now < categoryExpiry) return category != HighlightSettings::kNone;
  category = HighlightSettings::kNone;
  categoryExpiry = now + kCacheMs;
  if (!v.hasLocalPlayer) return false;
  // Team 0 stands for no team, so two players with 0 are not team mates.
  const bool sameTeam = v.localTeam != 0 && v.localTeam == v.team;
  if (v.areaId != -1) {
    const bool relevant = (v.localRank < v.rank && v.localMode == 1) || v.localMode == 2 || v.localMode == 3 || sameTeam;
    if (!v.attackable && !relevant) {
      category = 4;
      return true;
    }
  }
  category = v.friendFlag || sameTeam ? 1 : 2;
  return true;
}

bool ActorHighlight::UpdatePlayer(uint32_t now, bool force, float newIntensity, const HighlightStyleTable& styles,
                                  int32_t worldState, const PlayerHighlightView& view) {
  if (view.isLocal) return false;
  if (!PlayerCategory(now, view)) return false;
  if (styles.ModeOf(category) == 0 || worldState != 1) return true;
  if (force || static_cast<int64_t>(now) == static_cast<int64_t>(lastHighlightCycle) + 1) {
    lastHighlightCycle = static_cast<int32_t>(now);
  }
  if (newIntensity >= 0.0f) highlightIntensity = newIntensity;
  return true;
}

float ActorHighlight::Start(uint32_t now, bool) {
  // This stamp lets an update in the next cycle go on without force.
  lastHighlightCycle = static_cast<int32_t>(now);
  fadeCounter = fadeLength - 1.0f;
  return fadeLength - 1.0f;
}

bool RoofVisibility::IsVisible(const RoofMask& mask, SceneOwner& tiles, int32_t visibleLevel, int32_t level,
                               int32_t roofLevel, float x, float z) {
  // An enabled mask replaces the level rule: only marked tiles hide. Tiles are 512 units wide, so
  // x 1300 falls in tile 2.
  if (mask.enabled != 0) {
    if (mask.markedCount > 0 && mask.generation != 0 && level != -1 &&
        mask.IsTileMarked(tiles, level, static_cast<int32_t>(x / 512.0f), static_cast<int32_t>(z / 512.0f))) {
      return false;
    }
    return true;
  }
  if (roofLevel == -1) return true;
  return visibleLevel >= level || roofLevel < visibleLevel;
}

bool NpcActor::UpdateHighlight(uint32_t frame, bool force, float intensity, const HighlightStyleTable& styles,
                               int32_t worldState) {
  return highlight.Update(frame, force, intensity, styles, worldState, &highlightDefinition,
                          hasDefinition && model.model && owner, categoryOverride != 0, stageMask);
}

bool PlayerActor::UpdateHighlight(uint32_t frame, bool force, float intensity, const HighlightStyleTable& styles,
                                  int32_t worldState, const PlayerHighlightView& view) {
  PlayerHighlightView own = view;
  own.isLocal = own.isLocal || isLocal;
  return highlight.UpdatePlayer(frame, force, intensity, styles, worldState, own);
}

void Actor::ShowOutline(float width, const float colour[3], float strength) {
  outlineValue = width;
  for (int k = 0; k < 3; ++k) outlineColour[k] = colour[k];
  outlineStrength = strength;
  if (RenderModel* shown = model.model.get()) {
    for (int k = 0; k < 3; ++k) shown->highlightColour[k] = colour[k];
    shown->highlightColour[3] = strength;
    shown->highlightMode = width;
  }
}

void Actor::ClearOutline() {
  if (outlineStrength > 0.0f) {
    outlineValue = 0.0f;
    for (float& c : outlineColour) c = 0.0f;
    outlineStrength = 0.0f;
  }
  // Checked apart from the actor's own fields, as a shared model can carry another actor's
  // outline.
  RenderModel* shown = model.model.get();
  if (shown != nullptr && shown->highlightColour[3] > 0.0f) shown->ClearHighlight();
}

}  // namespace hlx
