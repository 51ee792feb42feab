// Renderer2D: every 2-D element of the client (interface boxes, sprites,
// glyphs, lines, filled shapes) batched into few GPU draws over the scene.
//
// Callers give primitives in virtual screen pixels (origin top left, y
// growing downwards; colours 0xRRGGBBAA). Each primitive joins the one open
// CPU-side batch; the batch becomes one draw only when something forces it:
// another texture, another kind of primitive (quads, lines, triangles), a
// full batch, a push or pop of the state stack, or an explicit flush. Quads
// are clipped on the CPU against the owner's clip rectangle, with their
// texture coordinates interpolated, so the clip may change between quads.
// Untextured quads carry a texture-coordinate sentinel and join textured
// batches; a batch that has no textured quad at all is drawn with the
// variant that samples no texture (the same colours, fewer instructions for
// every pixel); within a textured batch, a long stretch of untextured quads
// covering many pixels is drawn apart with that variant, in order. A quad of
// alpha 0 in a blended batch changes no pixel and is not drawn. A textured
// batch whose every textured quad lays its texels one to one on whole pixels
// (no scale, no rotation, no repetition) samples exactly at texel centres,
// where the nearest texel is what filtering gives: such a batch is drawn with
// point sampling, the same pixels for much less of the software rasteriser's
// work per pixel. The quad
// batches of one frame share page buffers (see StreamBufferList), each batch
// drawn from its place in the page. Every kHandOverQuads quads drawn, the
// recorded draws are handed to the driver (see kHandOverQuads).
//
// Drawing needs a state under it: callers push a PipelineState (its output:
// framebuffer, viewport) before drawing and pop it after; every flush draws
// with a copy of the top state, with the 2-D blend, depth and raster states
// and the batch's program set in the copy.
//
// Ownership: the renderer owns its CPU arrays, its static quad index buffer,
// its stream buffer lists and the states pushed on its stack; textures given
// to it are borrowed for the batch (they must live until the batch is
// flushed). Its owner (Renderer2DOwner) supplies the context, the program
// cache, the clip rectangle and the interface scale.
//
// Frame: OnFrame (the owner's frame hook) drops whatever was not flushed and
// ages the stream buffers. Setup creates the device objects (and has the
// driver build its code for the common batch states); ReleaseResources
// drops them (device loss, reconfiguration).
//
// Bounds: a quad batch holds 4096 quads, a line batch 16384 lines; one
// triangle batch must not need more than 65536 vertices (larger single calls
// are refused).
//
// Threads: main thread only; no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/SharedRef.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/VertexLayout.h"
#include "render/shaders/ProgramCache.h"
#include "text/Renderer2DOwner.h"
#include "text/StreamBufferList.h"

namespace hlx {

class GlTexture;
class PipelineState;
struct SamplerState;
struct SpriteEntry;

#pragma pack(push, 1)
struct QuadVertex2D {
  int16_t x;
  int16_t y;          // virtual height minus y
  uint32_t colour;    // 0xRRGGBBAA stored little-endian: bytes A, B, G, R
  float u;
  float v;
  int16_t atlasMinU;
  int16_t atlasMinV;
  int16_t atlasExtentU;  // negative: clamped; positive: repeated
  int16_t atlasExtentV;
};
struct LineVertex2D {
  int16_t x;
  int16_t y;
  uint8_t rgba[4];
};
#pragma pack(pop)
static_assert(sizeof(QuadVertex2D) == 24);
static_assert(sizeof(LineVertex2D) == 8);

inline constexpr float kNoTextureCoordinate = -65000.0f;
inline constexpr float kPivotCentre = -999999.0f;

// A point of a filled shape or a line end, in virtual pixels.
struct Point2D {
  float x = 0.0f;
  float y = 0.0f;
};

class Renderer2D {
 public:
  enum class BatchMode : int32_t { Triangles = 0, Quads = 1, Lines = 2 };
  enum class VirtualSizeMode : int32_t { FollowWindow = 1, Fixed = 2 };

  static constexpr uint32_t kQuadCapacity = 4096;
  static constexpr uint32_t kLineCapacity = 16384;
  static constexpr uint32_t kTriangleStartCapacity = 2048;
  static constexpr uint32_t kMaxTriangleVertices = 65536;
  static constexpr int32_t kGuiProgramKind = 12;
  static constexpr int32_t kColour2DProgramKind = 13;
  // Virtual pixels a stretch of untextured quads in a textured batch must
  // cover before it is drawn on its own (about two of the software
  // rasteriser's 64 x 64 tiles: less is cheaper shaded within the batch).
  static constexpr int64_t kPlainRunArea = 8192;
  // Quad pages made ahead of need. A page written in a frame comes back
  // after its slot's life of 6 frames and 4 frames of rest in the pool; a
  // full screen of text (some 13,000 glyph quads) fills 3 pages a frame, so
  // 36 pages carry such a screen until its first pages come back. A page
  // made while frames are drawn costs those frames the driver's fresh memory.
  static constexpr uint32_t kPrewarmQuadPages = 36;
  // Of those, the pages Setup makes at once: frames of ordinary interfaces
  // (a page a frame) take these until the first come back. The rest only
  // prepare the heavy screens that come later, and their fresh memory (some
  // tens of milliseconds on a software driver) would hold up the start, so
  // the owner makes them one at a time in idle time (PrewarmQuadPageStep).
  static constexpr uint32_t kSetupQuadPages = 12;
  // Quads drawn between two hand-overs of the recorded draws to the driver
  // (a GL flush, no wait). A software rasteriser starts on what it was
  // handed while the next draws are recorded, and its per-frame working
  // memory stays that of a few thousand quads instead of a whole screen of
  // text; a frame of ordinary interfaces draws fewer and is never cut.
  static constexpr uint32_t kHandOverQuads = 1024;

  explicit Renderer2D(Renderer2DOwner& owner);
  ~Renderer2D();
  Renderer2D(const Renderer2D&) = delete;
  Renderer2D& operator=(const Renderer2D&) = delete;

  // ---- set-up and lifecycle
  // Creates the vertex formats, the CPU arrays and the static quad index
  // buffer, sets the renderer's defines, makes the first frames' quad pages
  // and warms the driver (WarmDriver); false when GL gave no index buffer.
  bool Setup();
  // Makes the next of the quad pages Setup left for idle time; true when it
  // made one, false once all kPrewarmQuadPages are made (or before Setup).
  bool PrewarmQuadPageStep();
  // Whether idle time still has quad pages to make.
  bool QuadPrewarmPending() const { return ready_ && quadPagesMade_ < kPrewarmQuadPages; }
  void ReleaseResources();
  // The owner's per-frame hook: unflushed primitives are dropped, stream
  // buffers age.
  void OnFrame();

  // ---- rectangles
  void FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, bool opaque);
  void FillRectSimple(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
  void FillRectReplace(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
  void DrawRectOutline(int32_t x, int32_t y, int32_t w, int32_t h, int32_t thickness, uint32_t colour, bool opaque);
  void DrawTexturedQuad(int32_t x, int32_t y, int32_t w, int32_t h, GlTexture* texture, float u0, float v0,
                        float u1, float v1);
  // An atlas sprite; nothing while the sprite is not placed in a page.
  void DrawSprite(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, const SpriteEntry& sprite,
                  bool opaque);

  // ---- quads
  // Dropped when wholly outside the clip rectangle, else added (clipped).
  void DrawQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, float u0, float v0, float u1,
                float v1, GlTexture* texture, bool opaque);
  // Admission, repetition, clipping and the four vertices of one quad.
  void AddQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, float u0, float v0, float u1,
               float v1, GlTexture* texture, bool opaque, int32_t repeatX, int32_t repeatY);
  // Four free corners (top-left, top-right, bottom-right, bottom-left order
  // of the texture region); never clipped, only dropped when all corners lie
  // beyond one clip edge.
  void AddQuadCorners(const Point2D corners[4], uint32_t colour, float u0, float v0, float u1, float v1,
                      GlTexture* texture, bool opaque);
  void DrawTiledQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, float u0, float v0, float u1,
                     float v1, GlTexture* texture, int32_t marginLeft, int32_t marginRight, int32_t marginBottom,
                     int32_t marginTop);
  void DrawRotatedQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, float u0, float v0,
                       float u1, float v1, float angle, GlTexture* texture, bool opaque, float pivotX = kPivotCentre,
                       float pivotY = kPivotCentre);
  // Fills the rectangle with copies of the texture region turned by `angle`
  // (radians), in opaque white; the last column and row may reach past the
  // rectangle (the clip rectangle cuts them).
  void DrawTiledRotated(int32_t left, int32_t top, int32_t right, int32_t bottom, GlTexture* texture, float u0,
                        float v0, float u1, float v1, float angle);
  // first and second: column-major 4 x 4 matrices.
  void DrawQuadAtWorldPoint(const float point[3], int32_t w, int32_t h, const float first[16],
                            const float second[16], float u0, float v0, float u1, float v1, uint32_t colour,
                            GlTexture* texture, bool opaque, bool divideByW, int32_t offsetX, int32_t offsetY);

  // ---- lines and filled shapes
  void DrawLine(uint32_t colour, bool opaque, bool forceLine, float x0, float y0, float x1, float y1, float width);
  // Indexed triangles of `points`; unless skipClipTest, nothing is drawn
  // when no point lies inside the clip rectangle.
  void FillTriangles(const Point2D* points, uint32_t pointCount, const uint16_t* indices, uint32_t indexCount,
                     uint32_t colour, bool skipClipTest = false);

  // ---- batches
  void Flush(const SamplerState* sampler = nullptr);
  // Lets go of a texture its owner is about to destroy: a batch that still
  // names it is drawn first, and later untextured quads do not bind it.
  void ReleaseTexture(const GlTexture* texture) {
    if (texture == nullptr || texture != batchTexture_) return;
    if (pendingCount_ > 0) Flush(nullptr);
    batchTexture_ = nullptr;
  }
  void FlushIfPending(const SamplerState* sampler = nullptr) {
    if (pendingCount_ > 0) Flush(sampler);
  }

  // ---- state stack
  void PushState(const PipelineState& state);
  void PopState();
  size_t StateDepth() const { return stateDepth_; }

  // ---- virtual screen
  void UpdateViewport(bool force);
  void SetVirtualSize(int32_t width, int32_t height);
  // Stores the fit rectangle (also in the owner's viewport copy) and updates
  // the viewport with force; ClearFitRect takes it away.
  void SetFitRect(int32_t x, int32_t y, int32_t width, int32_t height);
  void ClearFitRect();

  // ---- reading
  BatchMode Mode() const { return mode_; }
  uint32_t PendingCount() const { return pendingCount_; }
  GlTexture* BatchTexture() const { return batchTexture_; }
  bool Opaque() const { return opaque_; }
  int32_t VirtualWidth() const { return virtualWidth_; }
  int32_t VirtualHeight() const { return virtualHeight_; }
  VirtualSizeMode SizeMode() const { return sizeMode_; }
  bool FitOutside() const { return fitOutside_; }
  void GetFitRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const;
  const float* ProjectionMatrix() const { return projection_; }
  const EffectMask& Defines() const { return defines_; }
  const QuadVertex2D* QuadVertices() const { return quadVertices_.data(); }
  uint32_t QuadVertexCount() const { return quadVertexCount_; }
  const LineVertex2D* LineVertices() const { return lineVertices_.data(); }
  const std::vector<QuadVertex2D>& TriangleVertices() const { return triangleVertices_; }
  const std::vector<uint16_t>& TriangleIndices() const { return triangleIndices_; }
  Renderer2DOwner& Owner() const { return owner_; }
  // Draw calls issued and GPU buffers created since construction.
  uint64_t DrawCount() const { return drawCount_; }
  // Hand-overs to the driver since construction (see kHandOverQuads).
  uint64_t HandOverCount() const { return handOverCount_; }
  uint64_t BuffersCreated() const;

 private:
  friend class VirtualSizeScope;

  // Called by Setup: draws one quad of no area for each common kind of quad
  // batch (opaque and translucent fills, point-sampled text, filtered
  // sprites) onto the context's framebuffer, so the driver builds the code
  // for those states at set-up instead of in the first frame that shows
  // them (on a software rasteriser that build is tens of milliseconds each).
  // No pixel changes; the batch texture, the opaque flag and the draw count
  // are left as they were. Nothing without a context, a program cache or a
  // target size.
  void WarmDriver();
  void Admit(GlTexture* texture, bool opaque);
  void AdmitLine(float width, bool opaque);
  // False when the call needs more room than one batch may have.
  bool AdmitTriangles(uint32_t pointCount, uint32_t indexCount, bool opaque);
  void AppendTriangles(const Point2D* points, uint32_t pointCount, const uint16_t* indices, uint32_t indexCount,
                       uint32_t colour, int16_t extent);
  void ThickLine(uint32_t colour, bool opaque, float x0, float y0, float x1, float y1, float width);
  void FitVirtualSize(int32_t& width, int32_t& height) const;
  void WriteProjection();
  bool PrepareProgram(BatchMode mode, std::shared_ptr<ProgramVariant>& cached, const VertexLayout& layout,
                      const EffectMask& defines);
  void BuildDrawState(PipelineState& state, ProgramVariant& variant, const SamplerState* sampler, bool blended);
  bool BatchBlended() const;
  // The batch texture's own sampler with point filtering, in `out`, when
  // the open quad batch samples only at texel centres on a virtual screen
  // drawn one to one onto the viewport and the texture filters otherwise;
  // nullptr when the batch keeps its texture's sampling.
  const SamplerState* TexelExactSampler(SamplerState& out) const;
  bool QuadUntextured(uint32_t quad) const;
  int64_t QuadArea(uint32_t quad) const;
  // The open quad batch from its place in the page: one draw, or a few in
  // order when long stretches of untextured quads are drawn apart.
  void DrawQuadBatch(const StreamBufferList::PageSpan& span, ProgramVariant& program, const SamplerState* sampler);
  void DrawQuadRange(const StreamBufferList::PageSpan& span, ProgramVariant& variant, const SamplerState* sampler,
                     bool blended, uint32_t first, uint32_t count);
  void ResetBatch();
  // Counts the flushed quad batch and hands the recorded draws over once
  // kHandOverQuads quads have been drawn since the last hand-over.
  void HandOverIfDue(RenderContext& context);
  int16_t StoredY(float y) const;

  Renderer2DOwner& owner_;
  VirtualSizeMode sizeMode_ = VirtualSizeMode::FollowWindow;
  EffectMask defines_;
  int32_t virtualWidth_ = -1;
  int32_t virtualHeight_ = -1;
  std::vector<std::unique_ptr<PipelineState>> stateStack_;  // the first stateDepth_ are pushed
  size_t stateDepth_ = 0;
  BatchMode mode_ = BatchMode::Quads;
  uint32_t pendingCount_ = 0;
  uint32_t capacity_ = kQuadCapacity;
  GlTexture* batchTexture_ = nullptr;
  bool opaque_ = false;
  // Every primitive of the open batch is untextured with alpha 255.
  bool batchSolid_ = true;
  // Some quad of the open batch samples the batch texture; a batch without
  // one is drawn with the program variant that samples nothing.
  bool batchTextured_ = false;
  // Every textured quad of the open batch maps its texels one to one onto
  // whole virtual pixels (see TexelExactSampler).
  bool batchTexelExact_ = true;
  float lineWidth_ = 1.0f;

  // Quads.
  std::shared_ptr<ProgramVariant> quadProgram_;
  // The program without the texture: untextured batches, and long
  // untextured stretches of textured ones.
  std::shared_ptr<ProgramVariant> quadPlainProgram_;
  VertexLayout quadLayout_;
  std::vector<QuadVertex2D> quadVertices_;
  uint32_t quadVertexCount_ = 0;
  IndexBuffer quadIndices_;
  StreamBufferList quadStream_{kGlArrayBuffer};
  uint32_t quadPagesMade_ = 0;  // by Setup and PrewarmQuadPageStep, up to kPrewarmQuadPages
  // Lines.
  std::shared_ptr<ProgramVariant> lineProgram_;
  VertexLayout lineLayout_;
  std::vector<LineVertex2D> lineVertices_;
  uint32_t lineVertexCount_ = 0;
  StreamBufferList lineStream_{kGlArrayBuffer};
  // Triangles.
  std::shared_ptr<ProgramVariant> triangleProgram_;
  std::vector<QuadVertex2D> triangleVertices_;
  std::vector<uint16_t> triangleIndices_;
  StreamBufferList triangleStream_{kGlArrayBuffer};
  StreamBufferList triangleIndexStream_{kGlElementArrayBuffer};

  int32_t fitX_ = -1;
  int32_t fitY_ = -1;
  int32_t fitWidth_ = -1;
  int32_t fitHeight_ = -1;
  bool fitOutside_ = false;
  float projection_[16] = {};
  bool ready_ = false;
  uint64_t drawCount_ = 0;
  uint32_t quadsSinceHandOver_ = 0;
  uint64_t handOverCount_ = 0;
};

// Saves the renderer's virtual size, mode and fit rectangle, and puts them
// back (updating the viewport) when it ends.
class VirtualSizeScope {
 public:
  explicit VirtualSizeScope(Renderer2D& renderer);
  virtual ~VirtualSizeScope();
  VirtualSizeScope(const VirtualSizeScope&) = delete;
  VirtualSizeScope& operator=(const VirtualSizeScope&) = delete;

 private:
  Renderer2D& renderer_;
  Renderer2D::VirtualSizeMode mode_;
  int32_t width_;
  int32_t height_;
  int32_t fit_[4];
};

}  // namespace hlx
