// ActorHighlight, HighlightSettings and RoofVisibility: the outline class of
// an actor (computed at most once every 250 ms), whether the pointer
// picking's stamp is recorded for the frame, and whether a roof hides the
// actor.
//
// Each actor owns its ActorHighlight: its category and the fade the stamp
// drives (the fade's touch tick and squared distance are the stamp). The
// mode of each category is that of the process's highlight style table,
// which scripts change. The stamp is written by the picking's workers (one
// worker per actor at a time); everything else runs on the main thread.
#pragma once

#include <cstdint>

#include "scene/actors/HighlightStyle.h"
#include "scene/actors/HighlightStyleTable.h"
#include "scene/node/RoofMask.h"

namespace hlx {

struct HighlightSettings {
  static constexpr int32_t kCategories = HighlightStyleTable::kStyleCount;
  static constexpr int32_t kNone = 8;
};

// What the NPC's definition says about its outline.
struct NpcHighlightDefinition {
  int32_t category = 9;  // 9: decided by the stages below
  bool fixed = false;
  int32_t currentStage = 0;
  int32_t firstStage = 0;
  int32_t thirdStage = 0;
};

// What a player's category reads of the local player and of itself.
struct PlayerHighlightView {
  bool hasLocalPlayer = false;
  bool isLocal = false;
  int32_t areaId = -1;
  int32_t localMode = 0;
  int32_t localRank = 0;
  int32_t localTeam = 0;
  int32_t rank = 0;
  int32_t team = 0;
  bool friendFlag = false;
  bool attackable = false;
};

class ActorHighlight : public HighlightFade {
 public:
  static constexpr uint32_t kCacheMs = 250;

  // The NPC's category; true when it is not "none".
  bool NpcCategory(uint32_t now, const NpcHighlightDefinition* definition, bool ready, bool categoryOverride,
                   int32_t stageMask);
  // Records the highlight for the frame when the category's mode allows it.
  bool Update(uint32_t now, bool force, float newIntensity, const HighlightStyleTable& styles, int32_t worldState,
              const NpcHighlightDefinition* definition, bool ready, bool categoryOverride, int32_t stageMask);

  // The player's category: 1 friend or team mate, 2 other, 4 out of reach.
  bool PlayerCategory(uint32_t now, const PlayerHighlightView& view);
  // Records a player's highlight only while the world asks for outlines
  // (worldState 1); nothing for the local player.
  bool UpdatePlayer(uint32_t now, bool force, float newIntensity, const HighlightStyleTable& styles,
                    int32_t worldState, const PlayerHighlightView& view);
  // Starts the fade of an outline: answers fadeLength - 1.
  float Start(uint32_t now, bool categoryKnown);
  void Touch(uint32_t now) { lastHighlightCycle = static_cast<int32_t>(now); }

  int32_t category = HighlightSettings::kNone;
  uint32_t categoryExpiry = 0;
};

class RoofVisibility {
 public:
  static bool IsVisible(const RoofMask& mask, SceneOwner& tiles, int32_t visibleLevel, int32_t level,
                        int32_t roofLevel, float x, float z);
};

}  // namespace hlx
