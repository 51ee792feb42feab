// AmbientTransition: a pair of timed ambient lighting blocks; Sample (and
// ValueAt) give the block for a time in milliseconds, blending linearly
// between the two.
//
// Plain value: each map square's node holds one (the lighting of the models
// standing on it), as do the environments of the ambient lighting tasks.
// Whoever holds it says which thread may write it.
#pragma once

#include <cstdint>

#include "model/RenderModel.h"

namespace hlx {

class SceneOwner;

struct AmbientTransition {
  uint64_t startTime = 0;
  AmbientLighting start{};
  uint64_t endTime = 0;
  AmbientLighting end{};

  // Times compare unsigned; equal times never divide.
  static void Sample(const AmbientTransition& transition, uint64_t timeMs, AmbientLighting& out);
  AmbientLighting ValueAt(uint64_t timeMs) const {
    AmbientLighting out;
    Sample(*this, timeMs, out);
    return out;
  }
  // Blends from the block shown at `nowMs` to `target` over `durationMs`:
  // a blend in progress continues from where it had got to.
  void StartBlend(uint64_t nowMs, const AmbientLighting& target, uint64_t durationMs);
};

// Lights a model standing at world (x, z) with the ambient lighting of the
// map square there, as it blends at `nowMs`; a point whose square the owner
// does not hold leaves the model's block as it is. False then.
bool ApplySquareEnvironment(SceneOwner& owner, float x, float z, uint64_t nowMs, AmbientLighting& model);

}  // namespace hlx
