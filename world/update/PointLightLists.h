// PointLightNode, MapSquarePointLights, PointLightGrid and
// PointLightGridBuilder: which point lights touch each map square: the
// square's own lights, the lights that cross in from its eight neighbours,
// and, per direction, its own lights that cross out.
//
// Directions number the neighbours clockwise from the one of greater y:
// 0 (0, +1), 1 (+1, +1), 2 (+1, 0), 3 (+1, -1), 4 (0, -1), 5 (-1, -1),
// 6 (-1, 0), 7 (-1, +1); the opposite of d is (d + 4) mod 8. A square is
// known in the lights' key lists as x << 16 | y.
//
// The square's node owns its lists (shared references to light nodes; a
// light node is shared by every square that lists it). The light grid
// record belongs to the lighting side, which the builder interface stands
// for: it receives the gathered lists and takes the incoming list over.
// At most 255 lights are published. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/containers/SharedRef.h"
#include "world/update/PointLight.h"
#include "world/update/PointLightAnimation.h"

namespace hlx {

inline constexpr int32_t kPointLightDirections = 8;
inline constexpr int32_t kMaxPublishedLights = 255;

// Tile offset (x, y) of each direction's neighbour.
inline constexpr std::array<std::pair<int32_t, int32_t>, 8> kPointLightDirectionOffset{
    {{0, 64}, {64, 64}, {64, 0}, {64, -64}, {0, -64}, {-64, -64}, {-64, 0}, {-64, 64}}};

struct PointLightNode {
  explicit PointLightNode(SharedRef<PointLight> record)
      : radius(record ? record->radius : 0), light(std::move(record)) {
    if (light) fade.currentColour = fade.targetColour = fade.startColour = 0xFF000000u | (light->colour & 0xFFFFFF);
  }

  int32_t radius;
  SharedRef<PointLight> light;
  int32_t squareX = 0, squareY = 0;  // the square the light's position is local to
  uint32_t key = 0;      // (squareX << 16) | ((squareY << 8) & 0xffff00) | index in the square's light file
  bool attached = true;  // the node hangs under its square's transform
  int32_t changeTick = 0;
  uint8_t changeSeen = 0;
  float outputFactor = 0.0f;
  std::vector<int32_t> squareKeys;  // squares whose incoming list holds this light
  PointLightFade fade;              // colour and intensity fades, output colour
};

using PointLightNodeList = std::vector<SharedRef<PointLightNode>>;

// The lighting side's record of a square's light grid (the lighting side
// may keep more in a record of its own kind).
struct PointLightGrid {
  virtual ~PointLightGrid() = default;
  uint32_t factorCapacity = 0;
  std::vector<float> factors;  // entry 0 is always 0.0 (no light)
  int32_t lightCount = 0;      // lights the grid was built from
};

struct MapSquarePointLights {
  MapSquarePointLights() { outputFactors.reserve(256); }

  PointLightNodeList all;
  PointLightNodeList own;
  PointLightNodeList incoming;  // entries may be empty
  std::array<PointLightNodeList, kPointLightDirections> outgoing;
  std::vector<float> outputFactors;
};

// Builds a square's light grid from the gathered lists: all (own lights
// first, then the incoming ones in direction order), own, incoming (to be
// taken over as the square's incoming list) and, per incoming light, its
// tile offset.
class PointLightGridBuilder {
 public:
  virtual ~PointLightGridBuilder() = default;
  virtual void BuildMapSquarePointLightGrid(MapSquarePointLights& lights, SharedRef<PointLightGrid>& grid,
                                            int32_t squareX, int32_t squareY, const PointLightNodeList& allList,
                                            const PointLightNodeList& ownList, PointLightNodeList& incomingList,
                                            const std::vector<std::pair<int32_t, int32_t>>& offsets) = 0;
};

// The builder's bookkeeping without a texture: takes incomingList over,
// sizes outputFactors to own plus incoming, and keeps a grid record of at
// most 255 lights. The renderer's builder does the same and draws the grid.
class PointLightListBuilder : public PointLightGridBuilder {
 public:
  void BuildMapSquarePointLightGrid(MapSquarePointLights& lights, SharedRef<PointLightGrid>& grid, int32_t squareX,
                                    int32_t squareY, const PointLightNodeList& allList,
                                    const PointLightNodeList& ownList, PointLightNodeList& incomingList,
                                    const std::vector<std::pair<int32_t, int32_t>>& offsets) override;
};

// The key of light `index` of square (x, y) in the world's light registry.
inline uint32_t PointLightRegistryKey(int32_t x, int32_t y, int32_t index) {
  return (static_cast<uint32_t>(x) << 16) | ((static_cast<uint32_t>(y) << 8) & 0xFFFF00u) | static_cast<uint32_t>(index);
}

inline int32_t PointLightSquareKey(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) << 16 | (static_cast<uint32_t>(y) & 0xFFFF));
}

}  // namespace hlx
