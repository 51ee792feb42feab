/*
 * Turns waypoints into a trail of tile nodes that bob in step over the ground. Apply fills a
 * slot's marker, whose SetPath expands the waypoints into points and asks the map for heights.
 * LoadModels requests the tile model, and UpdateForFrame retries missing heights, spawns tiles and
 * moves them. Tiles keep raw pointers to their point and to the slots' bobOffset, so they must be
 * released before the points vector changes and must not outlive the slots.
 */
#include "scene/markers/PathMarker.h"

#include <cmath>

#include "core/memory/FixedPool.h"
#include "scene/node/SceneDrawPass.h"

namespace hlx {

namespace {

using PathTilePool = FixedPool<PointSetChild, kPathTileSlots>;

int32_t PathStep(int32_t from, int32_t to) { return to > from ? 1 : (to < from ? -1 : 0); }

}  // namespace

// Both axes advance together until one is level with the waypoint, then the other goes on alone:
// from (0, 0) to (3, 1) the steps are (1, 1), (2, 1), (3, 1). An empty list or a single waypoint
// gives no tiles.
std::vector<PathWaypoint> ExpandPathTiles(const std::vector<PathWaypoint>& waypoints, size_t limit) {
  std::vector<PathWaypoint> tiles;
  if (waypoints.empty()) return tiles;
  PathWaypoint at = waypoints.front();
  for (size_t i = 1; i < waypoints.size(); ++i) {
    const PathWaypoint& next = waypoints[i];
    while (at.tileX != next.tileX || at.tileZ != next.tileZ) {
      if (tiles.size() >= limit) return tiles;
      at.tileX += PathStep(at.tileX, next.tileX);
      at.tileZ += PathStep(at.tileZ, next.tileZ);
      tiles.push_back(at);
    }
  }
  return tiles;
}

PointSetChild::PointSetChild(SharedRef<SceneOwner> map, int32_t lvl, const PointSetPoint* p, const float* bob)
    : SceneNode(TransformNode::Create(2), std::move(map), kKind, lvl), point(p), bobOffset(bob) {
  ownsTransform = true;
}

// The point is read anew on each call, so a height resolved after the tile was spawned reaches it
// here.
void PointSetChild::Update() {
  SetPosition(Vector3{point->x, point->y + *bobOffset, point->z});
  MarkMoved(transform);
}

void PointSetChild::BuildRenderItem(const ItemPass& pass, RenderItem& item) {
  if (!model || transform == nullptr || model->buildStage != 4) return;
  if ((pass.flags & (1u | SceneDrawPass::kDefinitionPassesOnly)) != 0 || (pass.flags & SceneDrawPass::kFrameView) == 0) {
    return;
  }
  if (item.Add(*model, TransformNode::UpdateWorldTransform(transform)->world) != nullptr) ++itemsFiled;
}

PointSetMarker::PointSetMarker(SharedRef<SceneOwner> map, int32_t lvl, const float* bob)
    : SceneNode(TransformNode::Create(4), std::move(map), kKind, lvl), bobOffset(bob) {
  ownsTransform = true;
  points.reserve(kInlinePoints);
}

PointSetMarker::~PointSetMarker() { ReleaseTiles(); }

void PointSetMarker::ReleaseTiles() {
  for (PointSetPoint& p : points) {
    if (p.tile && p.tile->transform != nullptr) TransformNode::Detach(p.tile->transform);
    p.tile.Reset();
  }
}

void PointSetMarker::SetPath(const std::vector<PathWaypoint>& waypoints) {
  // Must come before the clear, because the tiles point into the elements of this vector.
  ReleaseTiles();
  points.clear();
  for (const PathWaypoint& t : ExpandPathTiles(waypoints, kMaxPoints)) {
    PointSetPoint p;
    // Points sit at tile centres: tile 3 gives 3 * 512 + 256 = 1792, which ResolveHeights shifts
    // right by 9 to get 3 again.
    p.x = static_cast<float>(t.tileX * 512 + 256);
    p.z = static_cast<float>(t.tileZ * 512 + 256);
    points.push_back(std::move(p));
  }
  heightsResolved = true;
  tilesSpawned = false;
  ResolveHeights();
}

void PointSetMarker::ResolveHeights() {
  for (PointSetPoint& p : points) {
    // New points start at -1, and a height above 0 counts as known. The pass stops at the first
    // height the map cannot give, and a later pass skips the points already found.
    if (p.y > 0.0f) continue;
    if (!owner) {
      heightsResolved = false;
      return;
    }
    const int32_t tileX = static_cast<int32_t>(p.x) >> 9;
    const int32_t tileZ = static_cast<int32_t>(p.z) >> 9;
    // The bridge flag is read from level 1 whatever the marker's level. Where it is set, the
    // walkable surface is taken one level higher, so a marker on level 0 asks for the ground of
    // level 1.
    const int32_t flags = owner->GetTileFlags(1, tileX, tileZ);
    const int32_t renderLevel = level + ((flags > 0 && (flags & kBridgeFlag) != 0) ? 1 : 0);
    float h = 0.0f;
    if (owner->GetGroundHeight(h, renderLevel, p.x, p.z) != SceneStatus::Done) {
      heightsResolved = false;
      return;
    }
    p.y = h;
  }
  heightsResolved = true;
}

void PointSetMarker::Update() {
  if (!heightsResolved) ResolveHeights();
  if (tilesSpawned || !model) return;
  for (PointSetPoint& p : points) {
    // A return further down leaves tilesSpawned false, so the next frame resumes here and passes
    // over the points that already have a tile.
    if (p.tile) continue;
    if (!owner || !owner->HasCurrentWorld()) return;
    SharedRef<PointSetChild> tile = PathTilePool::Acquire(owner, level, &p, bobOffset);
    if (!tile) return;
    // Each tile draws its own instance of the marker's model (sharing its
    // geometry), so a tile's placement and animation never reach the others.
    tile->model = CloneRenderModel(model, 2);
    if (!tile->model) return;
    TransformNode::AddChild(transform, tile->transform);
    tile->SetPosition(Vector3{p.x, p.y, p.z});
    MarkMoved(tile->transform);
    p.tile = std::move(tile);
  }
  tilesSpawned = true;
}

void PointSetMarker::ReleaseRenderResources() {
  model = SharedRef<RenderModel>();
  handle.Reset();
  if (transform != nullptr) TransformNode::Detach(transform);
}

void PointSetMarker::SetModelId(int32_t id) {
  // Refilling a path with the same id keeps the built model, and keeps modelMissing so that an
  // absent file is not requested again.
  if (id == modelId) return;
  modelId = id;
  model = SharedRef<RenderModel>();
  handle.Reset();
  modelMissing = false;
}

void PointSetMarker::LoadModel(const SingleModelRequestArgs& services) {
  LoadModelFile(services, modelId, handle, model, modelMissing);
}

bool PointSetMarkerSlots::Apply(int32_t slot, int32_t modelId, const std::vector<PathWaypoint>& waypoints,
                                const SharedRef<SceneOwner>& map, int32_t level) {
  if (slot < 0 || slot >= kSlots) return false;
  std::unique_ptr<PointSetMarker>& held = markers[static_cast<size_t>(slot)];
  // A marker whose node no longer hangs anywhere is replaced, since refilling it would leave the
  // path outside the map.
  if (!held || held->transform->Parent() == nullptr) {
    held = std::make_unique<PointSetMarker>(map, level, &bobOffset);
    if (map) {
      if (TransformNode* root = map->RootTransform()) TransformNode::AddChild(root, held->transform);
    }
  }
  // The id is set before the path: SetPath drops the old tiles and clears tilesSpawned, so the new
  // ones are cloned from the new model.
  held->SetModelId(modelId);
  held->SetPath(waypoints);
  return true;
}

void PointSetMarkerSlots::Remove(int32_t slot) {
  if (slot < 0 || slot >= kSlots) return;
  std::unique_ptr<PointSetMarker>& held = markers[static_cast<size_t>(slot)];
  if (held) held->ReleaseRenderResources();
  held.reset();
}

void PointSetMarkerSlots::UpdateForFrame() {
  for (const std::unique_ptr<PointSetMarker>& marker : markers) {
    if (!marker) continue;
    // The marker steps before its tiles, so tiles spawned in this call take the bob in the same
    // frame.
    marker->Update();
    for (const PointSetPoint& p : marker->points) {
      if (p.tile) p.tile->Update();
    }
  }
}

void PointSetMarkerSlots::LoadModels(SingleModelRequestArgs services) {
  // The arguments were passed by value, so pointing them at this object's table and context does
  // not touch the caller's copy.
  services.owner = &models;
  services.context = &modelContext;
  for (const std::unique_ptr<PointSetMarker>& marker : markers) {
    if (marker && !marker->HasModel()) marker->LoadModel(services);
  }
}

// The markers go first because their handles refer to the table. The cancel cannot wait for the
// table's destructor, as modelContext is declared later and so destroyed earlier.
PointSetMarkerSlots::~PointSetMarkerSlots() {
  Clear();
  // Builds still on the workers read the context: they stop before it goes.
  models.CancelPending();
}

void PointSetMarkerSlots::SetBob(uint64_t nowMs) {
  // The modulo bounds the value before it becomes a float, which loses whole milliseconds as it
  // grows. The offset stays within 25 units either way and repeats about every 2262 ms; at 565 ms
  // the angle is about 1.57, so it is near its top.
  bobOffset = 25.0f * std::sin(static_cast<float>(nowMs % 360000000ull) * 0.0027777778f);
}

void PointSetMarkerSlots::Clear() {
  for (int32_t slot = 0; slot < kSlots; ++slot) Remove(slot);
}

}  // namespace hlx
