/*
 * Keeps one texture split into four cascade regions, with the states, samplers and matrices that
 * go with it, and remembers what the regions hold. Configure builds target and regions;
 * RebuildShadowAtlas wraps it for new settings, and OnDeviceReset repeats it with the stored side
 * and depth bits. The Note methods record clears and drawn casters as bit masks and as cells per
 * cascade. RegionHoldsClearValues reads those records to spare a clear, CasterShadowReach to tell
 * whether a box can meet a shadow. Where the records are incomplete, the answer is the costlier
 * one: clear again, or count the box as reached.
 */
#include "lighting/shadows/ShadowMapAtlas.h"

#include <algorithm>
#include <cmath>

#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/UniformBlock.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"

namespace hlx {
namespace {

constexpr uint32_t kGlFillMode = 0x1B02;
// Entry k becomes the cull face of rasterStates[k]. ShadowPass::Execute picks a raster state by
// draw list, not by cascade, so the index here has nothing to do with the cascade number.
constexpr uint32_t kCullModes[ShadowMapAtlas::kCascades] = {0, 1028, 1029, 1032};
constexpr uint32_t kGlLequal = 0x0203;
constexpr int kFormatRgba8 = 7;
constexpr int kFormatDepth32 = 12;
constexpr int kFormatDepth24 = 15;
constexpr int kFormatRgb565 = 18;
constexpr int kFormatDepth16 = 22;
constexpr int kFormatR8 = 23;
// Centres in texture coordinates, in the order WriteRegions lays the regions out: bit 0 of k picks
// the column, bit 1 the row. The two must change together.
constexpr float kRegionCentres[ShadowMapAtlas::kCascades][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f},
                                                                {0.75f, 0.75f}};

const GpuCapabilities& Capabilities() {
  // A static instance, so the reference returned without a device stays valid after the call.
  static const GpuCapabilities kNone{};
  const RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? device->capabilities : kNone;
}

// Sampler parameters are GL calls: issued at once where this thread may
// make them, else recorded for the render thread.
void ApplySamplerWhereAllowed(GlTexture* texture, const SamplerState& state, const std::shared_ptr<RenderTarget>& owner) {
  if (texture == nullptr) return;
  RenderDevice* device = RenderDevice::Get();
  RenderContext* context = device != nullptr ? device->MainContext() : nullptr;
  if (context != nullptr && (context->IsDeferred() && !context->OnOwningThread())) {
    // The command carries the texture as a raw pointer; the copied shared_ptr keeps its render
    // target alive until the render thread has run it, even if the atlas lets go of the target
    // first.
    std::shared_ptr<RenderTarget> keep = owner;
    context->Submit([texture, state, keep](RenderContext&) { texture->ApplySampler(state, true); });
    return;
  }
  texture->ApplySampler(state, true);
}

}  // namespace

// The passes keep a reference to the atlas and read its settings later. No texture exists until
// Configure runs.
ShadowMapAtlas::ShadowMapAtlas(GlobalRTManager& targets) : DeviceResource(0), targets_(targets) {
  for (int32_t i = 0; i < kCascades; ++i) passes_[static_cast<size_t>(i)] = std::make_unique<ShadowPass>(i, *this);
}

ShadowMapAtlas::~ShadowMapAtlas() {
  // Hands the target back through targets_, so the manager has to outlive the atlas.
  Release();
  for (auto& pass : passes_) pass.reset();
  target_.reset();
}

void ShadowMapAtlas::MarkRasterStatesInUse() {
  RenderDevice* device = RenderDevice::Get();
  RenderContext* context = device != nullptr ? device->MainContext() : nullptr;
  if (!Registered() || context == nullptr || !(context->IsDeferred() && !context->OnOwningThread())) return;
  for (const RasterState& state : rasterStates) RenderContext::MarkInUse(&state);
}

bool ShadowMapAtlas::Configure(int32_t newSide, int32_t newDepthBits) {
  const GpuCapabilities& caps = Capabilities();

  // Must come before the loop below overwrites the states, because recorded commands may still
  // name them by address.
  MarkRasterStatesInUse();
  for (int32_t k = 0; k < kCascades; ++k) {
    RasterState state;
    state.flagA = false;
    state.multisample = false;
    state.polygonMode = kGlFillMode;
    state.cullFace = kCullModes[k];
    rasterStates[static_cast<size_t>(k)] = state;
  }

  depthSampler = SamplerState{};
  depthSampler.wrapS = depthSampler.wrapT = depthSampler.wrapR = kGlClampToEdge;
  if (caps.hasShadowSamplers) {
    depthSampler.filter = 16;
    depthSampler.compareFunction = kGlLequal;
  } else {
    depthSampler.filter = caps.hasDepthTextures ? 7 : 0;
    depthSampler.compareFunction = kGlNever;
  }
  translucencySampler = SamplerState{};
  translucencySampler.filter = 7;
  translucencySampler.compareFunction = kGlNever;

  // Stored before WriteRegions, which derives the viewports from it, and kept even when no target
  // is obtained.
  side = newSide;
  TextureDesc colour;
  colour.width = newSide;
  colour.height = newSide;
  colour.levels = 1;
  TextureDesc depth;
  if (caps.hasDepthTextures) {
    colour.format = caps.canRenderR8 ? kFormatR8 : kFormatRgb565;
    depth.width = newSide;
    depth.height = newSide;
    depth.levels = 1;
    depth.format = newDepthBits == 16 ? kFormatDepth16
                   : newDepthBits == 24 ? kFormatDepth24
                   : newDepthBits == 32 ? kFormatDepth32
                                        : 0;
    // A bit count other than 16, 24 or 32 empties the whole description, so that no sized depth
    // texture of format 0 is asked for.
    if (depth.format == 0) depth = TextureDesc{};
  } else {
    colour.format = kFormatRgba8;
  }
  // The old target goes back first, so that the pool can hand the same one
  // out again when the description has not changed.
  if (target_) targets_.Release(target_);
  target_.reset();
  // Nothing is known about the new texels. castersHeld_ and the cells can stay as they are: with
  // depthLit_ false, HoldsNoCaster and CasterShadowReach already give the cautious answer, and the
  // next whole clear resets them.
  depthLit_ = false;
  translucencyLit_ = false;
  clearDepthRegions_ = 0;
  clearColourRegions_ = 0;
  // Later frames trust what earlier ones left: a region known to hold its
  // clear values is not cleared again.
  if (newSide > 0) {
    target_ = targets_.CreateNamedRenderTarget(kTargetName, kGlTexture2D, &colour, 1, depth,
                                               RenderTargetFlags::kKeepContents);
  }

  if (target_) {
    GlTexture* depthTexture = GetThreadDepthTexture(*target_);
    const std::vector<GlTexture*>& colours = GetThreadSide(*target_);
    GlTexture* firstColour = colours.empty() ? nullptr : colours.front();
    // With a depth texture the colour holds translucency; without one the first colour texture
    // stands in for the depth and takes the depth sampler instead.
    if (depthTexture != nullptr) {
      ApplySamplerWhereAllowed(depthTexture, depthSampler, target_);
      ApplySamplerWhereAllowed(firstColour, translucencySampler, target_);
    } else {
      ApplySamplerWhereAllowed(firstColour, depthSampler, target_);
    }
  }
  WriteRegions();
  depthBits = newDepthBits;
  return target_ != nullptr;
}

// Insets each viewport by one texel on all sides. With side 2048, c is 1024 and region 3 starts at
// (1025, 1025) with 1022 x 1022 texels, leaving columns 1024 and 2047 untouched. Sides below 4
// give empty viewports, not negative ones.
void ShadowMapAtlas::WriteRegions() {
  const int32_t c = side / 2;
  for (int32_t k = 0; k < kCascades; ++k) {
    Viewport& viewport = passes_[static_cast<size_t>(k)]->viewport;
    viewport.x = 1 + (k & 1) * c;
    viewport.y = 1 + (k >> 1) * c;
    viewport.width = std::max(c - 2, 0);
    viewport.height = std::max(c - 2, 0);
    viewport.nearValue = 0.0f;
    viewport.farValue = 1.0f;
  }
}

void ShadowMapAtlas::NoteWholeClear(bool depthLit, bool translucencyLit) {
  depthLit_ = depthLit;
  // The colour counts as lit only together with the depth, so translucencyLit_ is never true while
  // depthLit_ is false.
  translucencyLit_ = depthLit && translucencyLit;
  castersHeld_ = 0;
  ForgetCasters(~0u);
  // The whole clear writes the far plane into a compared depth texture and,
  // for translucent casters, (1, 0, 0, 0) into the colour: both what a
  // region clear writes.
  clearDepthRegions_ = depthLit ? ~0u : 0u;
  clearColourRegions_ = translucencyLit_ ? ~0u : 0u;
}

// Drops the caster records without claiming that the region holds clear values; that claim is left
// to NoteRegionCleared.
void ShadowMapAtlas::NoteCascadeCleared(int32_t cascade) {
  if (cascade < 0 || cascade >= kCascades) return;
  castersHeld_ &= ~(1u << cascade);
  ForgetCasters(1u << cascade);
}

void ShadowMapAtlas::ForgetCasters(uint32_t cascades) {
  for (int32_t k = 0; k < kCascades; ++k) {
    if ((cascades & (1u << k)) == 0) continue;
    CasterCells& held = casterCells_[static_cast<size_t>(k)];
    // An empty region is fully known: no caster, so no cell set. This is also the way back from an
    // unknown state, since the drawing notes only ever turn known off.
    held.known = true;
    held.any = false;
    held.rows.fill(0);
  }
}

void ShadowMapAtlas::NoteRegionCleared(int32_t cascade, bool colour) {
  if (cascade < 0 || cascade >= kCascades) return;
  castersHeld_ &= ~(1u << cascade);
  ForgetCasters(1u << cascade);
  clearDepthRegions_ |= 1u << cascade;
  // Without colour the bit keeps its value: if still set, no caster has been drawn since the
  // colour was last cleared, as NoteCastersDrawn would have removed it.
  if (colour) clearColourRegions_ |= 1u << cascade;
}

// A part the target lacks, or the receiver does not read, is not asked about. An out-of-range
// cascade answers false, which leads to a clear.
bool ShadowMapAtlas::RegionHoldsClearValues(int32_t cascade, bool hasDepth, bool hasColour) const {
  if (cascade < 0 || cascade >= kCascades) return false;
  const uint32_t bit = 1u << cascade;
  if ((castersHeld_ & bit) != 0) return false;
  return (!hasDepth || (clearDepthRegions_ & bit) != 0) && (!hasColour || (clearColourRegions_ & bit) != 0);
}

void ShadowMapAtlas::NoteCastersDrawn(int32_t cascade) {
  // A cascade out of range is held against the whole atlas.
  const uint32_t bits = cascade >= 0 && cascade < kCascades ? 1u << cascade : ~0u;
  // For an out-of-range cascade this also sets bits above the fourth, which no region clear
  // removes, so HoldsNoCaster stays false until the next whole clear.
  castersHeld_ |= bits;
  clearDepthRegions_ &= ~bits;
  clearColourRegions_ &= ~bits;
  for (int32_t k = 0; k < kCascades; ++k) {
    if ((bits & (1u << k)) != 0) casterCells_[static_cast<size_t>(k)].known = false;
  }
}

void ShadowMapAtlas::NoteCastersDrawn(int32_t cascade, const Matrix& viewProjection, const std::vector<Obb>& boxes) {
  // The same drawable width as in WriteRegions. When nothing is drawable, a texel has no size in
  // clip space and the note without boxes is used.
  const int32_t drawable = side / 2 - 2;
  if (cascade < 0 || cascade >= kCascades || drawable <= 0) {
    NoteCastersDrawn(cascade);
    return;
  }
  CasterCells& held = casterCells_[static_cast<size_t>(cascade)];
  // The cells mean something under one view-projection only. The first casters after a clear may
  // bring any; later ones must match it in all 16 elements.
  const bool sameView = !held.any || std::equal(viewProjection.m, viewProjection.m + 16, held.viewProjection.m);
  const uint32_t bit = 1u << cascade;
  // The masks are updated before the early returns below, so the region counts as holding casters
  // even when their cells cannot be kept.
  castersHeld_ |= bit;
  clearDepthRegions_ &= ~bit;
  clearColourRegions_ &= ~bit;
  if (!held.known) return;
  if (!sameView) {
    held.known = false;
    return;
  }
  held.viewProjection = viewProjection;
  held.any = true;
  if (!CasterShadowReach::Orthographic(viewProjection)) {
    held.known = false;
    return;
  }
  // Clip space spans 2 units over the drawable texels. With 1022 of them, 8 texels are 16 / 1022,
  // about 0.0157, or half of a cell's 2 / 64 = 0.03125.
  const float reach = CasterShadowReach::kReachTexels * 2.0f / static_cast<float>(drawable);
  for (const Obb& box : boxes) {
    // The box's own bounds in the cascade's clip space.
    Obb placed = box;
    placed.Transform(viewProjection);
    const Aabb clip = Aabb::FromOrientedBox(placed);
    // Wholly outside the region: the scissor kept it out.
    if (clip.max.x < -1.0f || clip.min.x > 1.0f || clip.max.y < -1.0f || clip.min.y > 1.0f) continue;
    const float rect[4] = {clip.min.x - reach, clip.min.y - reach, clip.max.x + reach, clip.max.y + reach};
    int32_t cells[4];
    if (!CasterShadowReach::Cells(rect, cells)) {
      held.known = false;
      return;
    }
    const uint64_t mask = CasterShadowReach::RowMask(cells);
    for (int32_t y = cells[1]; y <= cells[3]; ++y) held.rows[static_cast<size_t>(y)] |= mask;
  }
}

// Keeps side and depthBits, from which OnDeviceReset rebuilds the target. Calling it again without
// a target does no harm, as happens when Configure fails in RebuildShadowAtlas.
void ShadowMapAtlas::Release() {
  depthLit_ = false;
  translucencyLit_ = false;
  clearDepthRegions_ = 0;
  clearColourRegions_ = 0;
  MarkRasterStatesInUse();
  if (target_) targets_.Release(target_);
  target_.reset();
}

void ShadowMapAtlas::OnDeviceReset(int32_t phase) {
  if (phase == 0) {
    Release();
  } else if (phase == 1) {
    if (side > 0) Configure(side, depthBits);
  }
}

bool ShadowMapAtlas::RebuildShadowAtlas(const ShadowSettings& requested, const ShadowAtlasSize& size) {
  Release();
  regionSize = size.region;
  inverseSide = size.inverseSide;
  const bool created = Configure(size.side, requested.depthBits);
  if (created) {
    settings = requested;
    cascadeCount = std::clamp(requested.cascadeCount, 1, kCascades);
    // Recomputes inverseSide from the side Configure stored, replacing the value copied from size
    // above.
    UpdateCascadeTextureMatrices(settings.cascadeDepthBias);
  } else {
    Release();
  }
  constexpr int32_t kKernels[kCascades] = {3, 5, 7, 7};
  for (int32_t k = 0; k < kCascades; ++k) {
    // Atomic because the receiver-grid task holds a pointer to kernelSize and may be running on a
    // pool thread meanwhile.
    passes_[static_cast<size_t>(k)]->kernelSize.store(kKernels[k], std::memory_order_relaxed);
  }
  // The lower bound is 0 here but 1 for cascadeCount: a request for none turns on no pass.
  const int32_t enable = std::clamp(requested.cascadeCount, 0, kCascades);
  for (int32_t k = 0; k < enable; ++k) passes_[static_cast<size_t>(k)]->enabled = true;
  return created;
}

void ShadowMapAtlas::UpdateCascadeTextureMatrices(const float depthOffsets[kCascades]) {
  inverseSide = side > 0 ? 1.0f / static_cast<float>(side) : 0.0f;
  // Half a region less one texel, to match the viewports. With side 2048, clip -1 .. 1 in region 0
  // lands at 512 - 511 = 1 up to 512 + 511 = 1023 texels, exactly the viewport's span.
  const float s = 0.25f - inverseSide;
  for (int32_t k = 0; k < kCascades; ++k) {
    Matrix& m = textureMatrices[static_cast<size_t>(k)];
    for (float& e : m.m) e = 0.0f;
    m.m[0] = s;
    m.m[5] = s;
    m.m[10] = 1.0f;
    m.m[12] = kRegionCentres[k][0];
    m.m[13] = kRegionCentres[k][1];
    m.m[14] = depthOffsets != nullptr ? depthOffsets[k] : 0.0f;
    m.m[15] = 1.0f;
  }
}

GlTexture* ShadowMapAtlas::ShadowTranslucencyTexture() {
  // Without a depth texture the colour holds depth, so there is no translucency to hand out.
  if (!target_ || GetThreadDepthTexture(*target_) == nullptr) return nullptr;
  const std::vector<GlTexture*>& colours = GetThreadSide(*target_);
  return colours.empty() ? nullptr : colours.front();
}

GlTexture* ShadowMapAtlas::DepthTexture() const {
  if (!target_) return nullptr;
  GlTexture* depth = GetThreadDepthTexture(*target_);
  if (depth != nullptr) return depth;
  const std::vector<GlTexture*>& colours = GetThreadSide(*target_);
  return colours.empty() ? nullptr : colours.front();
}

std::unique_ptr<ShadowMapAtlas> AttachShadowMapAtlas(EffectDefineSet& blocks, GlobalRTManager& targets) {
  auto* block = blocks.BlockAs<SunlightShadowsBlock>(kSunlightShadows);
  if (block == nullptr) return nullptr;
  auto atlas = std::make_unique<ShadowMapAtlas>(targets);
  block->atlas = atlas.get();
  return atlas;
}

CasterShadowReach::CasterShadowReach(const ShadowMapAtlas& atlas, const float* placement, bool translucencyRead,
                                     float widen)
    : widen_(widen) {
  // known_ turns true only at the end of the constructor. Each early return therefore leaves
  // Unreached answering false for all boxes.
  if (!atlas.depthLit_ || (translucencyRead && !atlas.translucencyLit_)) return;
  Matrix model;
  if (placement != nullptr) std::copy(placement, placement + 16, model.m);
  for (int32_t k = 0; k < ShadowMapAtlas::kCascades; ++k) {
    if ((atlas.castersHeld_ & (1u << k)) == 0) continue;
    const ShadowMapAtlas::CasterCells& held = atlas.casterCells_[static_cast<size_t>(k)];
    if (!held.known) return;
    if (!held.any) continue;
    Cascade cascade;
    Matrix::Multiply(cascade.placed, model, held.viewProjection);
    if (!Orthographic(cascade.placed)) return;
    // Points into the atlas, so this object must not outlive it, and later caster notes or clears
    // show through.
    cascade.rows = &held.rows;
    cascades_[static_cast<size_t>(cascadeCount_++)] = cascade;
  }
  known_ = true;
}

// Row-vector layout: w = x * m[3] + y * m[7] + z * m[11] + m[15]. The comparison is exact, so a
// view with even a slight perspective part is refused.
bool CasterShadowReach::Orthographic(const Matrix& m) {
  return m.m[3] == 0.0f && m.m[7] == 0.0f && m.m[11] == 0.0f && m.m[15] == 1.0f;
}

uint64_t CasterShadowReach::RowMask(const int32_t cells[4]) {
  const int32_t width = cells[2] - cells[0] + 1;
  // Columns 4 to 7 give width 4, and 15 shifted by 4 is 0xF0. A full row is handled apart because
  // shifting a 64-bit value by 64 is undefined.
  return (width >= 64 ? ~0ull : ((1ull << width) - 1)) << cells[0];
}

bool CasterShadowReach::Cells(const float rect[4], int32_t cells[4]) {
  for (int i = 0; i < 4; ++i) {
    // Checked before the conversion to an integer, which is undefined for NaN.
    if (!std::isfinite(rect[i])) return false;
    // A point beyond the region reads the texels at its edge.
    const float at = (std::clamp(rect[i], -1.0f, 1.0f) + 1.0f) * 0.5f * static_cast<float>(kCells);
    // A bound of -0.5 gives 0.25 * 64 = cell 16. A bound of 1 gives 64, which the clamp brings
    // back to the last cell, 63.
    cells[i] = std::clamp(static_cast<int32_t>(at), 0, kCells - 1);
  }
  return cells[0] <= cells[2] && cells[1] <= cells[3];
}

bool CasterShadowReach::Unreached(const Aabb& box) const {
  if (!known_) return false;
  const Vector3 widen(widen_, widen_, widen_);
  for (int32_t k = 0; k < cascadeCount_; ++k) {
    const Cascade& cascade = cascades_[static_cast<size_t>(k)];
    // Widened before the transform, so widen_ is in the units of the box's own space, ahead of any
    // scale in the placement.
    Aabb clip{box.min - widen, box.max + widen};
    clip.Transform(cascade.placed);
    const float rect[4] = {clip.min.x, clip.min.y, clip.max.x, clip.max.y};
    int32_t cells[4];
    // Bounds that cannot be placed in the grid count as reached.
    if (!Cells(rect, cells)) return false;
    const uint64_t mask = RowMask(cells);
    for (int32_t y = cells[1]; y <= cells[3]; ++y) {
      if (((*cascade.rows)[static_cast<size_t>(y)] & mask) != 0) return false;
    }
  }
  // Also the answer when the atlas is known and no cascade holds casters.
  return true;
}

}  // namespace hlx
