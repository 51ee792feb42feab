/*
 * Sorts a square's point lights by the tiles they cover and exchanges the crossing ones with its
 * neighbours. ClassifyPointLights fills the own and outgoing lists; GatherPointLights pulls in the
 * neighbours' outgoing lists and hands everything to a builder, so a neighbour's lights arrive
 * only if it has been classified before. ReleasePointLights takes the square out again. Light
 * nodes are shared, so the square's key in squareKeys has to be added and removed along with the
 * incoming list.
 */
#include <algorithm>
#include <cmath>

#include "world/update/MapCellGrid.h"
#include "world/update/MapSquareNode.h"
#include "world/update/PointLightLists.h"

namespace hlx {
namespace {

// The direction a footprint cell outside the square lies in (-1: inside);
// each of column and row is -1 below the square, 0 inside, 1 above.
int32_t PointLightCellDirection(int32_t column, int32_t row) {
  // The numbers must agree with kPointLightDirectionOffset, with row as its second value: column 1
  // and row -1 give 3, whose offset is (64, -64).
  if (row > 0) return column == 0 ? 0 : column > 0 ? 1 : 7;
  if (row < 0) return column == 0 ? 4 : column > 0 ? 3 : 5;
  return column > 0 ? 2 : column < 0 ? 6 : -1;
}

// A square is 64 tiles wide, 0 to 63, so 63 is still inside and 64 is already the neighbour's.
int32_t PointLightSide(int32_t v) { return v < 0 ? -1 : v > 63 ? 1 : 0; }

}  // namespace

void PointLightListBuilder::BuildMapSquarePointLightGrid(MapSquarePointLights& lights, SharedRef<PointLightGrid>& grid,
                                                         int32_t, int32_t, const PointLightNodeList& allList,
                                                         const PointLightNodeList& ownList,
                                                         PointLightNodeList& incomingList,
                                                         const std::vector<std::pair<int32_t, int32_t>>&) {
  // Taken over first, because the size below counts lights.incoming. The clear then leaves the
  // caller's list surely empty after the move.
  lights.incoming = std::move(incomingList);
  incomingList.clear();
  lights.outputFactors.resize(ownList.size() + lights.incoming.size());
  if (!grid) grid = MakeShared<PointLightGrid>();
  // The cap is applied before the narrowing cast: 300 lights are recorded as 255.
  grid->lightCount = static_cast<int32_t>(std::min<size_t>(allList.size(), kMaxPublishedLights));
}

void MapSquareNode::ClassifyPointLights() {
  lights.own.clear();
  for (auto& list : lights.outgoing) list.clear();
  // Collects the lights that stay in the square. Entries without a record and lights wholly
  // outside are left out, and the result replaces lights.all at the end.
  PointLightNodeList kept;
  kept.reserve(lights.all.size());
  for (const SharedRef<PointLightNode>& node : lights.all) {
    if (!node || !node->light) continue;
    const PointLight& p = *node->light;
    const int32_t n = static_cast<int32_t>(p.spans.size());
    std::vector<uint8_t> mask(static_cast<size_t>(n) * static_cast<size_t>(n), 0);
    for (int32_t r = 0; r < n; ++r) {
      const uint32_t s = p.spans[static_cast<size_t>(r)];
      // A span of 0x0203 starts at column 2 and has length 3, so it marks columns 2, 3 and 4.
      const int32_t start = static_cast<int32_t>(s >> 8);
      const int32_t end = std::min<int32_t>(start + static_cast<int32_t>(s & 255), n);  // spans stay in their row
      for (int32_t c = start; c < end; ++c) mask[static_cast<size_t>(r * n + c)] = 1;
    }
    const float radius = static_cast<float>(node->radius);
    // A tile is 512 units, and the 256 leaves out edge tiles the light covers by less than half.
    // With x = 5120 and radius 1024 the columns are 4352 >> 9 = 8 to 5888 >> 9 = 11. The shift
    // rounds down, so -300 lands in column -1, outside the square, where a division would give 0.
    const int32_t firstColumn = static_cast<int32_t>(p.x - radius + 256.0f) >> 9;
    const int32_t lastColumn = static_cast<int32_t>(p.x + radius - 256.0f) >> 9;
    const int32_t firstRow = static_cast<int32_t>(p.z - radius + 256.0f) >> 9;
    const int32_t lastRow = static_cast<int32_t>(p.z + radius - 256.0f) >> 9;
    if (firstRow > 63 || firstColumn > 63 || lastColumn < 0 || lastRow < 0) {
      node->attached = false;
      continue;
    }
    kept.push_back(node);
    bool raised[kPointLightDirections] = {};
    bool inside = false;
    for (int32_t r = 0; r < n; ++r) {
      for (int32_t c = 0; c < n; ++c) {
        if (mask[static_cast<size_t>(r * n + c)] == 0) continue;
        // Mask cells count from the footprint's corner, so the first column and row turn them into
        // tiles of the square.
        const int32_t d = PointLightCellDirection(PointLightSide(firstColumn + c), PointLightSide(firstRow + r));
        if (d >= 0) raised[d] = true;
        else inside = true;
      }
    }
    const int32_t lowest = p.fromGround != 0 ? 0 : p.level;
    const int32_t highest = p.toTop != 0 ? 3 : p.level;
    // A light with no covered tile inside stays in lights.all but is neither own nor outgoing. The
    // level range can be empty too: fromGround with level -1 gives 0 to -1.
    if (highest < lowest || !inside) continue;
    lights.own.push_back(node);
    bool crossing = false;
    for (int32_t d = 0; d < kPointLightDirections; ++d) {
      if (!raised[d]) continue;
      lights.outgoing[static_cast<size_t>(d)].push_back(node);
      crossing = true;
    }
    // Counted once per light, however many directions it crosses: one over a corner may be in
    // three outgoing lists.
    if (crossing) ++crossingLightCount;
  }
  lights.all = std::move(kept);
}

void MapSquareNode::GatherPointLights(PointLightGridBuilder* context, bool propagate, int32_t tick) {
  lastGatherTick = tick;
  const int32_t key = PointLightSquareKey(squareX, squareY);
  // The key comes off all the old incoming lights first, otherwise a light that no longer reaches
  // this square would go on naming it. This must happen before the builder replaces the list.
  for (const SharedRef<PointLightNode>& light : lights.incoming) {
    if (!light) continue;
    auto it = std::find(light->squareKeys.begin(), light->squareKeys.end(), key);
    if (it != light->squareKeys.end()) light->squareKeys.erase(it);
  }
  PointLightNodeList ownList, allList, incomingList;
  ownList.reserve(128);
  allList.reserve(128);
  std::vector<std::pair<int32_t, int32_t>> offsets;
  offsets.reserve(16);
  for (const auto& light : lights.own) {
    ownList.push_back(light);
    allList.push_back(light);
  }
  MapSquareNode* neighbours[kPointLightDirections] = {};
  for (int32_t d = 0; d < kPointLightDirections; ++d) {
    const auto [ox, oy] = kPointLightDirectionOffset[static_cast<size_t>(d)];
    // Offsets are in tiles, so dividing by 64 gives a step of one square. Without a grid every
    // neighbour stays null and only own lights are gathered.
    if (grid != nullptr) neighbours[d] = grid->GetCell(squareX + ox / 64, squareY + oy / 64).node.get();
  }
  for (int32_t d = 0; d < kPointLightDirections; ++d) {
    MapSquareNode* neighbour = neighbours[d];
    if (neighbour == nullptr) continue;
    // The neighbour's list must be the one that points back here: the neighbour at direction 2
    // (+1, 0) keeps the lights bound for this square under 6 (-1, 0).
    for (const auto& light : neighbour->lights.outgoing[static_cast<size_t>((d + 4) % 8)]) {
      incomingList.push_back(light);
      // Pushed together with the light, so offsets and incomingList keep the same indices.
      offsets.push_back(kPointLightDirectionOffset[static_cast<size_t>(d)]);
      allList.push_back(light);
      // The key is stored at most once per light, which is why removing a single entry is enough
      // elsewhere.
      if (std::find(light->squareKeys.begin(), light->squareKeys.end(), key) == light->squareKeys.end()) {
        light->squareKeys.push_back(key);
      }
    }
  }
  if (allList.empty()) return;
  if (context != nullptr) {
    context->BuildMapSquarePointLightGrid(lights, lightGrid, squareX, squareY, allList, ownList, incomingList, offsets);
  } else {
    PointLightListBuilder bookkeeping;
    bookkeeping.BuildMapSquarePointLightGrid(lights, lightGrid, squareX, squareY, allList, ownList, incomingList,
                                             offsets);
  }
  // Only neighbours that receive lights from here are marked for a new gather. Two squares that
  // light each other would mark each other in turn if both always propagated.
  if (propagate && crossingLightCount > 0) {
    for (int32_t d = 0; d < kPointLightDirections; ++d) {
      if (!lights.outgoing[static_cast<size_t>(d)].empty() && neighbours[d] != nullptr) neighbours[d]->lightsDirty = true;
    }
  }
}

void MapSquareNode::ReleasePointLights() {
  const int32_t key = PointLightSquareKey(squareX, squareY);
  // The keys have to go while the incoming list still names its lights, so this runs before the
  // lists are cleared.
  for (const SharedRef<PointLightNode>& light : lights.incoming) {
    if (!light) continue;
    auto it = std::find(light->squareKeys.begin(), light->squareKeys.end(), key);
    if (it != light->squareKeys.end()) light->squareKeys.erase(it);
  }
  // The lights leave the square's transform; the world's registry lets go
  // of them once no square lists them any more.
  for (const SharedRef<PointLightNode>& light : lights.all) {
    if (light) light->attached = false;
  }
  lights.all.clear();
  // Clearing drops only this square's references. A node that a neighbour's incoming list still
  // holds lives on, already marked as detached.
  lights.own.clear();
  lights.incoming.clear();
  for (auto& list : lights.outgoing) list.clear();
  lights.outputFactors.clear();
  lightGrid.Reset();
  lightsReady = false;
  lightsDirty = false;
}

}  // namespace hlx
