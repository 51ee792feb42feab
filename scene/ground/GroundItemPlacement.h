// GroundItemPlacement: the per-frame placement of a ground-item pile's drawn
// entries. The pile's node first snaps onto the ground of its tile; each
// frame the entries get their placement matrices (at the tile's centre, or
// scattered within 64 units of it and turned at random when the item asks
// for it), standing on the ground under them and lifted 15 units, and are
// handed with their square's ambient lighting to the frame's draw list.
// Placements are recomputed only when the pile was not placed last frame or
// the ground height at the tile's centre changed.
//
// A pile whose ground is not known (its square not built) is not drawn and
// retries every frame. The draw list holds pointers into the pile's drawn
// entries, valid until the pile changes. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/random/Random30.h"
#include "model/RenderModel.h"

namespace hlx {

class MultiModelNode;
struct MultiModelEntry;

// What the item definitions tell the placement.
class GroundItemPlacementFacts {
 public:
  virtual ~GroundItemPlacementFacts() = default;
  // False while the item's definition is not loaded (then no scatter, flag 0).
  virtual bool ItemPlacement(int32_t id, bool& scatter, int32_t& flag) = 0;
};

struct GroundItemDraw {
  MultiModelEntry* entry = nullptr;
  AmbientLighting ambient{};
};

class GroundItemPlacement {
 public:
  static constexpr float kTileCentre = 256.0f;
  static constexpr float kScatterSpan = 128.0f;
  static constexpr float kLift = 15.0f;

  // The node's height from the ground under it, or -1 when not known.
  static void SnapToGround(MultiModelNode& pile);
  // One frame's placement; appends the drawn entries to drawList.
  static void Draw(MultiModelNode& pile, GroundItemPlacementFacts* facts, RandomState30& random, uint64_t nowMs,
                   std::vector<GroundItemDraw>& drawList);
};

}  // namespace hlx
