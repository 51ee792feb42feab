// Whether the light a map square's models are drawn in has settled, for the
// tests that compare pictures of the models standing on it.
//
// The models on a square are lit by the square's ambient lighting, which
// the environment capture gives it: a square built anew starts from the
// default light, and its capture (six faces, one a frame, then a worker's
// evaluation) comes in square by square and blends in over 750 ms. A
// picture taken meanwhile shows a model in another light than the next
// picture does; on a loaded machine the capture of a square can come in
// seconds after the square was built.
#pragma once

#include <cstdint>
#include <cstring>

#include "app/FrameClock.h"
#include "world/update/EnvironmentProbeQueue.h"
#include "world/update/MapCellGrid.h"
#include "world/update/MapSquareNode.h"
#include "world/update/World.h"

namespace hlx::test {

// Square (x, y) of `world` holds the lighting its capture under the current
// probe source gave, and its blend towards it is over. Always true while the
// world captures no square environments (irradiance lighting off).
inline bool SquareLightSettled(World& world, int32_t x, int32_t y) {
  if (!world.environmentProbes) return true;
  const EnvironmentProbeManager& probes = world.probes;
  if (!probes.source || probes.RefreshPending()) return false;
  const MapCell& cell = world.Cells().GetCell(x, y);
  if (!cell.node) return false;
  const AmbientTransition& light = cell.node->ambient;
  const uint64_t square = static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32 | static_cast<uint32_t>(x);
  for (const ProbeResult& r : probes.cache) {
    if (r.square == square && r.source.get() == probes.source.get() &&
        std::memcmp(&r.values, &light.end, sizeof r.values) == 0) {
      return GetFrameClock().frameTimeMs >= light.endTime;
    }
  }
  return false;
}

}  // namespace hlx::test
