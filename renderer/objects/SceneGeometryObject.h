// SceneGeometryObject and GeometryDrawRecord: the merged static geometry of
// one map-square level (its ground and the locations merged into it) as a
// scene render object, and the pooled record that draws it in one pass.
//
// The object owns its GPU geometry (SceneGeometry: the full 36-byte vertex
// stream every pass but the shadow pass reads, and the 8-byte position
// stream of the shadow pass) and keeps its group table (group id -> first
// vertex and triangle count) with two group-id lists, the selector choosing
// the current one: an empty current list draws the whole vertex range,
// otherwise the listed groups are drawn in one multi-draw. Positions are
// square-local units minus 16383: every record adds 16383 to the x and z
// translation of the model matrix. The model matrix and the fade are the
// owner's (null matrix: identity; a negative fade means fading in).
//
// Submission (once per view): nothing while both vertex streams are empty
// or the view's passes and the object's share no bit; otherwise per pass of
// the view the pass's material slot is prepared and one record is filed with
// its sort key. Records come from a pool of 256 (then the heap) and are
// released by the draw lists. A record whose program is not ready draws
// nothing.
//
// Device resource (category 1): the object keeps a CPU copy of both streams;
// a device reset releases its buffers (phase 0) and uploads the copy again
// (phase 1), so the ground survives the loss of the GL context. Main thread
// only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/containers/SharedRef.h"
#include "core/math/Aabb.h"
#include "model/upload/SceneGeometry.h"
#include "render/atlas/MaterialTextureAtlas.h"
#include "render/resources/DeviceResource.h"
#include "renderer/objects/SceneRenderObject.h"

namespace hlx {

class GlTexture;
class PointLightIndicesBlock;

struct GeometryGroupRange {
  int32_t firstVertex = 0;
  int32_t triangleCount = 0;
  // The run's first triangles whose three materials are one material at
  // one scale: the lit pass draws them with its one-lookup variant.
  int32_t singleMaterialTriangles = 0;
};

// Within each group's run of triangles, and each stretch of the vertex range
// no group covers, moves the triangles whose three materials are one (the
// provoking vertex's three slots and scales alike) before the others,
// keeping the order of each kind; the position stream moves with the
// vertex stream. Gives each group its count and returns the runs that cover
// the whole range in vertex order. Nothing moves (no run, every count 0)
// when the streams do not hold `triangleCount` triangles or groups overlap.
std::vector<GeometryGroupRange> OrderSingleMaterialTrianglesFirst(
    std::vector<uint8_t>& vertexRecords, std::vector<uint8_t>& positionRecords,
    std::unordered_map<int32_t, GeometryGroupRange>& groups, int32_t triangleCount);

class SceneGeometryObject final : public SceneRenderObject, public DeviceResource {
 public:
  static constexpr int32_t kCategory = 1;
  // Level-0 objects lower than this stay out of the shadow pass.
  static constexpr float kShadowMinimumHeight = 1850.0f;
  static constexpr uint32_t kDefaultPassMask = 0x11F;  // pass ids 0, 1, 2, 3, 4 and 8

  SceneGeometryObject();
  ~SceneGeometryObject() override;

  void Submit(DrawQueueTable& drawLists, SceneRenderer& renderer, const RenderView& view,
              EffectDefineSet& defines) override;
  // The geometry and occlusion passes' key: prepares `slot` and composes.
  void ComposeKey(uint64_t& key, uint32_t sortKind, MaterialSlot& slot, SceneRenderer& renderer,
                  EffectDefineSet& defines, float depth, uint32_t passId);

  // Fetches the square's point-light grid once, then answers whether one
  // of the lights the main view saw reaches the object's box.
  bool PointLightsReach(const Obb& box, const float* model);

  // Keeps a copy of both streams and uploads them; true when the GPU
  // geometry exists afterwards.
  bool UploadStreams(std::vector<uint8_t> vertexRecords, std::vector<uint8_t> positionRecords);
  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override;

  // Whether either vertex stream holds data.
  bool HasGeometry() const { return geometry.bufferA.name != 0 || geometry.bufferB.name != 0; }
  const std::vector<int32_t>& CurrentGroupList() const { return groupLists[listSelector != 0 ? 1 : 0]; }

  int32_t viewportMapId = -1;
  SharedRef<MaterialLease> atlas;  // the material atlas the ground samples (empty: none)
  float atlasGridSize = 0.0f;
  int32_t level = 0;
  std::unordered_map<int32_t, GeometryGroupRange> groups;
  // The whole vertex range as runs, for a draw without a group list (empty:
  // no triangle of one material, the range is drawn in one).
  std::vector<GeometryGroupRange> runs;
  std::vector<int32_t> groupLists[2];
  uint8_t listSelector = 0;
  int32_t triangleCount = 0;
  const float* modelMatrix = nullptr;
  const float* fade = nullptr;
  float ambient[7][4] = {};
  SceneGeometry geometry;
  // The lit material (pass 3) without the sun's shadow lookups, drawn in its
  // place while the shadow atlas holds no caster: every lookup would read
  // "fully lit", so the frame is the same without the filter taps.
  MaterialSlot unshadowed;
  // The same two lit materials for the single-material triangles.
  MaterialSlot single;
  MaterialSlot singleUnshadowed;
  // Each of the four lit materials above (the lit, unshadowed, single and
  // single unshadowed slots, in that order) without the point lights, for
  // the stretches of triangles no light reaches: a light adds exactly
  // nothing beyond its range, so they draw the same without the loop.
  MaterialSlot unlitByPoints[4];
  // Square-local bounds in the records' units of each stretch of
  // kChunkTriangles triangles in vertex order.
  static constexpr int32_t kChunkTriangles = 32;
  std::vector<Aabb> chunkBounds;
  // Square-local bounds in the records' units of runs of triangles in
  // vertex order, each at most kCasterBoxSpan units across in x and z
  // (wider only for a single triangle), for the sun shadow's casters.
  static constexpr float kCasterBoxSpan = 1024.0f;
  std::vector<Aabb> casterBounds;
  // Triangles the last lit draw drew with a twin without the point lights,
  // and with one without the sun's shadows (no caster's shadow reaches
  // them while the atlas holds casters elsewhere).
  int32_t trianglesNoLightReached = 0;
  int32_t trianglesNoShadowReached = 0;
  // The point-light grid of the square the object stands in, fetched at
  // its model matrix's translation each time the view asks for point
  // lighting (empty: none yet, or the square has none).
  SharedRef<PointLightIndicesBlock> pointLights;
  // The depth the lit pass last wrote the object's whole shape into: the
  // depth texture, the scene frame, the matrix, the group list and the
  // raster state it was drawn with. The occlusion pass, drawing the same
  // shape onto that same depth in that frame, would change no texel.
  struct DepthWritten {
    const GlTexture* depth = nullptr;
    uint32_t frame = 0;
    float matrix[16] = {};
    uint8_t listSelector = 0;
    RasterState raster;
  };
  DepthWritten depthWritten;

 private:
  std::vector<uint8_t> keptVertices_;
  std::vector<uint8_t> keptPositions_;
};

class GeometryDrawRecord final : public DrawItem {
 public:
  static constexpr int32_t kPoolSlots = 256;

  // A filled record, from the pool while it has room, else the heap.
  static GeometryDrawRecord* Acquire(SceneGeometryObject& owner, const Obb& box, float depth,
                                     const VertexInputBinding& vertices);
  void Release() override;
  void Draw(const QueueDrawArguments& arguments) override;
  bool OcclusionBounds(Obb& box) const override {
    box = orientedBox;
    return true;
  }
  // The boxes of the object's runs of triangles (casterBounds), placed.
  bool DrawnBoxes(std::vector<Obb>& boxes) const override;
  float SortDepth() const override { return depth; }

  Obb orientedBox;
  uint32_t flags = 0;
  float depth = 0.0f;
  float matrix[16] = {};
  float fade = 0.0f;
  SceneGeometryObject* owner = nullptr;
  VertexInputBinding vertices;

 private:
  // Draws the ranges (or, `whole`, the object's whole range) with `slot`.
  void DrawWith(MaterialSlot& slot, const QueueDrawArguments& arguments, const std::vector<int32_t>& firsts,
                const std::vector<int32_t>& counts, bool whole);
};

// Records of the pool in use now.
int32_t GeometryDrawRecordsInUse();

// The texture-animation clock brought into [0, 65535).
float WrapTextureAnimationTime(float seconds);

}  // namespace hlx
