// GlStateCache: the GL state applied on one render context's GL context, with
// the three state payloads (depth-stencil, raster, blend) the draw API shares,
// the frame statistics and the context's GL identity.
//
// Every apply operation compares with the cache first and issues GL calls only
// for values that differ, so repeated state costs no GL call. The cache is
// part of its RenderContext and is touched only by the thread that owns the
// context's GL context (the render thread of a deferred context, the creating
// thread otherwise). It owns no GL object of its own beyond what its context
// releases.
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/resources/GpuBuffer.h"

namespace hlx {

class CopyShaderSet;
class GlTexture;
class RenderTarget;
class ShaderProgram;
class PipelineState;
struct VertexInputState;
struct RenderStateBlock;
struct OutputState;

inline constexpr uint32_t kGlLess = 0x0201;
inline constexpr uint32_t kGlAlways = 0x0207;
inline constexpr uint32_t kGlKeep = 0x1E00;
inline constexpr uint32_t kGlFill = 0x1B02;
inline constexpr uint32_t kGlFront = 0x0404;
inline constexpr uint32_t kGlOne = 1;
inline constexpr uint32_t kGlZero = 0;
inline constexpr uint32_t kGlFuncAdd = 0x8006;
inline constexpr uint32_t kGlTexture2D = 0x0DE1;

struct DepthStencilState {
  bool depthTest = true;
  bool depthClip = true;  // false: depth clamping on
  bool depthWrite = true;
  bool depthBoundsTest = false;
  float depthBoundsMin = 0.0f;
  float depthBoundsMax = 1.0f;
  uint32_t depthFunc = kGlLess;
  bool stencilTest = false;
  uint8_t stencilReadMask = 0xFF;
  uint8_t stencilWriteMask = 0xFF;
  uint32_t frontFail = kGlKeep;
  uint32_t frontDepthFail = kGlKeep;
  uint32_t frontPass = kGlKeep;
  uint32_t frontFunc = kGlAlways;
  uint32_t backFail = kGlKeep;
  uint32_t backDepthFail = kGlKeep;
  uint32_t backPass = kGlKeep;
  uint32_t backFunc = kGlAlways;
  bool operator==(const DepthStencilState&) const = default;
};

struct RasterState {
  uint32_t polygonMode = kGlFill;
  uint32_t cullFace = kGlFront;  // 0: culling off
  uint32_t reserved0 = 0;  // kept, copied and compared; never applied
  float reserved1 = 0.0f;
  float offsetFactor = 0.0f;  // the polygon offset is on when factor or units is non-zero
  float offsetUnits = 0.0f;
  bool flagA = true;
  bool flagB = false;
  bool multisample = true;
  bool flagC = false;
  bool rasterizerDiscard = false;  // applied only on GL major versions above 2
  bool operator==(const RasterState&) const = default;
};

struct BlendState {
  bool alphaToCoverage = false;
  bool independent = false;  // kept, copied and compared; never applied
  bool blendEnable = false;
  uint32_t sourceColour = kGlOne;
  uint32_t destinationColour = kGlZero;
  uint32_t colourEquation = kGlFuncAdd;
  uint32_t sourceAlpha = kGlOne;
  uint32_t destinationAlpha = kGlZero;
  uint32_t alphaEquation = kGlFuncAdd;
  uint8_t writeMask = 0x0F;  // red 1, green 2, blue 4, alpha 8
  bool operator==(const BlendState&) const = default;
};

struct Viewport {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  float nearValue = 0.0f;
  float farValue = 1.0f;
};

struct ScissorState {
  bool enable = false;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// ContextStatus values.
enum ContextStatus : int32_t { kContextReady = 0, kContextLost = 1, kContextNotCreated = 2 };

// Clears depth (flags bit 1) and/or stencil (bit 2) of the bound framebuffer
// in one glClear; colour (bit 0) is not this call's business.
void ClearDepthStencilBuffers(int32_t stencil, uint32_t flags, float depth);

struct FrameStatistics {
  int32_t drawCalls = 0;
  int32_t averageDrawCalls = 0;
  int32_t accumulatedDrawCalls = 0;
  int32_t triangles = 0;
  int32_t averageTriangles = 0;
  int32_t accumulatedTriangles = 0;
  int32_t lines = 0;
};

class GlStateCache {
 public:
  static constexpr int kTextureUnits = 32;
  static constexpr int32_t kStatisticsWindow = 60;

  GlStateCache();
  ~GlStateCache();
  GlStateCache(const GlStateCache&) = delete;
  GlStateCache& operator=(const GlStateCache&) = delete;

  // Defaults of the payloads, viewport, depth range, scissor and swap
  // interval; `full` also zeroes the bindings and texture units.
  void Reset(bool full);
  // Reset, then issues the default state on the current GL context.
  void ApplyDefaults(bool full);
  // Rolls the statistics; false (frame invalid) unless the status is ready,
  // else applies the frame-start defaults and answers true.
  bool BeginFrame();
  void RollStatistics();

  void UseProgram(ShaderProgram* program);
  void ApplyScissor(bool enable, int32_t x, int32_t y, int32_t width, int32_t height);
  void SetScissor(bool enable, int32_t x, int32_t y, int32_t width, int32_t height) {
    ApplyScissor(enable, x, y, width, height);
  }
  // Compares with the cache; issues and stores only a differing block.
  void UpdateBlend(const BlendState& block);
  void ApplyBlendUnconditionally(const BlendState& block);
  void ApplyRaster(const RasterState& block);                 // issues every value
  void ApplyDepthStencil(const DepthStencilState& block);     // issues every value
  void ApplyRasterIfChanged(const RasterState& block);
  void UpdateDepthStencil(const DepthStencilState& block);
  // GL keeps one viewport and one depth range, so the cache keeps one of
  // each: glViewport only when the rectangle differs, glDepthRangef only when
  // the range differs; with several entries each is applied in turn and the
  // last one is what GL (and the cache) keeps.
  void ApplyViewports(const Viewport* list, size_t count);
  // An indexed draw of `count` indices from index `first`; counted in the
  // frame statistics. type -1: no index type (offset 0).
  void DrawElements(uint32_t mode, int32_t count, uint32_t first, int32_t type);
  // The pipeline state's vertex input, render state and output, issuing only
  // what differs from the cache (render/pipeline/PipelineApply.cpp).
  void Apply(PipelineState& state);
  // Binds the target's framebuffer, or the default framebuffer for null.
  void BindFramebuffer(RenderTarget* target);
  void BindDefaultVertexArray();
  // Counts one executed draw of `count` vertices or indices.
  void CountDraw(uint32_t mode, int32_t count);

  // The context's own GPU objects on a fresh GL context: a new backend
  // generation, the default vertex array, the embedded texture and the copy
  // programs (render/programs/CopyShaderSet.cpp).
  void PrepareDefaultObjects();
  void ReleaseDefaultObjects();
  // Copies the current framebuffer into `destination` (null: the default
  // framebuffer) by image copy, blit or copy program, as the mask and the
  // GPU allow. With `rect`, only that part, by the copy program.
  void CopyFramebuffer(RenderTarget* destination, uint32_t mask, const Viewport* rect = nullptr);

  // Frame and identity.
  bool frameValid = false;
  int32_t drawableWidth = 0;
  int32_t drawableHeight = 0;
  int32_t swapIntervalMode = 0;
  uint8_t drawFlags[3] = {0, 0, 0};
  bool sharedContext = false;
  bool deferred = true;
  int32_t status = kContextNotCreated;
  uint64_t renderThreadId = 0;
  uint64_t backendId = 1;
  int32_t glMajor = 0;
  int32_t glMinor = 0;
  SDL_Window* window = nullptr;
  void* glContext = nullptr;  // SDL_GLContext

  // Draw-API bindings.
  uint32_t currentProgramName = 0;
  ShaderProgram* currentProgram = nullptr;
  uint32_t currentFramebufferName = 0;
  RenderTarget* currentRenderTarget = nullptr;
  uint32_t boundVertexArray = 0;
  uint32_t boundElementArrayBuffer = 0;
  std::array<uint32_t, 8> boundStreamBuffers{};  // array buffer recorded per stream
  std::array<uint32_t, 96> boundUniformBuffers{};  // per binding point
  uint32_t activeTextureUnit = 0;
  VertexArray defaultVertexArray;
  std::unique_ptr<GlTexture> embeddedTexture;
  std::unique_ptr<CopyShaderSet> copyShaders;
  float defaultVertexArrayTime = 0.0f;
  uint32_t defaultFramebuffer = 0;
  std::array<uint32_t, kTextureUnits> textureUnitBindings{};
  std::array<uint32_t, kTextureUnits> textureUnitTargets{};

  // Applied state.
  DepthStencilState depthStencil;
  RasterState raster;
  BlendState blend;
  Viewport viewport;
  ScissorState scissor;
  int32_t swapInterval = 0;

  // Statistics.
  int32_t framesCounted = 0;
  FrameStatistics frame;
  FrameStatistics previousFrame;

 private:
  void ApplyVertexInput(PipelineState& state);
  void ApplyRenderState(const RenderStateBlock& block);
  void ApplyOutput(OutputState& output);
  void RecordAttributes(const VertexInputState& block, bool directPath);
  void ApplyDefaultState();
  void BlitResolve(RenderTarget* destination, uint32_t mask, int32_t sourceWidth, int32_t sourceHeight,
                   int32_t destinationWidth, int32_t destinationHeight);
};

}  // namespace hlx
