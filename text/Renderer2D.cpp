/*
 * Batches flat 2-D shapes into CPU-side vertex arrays and sends them to OpenGL in as few draws as
 * it can. Draw calls cull or trim against the owner's clip rectangle, pass an admit step that may
 * flush a batch of another kind, texture or line width, then append vertices; Flush picks a shader
 * program, uploads the arrays and draws under the top pushed pipeline state. A batch needs a
 * completed Setup and a pushed state, otherwise it is dropped. OnFrame must run between frames to
 * age the stream buffers and rebuild after a context change. Shapes use a virtual screen with y
 * downwards, which the projection maps to the target, optionally through a fit rectangle.
 */
#include "text/Renderer2D.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/math/InterfaceScale.h"
#include "render/atlas/AtlasPage.h"
#include "render/atlas/SpriteAtlas.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderCommand.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/resources/QuadIndices.h"
#include "render/resources/RendererConstants.h"
#include "render/shaders/ShaderInputNames.h"
#include "render/shaders/ShaderSource.h"
#include "render/textures/GlTexture.h"

namespace hlx {

namespace {

constexpr uint32_t kFormatFloat2 = 1;
constexpr uint32_t kFormatUByte4 = 12;
constexpr uint32_t kFormatShort2 = 14;
constexpr uint32_t kSemanticPositionId = 0;
constexpr uint32_t kSemanticTexCoordId = 5;
constexpr uint32_t kSemanticColourId = 10;

// The common 2-D states: blending off (one, zero) or straight alpha, depth
// test off, solid fill without culling.
const BlendState& OpaqueBlend() { return DefaultRenderStates::Get().blend[0]; }
const BlendState& AlphaBlend() { return DefaultRenderStates::Get().blend[4]; }
const DepthStencilState& NoDepth() { return DefaultRenderStates::Get().depthStencil[6]; }
const RasterState& SolidNoCull() { return DefaultRenderStates::Get().raster[3]; }

// Colours are packed as 0xRRGGBBAA, so alpha is the low byte: 0x000000FF is opaque black and
// 0x00000080 is half-transparent black.
bool IsOpaque(uint32_t colour) { return (colour & 0xFFu) == 0xFFu; }

// Truncates towards zero, so 3.9 becomes 3 and -0.5 becomes 0. The step through int32_t matters,
// because converting a float straight to a 16-bit type is undefined once the value lies outside
// that type. Nothing is clamped here.
int16_t Short(float value) { return static_cast<int16_t>(static_cast<int32_t>(value)); }
// Packs a fraction from -1 to 1 into a signed 16-bit value: 1.0 gives 32767 and -0.5 gives -16383
// after truncation.
int16_t Scaled(float value) { return static_cast<int16_t>(static_cast<int32_t>(value * 32767.0f)); }

int32_t RoundHalfAway(float value) { return static_cast<int32_t>(std::lround(value)); }

// Texels of a texture `size` texels wide that the span t0 .. t1 covers lie
// one to one on `pixels` whole pixels starting at a texel edge: every pixel
// centre then falls on a texel centre.
bool Renderer2DTexelExactAxis(int32_t pixels, float t0, float t1, int32_t size) {
  // With a texture 256 texels wide, t0 = 0.25 and t1 = 0.5 give texels 64 to 128, which is exact
  // for a quad 64 pixels wide and not for one of 65. The absolute values let a mirrored span pass
  // too, and the tolerance absorbs the rounding of the float fractions.
  if (size <= 0) return false;
  const float first = t0 * static_cast<float>(size);
  const float last = t1 * static_cast<float>(size);
  constexpr float kTolerance = 1.0f / 1024.0f;
  return std::fabs(std::fabs(last - first) - static_cast<float>(std::abs(pixels))) < kTolerance &&
         std::fabs(first - std::round(first)) < kTolerance;
}

// The filter-table row of point sampling (nearest texel, nearest level).
constexpr uint32_t kRenderer2DPointFilterRow = 0;
// Rows above this one compare depths; they are left alone.
constexpr uint32_t kRenderer2DLastColourFilterRow = 8;

}  // namespace

// ---------------------------------------------------------------- owner

int32_t Renderer2DOwner::TargetWidth() const {
  // A positive size set on the owner wins over the context's. With neither there is a width of 0,
  // which callers must expect: WarmDriver gives up on it and WriteProjection falls back to a unit
  // width.
  if (targetWidth > 0) return targetWidth;
  return context != nullptr ? context->Width() : 0;
}

int32_t Renderer2DOwner::TargetHeight() const {
  if (targetHeight > 0) return targetHeight;
  return context != nullptr ? context->Height() : 0;
}

// The clip is applied on the CPU while shapes are being added and is not read again in Flush.
// Changing it in the middle of a batch therefore needs no flush and leaves the shapes already
// batched as they were.
void SetClipRect(Renderer2DOwner& owner, int32_t x, int32_t y, int32_t w, int32_t h) {
  owner.clip.left = x;
  owner.clip.top = y;
  owner.clip.right = x + w;
  owner.clip.bottom = y + h;
  owner.clip.width = w;
  owner.clip.height = h;
}

void ClearClipRect(Renderer2DOwner& owner) { owner.clip = ClipRect{}; }

void ViewportRect::FitRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h, int32_t targetWidth,
                           int32_t targetHeight) const {
  float left;
  float top;
  float right;
  float bottom;
  // Without a fit rectangle the conversion from virtual to target pixels is the interface scale
  // alone.
  if (fitWidth < 1) {
    left = static_cast<float>(x) * scale;
    top = static_cast<float>(y) * scale;
    right = static_cast<float>(x + w) * scale;
    bottom = static_cast<float>(y + h) * scale;
  } else {
    const float t = fitFactor * scale;
    left = static_cast<float>(x - fitX) * t;
    top = static_cast<float>(y - fitY) * t;
    right = static_cast<float>(x + w - fitX) * t;
    bottom = static_cast<float>(y + h - fitY) * t;
    // The fitted area keeps its aspect and is centred on the axis with room to spare. For a 800 by
    // 600 target and a 400 by 200 fit, b is 2 and H * b = 1200 exceeds 800, so the picture is 800
    // / 2 = 400 high and both vertical edges move down by (600 - 400) / 2 = 100.
    const float b = fitHeight > 0 ? static_cast<float>(fitWidth) / static_cast<float>(fitHeight) : 1.0f;
    const float W = static_cast<float>(targetWidth);
    const float H = static_cast<float>(targetHeight);
    if (H * b > W) {
      const float grow = (H - W / b) / 2.0f;
      top += grow;
      bottom += grow;
    } else {
      const float grow = (W - H * b) / 2.0f;
      left += grow;
      right += grow;
    }
  }
  // The edges are rounded and the size is taken from the rounded edges, so neighbours share a
  // border without gap or overlap. At scale 1.5, x = 1 with w = 1 spans 1.5 to 3 and becomes 2 to
  // 3; the next rectangle, at x = 2, starts at 3 as well.
  x = RoundHalfAway(left);
  y = RoundHalfAway(top);
  w = RoundHalfAway(right) - x;
  h = RoundHalfAway(bottom) - y;
}

// ---------------------------------------------------------------- set-up

Renderer2D::Renderer2D(Renderer2DOwner& owner) : owner_(owner) { stateStack_.reserve(8); }

Renderer2D::~Renderer2D() { ReleaseResources(); }

// Builds the layouts, CPU arrays, index list and first vertex pages, and returns whether the index
// buffer could be made. On failure ready_ stays false and the draw methods add nothing. OnFrame
// calls this again after ReleaseResources, so it has to start from any earlier contents.
bool Renderer2D::Setup() {
  VertexAttribute quad[5];
  VertexAttribute::Init(quad[0], 0, "aVertexPosition2D", kFormatShort2, 0, kSemanticPositionId, 0);
  VertexAttribute::Init(quad[1], 0, "aVertexColour", kFormatUByte4, 1, kSemanticColourId, 0);
  VertexAttribute::Init(quad[2], 0, "aTextureUV", kFormatFloat2, 0, kSemanticTexCoordId, 0);
  VertexAttribute::Init(quad[3], 0, "aTextureUVAtlasMin", kFormatShort2, 1, kSemanticTexCoordId, 0);
  VertexAttribute::Init(quad[4], 0, "aTextureUVAtlasExtents", kFormatShort2, 1, kSemanticTexCoordId, 0);
  quadLayout_.SetAttributes(quad);
  // Lines carry position and colour alone and so need a layout of their own; triangle batches
  // reuse the quad layout.
  VertexAttribute line[2];
  VertexAttribute::Init(line[0], 0, "aVertexPosition2D", kFormatShort2, 0, kSemanticPositionId, 0);
  VertexAttribute::Init(line[1], 0, "aVertexColour", kFormatUByte4, 1, kSemanticColourId, 0);
  lineLayout_.SetAttributes(line);

  // Quads and lines are written by index into arrays of full size, with the capacity tests in
  // Admit and AdmitLine as the bound. Triangles are appended instead, so their vectors start empty
  // with room reserved.
  quadVertices_.assign(kQuadCapacity * 4, QuadVertex2D{});
  lineVertices_.assign(kLineCapacity * 2, LineVertex2D{});
  triangleVertices_.clear();
  triangleVertices_.reserve(kTriangleStartCapacity);
  triangleIndices_.clear();
  triangleIndices_.reserve(kTriangleStartCapacity);
  quadVertexCount_ = 0;
  lineVertexCount_ = 0;
  pendingCount_ = 0;

  // Quad corners follow a fixed pattern, so one static list of six indices a quad serves every
  // quad batch. The indices are 16 bits wide, which limits a page to 65536 vertices, or 16384
  // quads.
  std::vector<uint16_t> indices;
  BuildQuadIndices(kQuadCapacity, indices);
  IndexBuffer::Release(quadIndices_);
  const bool made = CreateIndexBuffer(quadIndices_, static_cast<uint32_t>(indices.size() * sizeof(uint16_t)),
                                      indices.data(), GL_UNSIGNED_SHORT);
  // A page written in a frame returns to the pool only after its slot's
  // life and the pool's rest, so until then every frame makes new pages;
  // making them here keeps that cost (fresh driver memory) out of the first
  // frames a user sees. The pages only heavier screens need follow in idle
  // time (PrewarmQuadPageStep).
  quadPagesMade_ = 0;
  if (made) {
    quadStream_.Prewarm(kSetupQuadPages, 4 * sizeof(QuadVertex2D), kQuadCapacity);
    quadPagesMade_ = kSetupQuadPages;
  }
  defines_.Set(kEffectDiffuseMap);
  defines_.Set(kEffectGuiMipmap);
  defines_.Set(kEffectVertexTransforms2D);
  defines_.Set(kEffectVertexColour);
  // ready_ must be set and the projection written before WarmDriver runs, because it draws through
  // AddQuad and Flush, and both do nothing while ready_ is false.
  ready_ = made;
  UpdateViewport(true);
  if (made) WarmDriver();
  return made;
}

// Makes one page a call, so that a caller can spread the cost over idle moments, and returns false
// once no page is pending.
bool Renderer2D::PrewarmQuadPageStep() {
  if (!QuadPrewarmPending()) return false;
  quadStream_.Prewarm(1, 4 * sizeof(QuadVertex2D), kQuadCapacity);
  // A page GL refused is not asked for again: the frames make their own.
  quadPagesMade_ += 1;
  return true;
}

// Draws a few empty quads through the ordinary batch path so that programs and driver state are
// set up before the first real frame. It quietly does nothing without a context, a program cache
// or a target size, and puts the draw count back afterwards.
void Renderer2D::WarmDriver() {
  RenderContext* context = owner_.context;
  const int32_t width = owner_.TargetWidth();
  const int32_t height = owner_.TargetHeight();
  if (context == nullptr || owner_.programCache == nullptr || width <= 0 || height <= 0) return;
  // One white texel with the sampling a texture gets when it is made, as
  // glyph sheets and sprite pages have.
  const uint8_t white[4] = {255, 255, 255, 255};
  GlTexture2D texel;
  TextureDesc desc;
  desc.width = 1;
  desc.height = 1;
  desc.format = 7;
  desc.levels = 1;
  MipLevelData level{white, sizeof white, 0};
  if (!texel.AllocateLevels(desc, &level, sizeof white)) return;
  const uint64_t draws = drawCount_;
  // The context counts what it draws in the frame; run at once, the warm-up
  // leaves those counts as they were.
  const bool immediate = context->OnOwningThread();
  const FrameStatistics statistics = context->cache.frame;
  PipelineState state;
  // Flush drops a batch when the state stack is empty, so the warm-up pushes a state of its own
  // covering the whole target and pops it again below.
  const Viewport full{0, 0, width, height, 0.0f, 1.0f};
  state.GetOutput().SetViewports(&full, 1);
  PushState(state);
  state.Release();
  // Quads of no area: every draw goes through the driver's set-up of its
  // state, no pixel is covered. Each flush is one kind of batch a frame
  // draws: an opaque fill, a translucent fill, text (texel for pixel, point
  // sampled) and a scaled sprite (filtered).
  struct WarmQuad {
    uint32_t colour;
    GlTexture* texture;
    float u1;
  };
  // The last value selects the sampler. Over a width of 0 pixels, u1 = 0 spans 0 texels and passes
  // the texel-exact test, while u1 = 0.5 spans half a texel of the one-texel texture and fails it,
  // so the last quad keeps the texture's own filter.
  const WarmQuad quads[] = {{0x000000FFu, nullptr, 0.0f},
                            {0x00000080u, nullptr, 0.0f},
                            {0xFFFFFFFFu, &texel, 0.0f},
                            {0xFFFFFFFFu, &texel, 0.5f}};
  for (const WarmQuad& quad : quads) {
    AddQuad(0, 0, 0, 0, quad.colour, 0.0f, 0.0f, quad.u1, quad.u1, quad.texture, false, 1, 1);
    // Flushed one at a time, since quads gathered in one batch would share a single blend and
    // sampler choice and warm only that one.
    Flush(nullptr);
  }
  PopState();
  ReleaseTexture(&texel);
  opaque_ = false;
  // Set-up draws nothing a caller asked for.
  drawCount_ = draws;
  if (immediate) context->cache.frame = statistics;
}

// Drops programs, buffers, layouts and the pending batch, and clears ready_ so that later draws
// return early until Setup has run again. The pushed states stay on their stack.
void Renderer2D::ReleaseResources() {
  // Clears one bit of a mask made of 64-bit words: the division picks the word and the remainder
  // the bit, so bit number 70 would be bit 6 of words[1].
  defines_.words[kEffectDiffuseMap / 64] &= ~(uint64_t{1} << (kEffectDiffuseMap % 64));
  batchTexture_ = nullptr;
  quadProgram_.reset();
  quadPlainProgram_.reset();
  lineProgram_.reset();
  triangleProgram_.reset();
  quadStream_.ReleaseAll();
  lineStream_.ReleaseAll();
  triangleStream_.ReleaseAll();
  triangleIndexStream_.ReleaseAll();
  quadLayout_.Clear();
  lineLayout_.Clear();
  IndexBuffer::Release(quadIndices_);
  ResetBatch();
  quadPagesMade_ = 0;
  ready_ = false;
}

void Renderer2D::OnFrame() {
  // After a device reset every GL object of the renderer names nothing in
  // the GL context of now: they are made again before the frame draws.
  if (quadIndices_.name != 0 && quadIndices_.backendId != GetBackendId()) {
    ReleaseResources();
    Setup();
  }
  // Shapes still pending from the last frame are discarded here, not drawn, so a frame has to
  // flush before it ends.
  ResetBatch();
  quadsSinceHandOver_ = 0;
  quadStream_.Age();
  lineStream_.Age();
  triangleStream_.Age();
  triangleIndexStream_.Age();
}

uint64_t Renderer2D::BuffersCreated() const {
  return quadStream_.CreatedCount() + lineStream_.CreatedCount() + triangleStream_.CreatedCount() +
         triangleIndexStream_.CreatedCount();
}

// Starts an empty batch. batchSolid_ and batchTexelExact_ begin true because the shapes added can
// only turn them off, and batchTextured_ begins false because the first textured quad turns it on.
// The mode, opaque_ and batchTexture_ carry over, so a texture left in batchTexture_ does not
// prove that the current batch uses it.
void Renderer2D::ResetBatch() {
  pendingCount_ = 0;
  batchSolid_ = true;
  batchTextured_ = false;
  batchTexelExact_ = true;
  quadVertexCount_ = 0;
  lineVertexCount_ = 0;
  triangleVertices_.clear();
  triangleIndices_.clear();
}

// Callers measure y down from the top while the vertices measure it up from the bottom: on a
// virtual screen 600 high, y = 10 is stored as 590.
int16_t Renderer2D::StoredY(float y) const { return Short(static_cast<float>(virtualHeight_) - y); }

// ---------------------------------------------------------------- rectangles

void Renderer2D::FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, bool opaque) {
  // A fully opaque colour looks the same blended or not, so it passes on the batch's present flag,
  // and the caller's choice counts just for translucent colours.
  const bool flag = IsOpaque(colour) ? opaque_ : opaque;
  DrawQuad(x, y, x + w, y + h, colour, 0.0f, 0.0f, 1.0f, 1.0f, nullptr, flag);
}

void Renderer2D::FillRectSimple(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  DrawQuad(x, y, x + w, y + h, colour, 0.0f, 0.0f, 1.0f, 1.0f, nullptr, opaque_ && IsOpaque(colour));
}

void Renderer2D::FillRectReplace(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  DrawQuad(x, y, x + w, y + h, colour, 0.0f, 0.0f, 1.0f, 1.0f, nullptr, opaque_ || !IsOpaque(colour));
}

void Renderer2D::DrawRectOutline(int32_t x, int32_t y, int32_t w, int32_t h, int32_t t, uint32_t colour,
                                 bool opaque) {
  // The sides are shortened by t at both ends so that no corner is covered twice, which would show
  // as darker squares with a translucent colour. For h = 50 and t = 2 the sides are 46 high.
  FillRect(x, y, w, t, colour, opaque);
  FillRect(x, y + h - t, w, t, colour, opaque);
  FillRect(x, y + t, t, h - 2 * t, colour, opaque);
  FillRect(x + w - t, y + t, t, h - 2 * t, colour, opaque);
}

void Renderer2D::DrawTexturedQuad(int32_t x, int32_t y, int32_t w, int32_t h, GlTexture* texture, float u0,
                                  float v0, float u1, float v1) {
  // Always blended: the batch's opaque flag is whatever the previous draw
  // left, and a texture with transparent texels drawn opaque would wipe
  // what lies under it (a model sprite's whole-viewport blit, a glyph's box).
  DrawQuad(x, y, x + w, y + h, 0xFFFFFFFFu, u0, v0, u1, v1, texture, false);
}

void Renderer2D::DrawSprite(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, const SpriteEntry& sprite,
                            bool opaque) {
  // A sprite without a place in an atlas page, or whose page has no texture yet, is skipped
  // without drawing. The slot index is checked against the page before use.
  if (!sprite.placed || !sprite.page || sprite.slot < 0) return;
  AtlasPage& page = *sprite.page;
  if (static_cast<size_t>(sprite.slot) >= page.slots.size() || !page.texture) return;
  const AtlasSlot& slot = page.slots[static_cast<size_t>(sprite.slot)];
  DrawQuad(x, y, x + w, y + h, colour, slot.u0, slot.v0, slot.u0 + slot.du, slot.v0 + slot.dv,
           page.texture.get(), opaque);
}

// ---------------------------------------------------------------- quads

void Renderer2D::Admit(GlTexture* texture, bool opaque) {
  // Makes room for one more quad, flushing what cannot share its draw. An untextured quad fits
  // into any quad batch with room, because its vertices carry a marker in place of texture
  // coordinates. A quad that joins this way takes the batch's opaque_; the argument is used just
  // by the two paths below.
  if (mode_ == BatchMode::Quads && pendingCount_ < capacity_ && (texture == nullptr || texture == batchTexture_)) {
    return;
  }
  // An empty quad batch can change its texture without a flush. The texture is not null here,
  // since a null one would have passed the test above.
  if (mode_ == BatchMode::Quads && pendingCount_ < capacity_ && pendingCount_ == 0) {
    capacity_ = kQuadCapacity;
    batchTexture_ = texture;
    opaque_ = opaque;
    return;
  }
  // The flush must come before the fields below change, because Flush reads mode_, batchTexture_
  // and opaque_ to draw the shapes gathered under their old values.
  if (pendingCount_ > 0) Flush(nullptr);
  mode_ = BatchMode::Quads;
  capacity_ = kQuadCapacity;
  if (texture != nullptr) batchTexture_ = texture;
  opaque_ = opaque;
}

void Renderer2D::DrawQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, float u0, float v0,
                          float u1, float v1, GlTexture* texture, bool opaque) {
  // Rejecting the quad before AddQuad keeps one that cannot be seen from reaching Admit, where its
  // texture could force a flush. A quad that just touches the clip edge passes and is trimmed to
  // no area.
  const ClipRect& clip = owner_.clip;
  if (clip.IsSet() && (x0 > clip.right || x1 < clip.left || y0 > clip.bottom || y1 < clip.top)) return;
  AddQuad(x0, y0, x1, y1, colour, u0, v0, u1, v1, texture, opaque, 1, 1);
}

// Appends one axis-aligned quad, trimmed to the clip rectangle. With a repeat count above 1 the
// region u0..u1, v0..v1 is laid side by side that many times within the quad. Trimming expects x0
// < x1 and y0 < y1; an axis given the other way round is not trimmed.
void Renderer2D::AddQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, float u0, float v0,
                         float u1, float v1, GlTexture* texture, bool opaque, int32_t repeatX, int32_t repeatY) {
  if (!ready_) return;
  Admit(texture, opaque);
  // Under the alpha blend a quad of alpha 0 leaves every pixel as it was
  // (colour and alpha alike): admitted, but given no pixels to shade.
  if ((colour & 0xFFu) == 0 && !opaque_) return;
  if (texture != nullptr || !IsOpaque(colour)) batchSolid_ = false;
  if (texture != nullptr) batchTextured_ = true;
  // Atlas fields from the region as given.
  const int16_t minU = Scaled(std::min(u0, u1));
  const int16_t minV = Scaled(std::min(v0, v1));
  const float spanU = std::fabs(u1 - u0);
  const float spanV = std::fabs(v1 - v0);
  // The sign of the extent tells the axes apart: negative for an axis drawn once, positive for one
  // that repeats. The size itself is that of the single region, not of the whole repeated span.
  const int16_t extentU = Scaled(repeatX == 1 ? -spanU : spanU);
  const int16_t extentV = Scaled(repeatY == 1 ? -spanV : spanV);
  if (!(repeatX == 1 && repeatY == 1)) {
    // Stretches the far coordinate over all repeats. From u0 = 0.25 and u1 = 0.5 with three
    // repeats, u1 becomes 0.5 + 2 * 0.25 = 1.0. The atlas fields above must be worked out first,
    // as they describe the region before it is stretched.
    u1 = u1 + static_cast<float>(repeatX - 1) * (u1 - u0);
    v1 = v1 + static_cast<float>(repeatY - 1) * (v1 - v0);
  }
  const ClipRect& clip = owner_.clip;
  if (clip.IsSet()) {
    if (x1 - x0 > 0) {
      // span and width are taken before either edge moves, so both trims use the original
      // proportions. A quad from 0 to 100 with u from 0 to 1 and a clip starting at 25 gets u0 =
      // 0.25 and x0 = 25, so the picture is cut, not squeezed.
      const float span = u1 - u0;
      const float width = static_cast<float>(x1 - x0);
      if (x0 < clip.left) {
        u0 += static_cast<float>(clip.left - x0) / width * span;
        x0 = clip.left;
      }
      if (x1 > clip.right) {
        u1 -= static_cast<float>(x1 - clip.right) / width * span;
        x1 = clip.right;
      }
    }
    if (y1 - y0 > 0) {
      const float span = v1 - v0;
      const float height = static_cast<float>(y1 - y0);
      if (y0 < clip.top) {
        v0 += static_cast<float>(clip.top - y0) / height * span;
        y0 = clip.top;
      }
      if (y1 > clip.bottom) {
        v1 -= static_cast<float>(y1 - clip.bottom) / height * span;
        y1 = clip.bottom;
      }
    }
  }
  if (texture == nullptr) {
    // The marker must be written after the trimming, which would otherwise change it.
    // QuadUntextured later compares against this exact value to find the untextured quads of a
    // batch.
    u0 = v0 = u1 = v1 = kNoTextureCoordinate;
  } else if (batchTexelExact_) {
    // Repetition wraps through the shader's rounded atlas fields, so a
    // repeated quad keeps the texture's own filtering.
    batchTexelExact_ = repeatX == 1 && repeatY == 1 && Renderer2DTexelExactAxis(x1 - x0, u0, u1, texture->width) &&
                       Renderer2DTexelExactAxis(y1 - y0, v0, v1, texture->height);
  }
  const int16_t top = StoredY(static_cast<float>(y0));
  const int16_t bottom = StoredY(static_cast<float>(y1));
  const int16_t left = static_cast<int16_t>(x0);
  const int16_t right = static_cast<int16_t>(x1);
  // The corners run from top left clockwise as seen on the screen. QuadArea depends on corners 0
  // and 2 being opposite, and the layout must agree with the static index list. The write has no
  // bounds test of its own; Admit has made sure of room for four vertices.
  QuadVertex2D* v = &quadVertices_[quadVertexCount_];
  v[0] = QuadVertex2D{left, top, colour, u0, v0, minU, minV, extentU, extentV};
  v[1] = QuadVertex2D{right, top, colour, u1, v0, minU, minV, extentU, extentV};
  v[2] = QuadVertex2D{right, bottom, colour, u1, v1, minU, minV, extentU, extentV};
  v[3] = QuadVertex2D{left, bottom, colour, u0, v1, minU, minV, extentU, extentV};
  quadVertexCount_ += 4;
  pendingCount_ += 1;
}

// Appends a quad with four free corners, given in the order smallest u and v, largest u, largest u
// and v, largest v. Such a quad is dropped when it lies wholly beyond one side of the clip
// rectangle and is otherwise added whole, since corners off the axes cannot be trimmed by moving
// an edge.
void Renderer2D::AddQuadCorners(const Point2D corners[4], uint32_t colour, float u0, float v0, float u1, float v1,
                                GlTexture* texture, bool opaque) {
  if (!ready_) return;
  const ClipRect& clip = owner_.clip;
  if (clip.right != -1) {
    bool allRight = true;
    bool allLeft = true;
    bool allBelow = true;
    bool allAbove = true;
    // All four corners must be beyond the same side. A quad with corners beyond different sides
    // may still cross the rectangle, so it is kept.
    for (int i = 0; i < 4; ++i) {
      allRight = allRight && corners[i].x > static_cast<float>(clip.right);
      allLeft = allLeft && corners[i].x < static_cast<float>(clip.left);
      allBelow = allBelow && corners[i].y > static_cast<float>(clip.bottom);
      allAbove = allAbove && corners[i].y < static_cast<float>(clip.top);
    }
    if (allRight || allLeft || allBelow || allAbove) return;
  }
  Admit(texture, opaque);
  // Under the alpha blend a quad of alpha 0 leaves every pixel as it was
  // (colour and alpha alike): admitted, but given no pixels to shade.
  if ((colour & 0xFFu) == 0 && !opaque_) return;
  if (texture != nullptr || !IsOpaque(colour)) batchSolid_ = false;
  if (texture != nullptr) batchTextured_ = true;
  // Free corners (rotated, projected) fall between texel centres.
  if (texture != nullptr) batchTexelExact_ = false;
  float us[4];
  float vs[4];
  int16_t atlas[4];
  if (texture != nullptr) {
    // Sorting the coordinates loses any mirroring in u0..u1 or v0..v1, so a caller that wants a
    // mirrored picture has to express it through the order of the corners, as DrawRotatedQuad
    // does.
    const float minU = std::min(u0, u1);
    const float maxU = std::max(u0, u1);
    const float minV = std::min(v0, v1);
    const float maxV = std::max(v0, v1);
    const float u[4] = {minU, maxU, maxU, minU};
    const float vv[4] = {minV, minV, maxV, maxV};
    std::memcpy(us, u, sizeof us);
    std::memcpy(vs, vv, sizeof vs);
    atlas[0] = Scaled(minU);
    atlas[1] = Scaled(minV);
    atlas[2] = Scaled(-std::fabs(u1 - u0));
    atlas[3] = Scaled(-std::fabs(v1 - v0));
  } else {
    for (int i = 0; i < 4; ++i) us[i] = vs[i] = kNoTextureCoordinate;
    atlas[0] = atlas[1] = -32768;
    atlas[2] = atlas[3] = 0;
  }
  QuadVertex2D* v = &quadVertices_[quadVertexCount_];
  for (int i = 0; i < 4; ++i) {
    v[i] = QuadVertex2D{Short(corners[i].x), StoredY(static_cast<float>(static_cast<int32_t>(corners[i].y))),
                        colour, us[i], vs[i], atlas[0], atlas[1], atlas[2], atlas[3]};
  }
  quadVertexCount_ += 4;
  pendingCount_ += 1;
}

void Renderer2D::DrawTiledQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, float u0, float v0,
                               float u1, float v1, GlTexture* texture, int32_t marginLeft, int32_t marginRight,
                               int32_t marginBottom, int32_t marginTop) {
  if (texture == nullptr) return;
  const float tileW = static_cast<float>(texture->width) * std::fabs(u1 - u0);
  const float tileH = static_cast<float>(texture->height) * std::fabs(v1 - v0);
  // An empty region has no tile size: nothing to repeat.
  if (!(tileW > 0.0f) || !(tileH > 0.0f)) return;
  // The tile size is that of the region in texels, and a part tile counts as a whole one: 100
  // pixels over tiles of 32 give ceil(3.125) = 4. The counts are checked as floats before the
  // cast, because converting an oversized float to an integer is undefined.
  const float nxF = std::ceil(static_cast<float>(x1 - x0) / tileW);
  const float nyF = std::ceil(static_cast<float>(y1 - y0) / tileH);
  // Counts past what a 16-bit screen can show would only spin.
  if (nxF > 65536.0f || nyF > 65536.0f) return;
  const int32_t nx = static_cast<int32_t>(nxF);
  const int32_t ny = static_cast<int32_t>(nyF);
  // Without margins the tiling is one quad whose coordinates repeat, in place of nx * ny quads. It
  // ends on a whole tile, so in the example of four 32-pixel tiles it is 128 wide for an area of
  // 100, and the clip rectangle is what cuts the rest.
  if (marginLeft == 0 && marginRight == 0 && marginBottom == 0 && marginTop == 0) {
    const int32_t qx1 = x0 + static_cast<int32_t>(tileW * static_cast<float>(nx));
    const int32_t qy1 = y0 + static_cast<int32_t>(tileH * static_cast<float>(ny));
    const ClipRect& clip = owner_.clip;
    // Repeats the test in DrawQuad against the enlarged corners, since this path calls AddQuad
    // directly to pass the repeat counts.
    if (clip.IsSet() && (x0 > clip.right || qx1 < clip.left || y0 > clip.bottom || qy1 < clip.top)) return;
    AddQuad(x0, y0, qx1, qy1, colour, u0, v0, u1, v1, texture, false, nx, ny);
    return;
  }
  if (nx <= 0 || ny <= 0) return;
  const int32_t w = static_cast<int32_t>(tileW);
  const int32_t h = static_cast<int32_t>(tileH);
  for (int32_t j = 0; j < ny; ++j) {
    // Margins surround each tile, so they add up between neighbours. With marginLeft 2, a tile 16
    // wide and marginRight 3 the step is 21, and tiles start 2, 23 and 44 pixels from x0.
    const int32_t y = y0 + marginTop + j * (marginTop + h + marginBottom);
    for (int32_t i = 0; i < nx; ++i) {
      const int32_t x = x0 + marginLeft + i * (marginLeft + w + marginRight);
      DrawQuad(x, y, x + w, y + h, colour, u0, v0, u1, v1, texture, false);
    }
  }
}

void Renderer2D::DrawRotatedQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, float u0,
                                 float v0, float u1, float v1, float angle, GlTexture* texture, bool opaque,
                                 float pivotX, float pivotY) {
  // An unturned quad takes the axis-aligned path, which can trim to the clip rectangle and keep
  // texel-exact sampling. A NaN angle is treated the same way, as it would spoil all four corners.
  if (angle == 0.0f || std::isnan(angle)) {
    DrawQuad(x0, y0, x1, y1, colour, u0, v0, u1, v1, texture, opaque);
    return;
  }
  // Swapping position and coordinate together leaves the picture alone but puts the smallest u at
  // x1, where corners[0] expects it. For x from 10 to 30 and u from 0 to 1, x1 becomes 10 with u =
  // 0. For a mirrored u from 1 to 0 nothing is swapped, x1 stays 30 with u = 0, and the mirroring
  // survives AddQuadCorners.
  if (u0 <= u1) {
    std::swap(x0, x1);
    std::swap(u0, u1);
  }
  if (v0 <= v1) {
    std::swap(y0, y1);
    std::swap(v0, v1);
  }
  float px;
  float py;
  // The middle of the quad does not change with the swaps above. When pivotX holds the marker,
  // pivotY is not read.
  if (pivotX == kPivotCentre) {
    px = (static_cast<float>(x0) + static_cast<float>(x1)) / 2.0f;
    py = (static_cast<float>(y0) + static_cast<float>(y1)) / 2.0f;
  } else {
    px = pivotX;
    py = pivotY;
  }
  const float s = std::sin(angle);
  const float c = std::cos(angle);
  auto rotate = [&](int32_t x, int32_t y) {
    const float dx = static_cast<float>(x) - px;
    const float dy = static_cast<float>(y) - py;
    return Point2D{px + dx * c - dy * s, py + dx * s + dy * c};
  };
  const Point2D corners[4] = {rotate(x1, y1), rotate(x0, y1), rotate(x0, y0), rotate(x1, y0)};
  AddQuadCorners(corners, colour, u0, v0, u1, v1, texture, opaque);
}

void Renderer2D::DrawTiledRotated(int32_t left, int32_t top, int32_t right, int32_t bottom, GlTexture* texture,
                                  float u0, float v0, float u1, float v1, float angle) {
  if (texture == nullptr) return;
  const float s = std::sin(angle);
  const float c = std::cos(angle);
  const float w = static_cast<float>(texture->width) * std::fabs(u1 - u0);
  const float h = static_cast<float>(texture->height) * std::fabs(v1 - v0);
  const float fx = static_cast<float>(left);
  const float fy = static_cast<float>(top);
  const Point2D unturned[4] = {{fx, fy}, {fx + w, fy}, {fx + w, fy + h}, {fx, fy + h}};
  Point2D turned[4];
  float minX = 0.0f;
  float minY = 0.0f;
  // Turns one tile about the origin and notes the smallest x and y reached. The loop after this
  // one shifts the tile so that its bounding box starts at (left, top).
  for (int i = 0; i < 4; ++i) {
    turned[i] = Point2D{unturned[i].x * c + unturned[i].y * s, -unturned[i].x * s + unturned[i].y * c};
    minX = i == 0 ? turned[i].x : std::min(minX, turned[i].x);
    minY = i == 0 ? turned[i].y : std::min(minY, turned[i].y);
  }
  for (Point2D& p : turned) {
    p.x += fx - minX;
    p.y += fy - minY;
  }
  // Tiles are spaced by the size of their turned bounding box. A 64 by 32 tile at a quarter turn
  // steps 32 across and 64 down. At slanted angles the boxes meet but the tiles inside them leave
  // gaps.
  const float stepX = std::fabs(h * s) + std::fabs(w * c);
  const float stepY = std::fabs(w * s) + std::fabs(h * c);
  if (!(stepX > 0.0f) || !(stepY > 0.0f)) return;
  const float nxF = std::ceil(static_cast<float>(right - left) / stepX);
  const float nyF = std::ceil(static_cast<float>(bottom - top) / stepY);
  // Counts past what a 16-bit screen can show would only spin.
  if (!(nxF >= 1.0f) || !(nyF >= 1.0f) || nxF > 65536.0f || nyF > 65536.0f) return;
  const int32_t nx = static_cast<int32_t>(nxF);
  const int32_t ny = static_cast<int32_t>(nyF);
  for (int32_t i = 0; i < nx; ++i) {
    for (int32_t j = 0; j < ny; ++j) {
      Point2D corners[4];
      for (int k = 0; k < 4; ++k) {
        corners[k] = Point2D{turned[k].x + static_cast<float>(i) * stepX, turned[k].y + static_cast<float>(j) * stepY};
      }
      AddQuadCorners(corners, 0xFFFFFFFFu, u0, v0, u1, v1, texture, true);
    }
  }
}

void Renderer2D::DrawQuadAtWorldPoint(const float point[3], int32_t w, int32_t h, const float first[16],
                                      const float second[16], float u0, float v0, float u1, float v1,
                                      uint32_t colour, GlTexture* texture, bool opaque, bool divideByW,
                                      int32_t offsetX, int32_t offsetY) {
  // The point is multiplied by second and then by first, both stored column by column. The result
  // is divided by its w or its z, as the caller chooses, and mapped from -1..1 to the virtual
  // screen: with a width of 800, nx = 0.5 lands at 800 * 0.5 * 1.5 = 600.
  const float p[4] = {point[0], point[1], point[2], 1.0f};
  float q[4];
  float r[4];
  for (int row = 0; row < 4; ++row) {
    q[row] = 0.0f;
    for (int col = 0; col < 4; ++col) q[row] += second[col * 4 + row] * p[col];
  }
  for (int row = 0; row < 4; ++row) {
    r[row] = 0.0f;
    for (int col = 0; col < 4; ++col) r[row] += first[col * 4 + row] * q[col];
  }
  const float divisor = divideByW ? r[3] : r[2];
  const float nx = r[0] / divisor;
  const float ny = r[1] / divisor;
  // Points within 0.0005 of the middle snap to it, so that tiny rounding differences cannot move
  // the quad by a pixel when the position is truncated below.
  const float x = static_cast<float>(virtualWidth_) * 0.5f * (std::fabs(nx) < 0.0005f ? 1.0f : nx + 1.0f) -
                  static_cast<float>(offsetX);
  const float y = static_cast<float>(virtualHeight_) * 0.5f * (std::fabs(ny) < 0.0005f ? 1.0f : ny + 1.0f) -
                  static_cast<float>(offsetY);
  // A divisor of zero gives an infinity or a NaN, which this test catches. The casts below need
  // it, because converting such a value, or a huge one, to an integer is undefined.
  if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1.0e6f || std::fabs(y) > 1.0e6f) return;
  DrawQuad(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + static_cast<float>(w)),
           static_cast<int32_t>(y + static_cast<float>(h)), colour, u0, v0, u1, v1, texture, opaque);
}

// ---------------------------------------------------------------- lines and shapes

void Renderer2D::AdmitLine(float width, bool opaque) {
  // A change of width ends the batch, as one value in lineWidth_ serves all its lines. A line that
  // joins an open batch takes that batch's opaque_.
  if (mode_ == BatchMode::Lines && pendingCount_ < capacity_ && width == lineWidth_) return;
  if (pendingCount_ > 0) Flush(nullptr);
  mode_ = BatchMode::Lines;
  lineWidth_ = width;
  opaque_ = opaque;
  capacity_ = kLineCapacity;
}

// Picks one of three forms: a filled rectangle for a straight one-pixel line while quads are being
// batched, a GL line when forced or when lines are already being batched at width 1, and a strip
// of two triangles otherwise. The choice by mode_ avoids a flush just to draw a thin line. A line
// of no length draws nothing.
void Renderer2D::DrawLine(uint32_t colour, bool opaque, bool forceLine, float x0, float y0, float x1, float y1,
                          float width) {
  if (!ready_) return;
  if (x0 == x1 && y0 == y1) return;
  const ClipRect& clip = owner_.clip;
  if (clip.right != -1) {
    const float l = static_cast<float>(clip.left);
    const float r = static_cast<float>(clip.right);
    const float t = static_cast<float>(clip.top);
    const float b = static_cast<float>(clip.bottom);
    if ((x0 > r && x1 > r) || (x0 < l && x1 < l) || (y0 > b && y1 > b) || (y0 < t && y1 < t)) return;
  }
  const bool straight = x0 == x1 || y0 == y1;
  if (!forceLine && mode_ == BatchMode::Quads && width == 1.0f && straight) {
    // Ends in either order cover the same pixels, both ends included.
    const float left = std::min(x0, x1);
    const float top = std::min(y0, y1);
    const float right = std::max(x0, x1);
    const float bottom = std::max(y0, y1);
    // The added 1 includes the last pixel: a line from (10, 5) to (4, 5) becomes a rectangle at
    // (4, 5) that is 7 wide and 1 high.
    FillRect(static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right + 1.0f - left),
             static_cast<int32_t>(bottom + 1.0f - top), colour, opaque);
    return;
  }
  if (forceLine || (mode_ == BatchMode::Lines && width == 1.0f)) {
    AdmitLine(width, opaque);
    LineVertex2D* v = &lineVertices_[lineVertexCount_];
    // The colour is written out as separate bytes from red down to alpha, so the order in memory
    // does not depend on the byte order of the machine.
    const uint8_t rgba[4] = {static_cast<uint8_t>(colour >> 24), static_cast<uint8_t>(colour >> 16),
                             static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour)};
    v[0] = LineVertex2D{Short(x0), StoredY(static_cast<float>(static_cast<int32_t>(y0))), {}};
    v[1] = LineVertex2D{Short(x1), StoredY(static_cast<float>(static_cast<int32_t>(y1))), {}};
    std::memcpy(v[0].rgba, rgba, 4);
    std::memcpy(v[1].rgba, rgba, 4);
    lineVertexCount_ += 2;
    pendingCount_ += 1;
    return;
  }
  ThickLine(colour, opaque, x0, y0, x1, y1, width);
}

// Builds a rectangle around the line by moving both ends along its normal. The ends must differ,
// which DrawLine has checked, or the inverse length would be a division by zero. The offset is
// width on either side: a line from (0, 0) to (10, 0) with width 2 covers y from -2 to 2.
void Renderer2D::ThickLine(uint32_t colour, bool opaque, float x0, float y0, float x1, float y1, float width) {
  const float dx = x1 - x0;
  const float dy = y1 - y0;
  const float squared = dx * dx + dy * dy;
  float inverse = 1.0f / std::sqrt(squared);
  inverse = inverse * (1.5f - 0.5f * squared * inverse * inverse);  // one Newton step
  const float a = width * dx * inverse;
  const float b = width * dy * inverse;
  const Point2D corners[4] = {{x0 + b, y0 - a}, {x1 + b, y1 - a}, {x1 - b, y1 + a}, {x0 - b, y0 + a}};
  if (!AdmitTriangles(4, 6, IsOpaque(colour) ? opaque_ : opaque)) return;
  AppendTriangles(corners, 4, kQuadTriangleIndices, 6, colour, -1);
}

void Renderer2D::FillTriangles(const Point2D* points, uint32_t pointCount, const uint16_t* indices,
                               uint32_t indexCount, uint32_t colour, bool skipClipTest) {
  if (!ready_ || pointCount == 0 || indexCount == 0) return;
  const ClipRect& clip = owner_.clip;
  // With no clip rectangle set nothing is clipped, as for every other draw.
  if (!skipClipTest && clip.IsSet()) {
    // The shape is taken or dropped as a whole, and one point inside the clip rectangle, borders
    // included, is enough to take it. A shape that surrounds the rectangle with no point inside is
    // dropped, so a caller who expects that passes skipClipTest.
    bool inside = false;
    for (uint32_t i = 0; i < pointCount && !inside; ++i) {
      inside = static_cast<float>(clip.left) <= points[i].x && points[i].x <= static_cast<float>(clip.right) &&
               static_cast<float>(clip.top) <= points[i].y && points[i].y <= static_cast<float>(clip.bottom);
    }
    if (!inside) return;
  }
  // Indices name this call's points only.
  for (uint32_t i = 0; i < indexCount; ++i) {
    if (indices[i] >= pointCount) return;
  }
  if (!AdmitTriangles(pointCount, indexCount, IsOpaque(colour) && opaque_)) return;
  AppendTriangles(points, pointCount, indices, indexCount, colour, 32767);
}

// Makes room for a shape or returns false when it has too many points for a batch. The vertex
// limit must stay within the range of 16-bit indices, because AppendTriangles stores base + index
// in that type.
bool Renderer2D::AdmitTriangles(uint32_t pointCount, uint32_t indexCount, bool opaque) {
  if (pointCount > kMaxTriangleVertices) return false;
  const bool full = triangleVertices_.size() + pointCount >= triangleVertices_.capacity() ||
                    triangleIndices_.size() + indexCount >= triangleIndices_.capacity() ||
                    triangleVertices_.size() + pointCount > kMaxTriangleVertices;
  if (full || mode_ != BatchMode::Triangles) {
    if (pendingCount_ > 0) Flush(nullptr);
    mode_ = BatchMode::Triangles;
    opaque_ = opaque;
    // reserve runs after the flush, when the vectors are empty, and just for a shape larger than
    // the present capacity. Smaller shapes reuse the memory, since clearing a vector keeps its
    // capacity.
    if (pointCount >= triangleVertices_.capacity()) triangleVertices_.reserve(pointCount + 1);
    if (indexCount >= triangleIndices_.capacity()) triangleIndices_.reserve(indexCount + 1);
  }
  return true;
}

void Renderer2D::AppendTriangles(const Point2D* points, uint32_t pointCount, const uint16_t* indices,
                                 uint32_t indexCount, uint32_t colour, int16_t extent) {
  // The caller's indices start at 0 for its own points, so they are shifted by the vertices
  // already in the batch: with 8 there, index 2 becomes 10. base has to be read before the new
  // points are pushed.
  const uint32_t base = static_cast<uint32_t>(triangleVertices_.size());
  if (!IsOpaque(colour)) batchSolid_ = false;
  for (uint32_t i = 0; i < indexCount; ++i) triangleIndices_.push_back(static_cast<uint16_t>(base + indices[i]));
  // For triangles pendingCount_ counts indices, whereas for quads and lines it counts shapes.
  // Flush passes it on as the index count of the draw.
  pendingCount_ += indexCount;
  for (uint32_t i = 0; i < pointCount; ++i) {
    triangleVertices_.push_back(QuadVertex2D{Short(points[i].x),
                                             StoredY(static_cast<float>(static_cast<int32_t>(points[i].y))), colour,
                                             kNoTextureCoordinate, kNoTextureCoordinate, 0, 0, extent, extent});
  }
}

// ---------------------------------------------------------------- flush

bool Renderer2D::PrepareProgram(BatchMode mode, std::shared_ptr<ProgramVariant>& cached, const VertexLayout& layout,
                                const EffectMask& defines) {
  // The caller keeps one cached program for each kind of batch, and it is looked up again when the
  // enabled effects no longer match. A false result means there is no linked program to draw with:
  // Flush then drops the batch, while DrawQuadBatch keeps its untextured run in the textured draw.
  const EffectMask key = defines & owner_.enabledEffects;
  if (!cached || !(cached->effects == key)) {
    if (owner_.programCache == nullptr) return false;
    const uint32_t kind = mode == BatchMode::Lines ? kColour2DProgramKind : kGuiProgramKind;
    cached = owner_.programCache->GetProgram(kind, owner_.effectBlocks, key, layout, 0, -1);
  }
  if (!cached) return false;
  ShaderProgram& program = cached->program;
  return program.PrepareForUse() && program.State() == ShaderProgram::kLinked;
}

void Renderer2D::BuildDrawState(PipelineState& state, ProgramVariant& variant, const SamplerState* sampler,
                                bool blended) {
  // Starts from a copy of the top pushed state, so viewports and other output settings of the
  // caller hold, and then replaces blending, depth, raster, program and textures. The stack must
  // not be empty; Flush has checked that.
  state.CopyFrom(*stateStack_[stateDepth_ - 1]);
  RenderStateBlock& block = state.GetRenderState();
  block.blend = blended ? &AlphaBlend() : &OpaqueBlend();
  block.depthStencil = &NoDepth();
  block.raster = &SolidNoCull();
  block.program = &variant.program;
  block.textures.clear();
  variant.program.SetUniformMatrix4(Input(ShaderInput::uProjectionMatrix), projection_, true);
  if (batchTexture_ != nullptr && mode_ != BatchMode::Lines && variant.effects.Has(kEffectDiffuseMap)) {
    const int32_t location = RenderContext::FindUniform(variant.program, "uDiffuseMap");
    block.AddTextureBinding(0, batchTexture_, location, sampler, 0);
  }
}

bool Renderer2D::BatchBlended() const {
  // A batch of untextured quads or shapes that are all fully opaque blends
  // to exactly its own colours (source alpha 1 leaves nothing of the
  // destination), so it is drawn without blending: the same pixels, and the
  // rasteriser need not read the framebuffer under it.
  const bool solid = batchSolid_ && mode_ != BatchMode::Lines;
  return !(opaque_ || solid);
}

const SamplerState* Renderer2D::TexelExactSampler(SamplerState& out) const {
  // Returns a point-sampling version of the texture's sampler when every textured quad of the
  // batch maps texels one to one to pixels, and null when the usual filter must stay. The result
  // points at out, which the caller has to keep alive until the draw is done.
  if (!batchTexelExact_ || !batchTextured_ || batchTexture_ == nullptr || mode_ != BatchMode::Quads) return nullptr;
  const GlTexture& texture = *batchTexture_;
  // Mipmapped textures are sampled by derivatives; their own filter stays.
  if (texture.levelCount != 1) return nullptr;
  const SamplerState& own = texture.samplerOverride ? texture.savedSampler : texture.sampler;
  if (own.filter == kRenderer2DPointFilterRow || own.filter > kRenderer2DLastColourFilterRow) return nullptr;
  // One virtual pixel must be one pixel of the viewport: no fit rectangle,
  // no interface scale, a viewport of the virtual size.
  if (fitWidth_ >= 0 || stateDepth_ == 0) return nullptr;
  const OutputState* output = stateStack_[stateDepth_ - 1]->Output();
  int32_t width = owner_.TargetWidth();
  int32_t height = owner_.TargetHeight();
  // The pushed state's first viewport decides the real pixel size, because rendering may go to a
  // smaller or larger area than the target reported by the owner.
  if (output != nullptr && !output->viewports.empty()) {
    width = output->viewports[0].width;
    height = output->viewports[0].height;
  }
  if (width != virtualWidth_ || height != virtualHeight_) return nullptr;
  out = own;
  out.filter = kRenderer2DPointFilterRow;
  out.maxAnisotropy = 1.0f;
  return &out;
}

bool Renderer2D::QuadUntextured(uint32_t quad) const {
  return quadVertices_[static_cast<size_t>(quad) * 4].u == kNoTextureCoordinate;
}

int64_t Renderer2D::QuadArea(uint32_t quad) const {
  const QuadVertex2D& a = quadVertices_[static_cast<size_t>(quad) * 4];
  const QuadVertex2D& b = quadVertices_[static_cast<size_t>(quad) * 4 + 2];
  // Uses opposite corners. The vertices are already trimmed to the clip rectangle, so this is the
  // visible part of the quad in virtual pixels.
  return int64_t{std::abs(b.x - a.x)} * int64_t{std::abs(b.y - a.y)};
}

void Renderer2D::DrawQuadRange(const StreamBufferList::PageSpan& span, ProgramVariant& variant,
                               const SamplerState* sampler, bool blended, uint32_t first, uint32_t count) {
  PipelineState state;
  BuildDrawState(state, variant, sampler, blended);
  state.GetVertexInput().SetVertexBuffer(&quadLayout_, span.buffer);
  state.GetVertexInput().SetIndexBuffer(&quadIndices_);
  // firstUnit is where the batch begins in its page and first is counted within the batch, both in
  // quads of six indices. With firstUnit 100, first 5 and count 3, the draw starts at index 630
  // and reads 18 indices.
  owner_.context->DrawIndexed(state, (span.firstUnit + first) * 6, static_cast<int32_t>(count * 6));
  state.Release();
  drawCount_ += 1;
}

void Renderer2D::DrawQuadBatch(const StreamBufferList::PageSpan& span, ProgramVariant& program,
                               const SamplerState* sampler) {
  const bool blended = BatchBlended();
  if (!program.effects.Has(kEffectDiffuseMap)) {
    DrawQuadRange(span, program, sampler, blended, 0, pendingCount_);
    return;
  }
  // A textured batch samples its texture for every pixel it covers, the
  // untextured quads in it too. A long stretch of untextured quads that
  // covers much of the screen (a panel's fill, a full-screen backdrop) is
  // drawn on its own, in order, with the program that samples nothing, and
  // without blending when all its colours are opaque: the same pixels for a
  // fraction of the driver's work. Small untextured quads (underlines, text
  // cursors) stay in the batch's draw, where another draw would cost more
  // than it saves.
  EffectMask plain = defines_;
  plain.words[kEffectDiffuseMap / 64] &= ~(uint64_t{1} << (kEffectDiffuseMap % 64));
  uint32_t start = 0;
  uint32_t quad = 0;
  // start marks the first quad not drawn yet. If quads 4 to 6 of ten are a large untextured run,
  // the draws are 0 to 3, 4 to 6 and 7 to 9. Keeping that order matters, since later quads lie
  // over earlier ones.
  while (quad < pendingCount_) {
    if (!QuadUntextured(quad)) {
      ++quad;
      continue;
    }
    uint32_t end = quad;
    int64_t area = 0;
    bool allOpaque = true;
    for (; end < pendingCount_ && QuadUntextured(end); ++end) {
      area += QuadArea(end);
      allOpaque = allOpaque && IsOpaque(quadVertices_[static_cast<size_t>(end) * 4].colour);
    }
    // A run that is too small, or whose program is not available, leaves start where it was, so
    // its quads go out with the next textured range.
    if (area >= kPlainRunArea && PrepareProgram(BatchMode::Quads, quadPlainProgram_, quadLayout_, plain)) {
      if (quad > start) DrawQuadRange(span, program, sampler, blended, start, quad - start);
      DrawQuadRange(span, *quadPlainProgram_, sampler, blended && !allOpaque, quad, end - quad);
      start = end;
    }
    quad = end;
  }
  if (start < pendingCount_) DrawQuadRange(span, program, sampler, blended, start, pendingCount_ - start);
}

// Draws the pending batch and empties it. A batch that fails on the way, for want of a program or
// a buffer, is dropped too, so that shapes do not pile up past the capacity. A null sampler lets
// the texel-exact choice apply to quads.
void Renderer2D::Flush(const SamplerState* sampler) {
  UpdateViewport(false);
  // batchTextured_ is needed beside the pointer, because batchTexture_ outlives its batch and may
  // be left over from an earlier one.
  if (batchTexture_ != nullptr && mode_ == BatchMode::Quads && batchTextured_) {
    defines_.Set(kEffectDiffuseMap);
    if (batchTexture_->levelCount >= 2) {
      defines_.Set(kEffectGuiMipmap);
    } else {
      defines_.words[kEffectGuiMipmap / 64] &= ~(uint64_t{1} << (kEffectGuiMipmap % 64));
    }
  } else {
    defines_.words[kEffectDiffuseMap / 64] &= ~(uint64_t{1} << (kEffectDiffuseMap % 64));
  }
  RenderContext* context = owner_.context;
  // Nothing to draw with: no device objects, no state under the batch, or
  // no context. The batch is dropped.
  if (!ready_ || stateDepth_ == 0 || context == nullptr || pendingCount_ == 0) {
    ResetBatch();
    return;
  }
  PipelineState state;
  switch (mode_) {
    case BatchMode::Quads: {
      // Textured and untextured quad batches keep a program each, so the
      // untextured stretches of textured batches share the second.
      std::shared_ptr<ProgramVariant>& program =
          defines_.Has(kEffectDiffuseMap) ? quadProgram_ : quadPlainProgram_;
      if (!PrepareProgram(mode_, program, quadLayout_, defines_)) break;
      // The batch's quads sit at their place in the frame's page; the static
      // index list numbers every quad of a page, so the draw starts at the
      // indices of the batch's first quad.
      const StreamBufferList::PageSpan span =
          quadStream_.UploadToPage(quadVertices_.data(), pendingCount_, 4 * sizeof(QuadVertex2D), kQuadCapacity);
      if (span.buffer == nullptr) break;
      // Declared here because exactSampler can point to it until DrawQuadBatch returns. A sampler
      // given by the caller goes before the texel-exact one.
      SamplerState exact;
      const SamplerState* exactSampler = sampler == nullptr ? TexelExactSampler(exact) : nullptr;
      DrawQuadBatch(span, *program, exactSampler != nullptr ? exactSampler : sampler);
      // Must run before ResetBatch, since it reads the number of quads just drawn from
      // pendingCount_.
      HandOverIfDue(*context);
      break;
    }
    case BatchMode::Lines: {
      if (!PrepareProgram(mode_, lineProgram_, lineLayout_, defines_)) break;
      // 16 is the number of bytes of one line and has to match two LineVertex2D vertices; a change
      // to that struct must be carried over here.
      const IndexBuffer* vertices = lineStream_.Upload(lineVertices_.data(), pendingCount_ * 16);
      if (vertices == nullptr) break;
      BuildDrawState(state, *lineProgram_, sampler, BatchBlended());
      state.GetVertexInput().SetVertexBuffer(&lineLayout_, vertices);
      context->ApplyPipelineState(state);
      context->DrawArrays(GL_LINES, static_cast<int32_t>(pendingCount_ * 2));
      drawCount_ += 1;
      break;
    }
    case BatchMode::Triangles: {
      if (!PrepareProgram(mode_, triangleProgram_, quadLayout_, defines_)) break;
      // Both uploads must succeed before drawing, as the indices are meaningless without the
      // vertices of the same batch.
      const IndexBuffer* indices = triangleIndexStream_.Upload(
          triangleIndices_.data(), static_cast<uint32_t>(triangleIndices_.size() * sizeof(uint16_t)));
      const IndexBuffer* vertices = triangleStream_.Upload(
          triangleVertices_.data(), static_cast<uint32_t>(triangleVertices_.size() * sizeof(QuadVertex2D)));
      if (indices == nullptr || vertices == nullptr) break;
      BuildDrawState(state, *triangleProgram_, sampler, BatchBlended());
      state.GetVertexInput().SetVertexBuffer(&quadLayout_, vertices);
      state.GetVertexInput().SetIndexBuffer(indices);
      context->DrawIndexed(state, 0, static_cast<int32_t>(pendingCount_));
      drawCount_ += 1;
      break;
    }
  }
  state.Release();
  context->BindDefaultVertexArray();
  ResetBatch();
}

// Calls glFlush after a set number of quads, so that the driver can start on the frame's earlier
// work while later batches are still being built. The count runs across batches and starts again
// at 0 in OnFrame and after a hand-over.
void Renderer2D::HandOverIfDue(RenderContext& context) {
  quadsSinceHandOver_ += pendingCount_;
  if (quadsSinceHandOver_ < kHandOverQuads) return;
  quadsSinceHandOver_ = 0;
  context.Submit([](RenderContext&) { Gl().Flush(); });
  handOverCount_ += 1;
}

// ---------------------------------------------------------------- state stack

void Renderer2D::PushState(const PipelineState& state) {
  // Pending shapes belong to the state that was on top when they were added, and Flush reads the
  // top of the stack, so they have to be drawn before it changes.
  FlushIfPending();
  // The stack keeps its states from push to push (a frame pushes several):
  // a reused one lets go of the blocks it held first.
  if (stateDepth_ == stateStack_.size()) stateStack_.push_back(std::make_unique<PipelineState>());
  PipelineState& top = *stateStack_[stateDepth_++];
  top.Release();
  top.CopyFrom(state);
}

void Renderer2D::PopState() {
  FlushIfPending();
  // The next user of the renderer starts from blended drawing and does not inherit the flag of
  // whoever pushed the state.
  opaque_ = false;
  // Pushes and pops pair; an unpaired pop has nothing to remove.
  if (stateDepth_ > 0) stateStack_[--stateDepth_]->Release();
}

// ---------------------------------------------------------------- virtual screen

void Renderer2D::FitVirtualSize(int32_t& width, int32_t& height) const {
  // A scale that is zero or negative counts as 1, so the virtual size cannot come from a
  // meaningless factor.
  const float scale = owner_.viewport.scale > 0.0f ? owner_.viewport.scale : 1.0f;
  width = ScaleToInterface(scale, owner_.TargetWidth());
  height = ScaleToInterface(scale, owner_.TargetHeight());
}

// Flush calls this unforced for each batch, so it returns early when a window-following size has
// not changed, and for a fixed size as well. Forced calls rewrite the projection in both modes,
// which is needed after the fit rectangle changes.
void Renderer2D::UpdateViewport(bool force) {
  if (sizeMode_ == VirtualSizeMode::FollowWindow) {
    int32_t width = 0;
    int32_t height = 0;
    FitVirtualSize(width, height);
    if (!force && width == virtualWidth_ && height == virtualHeight_) return;
    virtualWidth_ = width;
    virtualHeight_ = height;
  } else if (!force) {
    return;
  }
  WriteProjection();
}

void Renderer2D::WriteProjection() {
  float left = 0.0f;
  float right = static_cast<float>(virtualWidth_);
  float bottom = 0.0f;
  float top = static_cast<float>(virtualHeight_);
  fitOutside_ = false;
  // The fit rectangle takes the screen's aspect, which a screen of no width
  // (a minimised window) does not have: it then keeps the plain projection.
  if (sizeMode_ == VirtualSizeMode::FollowWindow && fitWidth_ >= 0 && virtualWidth_ > 0 && virtualHeight_ > 0 &&
      fitHeight_ > 0) {
    const float a = static_cast<float>(virtualWidth_) / static_cast<float>(virtualHeight_);
    const float b = static_cast<float>(fitWidth_) / static_cast<float>(fitHeight_);
    // The fit rectangle is grown to the screen's aspect, never shrunk, so that what it names stays
    // visible. On an 800 by 600 screen a 400 by 400 fit at x = 100 is widened to 533 and moved
    // left by 133 / 2 = 66, to x = 34. The stored rectangle itself changes, so GetFitRect returns
    // the grown one, while owner_.viewport keeps the one given.
    if (a > b) {
      const int32_t widened = static_cast<int32_t>(a * static_cast<float>(fitHeight_));
      fitX_ -= (widened - fitWidth_) / 2;
      fitWidth_ = widened;
    } else {
      const int32_t heightened = static_cast<int32_t>(static_cast<float>(fitWidth_) / a);
      fitY_ -= (heightened - fitHeight_) / 2;
      fitHeight_ = heightened;
    }
    left = static_cast<float>(fitX_);
    right = static_cast<float>(fitX_ + fitWidth_);
    // The vertical edges are turned over in the same way as in StoredY, because the stored
    // vertices count y upwards.
    top = static_cast<float>(virtualHeight_ - fitY_);
    bottom = static_cast<float>(virtualHeight_ - (fitY_ + fitHeight_));
    fitOutside_ = fitX_ < 0 || fitY_ < 0 || fitX_ + fitWidth_ > virtualWidth_ || fitY_ + fitHeight_ > virtualHeight_;
  }
  // A zero-sized screen keeps a unit projection rather than dividing by zero.
  const float width = right - left != 0.0f ? right - left : 1.0f;
  const float height = top - bottom != 0.0f ? top - bottom : 1.0f;
  float* m = projection_;
  std::memset(m, 0, sizeof projection_);
  // Scales and shifts the visible range to -1..1. For a plain 800 by 600 screen m[0] is 0.0025 and
  // m[12] is -1, so x = 0 maps to -1 and x = 800 to 1.
  m[0] = 2.0f / width;
  m[5] = 2.0f / height;
  uint32_t bits = 0x3951b82au;
  std::memcpy(&m[10], &bits, sizeof bits);
  m[12] = -(right + left) / width;
  m[13] = -(top + bottom) / height;
  bits = 0xb7a7c689u;
  std::memcpy(&m[14], &bits, sizeof bits);
  m[15] = 1.0f;
}

void Renderer2D::SetVirtualSize(int32_t width, int32_t height) {
  // Compared before the members are overwritten. The mode is part of the test, because a fixed
  // size equal to the present window size must still stop the screen from following the window.
  const bool changed = width != virtualWidth_ || height != virtualHeight_ || sizeMode_ != VirtualSizeMode::Fixed;
  virtualWidth_ = width;
  virtualHeight_ = height;
  if (changed) {
    sizeMode_ = VirtualSizeMode::Fixed;
    UpdateViewport(true);
  }
}

void Renderer2D::SetFitRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  fitX_ = x;
  fitY_ = y;
  fitWidth_ = width;
  fitHeight_ = height;
  ViewportRect& viewport = owner_.viewport;
  viewport.fitX = x;
  viewport.fitY = y;
  viewport.fitWidth = width;
  viewport.fitHeight = height;
  if (width > 0 && height > 0 && viewport.scale > 0.0f) {
    const float fitW = static_cast<float>(owner_.TargetWidth()) / static_cast<float>(width);
    const float fitH = static_cast<float>(owner_.TargetHeight()) / static_cast<float>(height);
    // The smaller ratio makes the whole rectangle fit on both axes. It is divided by the scale
    // because FitRect multiplies the two again: an 800 by 600 target with a 400 by 200 fit at
    // scale 2 stores min(2, 3) / 2 = 1.
    viewport.fitFactor = std::min(fitW, fitH) / viewport.scale;
  }
  UpdateViewport(true);
}

void Renderer2D::ClearFitRect() {
  // -1 stands for no fit rectangle; the tests elsewhere look at the width alone.
  fitX_ = fitY_ = fitWidth_ = fitHeight_ = -1;
  ViewportRect& viewport = owner_.viewport;
  viewport.fitX = viewport.fitY = viewport.fitWidth = viewport.fitHeight = -1;
  viewport.fitFactor = 1.0f;
  UpdateViewport(true);
}

void Renderer2D::GetFitRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const {
  x = fitX_;
  y = fitY_;
  w = fitWidth_;
  h = fitHeight_;
}

VirtualSizeScope::VirtualSizeScope(Renderer2D& renderer)
    : renderer_(renderer),
      mode_(renderer.sizeMode_),
      width_(renderer.virtualWidth_),
      height_(renderer.virtualHeight_),
      fit_{renderer.fitX_, renderer.fitY_, renderer.fitWidth_, renderer.fitHeight_} {}

// Puts back the size mode, virtual size and fit rectangle the renderer had when the scope began. A
// size that follows the window is worked out afresh instead of restored, as the target may have
// changed size in the meantime.
VirtualSizeScope::~VirtualSizeScope() {
  int32_t width = width_;
  int32_t height = height_;
  if (mode_ != Renderer2D::VirtualSizeMode::Fixed) renderer_.FitVirtualSize(width, height);
  if (width != renderer_.virtualWidth_ || height != renderer_.virtualHeight_ || mode_ != renderer_.sizeMode_) {
    renderer_.virtualWidth_ = width;
    renderer_.virtualHeight_ = height;
    renderer_.sizeMode_ = mode_;
    renderer_.UpdateViewport(true);
  }
  // The fit fields are restored after the update above, because WriteProjection may grow whatever
  // fit rectangle is set while it runs. The second update then builds the projection from the
  // saved values.
  renderer_.fitX_ = fit_[0];
  renderer_.fitY_ = fit_[1];
  renderer_.fitWidth_ = fit_[2];
  renderer_.fitHeight_ = fit_[3];
  renderer_.UpdateViewport(true);
}

}  // namespace hlx
