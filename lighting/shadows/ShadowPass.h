// ShadowPass: one sun-shadow cascade. It fits the cascade's light view and
// orthographic projection around a slice of the main camera's depth range,
// tightens the projection around the casters and receivers of the frame,
// draws the casters into its region of the shadow-map atlas and, once per
// frame, schedules the receiver depth grid of its cascade on the renderer's
// shadow thread pool, taking the previous frame's grid for its own draw.
//
// Four exist (cascades 0 .. 3), owned by the ShadowMapAtlas, which writes
// their regions. The renderer decides per frame which cascades are redrawn:
// for those it calls FitFrustum, sets redraw, clear-first and the main camera
// and adds the pass to the shadow view; then Prepare, Begin and Execute run
// while that view is drawn. The renderer's occlusion passes, its frame number
// and its thread pool, and the drawing of the caster lists, are reached
// through ShadowPassHost and ShadowListDrawer.
//
// Threads: everything here runs on the main thread except the grid tasks,
// which write only the buffer whose index they captured. A buffer gets a new
// task only after its previous one has finished (its future is waited on
// first), and the destructor waits for both.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <future>

#include "core/math/CameraMatrices.h"
#include "core/math/Frustum.h"
#include "core/math/Matrix.h"
#include "core/math/Obb.h"
#include "core/math/Vector.h"
#include "lighting/shadows/ReceiverDepthGrid.h"
#include "render/gl/GlStateCache.h"

namespace hlx {

class RenderContext;
struct ViewTransformsImage;
class RenderTarget;
class ShadowMapAtlas;
class ThreadPool;

// One of the renderer's occlusion passes as the shadow passes read it.
class ShadowOcclusionSource {
 public:
  virtual ~ShadowOcclusionSource() = default;
  // Enabled, enough batches, the view asks for occlusion, rendering on and a
  // read-back target present.
  virtual bool IsActive() const = 0;
  virtual uint32_t AveragedDrawCount() const = 0;
  // Global frame number of the last completed depth read-back.
  virtual uint32_t LastReadbackFrame() const = 0;
  virtual uint32_t ReadbackWidth() const = 0;
  virtual uint32_t ReadbackHeight() const = 0;
  // Width x height depths, row 0 first, stored as 1 - window depth.
  virtual const float* ReadbackDepths() const = 0;
};

// What a shadow pass needs of the renderer that runs it.
class ShadowPassHost {
 public:
  virtual ~ShadowPassHost() = default;
  virtual ShadowOcclusionSource& PrimaryOcclusion() = 0;    // the occlusion depth pass
  virtual ShadowOcclusionSource& SecondaryOcclusion() = 0;  // the second read-back pass
  virtual uint32_t FrameNumber() const = 0;
  virtual ThreadPool& ShadowThreadPool() = 0;
};

// Draws one draw list of the pass into the bound atlas region.
class ShadowListDrawer {
 public:
  virtual ~ShadowListDrawer() = default;
  // useGrid: the items may be tested against the pass's receiver grid.
  virtual void DrawList(int32_t listIndex, const RasterState& raster, const BlendState& blend,
                        const DepthStencilState& depth, bool useGrid) = 0;
};

// A draw item as the projection fit sees it: its oriented box in world
// space and its flags (bit 0 caster, bit 1 receiver).
struct ShadowDrawItem {
  Obb box;
  uint32_t flags = 0;
};

// Light-space box, w kept at 1.
struct ShadowBox {
  float min[4] = {0, 0, 0, 1};
  float max[4] = {0, 0, 0, 1};
};

// The bounding sphere of a slice: world centre and radius.
struct ShadowSphere {
  Vector3 centre;
  float radius = 0.0f;
};

// Orthographic projection (row-vector convention) mapping the box to x, y in
// -1 .. 1 and depth to 0 .. 1 (depthRangeFlag 0) or -1 .. 1 (otherwise), with
// the near bound moved by nearExtension.
Matrix ShadowOrthographic(const ShadowBox& box, float nearExtension, int32_t depthRangeFlag);
// Moves the projection's translation so that the world origin falls on a
// whole texel of a region of `regionSize` texels (drawable width size - 2).
void SnapShadowProjection(Matrix& projection, const Matrix& view, int32_t regionSize);
// Light view looking from eye along the unit direction, with the given up.
Matrix ShadowLookAt(const Vector3& eye, const Vector3& direction, const Vector3& up);
// The camera record of a view and projection: position from the inverse
// view, view-projection = view x projection.
void SetCameraRecord(CameraMatrices& record, const Matrix& view, const Matrix& projection);

class ShadowPass {
 public:
  static constexpr int32_t kDrawLists = 10;

  ShadowPass(int32_t cascadeIndex, ShadowMapAtlas& atlas);
  ~ShadowPass();
  ShadowPass(const ShadowPass&) = delete;
  ShadowPass& operator=(const ShadowPass&) = delete;

  // Fits the cascade around the slice [nearDepth, farDepth] of the camera's
  // view-space depth, the sun looking along lightView's third column.
  void FitFrustum(const CameraMatrices& camera, const Matrix& lightView, float nearDepth, float farDepth);
  // Tightens the stored box around the frame's casters and receivers by the
  // cascade's fit mode, builds the projection, snaps it to texels and sets
  // the cascade camera's projection and view-projection.
  void FitProjection(const ShadowDrawItem* items, size_t count);

  // Once per frame for the view the pass is drawn in.
  void Prepare(ShadowPassHost& host, const Matrix& viewViewProjection, bool viewAsksOcclusion);
  // Binds the atlas region (clearing it first when asked), fits the
  // projection and fills the view transforms of the cascade camera.
  void Begin(RenderContext& context, RenderTarget* atlasTarget, const ShadowDrawItem* items, size_t count);
  // The view transforms of the cascade camera for the shadow view's
  // "ViewTransforms" buffer (the caller uploads the 224 bytes).
  void FillViewTransforms(ViewTransformsImage& image) const;
  // Draws the caster lists: list 0 with front faces culled, lists 1, 5 and 2
  // without culling; depth only when the atlas has a depth texture.
  void Execute(ShadowListDrawer& drawer, bool hasDepthTextures) const;

  // False only when the receiver grid taken this frame proves that the
  // world box lies beyond every visible receiver under it (farther from the
  // sun), so it shades nothing visible. A box not wholly in front of the
  // grid's view or outside its region is kept.
  bool ReceiverGridKeeps(const Obb& box) const;

  int32_t CascadeIndex() const { return cascadeIndex_; }
  ShadowMapAtlas& Atlas() const { return atlas_; }
  // Waits for both grid tasks (the pass is about to change hands or go).
  void WaitForTasks();

  float nearDistance = 0.0f;
  float farDistance = 0.0f;
  ShadowBox box;
  CameraMatrices camera;
  Obb volume;  // world-space cascade volume, for the debug view
  ShadowSphere sphere;
  Viewport viewport;
  Frustum frustum;
  const CameraMatrices* mainCamera = nullptr;
  std::array<ReceiverGridBuffer, 2> gridBuffers{};
  uint32_t bufferIndex = 0;
  std::array<std::future<void>, 2> results;
  std::array<bool, 2> pending{false, false};
  std::atomic<int32_t> kernelSize{3};
  bool redraw = false;
  bool clearFirst = false;
  // The region's colour is read (the depth itself without depth textures, the
  // translucency with translucent shadows): only then does its clear clear
  // the colour too, as the whole atlas's clear does.
  bool colourRead = true;
  int32_t regionClears = 0;  // region clears Begin has made (a region holding the cleared values is not)
  bool receiverCulling = true;
  bool gridInUse = false;
  // Render-pass fields the scheduling reads and the draw step uses.
  bool enabled = false;
  bool enoughBatches = true;
  std::array<float, kReceiverGridCells> receiverGrid{};
  float gridMinimum = 0.0f;
  // The cascade view each buffer's grid was laid over, and the one of the
  // grid taken this frame (what ReceiverGridKeeps projects boxes with).
  std::array<Matrix, 2> gridViewProjections{};
  Matrix receiverGridViewProjection;
  uint32_t drawCounts[3] = {0, 0, 0};
  uint32_t drawAverages[3] = {0, 0, 0};
  int32_t frameCounter = 0;
  // The view transforms of the cascade camera: z-buffer parameters.
  float zBufferParams[4] = {0, 0, 0, 0};

 private:
  int32_t cascadeIndex_;
  ShadowMapAtlas& atlas_;
};

}  // namespace hlx
