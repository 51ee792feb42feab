#include "renderer/views/PointLightGathering.h"

#include <algorithm>
#include <cmath>

#include "core/math/Aabb.h"
#include "core/math/Frustum.h"
#include "lighting/shadows/MapSquareLighting.h"
#include "world/update/MapCellGrid.h"
#include "world/update/PointLightLists.h"

namespace hlx {

namespace {

constexpr float kSquareUnits = 32768.0f;
// Squares this far from the origin lie on no map (and their numbers fit any
// grid arithmetic).
constexpr double kFarSquares = 1 << 20;
// Squares drawn coarser than this carry no point lighting.
constexpr int32_t kPointLitLevels = 4;
// A square's bounds reach every height its ground and locations can have.
constexpr float kAnyHeight = 1.0e7f;

// The light's world position; its x and z are local to its own square.
void LightWorldPosition(const PointLightNode& node, float out[3]) {
  out[0] = static_cast<float>(node.squareX) * kSquareUnits + node.light->x;
  out[1] = node.light->y;
  out[2] = static_cast<float>(node.squareY) * kSquareUnits + node.light->z;
}

void AppendVisible(const PointLightNodeList& lights, const Frustum& frustum, PointLightIndicesBlock& block) {
  for (const SharedRef<PointLightNode>& node : lights) {
    if (!node || !node->light) continue;
    float p[3];
    LightWorldPosition(*node, p);
    const float r = static_cast<float>(node->light->radius);
    const Aabb bounds({p[0] - r, p[1] - r, p[2] - r}, {p[0] + r, p[1] + r, p[2] + r});
    if (!frustum.TestAabb(bounds)) continue;
    // The range goes to the shaders as a float of its unsigned value.
    block.visibleLights.push_back({p[0], p[1], p[2], static_cast<float>(static_cast<uint32_t>(node->light->radius))});
  }
}

}  // namespace

void GatherVisiblePointLights(const MapCellGrid& grid, const float cameraPosition[3], const Frustum& frustum,
                              int32_t shownLevels) {
  // 1-2. A camera on no map (not a number, or squares beyond any grid)
  // gathers nothing.
  const double squareX = std::floor(static_cast<double>(cameraPosition[0]) / kSquareUnits);
  const double squareZ = std::floor(static_cast<double>(cameraPosition[2]) / kSquareUnits);
  if (!(std::fabs(squareX) < kFarSquares && std::fabs(squareZ) < kFarSquares)) return;
  const int32_t cx = static_cast<int32_t>(squareX) - grid.baseX;
  const int32_t cz = static_cast<int32_t>(squareZ) - grid.baseY;
  if (grid.rows.empty()) return;
  const int32_t columns = static_cast<int32_t>(grid.rows.size());
  const int32_t cellsPerColumn = static_cast<int32_t>(grid.rows[0].size());
  if (cx <= -3 || cz <= -3 || cx > columns + 1 || cz > cellsPerColumn + 1) return;
  auto& registry = PointLightBlockRegistry();
  // 3. The upper ends are the last cell of the grid.
  const int32_t x0 = std::max(cx - 2, 0), x1 = std::min(cx + 2, columns - 1);
  const int32_t z0 = std::max(cz - 2, 0), z1 = std::min(cz + 2, cellsPerColumn - 1);
  for (int32_t x = x0; x <= x1; ++x) {
    for (int32_t z = z0; z <= z1; ++z) {
      // 4.
      if (registry.empty()) return;
      const int32_t key =
          static_cast<int32_t>(static_cast<uint32_t>(grid.baseX + x) | (static_cast<uint32_t>(grid.baseY + z) << 8));
      auto found = registry.lower_bound(key);
      if (found == registry.end() || found->first != key) {
        registry.emplace_hint(found, key, SharedRef<PointLightIndicesBlock>());
        continue;
      }
      const std::vector<MapCell>& column = grid.rows[static_cast<size_t>(x)];
      if (static_cast<size_t>(z) >= column.size()) continue;
      const MapSquareNode* square = column[static_cast<size_t>(z)].node.get();
      // 5.
      if (square == nullptr || !found->second) continue;
      if (square->levelBuilt >= kPointLitLevels || square->levelBuilt > shownLevels) continue;
      const bool hasContent = square->sceneNode || (square->ground && square->ground->hasTerrain);
      if (!hasContent) continue;
      const float sx = static_cast<float>(grid.baseX + x) * kSquareUnits;
      const float sz = static_cast<float>(grid.baseY + z) * kSquareUnits;
      const Aabb squareBounds({sx, -kAnyHeight, sz}, {sx + kSquareUnits, kAnyHeight, sz + kSquareUnits});
      if (!frustum.TestAabb(squareBounds)) continue;
      // 6. A square without lights keeps what it had.
      if (square->lights.own.empty() && square->lights.incoming.empty()) continue;
      PointLightIndicesBlock& block = *found->second;
      block.visibleLights.clear();
      AppendVisible(square->lights.own, frustum, block);
      AppendVisible(square->lights.incoming, frustum, block);
      // The draws read the intensities the light animation left in the
      // square's grid record (entry 0 is "no light").
      if (square->lightGrid) block.intensities = square->lightGrid->factors;
    }
  }
}

}  // namespace hlx
