// ActorHighlight, HighlightSettings and RoofVisibility: the outline class of
// an actor (computed at most once every 250 ms), whether it is recorded for
// the frame, and whether a roof hides the actor.
//
// Each actor owns its ActorHighlight; the world owns the eight settings that
// scripts change. Main thread only.
#pragma once

#include <cstdint>

#include "scene/node/RoofMask.h"

namespace hlx {

struct HighlightSettings {
  static constexpr int32_t kCategories = 8;
  static constexpr int32_t kNone = 8;
  int32_t modes[kCategories] = {2, 0, 0, 0, 0, 0, 0, 0};  // 0 off, 1 while the world asks, 2 always
  int32_t ModeOf(int32_t category) const { return modes[category >= 0 && category < kCategories ? category : 0]; }
};

// What the NPC's definition says about its outline.
struct NpcHighlightDefinition {
  int32_t category = 9;  // 9: decided by the stages below
  bool fixed = false;
  int32_t currentStage = 0;
  int32_t firstStage = 0;
  int32_t thirdStage = 0;
};

class ActorHighlight {
 public:
  static constexpr uint32_t kCacheMs = 250;

  // The NPC's category; true when it is not "none".
  bool NpcCategory(uint32_t now, const NpcHighlightDefinition* definition, bool ready, bool categoryOverride,
                   int32_t stageMask);
  // Records the highlight for the frame when the category's mode allows it.
  bool Update(uint32_t now, bool force, float newIntensity, const HighlightSettings& settings, int32_t worldState,
              const NpcHighlightDefinition* definition, bool ready, bool categoryOverride, int32_t stageMask);

  int32_t category = HighlightSettings::kNone;
  uint32_t categoryExpiry = 0;
  int32_t lastHighlightCycle = 0;
  float highlightIntensity = 0.0f;
};

class RoofVisibility {
 public:
  static bool IsVisible(const RoofMask& mask, SceneOwner& tiles, int32_t visibleLevel, int32_t level,
                        int32_t roofLevel, float x, float z);
};

}  // namespace hlx
