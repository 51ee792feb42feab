/*
 * Reads the client world's map cells for the minimap: how far a square has loaded, the flags of a
 * tile, and the terrain as flat-coloured triangles. Node is the common way in; it checks the world
 * and the grid bounds, and the other methods give up when it returns null. The world pointer has
 * to be current before a call.
 */
#include "app/init/MinimapWorldSquares.h"

#include <vector>

#include "text/Renderer2D.h"
#include "world/mapsquare/SceneBuildJob.h"
#include "world/mapsquare/TerrainMesh.h"
#include "world/update/MapCellGrid.h"
#include "world/update/MapSquareNode.h"
#include "world/update/World.h"

namespace hlx {

namespace {

// Terrain vertices are square-local units minus 16383.
constexpr float kMinimapVertexOrigin = 16383.0f;
constexpr float kMinimapUnitsPerPixel = 64.0f;

}  // namespace

// Null has two causes that inGrid tells apart: no world or a cell outside the grid (false), or a
// cell without a node (true). In the second case failed can still be set.
MapSquareNode* MinimapWorldSquares::Node(int32_t cellX, int32_t cellY, bool& inGrid, bool& failed) {
  inGrid = failed = false;
  if (world == nullptr || !world->Cells().Contains(cellX, cellY)) return nullptr;
  inGrid = true;
  const MapCell& cell = world->Cells().GetCell(cellX, cellY);
  failed = cell.status != nullptr && IsFailed(*cell.status);
  return cell.node.get();
}

MinimapSquareInfo MinimapWorldSquares::Square(int32_t cellX, int32_t cellY) {
  MinimapSquareInfo info;
  MapSquareNode* node = Node(cellX, cellY, info.inGrid, info.failed);
  info.insideLoadedArea = info.inGrid;
  if (node == nullptr) return info;
  info.hasData = true;
  // hasData needs only a node, while loaded also needs ground with some level built.
  info.loaded = node->ground != nullptr && node->ground->levelBuilt != kLevelNothingBuilt;
  info.currentLevel = node->levelBuilt;
  info.targetLevel = node->levelWanted;
  info.busy = node->busy != 0;
  return info;
}

int32_t MinimapWorldSquares::TileFlags(int32_t plane, int32_t tileX, int32_t tileY) {
  bool inGrid = false, failed = false;
  // The shift gives the cell and the mask the tile inside it: tile 3210 is tile 10 of cell 50. A
  // result of -1 means there is no ground to ask.
  MapSquareNode* node = Node(tileX >> 6, tileY >> 6, inGrid, failed);
  if (node == nullptr || !node->ground) return -1;
  return node->ground->TileFlags(plane, tileX & 63, tileY & 63);
}

void MinimapWorldSquares::SubmitSquare(int32_t plane, int32_t cellX, int32_t cellY, const MinimapCellArea& area) {
  bool inGrid = false, failed = false;
  MapSquareNode* node = Node(cellX, cellY, inGrid, failed);
  // The plane indexes the result's meshes below, so it is limited to 0 to 3 here.
  if (node == nullptr || !node->ground || area.renderer == nullptr || plane < 0 || plane > 3) return;
  const auto* result = static_cast<const SceneBuildResult*>(node->ground->result.get());
  if (result == nullptr || !result->meshes[static_cast<size_t>(plane)]) return;
  const std::vector<TerrainVertex>& vertices = result->meshes[static_cast<size_t>(plane)]->vertices;
  static constexpr uint16_t kMinimapTriangle[3] = {0, 1, 2};
  const float left = static_cast<float>(area.left);
  const float bottom = static_cast<float>(area.top) + static_cast<float>(area.size);
  // Vertices are taken in threes without an index list. The i + 2 test drops an incomplete last
  // triangle and also holds for an empty list.
  for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
    Point2D points[3];
    uint32_t rgb[3] = {0, 0, 0};
    for (size_t k = 0; k < 3; ++k) {
      const TerrainVertex& v = vertices[i + k];
      // A vertex at x -16383 lands on the left edge and one at -9983 lands 100 pixels further
      // right. The y value is taken from the bottom edge, so a growing z moves up the screen.
      points[k].x = left + (static_cast<float>(v.x) + kMinimapVertexOrigin) / kMinimapUnitsPerPixel;
      points[k].y = bottom - (static_cast<float>(v.z) + kMinimapVertexOrigin) / kMinimapUnitsPerPixel;
      for (size_t c = 0; c < 3; ++c) rgb[c] += v.colour[c];
    }
    // The triangle gets the mean of its three vertex colours: channel values 30, 60 and 90 give
    // 60. The low byte is fixed at 0xFF.
    const uint32_t colour = (rgb[0] / 3) << 24 | (rgb[1] / 3) << 16 | (rgb[2] / 3) << 8 | 0xFFu;
    area.renderer->FillTriangles(points, 3, kMinimapTriangle, 3, colour);
  }
}

}  // namespace hlx
