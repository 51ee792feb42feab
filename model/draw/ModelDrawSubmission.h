// BatchDrawItem, ModelDrawItem, GpuQueryList, ModelDrawFields and
// the helpers of model draw submission (view bounds, LOD selection, item
// preparation).
//
// RenderModel::Draw and RenderModel::DrawBatch (declared with the model)
// turn a model into draw items filed with sort keys into the view's
// DrawQueueTable; they issue no GL call except the creation of the model's
// GPU query sets, which goes through the host's render context. Items come
// from static pools (4096 batch items for triangle meshes, 512 model items
// for quad meshes, then the heap) and are owned by their queue until
// released. A record borrows its
// mesh and part filter: both outlive the frame's queues; it copies its owner
// model's transform, tint, fade, ambient light and highlight, which the next
// node sharing the model overwrites before the queues are drawn. The model owns its
// query list; its sets are deleted through the render context when the
// list shrinks to nothing or the model goes away.
//
// Threads: the recording (main) thread; a query set's mutex guards its names
// against a render thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/Matrix.h"
#include "core/math/Obb.h"
#include "model/draw/DrawQueueTable.h"
#include "model/draw/MeshDrawFields.h"
#include "render/gl/RenderContext.h"

namespace hlx {

class MeshRenderable;
class BillboardRenderable;
struct RenderView;

class BatchDrawItem final : public DrawItem {
 public:
  static constexpr int32_t kPoolSlots = 4096;
  static BatchDrawItem* Create(const Obb& box, float nearest, const std::vector<PartFilterEntry>* partFilter,
                                  int32_t lod, MeshRenderable* mesh);
  void Release() override;
  void Draw(const QueueDrawArguments& arguments) override;
  bool OcclusionBounds(Obb& out) const override {
    out = box;
    return true;
  }
  float SortDepth() const override { return nearest; }

  Obb box;
  float nearest = 0.0f;
  const std::vector<PartFilterEntry>* partFilter = nullptr;
  int32_t lod = 0;
  MeshRenderable* mesh = nullptr;
  uint8_t firstRecord = 0;
  GpuQuerySet* querySet = nullptr;
  uint8_t hasQuery = 0;
  // What the owner model held when the record was made: the record's own
  // place, look, fade, light and highlight. One model is submitted by every
  // node that shares it (players of one look, NPCs of one definition, items
  // and locations of one model), each with its own transform, the light of
  // the square it stands in and its own outline, and the draws run after
  // all of them have submitted.
  Matrix world;
  float position[3] = {0.0f, 0.0f, 0.0f};
  float tint[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float fade = 0.0f;
  float ambient[7][4] = {};
  float highlightColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float highlightMode = 0.0f;
};

class ModelDrawItem final : public DrawItem {
 public:
  static constexpr int32_t kPoolSlots = 512;
  static ModelDrawItem* Create(uint32_t tag, float depth, const std::vector<PartFilterEntry>* partFilter,
                                      BillboardRenderable* mesh);
  void Release() override;
  void Draw(const QueueDrawArguments& arguments) override;
  float SortDepth() const override { return depth; }

  uint32_t tag = 0;
  float depth = 0.0f;
  const std::vector<PartFilterEntry>* partFilter = nullptr;
  BillboardRenderable* mesh = nullptr;
};

// The per-mesh GPU query sets of a model that the scene renderer measures.
class GpuQueryList {
 public:
  static constexpr uint32_t kQueryTargets[4] = {0x8C2F, 0x8914, 0x88BF, 0x8E28};

  explicit GpuQueryList(uint32_t type) : queryType(type) {}
  ~GpuQueryList();
  GpuQueryList(const GpuQueryList&) = delete;
  GpuQueryList& operator=(const GpuQueryList&) = delete;

  // Grows to `count` sets, recording a creation command for each new one;
  // a type outside 0 to 3 empties the list instead. Never shrinks.
  void Grow(size_t count, RenderContext* context);
  // Deletes every set's queries through `context` (the main context when
  // null) and empties the list.
  void ReleaseAll(RenderContext* context);

  uint32_t queryType = 0;
  std::vector<std::unique_ptr<GpuQuerySet>> sets;
  uint32_t creationCommands = 0;  // creation commands recorded so far
};

// What a model carries for drawing.
struct ModelDrawFields {
  float fade = 0.0f;  // negative: fading, drawn as translucent
  float tint[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float position[3] = {0.0f, 0.0f, 0.0f};
  Matrix world;
  // The node the model's own quad meshes draw at (its world matrix, fade
  // and ambient lighting), refreshed by every Draw; a quad mesh that another
  // object places (the sky's) names that object's node instead.
  QuadMeshNode quadNode;
  std::unique_ptr<GpuQueryList> queries;
  // Scenery the canopy cutout may cut around the local player (set by the
  // locations as they submit; actors never cut themselves).
  bool canopyCut = false;
};

// One row of LOD tuning.
struct LodTuning {
  float distanceStart;
  float distanceRatio;
  float sizeThreshold;
  float sizeRatio;
  bool invert;
  float blendWeight;
  int32_t bias;
};
extern const LodTuning kLodTuning[3];

// The view bounds of a mesh (or of the whole model).
struct MeshViewBounds {
  float nearestRaw = 0.0f;
  float nearest = 0.0f;
  float distanceSquared = 0.0f;
  Obb box;
};
MeshViewBounds ComputeViewBounds(const MeshRenderable& mesh, bool wholeModel, const RenderView& view);
// The level one tuning row gives for a mesh of `count` levels, its box
// nearest view depth `nearestRaw` and its oriented box.
int32_t ComputeLodLevel(const LodTuning& tuning, int32_t count, float nearestRaw, const Obb& box,
                        const RenderView& view);

}  // namespace hlx
