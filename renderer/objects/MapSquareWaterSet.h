// MapSquareWaterSet and MapSquareWaterSets: the water bodies of the loaded
// map squares turned into water render objects standing in the scene graph.
//
// The world update asks for a square's water while the square's built
// detail level (0 or 1) is one the set has not reached yet. The bodies come
// from the square's finished ground: its scene-build job cut the square's
// water tiles into one indexed mesh, so the set waits for no build of its
// own. A set makes one WaterRenderObject per body (the mesh is copied: the
// ground's result stays shared and read-only) and one RenderObjectNode that
// carries it, on a transform node of its own under the set's node, placed
// at the body's definition (the square's corner); it reports success once
// every object has its textures. A ground built anew (another detail
// level) makes the set build again from it.
//
// The set's node hangs under the scene's root, so the scene's visibility
// walk finds the bodies' nodes like any drawable node: a body is drawn in a
// view only when the view's walk kept its node (RenderObjectList submits
// the kept nodes with the map squares). The set's node and the bodies'
// nodes go with the set, when the square leaves the world.
//
// The boxes of a square's bodies are worked out off the main thread: the set
// describes each body (its centre, its sizes, no rotation) and hands the
// list to a SceneRenderObjectPrepareRequest on the asset worker pool; once
// the request has finished, the objects are made on the main thread from
// the prepared entries (their boxes and ready bytes). Without a pool the
// same job runs on the calling thread.
//
// MapSquareWaterSets keeps one set per square and is the world's water host.
// Ownership: a set owns its nodes, which own their transform nodes and share
// the water objects (with the draw records of the frame, which never
// outlive the frame's lists). The material source is borrowed (null: water
// without textures). Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/containers/SharedRef.h"
#include "lighting/scene/SceneRenderObjectPrepare.h"
#include "renderer/objects/WaterRenderObject.h"
#include "scene/mapsquare/RenderObjectNode.h"
#include "world/update/World.h"

namespace hlx {

class AssetObject;
class AssetWorkerPool;

class MapSquareWaterSet {
 public:
  // The set's node goes under `owner`'s root (none: the bodies stand in no
  // scene and no view draws them).
  MapSquareWaterSet(int32_t x, int32_t y, SharedRef<SceneOwner> owner = {});
  ~MapSquareWaterSet();
  MapSquareWaterSet(const MapSquareWaterSet&) = delete;
  MapSquareWaterSet& operator=(const MapSquareWaterSet&) = delete;

  // The priority of a set's preparation request.
  static constexpr int32_t kPreparePriority = 32780;

  // True when the set is built and ready (or has nothing to build).
  // `workers` prepares the bodies' boxes (null: on this thread).
  bool Update(const MapSquareNode& node, WaterMaterialSource* materials, AssetWorkerPool* workers);

  int32_t squareX;
  int32_t squareY;
  uint8_t built = 0;
  uint8_t ready = 0;
  const AssetObject* source = nullptr;  // the ground result the entries were made from
  // The square's corner, in the layout water vertices are local to.
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The body's water object carried by entry i.
  WaterRenderObject& Body(size_t i) const { return static_cast<WaterRenderObject&>(*entries[i]->renderObject); }

  SharedRef<SceneOwner> owner;
  // The set's node: the origin the bodies' nodes are placed from.
  TransformNode* transform = nullptr;
  // One node per body, each carrying its WaterRenderObject.
  std::vector<SharedRef<RenderObjectNode>> entries;
  // The bodies as reflecting surfaces (one per entry), made with them.
  std::shared_ptr<const MapSquareWaterData> reflecting;
  // The boxes of the bodies being prepared (empty when none is under way).
  SharedRef<SceneRenderObjectPrepareRequest> prepare;
};

// A body as a render object description: its centre in the square's local
// frame and its sizes, rounded up so that the prepared box holds the whole
// mesh; the body is not turned.
SceneRenderObjectDesc DescribeWaterBody(const WaterMesh& water);
// A prepared entry's box placed at its description's centre: the body's
// bounds in the square's local frame.
WaterBounds PlacedWaterBounds(const PreparedSceneRenderObject& entry);
// The bodies of a square as the planar water reflection reads them: one flat
// surface per body at the mesh's highest surface, its box in the square's
// frame, placed at the square's corner `matrix`. The data owns the surfaces'
// transform nodes and destroys them with itself (main thread).
std::shared_ptr<const MapSquareWaterData> MakeReflectingWater(const std::vector<WaterBounds>& bodies, float height,
                                                              const float (&matrix)[16]);

class MapSquareWaterSets final : public SquareWaterHost {
 public:
  bool UpdateSquareWater(const MapSquareNode& node, uint8_t level) override;
  void ReleaseSquareWater(int32_t squareX, int32_t squareY) override;
  std::shared_ptr<const MapSquareWaterData> ReflectingWater(int32_t squareX, int32_t squareY) const override;
  // Live water objects over all sets.
  size_t ObjectCount() const;
  const MapSquareWaterSet* Find(int32_t squareX, int32_t squareY) const;

  WaterMaterialSource* materials = nullptr;  // borrowed
  SharedRef<SceneOwner> sceneOwner;          // the world the bodies' nodes stand in
  AssetWorkerPool* workers = nullptr;        // borrowed; null: boxes prepared on the main thread

 private:
  std::map<std::pair<int32_t, int32_t>, std::unique_ptr<MapSquareWaterSet>> sets_;
};

}  // namespace hlx
