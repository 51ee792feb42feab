// MapSquareSceneNode: the scene node that carries one map square's static
// scene: four per-level meshes with their building groups, the per-level
// height, tile-flag and tile-group grids, and the square's surface object.
//
// The node asks for its scene through a MapSquareSceneRequester (the world
// makes the actual scene-build request and runs it on the asset workers):
// one request at a time, prioritised by view and distance; a finished
// request is read only after its state says finished. A rebuild replaces
// meshes and grids and fades the new scene in over 300 ms. Each frame the
// drawing picks, per level, the building groups to show so that levels
// above the player are hidden wholesale or only under roofs.
// The node owns its meshes; grids are shared with the build result.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "assets/pool/AssetRequest.h"
#include "core/math/Aabb.h"
#include "model/RenderModel.h"
#include "render/atlas/MaterialTextureAtlas.h"
#include "scene/node/SceneNode.h"

namespace hlx {

class RoofMask;
struct AmbientTransition;

// 66 x 66 values: the 64 x 64 tiles with a border on each side, one row per
// z (tile z + 1), each row the values along x (tile x + 1): rows[z + 1][x + 1].
template <typename T>
struct SquareGrid {
  static constexpr int32_t kSide = 66;
  std::vector<std::vector<T>> rows;
  static std::shared_ptr<SquareGrid> Make(T fill) {
    auto g = std::make_shared<SquareGrid>();
    g->rows.assign(kSide, std::vector<T>(kSide, fill));
    return g;
  }
};
using SquareHeightGrid = SquareGrid<int32_t>;
using SquareByteGrid = SquareGrid<uint8_t>;

struct MapSquareGroup {
  int32_t id = 0;  // 0: geometry of no building
  int32_t count = 0;  // triangles
  int32_t firstVertex = 0;  // of the group's run in the vertex records
  int32_t firstX = 0, lastX = 0, firstZ = 0, lastZ = 0;  // tiles relative to the square
};

// A plane's ground textures as the renderer's material context hands them
// to a scene request: the material atlas lease whose settings slots the
// ground's material values index.
class MapSquareAtlasSet final : public AssetObject {
 public:
  SharedRef<MaterialLease> lease;
};

// What the scene build delivers for one level.
struct MapSquareLevelData {
  Aabb bounds;
  std::vector<struct MapSquareGroup> groups;  // elaborated: the map archive names a helper alike
  std::vector<float> vertices;  // three vertex records per triangle
  std::vector<uint32_t> indices;
  // The GPU streams as the build wrote them: 36-byte vertices and 8-byte
  // positions, one per triangle corner.
  std::vector<uint8_t> vertexRecords;
  std::vector<uint8_t> positionRecords;
  int32_t markerValue = -1;
  std::shared_ptr<SquareHeightGrid> heightGrid;
  std::shared_ptr<SquareHeightGrid> baseGrid;  // level 0 only
  std::shared_ptr<void> extra;                 // level 0 only
  std::shared_ptr<SquareByteGrid> tileFlags;
  std::shared_ptr<SquareByteGrid> tileGroups;
  SharedRef<MaterialLease> atlas;  // the ground's textures (empty: vertex colours only)
};

class MapSquareSceneResult final : public AssetObject {
 public:
  static constexpr int32_t kBuilt = 0;
  static constexpr int32_t kNothing = 2;
  int32_t code = kBuilt;
  std::vector<std::shared_ptr<MapSquareLevelData>> levels;  // 0-3; more are ignored
  std::shared_ptr<void> surface;
};

struct MapSquareLevelMesh {
  int32_t level = 0;
  Aabb bounds;
  std::vector<struct MapSquareGroup> groups;  // elaborated: the map archive names a helper alike
  std::vector<float> vertices;
  std::vector<uint32_t> indices;
  std::vector<uint8_t> vertexRecords;    // moved into the render object when it is made
  std::vector<uint8_t> positionRecords;
  std::shared_ptr<void> renderObject;    // the renderer's object made from the records (opaque here)
  SharedRef<MaterialLease> atlas;        // the ground's textures, handed to the render object
  int32_t triangleCount = 0;
  int32_t markerValue = -1;
  const float* worldMatrix = nullptr;  // the node's
  const float* fade = nullptr;         // the node's
  AmbientLighting ambient{};
  std::vector<int32_t> mainList;
  std::vector<int32_t> alternativeList;
  uint8_t useAlternative = 0;
  uint32_t passFlags = 0;
  int32_t indexCounts[2] = {0, 0};
};

struct MapSquareSceneParameters {
  int32_t squareX = 0, squareY = 0;
  uint8_t stageTarget = 0;
  uint8_t requestFlag = 0;
  // The node's two sources, as its creator handed them (the world's: the
  // region's squares and chunks the square shows).
  SharedRef<AssetObject> sourceA, sourceB;
};

// The world's side of the scene requests.
class MapSquareSceneRequester {
 public:
  virtual ~MapSquareSceneRequester() = default;
  virtual bool HasRoom(int32_t priority) = 0;
  // A submitted request, or empty when none could be made.
  virtual SharedRef<AssetRequest> Submit(const MapSquareSceneParameters& parameters, int32_t priority) = 0;
};

// What the world tells the square's drawing and frame update.
struct MapSquareFrameView {
  int32_t currentSquareX = 0, currentSquareY = 0;
  int32_t playerLevel = 0;
  bool roofHiding = false;
  const RoofMask* roofMask = nullptr;
  SceneOwner* tiles = nullptr;  // tile flags by world tile; may be null
  // The tile-group grid of another square at a level, or null.
  const SquareByteGrid* (*tileGroupsOf)(void* context, int32_t squareX, int32_t squareY, int32_t level) = nullptr;
  void* tileGroupsContext = nullptr;
  const AmbientTransition* ambient = nullptr;  // the square's map-cell lighting
};

// Where the drawing goes: the renderer's submission of one mesh or the surface.
class MapSquareDrawSink {
 public:
  virtual ~MapSquareDrawSink() = default;
  virtual void DrawLevelMesh(MapSquareLevelMesh& mesh) = 0;
  virtual void DrawSurface(void* surface) = 0;
};

class MapSquareSceneNode : public SceneNode {
 public:
  static constexpr int32_t kNodeKind = 6;
  static constexpr int32_t kLevels = 4;

  MapSquareSceneNode(TransformNode* t, SharedRef<SceneOwner> owner, int32_t squareX, int32_t squareY,
                     uint8_t requestFlag);
  ~MapSquareSceneNode() override;

  static int32_t Priority(bool inFrustum, int32_t distanceClass, bool raisingStage);
  // True when the scene of the stage target is in place.
  bool UpdateLoad(MapSquareSceneRequester& requester, int32_t distanceClass, bool inFrustum, bool definitionsReady,
                  uint64_t nowMs);
  void ReleaseRenderResources() override;
  // The square's scene is built again, with whatever it bakes in from the
  // settings of the moment (the ground's textures under the texturing mode):
  // a request under way is given up, and the node counts as not built until
  // the next load step's new request has replaced the meshes, which stay
  // drawn meanwhile.
  void RequestRebuild();
  // A request under way is given up (cancelled and let go of); the scene in
  // place stays.
  void CancelLoad();
  // The square has nothing to show: its meshes and grids go and its bounds
  // become those of no mesh, as when a build answers that there is nothing
  // to build. The caller moves the stage to its target.
  void ShowNothing();
  // The stage of a node whose scene is to be built again: never a target.
  static constexpr uint8_t kStageRebuild = 0xFF;
  bool IsDrawable() override { return HasLevelMeshes(); }
  bool HasLevelMeshes() const;

  void UpdateFrame(uint64_t nowMs, const float worldMatrix[16], const MapSquareFrameView& view);
  // Chooses each level's groups and hands the meshes and the surface to the sink.
  void Draw(uint32_t viewFlags, int32_t fixedSetting, const MapSquareFrameView& view, MapSquareDrawSink& sink);

  Aabb bounds;
  float worldMatrix[16] = {};
  int32_t squareX = 0, squareY = 0;
  // What its creator hands every scene request of the node (empty for a
  // square that shows its own ground); a change needs RequestRebuild.
  SharedRef<AssetObject> sourceA, sourceB;
  std::vector<std::unique_ptr<MapSquareLevelMesh>> levelMeshes;
  std::shared_ptr<void> surface;
  uint8_t requestFlag = 0;
  uint8_t emptySquare = 0;
  std::vector<std::shared_ptr<SquareHeightGrid>> heightGrids;
  std::shared_ptr<SquareHeightGrid> level0Base;
  std::vector<std::shared_ptr<SquareByteGrid>> tileFlagGrids;
  std::vector<std::shared_ptr<SquareByteGrid>> tileGroupGrids;
  std::shared_ptr<void> level0Extra;
  uint64_t fadeStart = 0;
  SharedRef<AssetRequest> request;
  uint8_t requestedStage = 6;
  uint8_t fading = 0;
  float fade = 0.0f;
  uint8_t suppressed = 0;
  int32_t requestsMade = 0;

 private:
  void Rebuild(MapSquareSceneResult& result);
  void FinishRebuild(uint64_t nowMs);
  // False when every group of the level is hidden.
  bool ChooseGroups(MapSquareLevelMesh& mesh, int32_t i, int32_t levelLimit, std::vector<int32_t>& list,
                    const MapSquareFrameView& view);
};

}  // namespace hlx
