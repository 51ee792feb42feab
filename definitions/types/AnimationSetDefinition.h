// AnimationSetDefinition: the animations an entity plays in its states
// (group 32 of the configuration archive), a weighted list of idle
// animations with the entries that may follow each, and a few small values.
// PickNext chooses the next idle animation.
//
// Owns its arrays. Bounds: reads go through the bounded ByteBuffer;
// PickNext skips successor indices outside the list and never walks past
// the last entry (a total weight of 0 answers -1). Threads: decoded on the
// loading thread, read-only after; PickNext draws from the main thread's
// random state, so it runs on the main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "definitions/Definition.h"

namespace hlx {

class AnimationSetDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 96;
  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;
  // The animation to play after current (-1: none or not an entry).
  int32_t PickNext(int32_t current) const;

  int32_t animation1 = -1;
  std::vector<int32_t> idleAnimations;
  std::vector<int32_t> idleWeights;
  std::vector<std::vector<int32_t>> idleExtras;  // successor indices per entry
  int32_t idleWeightTotal = 0;
  int32_t animation38 = -1;
  int32_t animation39 = -1;
  int32_t animation1b = -1;
  int32_t animation40 = -1;
  int32_t animation41 = -1;
  int32_t animation42 = -1;
  int32_t animation50 = -1;
  int32_t animation51 = -1;
  int32_t animation6 = -1;
  int32_t animation7 = -1;
  int32_t animation8 = -1;
  int32_t animation9 = -1;
  int32_t animation48 = -1;
  int32_t animation49 = -1;
  int32_t animation2 = -1;
  int32_t animation3 = -1;
  int32_t animation4 = -1;
  int32_t animation5 = -1;
  int32_t animation46 = -1;
  int32_t animation47 = -1;
  int32_t scaled26a = 0;
  int32_t scaled26b = 0;
  int32_t scaled54a = 0;
  int32_t scaled54b = 0;
  int32_t animation43 = -1;
  int32_t animation44 = -1;
  int32_t value45 = -1;
  uint8_t enabled = 1;

 private:
  int32_t* AnimationField(uint8_t opcode);
};

}  // namespace hlx
