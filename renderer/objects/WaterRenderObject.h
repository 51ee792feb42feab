// WaterRenderObject and WaterDrawRecord: one water body of a map square as
// a scene render object, and the record that draws it in one pass.
//
// The object keeps the body's triangles (16-bit indices, 16-byte water
// vertices) on the CPU and in its own index and vertex buffers, the water
// parameters of its definition, the four water textures its GPU part asks
// the texture manager for (flow maps 1 and 2, foam, mask), and one material
// slot per pass id. It takes part in passes 1 (drawn in pass 5, the
// reflection view's clipped water), 3 (forward), 4 (minimap) and 6
// (caustics). Submission files one pooled WaterDrawRecord per pass into the
// view's draw lists; the record draws the indexed triangles with the slot's
// program once that program is ready.
//
// The CPU lists stay with the object, so a device reset gives its buffers
// back (phase 0) and makes them again from the lists (phase 1): buffers of
// the lost GL context would name nothing, or another holder's buffer.
//
// Objects come from a fixed pool of 196 (the heap beyond, freed to the heap);
// records from a pool of 256 per frame (the heap beyond). The pools of
// objects take their own lock only to hand out a slot; submission and
// drawing run on the frame-recording (main) thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/SharedRef.h"
#include "core/math/Matrix.h"
#include "core/math/Obb.h"
#include "model/draw/DrawQueueTable.h"
#include "render/pipeline/PipelineState.h"
#include "render/resources/DeviceResource.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/VertexLayout.h"
#include "renderer/objects/SceneRenderObject.h"
#include "world/mapsquare/TerrainMesh.h"

namespace hlx {

class GlTexture;
class SceneRenderer;
class TextureManager;

// What a water body's definition says of it. Material indices select
// entries of the renderer's material table (-1: none): the two size
// entries, then flow map 1, flow map 2, foam and mask.
struct WaterDefinition {
  static constexpr int32_t kSizeU = 0, kSizeV = 1, kFlow1 = 2, kFlow2 = 3, kFoam = 4, kMask = 5;

  float positionX = 0.0f;
  float positionY = 0.0f;
  int32_t positionZ = 0;
  float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
  int32_t materials[6] = {-1, -1, -1, -1, -1, -1};
  float tilingU = 1.0f, tilingV = 1.0f;
  float foamScale = 0.0f;
  float foamDepth = 0.0f;
  float normalBrdf[3] = {0.0f, 0.0f, 0.0f};
  uint32_t colours[2] = {0, 0};  // packed 32-bit
  float angle = 0.0f;
};

// The local bounds of a body: minimum, maximum and radius (-1: not computed).
struct WaterBounds {
  float min[3] = {0, 0, 0};
  float max[3] = {0, 0, 0};
  float radius = -1.0f;
};

// The renderer's material table as water reads it: the size value of a
// material entry (an index past the table or naming no entry answers the
// table's default entry) and the entry's texture, asked of the texture
// manager. Implemented by the client over its material table and texture
// manager; main thread.
class WaterMaterialSource {
 public:
  virtual ~WaterMaterialSource() = default;
  virtual float MaterialSize(int32_t index) = 0;
  // The entry's texture once the texture manager has it; null while it loads.
  virtual GlTexture* MaterialTexture(int32_t index) = 0;
};

class WaterRenderObject final : public SceneRenderObject, public NodeRenderObject, public DeviceResource {
 public:
  static constexpr int32_t kCategory = 1;
  static constexpr int32_t kPoolSlots = 196;
  static constexpr uint32_t kPassMask = (1u << 1) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6);
  static constexpr float kExtinctionStrength = 0.0002f;
  static constexpr float kMinimapLift = 100.0f;
  // The water texture bound by each of the four slots, in draw order.
  static constexpr int32_t kTextureMaterials[4] = {WaterDefinition::kFlow1, WaterDefinition::kFlow2,
                                                   WaterDefinition::kFoam, WaterDefinition::kMask};

  // A new object (pool slot first) over the caller's lists, which end up
  // empty; `matrix` is the owner's model matrix (null: identity), kept by
  // pointer. `materials` may be null (no water textures).
  static SharedRef<WaterRenderObject> Create(WaterMaterialSource* materials, const WaterBounds& bounds,
                                                   uint8_t enabled, const WaterDefinition& definition,
                                                   std::vector<uint16_t>& indices, std::vector<WaterVertex>& vertices,
                                                   const float* matrix);
  // Live objects in the pool (not counting heap ones).
  static int32_t PooledCount();
  // Whether an object sits in a pool slot (false: it came from the heap).
  static bool IsPooled(const WaterRenderObject* object);

  WaterRenderObject() : DeviceResource(kCategory) {}
  ~WaterRenderObject() override;

  // The index and vertex buffers and the vertex input over them.
  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override;

  void Submit(DrawQueueTable& drawLists, SceneRenderer& renderer, const RenderView& view,
              EffectDefineSet& defines) override;
  // The body's node drawing it: submits into the renderer's sink.
  void Draw(RenderObjectDrawSink& sink) override;
  // Rewrites the slot's requested mask for the view, prepares its program
  // and answers the key for a sub-list of `sortKind`.
  uint64_t ComposeKey(uint32_t sortKind, MaterialSlot& slot, SceneRenderer& renderer, EffectDefineSet& defines,
                      float depth);
  // Asks for the four water textures; true when every one asked for is there.
  bool TexturesReady();

  // The water vertex layout (position and depth, colour, flow); filled where
  // it is empty (the scene renderer empties it when it goes). Main thread.
  static const VertexLayout& Layout();
  static VertexLayout* FillLayout();

  WaterMaterialSource* materialSource = nullptr;
  WaterDefinition definition;
  float flowScale[4] = {0.0f, 0.0f, -1.0f, -1.0f};
  float tick = 0.0f, fade = -1.0f, foamScale = 0.0f, foamDepth = 0.0f;
  float normalBrdf[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // phase, then the definition's three
  float colours[2][4] = {};
  float angleTurns = 0.0f;
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  uint8_t enabled = 0;
  int64_t groupId = -1;
  const float* modelMatrix = nullptr;
  GlTexture* textures[4] = {nullptr, nullptr, nullptr, nullptr};
  std::vector<uint16_t> indices;
  std::vector<WaterVertex> vertices;
  int32_t indexBytes = 0;
  IndexBuffer indexBuffer{};
  VertexBuffer vertexBuffer{};
  VertexInputState vertexInput;

 private:
  void Build(WaterMaterialSource* materials, const WaterBounds& bounds, uint8_t enabledByte,
             const WaterDefinition& def, std::vector<uint16_t>& indexList, std::vector<WaterVertex>& vertexList,
             const float* matrix);
  // Makes the buffers from the kept lists; a failed buffer leaves the
  // object without triangles to draw.
  void UploadBuffers();
};

class WaterDrawRecord final : public DrawItem {
 public:
  static constexpr int32_t kPoolSlots = 256;
  static WaterDrawRecord* Acquire();
  void Release() override;
  void Draw(const QueueDrawArguments& arguments) override;
  bool OcclusionBounds(Obb& box) const override {
    box = bounds;
    return true;
  }
  float SortDepth() const override { return depth; }

  Obb bounds;
  uint32_t flags = 0;
  float depth = 0.0f;
  Matrix matrix;
  WaterRenderObject* owner = nullptr;
};

}  // namespace hlx
