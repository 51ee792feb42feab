// ShadowMapAtlas: the one texture into which every sun-shadow cascade is
// drawn, a 2 x 2 grid of C x C regions (side 2C), with the raster states,
// samplers and per-cascade texture matrices that the cascades share, and the
// four cascade passes.
//
// A device resource: it gives its render target back when the device goes
// and builds the same target again when it returns. The target comes from
// the renderer's GlobalRTManager under the name "ShadowMapAtlas": a depth
// texture of 16, 24 or 32 bits with a one-channel translucency colour
// texture when the device has depth textures, else one RGBA8 texture that
// receives the depth as colour. Region k leaves its outermost texel ring
// undrawn, so filtering at a region's edge never reads a neighbour.
//
// Main thread only. The raster states may still be named by commands
// recorded for the render thread: they are marked in use before a rewrite.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/Aabb.h"
#include "core/math/Matrix.h"
#include "lighting/shadows/ShadowPass.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "render/gl/GlStateCache.h"
#include "render/resources/DeviceResource.h"
#include "render/textures/GlTexture.h"

namespace hlx {

class GlobalRTManager;
class RenderTarget;

class ShadowMapAtlas : public DeviceResource, public ShadowAtlasHost {
 public:
  static constexpr int32_t kCascades = 4;
  static constexpr const char* kTargetName = "ShadowMapAtlas";

  explicit ShadowMapAtlas(GlobalRTManager& targets);
  ~ShadowMapAtlas() override;

  // Rebuilds raster states, samplers, the render target of side x side and
  // the pass regions; true when a target was obtained.
  bool Configure(int32_t side, int32_t depthBits);
  // Gives the render target back.
  void Release();
  void ReleaseGpuObjects() override { Release(); }
  // 0: Release; 1: Configure with the stored side and depth bits.
  void OnDeviceReset(int32_t phase) override;

  // A quality level's settings and atlas geometry: the target rebuilt, the
  // settings copied (cascade count within 1 .. 4) and the texture matrices
  // set when that succeeded (released again otherwise), the receiver-grid
  // kernels of the passes set and the passes up to the cascade count
  // enabled. True when the target exists.
  bool RebuildShadowAtlas(const ShadowSettings& requested, const ShadowAtlasSize& size) override;
  GlTexture* ShadowMapTexture() override { return DepthTexture(); }
  GlTexture* ShadowTranslucencyTexture() override;

  // Texture matrix k maps cascade k's clip x, y in -1 .. 1 onto the drawable
  // interior of its region and adds its depth offset.
  void UpdateCascadeTextureMatrices(const float depthOffsets[kCascades]);

  ShadowPass& Pass(int32_t cascade) { return *passes_[static_cast<size_t>(cascade)]; }
  const ShadowPass& Pass(int32_t cascade) const { return *passes_[static_cast<size_t>(cascade)]; }
  const std::shared_ptr<RenderTarget>& Target() const { return target_; }
  // The texture the shaders sample for depth (the colour texture without
  // depth textures); null without a target.
  GlTexture* DepthTexture() const;

  // Column-major, translation in elements 12 .. 14.
  std::array<Matrix, kCascades> textureMatrices{};
  std::array<RasterState, kCascades> rasterStates{};
  SamplerState depthSampler;
  SamplerState translucencySampler;
  int32_t side = 0;
  float inverseSide = 0.0f;
  int32_t depthBits = 0;
  int32_t regionSize = 0;
  int32_t cascadeCount = 0;
  ShadowSettings settings;
  // Added to the near bound of a cascade's light-space box before its
  // projection is built, so casters just in front of the slice still cast.
  float nearBoundExtension = 0.0f;
  // 0: the fitted cascade projections map depth to 0 .. 1; otherwise to -1 .. 1.
  int32_t depthRangeFlag = 0;

  // What the atlas holds, for receivers that may skip sampling an atlas in
  // which every texel reads "fully lit". A whole clear of a compared depth
  // texture (less-or-equal against the far plane) makes the depth lit, and
  // of the translucency colour with it the colour too; a caster drawn into a
  // cascade fills it until that cascade's region is cleared again. A new
  // target holds unknown texels until its first whole clear.
  void NoteWholeClear(bool depthLit, bool translucencyLit);
  void NoteCascadeCleared(int32_t cascade);
  void NoteCastersDrawn(int32_t cascade);
  // The same, where the casters drawn are known by their boxes: the atlas
  // keeps which cells of a 64 x 64 grid over the cascade's clip x, y (-1 .. 1
  // spans the region's drawable interior) they cover under the
  // view-projection they were drawn with, widened by CasterShadowReach's
  // reach, for CasterShadowReach. Casters noted without boxes, or under
  // another view-projection than the ones the region holds, leave the
  // cascade's casters unknown until its next clear.
  void NoteCastersDrawn(int32_t cascade, const Matrix& viewProjection, const std::vector<Obb>& boxes);
  // True while every texel a receiver can sample reads "fully lit" (the
  // translucency colour too when the receiver reads it).
  bool HoldsNoCaster(bool translucencyRead) const {
    return depthLit_ && castersHeld_ == 0 && (!translucencyRead || translucencyLit_);
  }
  // A region clear writes the far plane into a cascade's depth and, where
  // the colour is read, (1, 0, 0, 0) into its colour. Once a clear has left
  // them so and no caster has been drawn there since, the region already
  // holds what another clear would write; `NoteRegionCleared` records a
  // cascade's clear of its depth and, with `colour`, of its colour.
  void NoteRegionCleared(int32_t cascade, bool colour);
  bool RegionHoldsClearValues(int32_t cascade, bool hasDepth, bool hasColour) const;

 private:
  void MarkRasterStatesInUse();
  void WriteRegions();

  GlobalRTManager& targets_;
  std::shared_ptr<RenderTarget> target_;
  bool depthLit_ = false;        // the last whole clear left every depth texel "fully lit"
  bool translucencyLit_ = false;  // and every translucency texel
  uint32_t castersHeld_ = 0;      // bit k: cascade k's region holds casters
  // Where cascade k's region holds casters, since its last clear.
  struct CasterCells {
    bool known = true;  // every caster drawn there is in the cells
    bool any = false;
    Matrix viewProjection;
    std::array<uint64_t, 64> rows{};  // bit x of row y: cell (x, y), y from clip y -1
  };
  std::array<CasterCells, kCascades> casterCells_;
  void ForgetCasters(uint32_t cascades);
  friend class CasterShadowReach;
  uint32_t clearDepthRegions_ = 0;   // bit k: cascade k's depth holds the far plane
  uint32_t clearColourRegions_ = 0;  // bit k: cascade k's colour holds (1, 0, 0, 0)
  std::array<std::unique_ptr<ShadowPass>, kCascades> passes_;
};

// Whether the ground inside a box may read, in the atlas as it holds it
// now, a texel that a caster wrote: where it cannot, every lookup of its
// sun shadow reads "fully lit", as HoldsNoCaster says for the whole atlas.
// Made once for the boxes of one placement, it tests each box's clip
// rectangle in every cascade holding casters, clamped into the region as
// the lookups clamp their points, against the cells the casters cover. A
// box is taken widened by `widen` units, and the casters' cells by
// kReachTexels: the farthest texel a shadow filter reads from its point,
// the point itself clamped up to the region's edge and the texels a
// caster's triangle covers beyond its box, with room to spare.
class CasterShadowReach {
 public:
  static constexpr float kReachTexels = 8.0f;
  static constexpr int32_t kCells = 64;  // the bits of a row of the atlas's cells

  // `placement`: the boxes' model matrix, row vectors as Matrix (null:
  // identity).
  CasterShadowReach(const ShadowMapAtlas& atlas, const float* placement, bool translucencyRead, float widen);
  // False when the atlas gives no box apart (its texels away from the
  // casters are not known to read lit, or a cascade's casters are not all
  // known): then every box is reached.
  bool Known() const { return known_; }
  // Whether no caster can darken a receiver in `box` (Known only).
  bool Unreached(const Aabb& box) const;
  // The cells a clip rectangle (x0, y0, x1, y1) covers once clamped into
  // the region, as first and last column and row; false when it is not a
  // rectangle of finite numbers.
  static bool Cells(const float rect[4], int32_t cells[4]);
  // The bits of a row those cells take.
  static uint64_t RowMask(const int32_t cells[4]);
  // Whether the view keeps w at 1, so that a box's clip bounds are its
  // placed bounds (a cascade's orthographic view).
  static bool Orthographic(const Matrix& m);

 private:
  struct Cascade {
    Matrix placed;  // placement x view-projection
    const std::array<uint64_t, 64>* rows = nullptr;
  };

  bool known_ = false;
  float widen_ = 0.0f;
  // The cascades holding casters; made once a draw, so kept off the heap.
  std::array<Cascade, ShadowMapAtlas::kCascades> cascades_{};
  int32_t cascadeCount_ = 0;
};

class EffectDefineSet;

// Makes the atlas for the scene's feature blocks and hands it to their
// sun-shadow block (which then rebuilds it whenever the shadow quality
// changes). The caller keeps the atlas for as long as the blocks live; null
// when the set has no sun-shadow block.
std::unique_ptr<ShadowMapAtlas> AttachShadowMapAtlas(EffectDefineSet& blocks, GlobalRTManager& targets);

}  // namespace hlx
