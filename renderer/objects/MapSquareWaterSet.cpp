#include "renderer/objects/MapSquareWaterSet.h"

#include "world/mapsquare/SceneBuildJob.h"

namespace hlx {

namespace {

constexpr float kSquareUnits = 32768.0f;

// The finished ground of a square, or null.
const MapSquareGround* BuiltGround(const MapSquareNode& node) {
  if (node.ground && node.ground->levelBuilt != kLevelNothingBuilt && node.ground->Complete()) return node.ground.get();
  return nullptr;
}

}  // namespace

bool MapSquareWaterSet::Update(const MapSquareNode& node, WaterMaterialSource* materials) {
  const MapSquareGround* ground = BuiltGround(node);
  const AssetObject* result = ground != nullptr ? ground->result.get() : nullptr;
  // A ground built anew replaces what the set made of the old one.
  if (built != 0 && result != nullptr && result != source) {
    entries.clear();
    built = ready = 0;
  }
  // 1.
  if (built != 0 && ready != 0) return true;
  if (built == 0) {
    // 2. Nothing to build until the square's ground is finished.
    if (ground == nullptr) return false;
    source = result;
    const auto* scene = dynamic_cast<const SceneBuildResult*>(result);
    const WaterMesh* water = scene != nullptr ? scene->water.get() : nullptr;
    matrix[12] = static_cast<float>(squareX) * kSquareUnits;
    matrix[14] = static_cast<float>(squareY) * kSquareUnits;
    if (water != nullptr && water->indices.size() >= 3 && !water->vertices.empty()) {
      // 5. One body: the square's water mesh, with the square's corner as
      // its placement.
      WaterBounds bounds;
      for (int i = 0; i < 3; ++i) {
        bounds.min[i] = water->bounds.min[i];
        bounds.max[i] = water->bounds.max[i];
      }
      WaterDefinition definition;
      definition.positionX = matrix[12];
      definition.positionZ = static_cast<int32_t>(matrix[14]);
      std::vector<uint16_t> indices = water->indices;
      std::vector<WaterVertex> vertices = water->vertices;
      SharedRef<WaterRenderObject> object =
          WaterRenderObject::Create(materials, bounds, 1, definition, indices, vertices, matrix);
      if (object) entries.push_back(std::move(object));
    }
    built = 1;
  }
  // 6.
  for (const SharedRef<WaterRenderObject>& entry : entries) {
    if (!entry->TexturesReady()) return false;
  }
  ready = 1;
  return true;
}

bool MapSquareWaterSets::UpdateSquareWater(const MapSquareNode& node, uint8_t) {
  std::unique_ptr<MapSquareWaterSet>& set = sets_[{node.squareX, node.squareY}];
  if (!set) set = std::make_unique<MapSquareWaterSet>(node.squareX, node.squareY);
  return set->Update(node, materials);
}

void MapSquareWaterSets::ReleaseSquareWater(int32_t squareX, int32_t squareY) { sets_.erase({squareX, squareY}); }

void MapSquareWaterSets::Submit(DrawQueueTable& drawLists, SceneRenderer& renderer, const RenderView& view,
                                EffectDefineSet& defines) {
  for (auto& [key, set] : sets_) {
    for (const SharedRef<WaterRenderObject>& entry : set->entries) entry->Submit(drawLists, renderer, view, defines);
  }
}

size_t MapSquareWaterSets::ObjectCount() const {
  size_t count = 0;
  for (const auto& [key, set] : sets_) count += set->entries.size();
  return count;
}

const MapSquareWaterSet* MapSquareWaterSets::Find(int32_t squareX, int32_t squareY) const {
  auto found = sets_.find({squareX, squareY});
  return found != sets_.end() ? found->second.get() : nullptr;
}

}  // namespace hlx
