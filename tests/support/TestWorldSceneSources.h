// The sources a map-square scene request of the test world's squares asks
// for: the squares' terrain files as the generator wrote them, the ground
// tile definitions of its description, and a material context of 16
// materials (7 not in use) whose texture requests are recorded.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "world/mapsquare/MapSquareSceneRequest.h"
#include "tests/support/GeneratedSquares.h"

namespace hlx::test {

inline const Json::Value& SceneTestWorld() {
  const GeneratedSquares& world = TestWorldSquares();
  EXPECT_TRUE(world.written) << "the generator writes the test world's squares";
  return world.json;
}

inline std::vector<uint8_t> TerrainOf(const Json::Value& square) {
  return TestWorldSquares().File("terrain_" + std::to_string(square["x"].asInt()) + "_" +
                                        std::to_string(square["y"].asInt()) + ".dat");
}

// The test world's ground definitions; the ids listed in `pendingOnce` answer
// Pending at their first lookup.
class SceneTileDefinitions final : public GroundTileDefinitionSource {
 public:
  const AssetStatus& FirstTile(int32_t id, TerrainUnderlay& out, int32_t& material) override {
    ++lookups[id];
    if (pendingOnce.erase(id) != 0) return kAssetPending;
    for (const auto& u : SceneTestWorld()["underlays"]) {
      if (u["id"].asInt() != id) continue;
      out.id = id;
      out.textureId = u["texture"].asInt();
      out.textureScale = u["scale"].asFloat();
      material = out.textureId;
      return kAssetDone;
    }
    return kAssetFailed;
  }
  const AssetStatus& SecondTile(int32_t id, TerrainOverlay& out, int32_t& material) override {
    ++lookups[1000 + id];
    for (const auto& o : SceneTestWorld()["overlays"]) {
      if (o["id"].asInt() != id) continue;
      out.id = id;
      out.colour = o["colour"].asUInt();
      out.textureId = o["texture"].asInt();
      out.overlayValue = o["value"].asInt();
      material = id == 2 ? 9 : -1;
      return kAssetDone;
    }
    return kAssetFailed;
  }
  std::map<int32_t, int32_t> lookups;
  std::set<int32_t> pendingOnce;
};

class SceneTextureSet final : public AssetObject {
 public:
  std::vector<MapSquareTextureDescriptor> list;
};

class SceneMaterials final : public MapSquareMaterialContext {
 public:
  int32_t MaterialCount() const override { return count; }
  MapSquareMaterialRecord Material(int32_t i) const override {
    MapSquareMaterialRecord r;
    r.inUse = i >= 0 && i != 7;
    r.textureId = i < 0 ? 0 : i * 10;
    r.flagByte = static_cast<uint8_t>(i + 1);
    r.value = i;
    return r;
  }
  int32_t TextureCount() const override { return count; }
  MapSquareTextureRecord Texture(int32_t) const override { return MapSquareTextureRecord{}; }
  int32_t TextureMode() const override { return 0; }
  SharedRef<AssetObject> RequestTextures(const std::vector<MapSquareTextureDescriptor>& list) override {
    auto set = MakeShared<SceneTextureSet>();
    set->list = list;
    ++requests;
    return SharedRef<AssetObject>(set);
  }
  uint16_t LookupPackedIndex(const AssetObject&, int32_t textureId) const override {
    return static_cast<uint16_t>(textureId + 1);
  }
  int32_t count = 16;
  int32_t requests = 0;
};

}  // namespace hlx::test
