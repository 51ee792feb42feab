// SkyBoxRenderObject and SkyBoxDrawRecord: the sky box as a render object of
// the scene renderer, with up to two sky-box maps blended over a transition
// window and up to two sky models, and the record it files for each main
// pass of a view.
//
// The lighting subsystem creates and caches the objects and hands out shared
// references; an object shares its maps and sky models and owns its
// draw-state block. Records come from a pool of 64 (then the heap) and live
// for one frame in their queue; they point at their object, which the cache
// keeps alive for the frame. Submission runs on the recording thread; the
// record pool takes no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/draw/DrawQueueTable.h"
#include "model/draw/MeshDrawFields.h"
#include "model/mesh/GpuBufferSet.h"

namespace hlx {

class GlTexture;
class RenderModel;
class SceneDrawHost;
class SkyBoxRenderObject;
struct FeatureSet;
struct RenderView;

class SkyBoxDrawRecord final : public DrawItem {
 public:
  static constexpr int32_t kPoolSlots = 64;
  static SkyBoxDrawRecord* Acquire();
  void Release() override;
  void Draw(const QueueDrawArguments& arguments) override;

  SkyBoxRenderObject* object = nullptr;
  uint32_t headerValue = 0;
  float fraction = 0.0f;  // "uSkyBoxInterpolant" of the sky-box draw
};

class SkyBoxRenderObject {
 public:
  static constexpr uint32_t kMaxSkyMeshes = 32;
  static constexpr uint64_t kEarlyKey = 0x0100000000FF0000ull;
  static constexpr uint64_t kLateKey = 0x0800000000FF0000ull;
  // Features a sky model never draws with (word 1).
  static constexpr uint64_t kSkyModelWord1Mask = 0xFFFEDBBFEAB7BF7Full;

  SkyBoxRenderObject();
  virtual ~SkyBoxRenderObject();
  SkyBoxRenderObject(const SkyBoxRenderObject&) = delete;
  SkyBoxRenderObject& operator=(const SkyBoxRenderObject&) = delete;

  void Submit(DrawQueueTable& queues, SceneDrawHost& renderer, const RenderView& view, const FeatureSet& features);
  void PrepareSkyModel(SceneDrawHost& renderer, const RenderView& view, const FeatureSet& features,
                       const std::shared_ptr<RenderModel>& model);

  uint32_t headerValue = 0;
  uint32_t flags = 0;
  // The sky cube texture id the global environment map follows (-1: none;
  // no environment names a sky cube, so the map shows its cleared faces).
  int32_t cubeId = -1;
  uint64_t transitionStart = 0;
  uint64_t transitionEnd = 0;
  GpuBufferSet drawState;
  std::shared_ptr<GlTexture> maps[2];
  std::shared_ptr<RenderModel> models[2];
  std::vector<int32_t> meshIndices[2];  // at most kMaxSkyMeshes each
  // Where the quad meshes of each sky model are drawn: around the camera of
  // the view being drawn, with the model's fade. The sky models are the
  // object's own, so their quad meshes point here while they are drawn.
  QuadMeshNode quadNodes[2];
  std::shared_ptr<void> furtherReference;
  float exposure = 0.0f;
};

}  // namespace hlx
