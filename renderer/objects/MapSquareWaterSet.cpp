#include "renderer/objects/MapSquareWaterSet.h"

#include <cmath>

#include "assets/pool/AssetWorkerPool.h"
#include "model/node/TransformNode.h"
#include "scene/mapsquare/MapSquareWaterData.h"
#include "scene/mapsquare/WorldObjectPools.h"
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

SceneRenderObjectDesc DescribeWaterBody(const WaterMesh& water) {
  const MeshBounds& b = water.bounds;
  SceneRenderObjectDesc desc;
  desc.x = static_cast<int32_t>(std::lround(0.5f * (b.min[0] + b.max[0])));
  desc.y = 0.5f * (b.min[1] + b.max[1]);
  desc.z = static_cast<int32_t>(std::lround(0.5f * (b.min[2] + b.max[2])));
  // The centre was rounded: the size grows by what the rounding moved it.
  const float shiftX = std::fabs(static_cast<float>(desc.x) - 0.5f * (b.min[0] + b.max[0]));
  const float shiftZ = std::fabs(static_cast<float>(desc.z) - 0.5f * (b.min[2] + b.max[2]));
  desc.sizeX = static_cast<int32_t>(std::ceil(b.max[0] - b.min[0] + 2.0f * shiftX));
  desc.sizeY = static_cast<int32_t>(std::ceil(b.max[1] - b.min[1]));
  desc.sizeZ = static_cast<int32_t>(std::ceil(b.max[2] - b.min[2] + 2.0f * shiftZ));
  return desc;
}

WaterBounds PlacedWaterBounds(const PreparedSceneRenderObject& entry) {
  WaterBounds bounds;
  const float centre[3] = {static_cast<float>(entry.desc.x), 0.0f, static_cast<float>(entry.desc.z)};
  for (int i = 0; i < 3; ++i) {
    bounds.min[i] = centre[i] + entry.boxMin[i];
    bounds.max[i] = centre[i] + entry.boxMax[i];
  }
  return bounds;
}

namespace {

// The surfaces and their nodes live as long as the data does: a square's
// scene may hold it after the set made a newer one.
struct OwnedWaterData final : MapSquareWaterData {
  ~OwnedWaterData() {
    for (const WaterObject& object : objects) TransformNode::Destroy(object.node);
  }
  std::vector<WaterSurface> surfaces;
};

}  // namespace

std::shared_ptr<const MapSquareWaterData> MakeReflectingWater(const std::vector<WaterBounds>& bodies, float height,
                                                              const float (&matrix)[16]) {
  if (bodies.empty()) return nullptr;
  auto data = std::make_shared<OwnedWaterData>();
  data->enabled[0] = data->enabled[1] = 1;
  data->surfaces.resize(bodies.size());
  for (size_t i = 0; i < bodies.size(); ++i) {
    WaterSurface& surface = data->surfaces[i];
    const WaterBounds& b = bodies[i];
    surface.localBox = Aabb({b.min[0], b.min[1], b.min[2]}, {b.max[0], b.max[1], b.max[2]});
    surface.height = height;
    for (int k = 0; k < 16; ++k) surface.worldTransform.m[k] = matrix[k];
    TransformNode* node = TransformNode::Create(0);
    if (node == nullptr) continue;
    node->position[0] = matrix[12];
    node->position[1] = matrix[13];
    node->position[2] = matrix[14];
    node->SetFlags(node->Flags() | TransformNode::kTransformStale | TransformNode::kMatricesStale);
    TransformNode::SetLocalBounds(node, surface.localBox);
    data->objects.push_back(WaterObject{node, &surface});
  }
  return data;
}

namespace {

// Runs a request's preparation on this thread, as a worker would.
void PrepareHere(SceneRenderObjectPrepareRequest& request) {
  SharedRef<AssetJob> job;
  if (IsDone(request.Poll(nullptr, nullptr))) job = request.CreateJob();
  if (job) {
    job->input = request.input;
    job->Run(nullptr);
    request.result = job->result;
  }
  request.Complete(request.result ? kAssetErrorNone : kAssetErrorNoResult);
  request.state.store(kAssetStateFinished, std::memory_order_release);
}

}  // namespace

MapSquareWaterSet::MapSquareWaterSet(int32_t x, int32_t y, SharedRef<SceneOwner> sceneOwner)
    : squareX(x), squareY(y), owner(std::move(sceneOwner)) {
  transform = TransformNode::Create(TransformNode::kInlineChildren);
  TransformNode* root = owner ? owner->RootTransform() : nullptr;
  if (transform != nullptr && root != nullptr) TransformNode::AddChild(root, transform);
}

MapSquareWaterSet::~MapSquareWaterSet() {
  // The bodies' nodes leave the set's node and give their own back first.
  entries.clear();
  if (transform != nullptr) {
    TransformNode::Detach(transform);
    TransformNode::Destroy(transform);
  }
}

namespace {

// A node for one body under the set's node, placed at the body's definition
// from the set's origin, carrying the body's water object made over the
// node's matrix. Null when no transform node or scene node can be had.
SharedRef<RenderObjectNode> MakeBodyNode(MapSquareWaterSet& set, WaterMaterialSource* materials,
                                         const WaterBounds& bounds, uint8_t enabled,
                                         const WaterDefinition& definition, const WaterMesh& water) {
  TransformNode* t = TransformNode::Create(0);
  if (t == nullptr) return {};
  SharedRef<RenderObjectNode> node = CreateRenderObjectNode(t, set.owner, -1);
  if (!node) {
    TransformNode::Destroy(t);
    return {};
  }
  node->ownsTransform = true;
  TransformNode::SetLocalBounds(
      t, Aabb({bounds.min[0], bounds.min[1], bounds.min[2]}, {bounds.max[0], bounds.max[1], bounds.max[2]}));
  std::vector<uint16_t> indices = water.indices;
  std::vector<WaterVertex> vertices = water.vertices;
  SharedRef<WaterRenderObject> object =
      WaterRenderObject::Create(materials, bounds, enabled, definition, indices, vertices, node->worldMatrix);
  if (!object) return {};
  node->renderObject = SharedRef<NodeRenderObject>(object);
  SceneNode::MarkMoved(t);
  t->position[0] = definition.positionX;
  t->position[1] = 0.0f;
  t->position[2] = static_cast<float>(definition.positionZ);
  if (set.transform != nullptr) TransformNode::AddChild(set.transform, t);
  SceneNode::MarkMoved(t);
  // Until a view's walk gives the node its world matrix, the object is
  // placed where the node stands (a view that draws the square without the
  // walk reads it so).
  const Matrix& world = TransformNode::UpdateWorldTransform(t)->world;
  for (int k = 0; k < 16; ++k) node->worldMatrix[k] = world.m[k];
  return node;
}

}  // namespace

bool MapSquareWaterSet::Update(const MapSquareNode& node, WaterMaterialSource* materials, AssetWorkerPool* workers) {
  const MapSquareGround* ground = BuiltGround(node);
  const AssetObject* result = ground != nullptr ? ground->result.get() : nullptr;
  // A ground built anew replaces what the set made of the old one.
  if (built != 0 && result != nullptr && result != source) {
    entries.clear();
    reflecting.reset();
    built = ready = 0;
    if (prepare) prepare->Cancel();
    prepare.Reset();
  }
  // 1.
  if (built != 0 && ready != 0) return true;
  if (built == 0) {
    // 2. Nothing to build until the square's ground is finished.
    if (ground == nullptr) return false;
    // A box prepared for an older ground does not fit the new one.
    if (prepare && result != source) {
      prepare->Cancel();
      prepare.Reset();
    }
    source = result;
    const auto* scene = dynamic_cast<const SceneBuildResult*>(result);
    const WaterMesh* water = scene != nullptr ? scene->water.get() : nullptr;
    matrix[12] = static_cast<float>(squareX) * kSquareUnits;
    matrix[14] = static_cast<float>(squareY) * kSquareUnits;
    if (water != nullptr && water->indices.size() >= 3 && !water->vertices.empty()) {
      // 3-4. One body: the square's water mesh. Its box is prepared by a
      // worker; the set waits for it.
      if (!prepare) {
        // A full queue takes the request at a later update.
        if (workers != nullptr && !workers->HasRoom(kPreparePriority)) return false;
        auto descs = MakeShared<SceneRenderObjectDescList>();
        descs->descs.push_back(DescribeWaterBody(*water));
        prepare = MakeShared<SceneRenderObjectPrepareRequest>(kPreparePriority, squareX, squareY, uint8_t{0}, descs);
        if (workers != nullptr) {
          workers->Submit(SharedRef<AssetRequest>(prepare));
        } else {
          PrepareHere(*prepare);
        }
      }
      // A request the pool turned away is asked again; the water must not
      // be lost for it.
      if (prepare->IsCancelled() && prepare->State() != kAssetStateFinished) {
        prepare.Reset();
        return false;
      }
      if (prepare->State() != kAssetStateFinished) return false;
      // 5. The objects, from the prepared entries, with the square's corner
      // as their placement.
      const auto* prepared = dynamic_cast<const PreparedSceneRenderObjectList*>(prepare->result.get());
      std::vector<WaterBounds> bodies;
      if (prepared != nullptr) {
        for (const PreparedSceneRenderObject& entry : prepared->entries) {
          const WaterBounds bounds = PlacedWaterBounds(entry);
          bodies.push_back(bounds);
          WaterDefinition definition;
          definition.positionX = matrix[12];
          definition.positionZ = static_cast<int32_t>(matrix[14]);
          SharedRef<RenderObjectNode> body = MakeBodyNode(*this, materials, bounds, entry.ready, definition, *water);
          if (body) entries.push_back(std::move(body));
        }
      }
      if (transform != nullptr) TransformNode::UpdateSubtreeBounds(transform, true);
      // The surface the reflection mirrors about: the highest of the body.
      reflecting = MakeReflectingWater(bodies, water->bounds.max[1], matrix);
      prepare.Reset();
    }
    built = 1;
  }
  // 6.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!Body(i).TexturesReady()) return false;
  }
  ready = 1;
  return true;
}

bool MapSquareWaterSets::UpdateSquareWater(const MapSquareNode& node, uint8_t) {
  std::unique_ptr<MapSquareWaterSet>& set = sets_[{node.squareX, node.squareY}];
  if (!set) set = std::make_unique<MapSquareWaterSet>(node.squareX, node.squareY, sceneOwner);
  return set->Update(node, materials, workers);
}

void MapSquareWaterSets::ReleaseSquareWater(int32_t squareX, int32_t squareY) {
  auto found = sets_.find({squareX, squareY});
  if (found == sets_.end()) return;
  // The pool drops a preparation nobody waits for any more.
  if (found->second->prepare) found->second->prepare->Cancel();
  sets_.erase(found);
}

size_t MapSquareWaterSets::ObjectCount() const {
  size_t count = 0;
  for (const auto& [key, set] : sets_) count += set->entries.size();
  return count;
}

std::shared_ptr<const MapSquareWaterData> MapSquareWaterSets::ReflectingWater(int32_t squareX,
                                                                             int32_t squareY) const {
  const MapSquareWaterSet* set = Find(squareX, squareY);
  return set != nullptr && set->ready != 0 ? set->reflecting : nullptr;
}

const MapSquareWaterSet* MapSquareWaterSets::Find(int32_t squareX, int32_t squareY) const {
  auto found = sets_.find({squareX, squareY});
  return found != sets_.end() ? found->second.get() : nullptr;
}

}  // namespace hlx
