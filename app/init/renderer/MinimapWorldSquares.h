// Owns: nothing; held by the minimap runtime.
// Binds: the client world's squares, set before each use, to the minimap's cell rendering.
// Order: made with the minimap runtime (client init step 11).
//
// MinimapWorldSquares: the minimap's view of the client world's map squares
// -- a square's load state as the cell rendering asks for it, the tile flags
// of its ground, the square's scene node (the level geometry the main view
// draws too) and the location objects its blocks built (merged batches and
// single locations), which the minimap draws from above through its own pass.
//
// Ownership: borrows the world (set by the owner before each use; null
// means no world, and every answer is "nothing there"). Reads only built
// grounds, whose meshes no worker writes any more. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "renderer/minimap/MinimapWorld.h"

namespace hlx {

class World;
class MapSquareNode;
class MapSquareSceneNode;
class SceneNode;

class MinimapWorldSquares final {
 public:
  MinimapSquareInfo Square(int32_t cellX, int32_t cellY);
  int32_t TileFlags(int32_t plane, int32_t tileX, int32_t tileY);
  // The square's scene node; null outside the grid, without a world or
  // before the world made one for the square.
  MapSquareSceneNode* SquareScene(int32_t cellX, int32_t cellY);
  // The square's built location objects, block by block: each block's
  // merged batches of its built levels, then its single locations.
  void SquareLocations(int32_t cellX, int32_t cellY, std::vector<SceneNode*>& out);

  World* world = nullptr;  // not owned

 private:
  // The world's node of a square; null outside the grid or without a world.
  MapSquareNode* Node(int32_t cellX, int32_t cellY, bool& inGrid, bool& failed);
};

}  // namespace hlx
