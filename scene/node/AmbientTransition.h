// AmbientTransition: a pair of timed ambient lighting blocks; Sample gives
// the block for a time in milliseconds, blending linearly between the two.
//
// Plain value held by the world's map-cell records; read on the main thread.
#pragma once

#include <cstdint>

#include "model/RenderModel.h"

namespace hlx {

struct AmbientTransition {
  uint64_t startTime = 0;
  AmbientLighting start{};
  uint64_t endTime = 0;
  AmbientLighting end{};

  // Times compare unsigned; equal times never divide.
  static void Sample(const AmbientTransition& transition, uint64_t timeMs, AmbientLighting& out);
};

}  // namespace hlx
