// MinimapFlatScenes: map-square scenes for the minimap's and the ground's tests -- each a
// square's scene node holding level 0 of a flat ground of one colour, built
// by the scene-build job from a terrain file, in place (its load finished)
// and drawn by the scene renderer like the world's own squares. Scenes are
// made on first asking and kept; Clear gives their GPU objects back and
// must run before the renderer and the GL context go. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "renderer/objects/SceneGeometryObject.h"
#include "scene/mapsquare/MapSquareSceneNode.h"
#include "scene/mapsquare/WorldObjectPools.h"
#include "tests/world/TerrainTestData.h"
#include "world/mapsquare/MapSquareSceneRequest.h"
#include "world/mapsquare/SceneBuildJob.h"

namespace hlx::test {

// Ground colours as the map files pack them: hue, saturation, lightness.
constexpr uint16_t kFlatRedHsl = (0 << 10) | (7 << 7) | 64;
constexpr uint16_t kFlatGreenHsl = (21 << 10) | (7 << 7) | 64;
constexpr uint16_t kFlatBlueHsl = (43 << 10) | (7 << 7) | 64;
constexpr uint16_t kFlatGreyHsl = (10 << 10) | (0 << 7) | 90;

// Level 0 of a flat square of one ground colour, as a square's scene node
// holds it after its build; null when the build made nothing.
inline std::unique_ptr<MapSquareLevelMesh> FlatSquareLevelMesh(uint16_t hsl) {
  auto in = MakeShared<SceneBuildInput>();
  std::vector<uint8_t> file;
  AppendLevel(file, 0, [hsl](int32_t, int32_t) { return LandTile(0x02, 5, 1, hsl); });
  in->terrainFiles = {file};
  TerrainUnderlay ground;
  ground.id = 0;
  in->underlayDefinitions = {ground};
  auto job = MakeShared<SceneBuildJob>();
  job->input = SharedRef<AssetObject>(in);
  if (!IsDone(job->Run(nullptr))) return nullptr;
  auto* built = static_cast<SceneBuildResult*>(job->result.get());
  if (built == nullptr) return nullptr;
  SharedRef<MapSquareSceneResult> result = MakeMapSquareSceneResult(*built);
  if (!result || result->levels.empty() || result->levels[0] == nullptr) return nullptr;
  MapSquareLevelData& d = *result->levels[0];
  auto mesh = std::make_unique<MapSquareLevelMesh>();
  mesh->level = 0;
  mesh->bounds = d.bounds;
  mesh->groups = d.groups;
  mesh->vertices = d.vertices;
  mesh->indices = d.indices;
  mesh->vertexRecords = std::move(d.vertexRecords);
  mesh->positionRecords = std::move(d.positionRecords);
  mesh->triangleCount = static_cast<int32_t>(mesh->vertices.size() / 3);
  mesh->indexCounts[0] = static_cast<int32_t>(mesh->indices.size());
  mesh->passFlags = SceneGeometryObject::kDefaultPassMask;
  return mesh;
}

class MinimapFlatScenes {
 public:
  ~MinimapFlatScenes() { Clear(); }

  // The scene of square (x, y), of ground colour `hsl` when it is made now.
  MapSquareSceneNode* SceneOf(int32_t x, int32_t y, uint16_t hsl) {
    auto it = scenes.find({x, y});
    if (it != scenes.end()) return it->second.get();
    SharedRef<MapSquareSceneNode> node = CreateMapSquareSceneNode(nullptr, SharedRef<SceneOwner>(), x, y, 0);
    if (!node) return nullptr;
    std::unique_ptr<MapSquareLevelMesh> mesh = FlatSquareLevelMesh(hsl);
    if (!mesh) return nullptr;
    mesh->worldMatrix = node->worldMatrix;
    mesh->fade = &node->fade;
    node->levelMeshes.resize(MapSquareSceneNode::kLevels);
    node->levelMeshes[0] = std::move(mesh);
    node->stage = node->stageTarget = 0;
    scenes[{x, y}] = node;
    return node.get();
  }
  void Clear() {
    for (auto& [key, node] : scenes) node->ReleaseRenderResources();
    scenes.clear();
  }

  std::map<std::pair<int32_t, int32_t>, SharedRef<MapSquareSceneNode>> scenes;
};

// Which of red (0), green (1) and blue (2) leads the others clearly; -1: none.
inline int LeadingChannel(const std::vector<uint8_t>& p) {
  for (int c = 0; c < 3; ++c) {
    if (p[c] > p[(c + 1) % 3] + 20 && p[c] > p[(c + 2) % 3] + 20) return c;
  }
  return -1;
}

}  // namespace hlx::test
