/*
 * Small stateless rules that turn an NPC's size, limit, style index and current sequence into
 * usable values.
 */
#include "scene/actors/NpcOperations.h"

#include <algorithm>

namespace hlx {

Aabb NpcDefaultBounds(int32_t size) {
  const float s = static_cast<float>(size);
  // Size 2 gives x and z from -512 to 512 and y from 0 to 1024.
  Aabb box(Vector3{-256.0f * s, 0.0f, -256.0f * s}, Vector3{256.0f * s, 512.0f * s, 256.0f * s});
  box.radius = -1.0f;
  return box;
}

int32_t NpcLimitValue(int32_t definitionLimit) { return definitionLimit > 0 ? definitionLimit : kNpcDefaultLimit; }

int32_t NpcHighlightStyleEntry(int32_t styleIndex) {
  return styleIndex >= 0 && styleIndex < kNpcSpecialHighlightStyle ? styleIndex : 0;
}

int32_t ChooseNpcSound(const NpcSoundDefinition& d, std::span<const int32_t> setSequences, int32_t sequenceId) {
  if (sequenceId == -1) return d.idleSound;
  // Clamping allows short lists: eight ids split into six and two. An id in both groups takes the
  // first group's sound.
  const size_t first = std::min<size_t>(6, setSequences.size());
  const size_t second = std::min<size_t>(12, setSequences.size());
  for (size_t i = 0; i < first; ++i) {
    if (setSequences[i] == sequenceId) return d.firstSixSound;
  }
  for (size_t i = first; i < second; ++i) {
    if (setSequences[i] == sequenceId) return d.secondSixSound;
  }
  return d.otherSound;
}

}  // namespace hlx
