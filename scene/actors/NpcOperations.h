// NpcSoundDefinition and the NPC's small per-tick and per-frame rules: the
// default bounds while neither the definition nor a ready animation gives
// them, the limit value of its overhead text, the highlight style entry of
// its style index, and which ambient or movement sound it plays for the
// sequence its animation set shows.
//
// Pure functions over plain values; the callers own the NPC and its
// definition. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/math/Aabb.h"

namespace hlx {

struct NpcSoundDefinition {
  bool hasSounds = false;
  int32_t idleSound = -1;
  int32_t secondSixSound = -1;  // the set's second six sequences
  int32_t otherSound = -1;      // any other sequence
  int32_t firstSixSound = -1;   // the set's first six sequences
  int32_t secondDistance = 0;   // tiles
  int32_t firstDistance = 0;    // tiles
  int32_t volume = 255;
};

inline constexpr int32_t kNpcSpecialHighlightStyle = 8;
inline constexpr int32_t kNpcDefaultLimit = 300;

// x and z within +-256 per tile of size, y from 0 to 512 per tile of size.
Aabb NpcDefaultBounds(int32_t size);
// The definition's limit, or the default when it gives none.
int32_t NpcLimitValue(int32_t definitionLimit);
// The table entry a style index below the special one uses (others: entry 0).
int32_t NpcHighlightStyleEntry(int32_t styleIndex);
// The sound to play: the idle sound, or while a sequence of the animation
// set plays (setSequences: its first six ids, then the next six), the
// sound of that group. sequenceId -1: nothing plays.
int32_t ChooseNpcSound(const NpcSoundDefinition& definition, std::span<const int32_t> setSequences,
                       int32_t sequenceId);
inline int32_t ChooseNpcSound(const NpcSoundDefinition& definition, const std::vector<int32_t>& setSequences,
                              int32_t sequenceId) {
  return ChooseNpcSound(definition, std::span<const int32_t>(setSequences), sequenceId);
}

}  // namespace hlx
