// MinimapWorldStub: a minimap world with nothing in it, for the tests and
// fuzz targets that give the minimap a world of their own: every square is
// outside the grid, nothing is placed and no sprite is there. A fake
// overrides what its test is about.
#pragma once

#include <vector>

#include "renderer/minimap/MinimapWorld.h"

namespace hlx::test {

class MinimapWorldStub : public MinimapWorld {
 public:
  MinimapSquareInfo Square(int32_t, int32_t) override { return {}; }
  void Placements(int32_t, int32_t, std::vector<MinimapPlacement>& out) override { out.clear(); }
  int32_t TileFlags(int32_t, int32_t, int32_t) override { return -1; }
  MapSquareSceneNode* SquareScene(int32_t, int32_t) override { return nullptr; }
  void SquareLocations(int32_t, int32_t, std::vector<SceneNode*>& out) override { out.clear(); }
  bool ChunkPlacements(int32_t, int32_t, std::vector<MinimapChunkPlacement>& out) override {
    out.clear();
    return false;
  }
  MinimapLoad FindRegionAt(int32_t, int32_t, MinimapRegion&) override { return MinimapLoad::Failed; }
  bool MapElementsLoaded() override { return false; }
  bool ElementBounds(int32_t, MinimapElementBounds&) override { return false; }
  bool MarkerSprite(int32_t, int32_t, MinimapSprite&) override { return false; }
  bool ElementSprite(int32_t, MinimapSprite&) override { return false; }
  bool MapElement(int32_t, MinimapElement&) override { return false; }
  bool SceneSprite(int32_t, MinimapSprite&) override { return false; }
};

}  // namespace hlx::test
