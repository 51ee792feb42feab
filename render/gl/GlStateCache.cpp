#include "render/gl/GlStateCache.h"

#include "render/gl/GlFunctions.h"
#include "render/gl/RenderCommand.h"
#include "render/gl/RenderDevice.h"
#include "render/gl/RenderFrameClock.h"
#include "render/programs/CopyShaderSet.h"
#include "render/shaders/ShaderProgram.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"

namespace hlx {
namespace {

const GpuCapabilities* Caps() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? &device->capabilities : nullptr;
}

void SetEnabled(uint32_t cap, bool on) {
  if (on) {
    Gl().Enable(cap);
  } else {
    Gl().Disable(cap);
  }
}

}  // namespace

void DepthStencilStateDesc::Init(DepthStencilStateDesc& desc) {
  desc.backendId = GetBackendId();
  desc.valid = true;
  desc.state = DepthStencilState{};
}

void RasterStateDesc::Init(RasterStateDesc& desc) {
  desc.backendId = GetBackendId();
  desc.valid = true;
  desc.state = RasterState{};
}

void BlendStateDesc::Init(BlendStateDesc& desc) {
  desc.backendId = GetBackendId();
  desc.valid = true;
  desc.state = BlendState{};
}

void GlStateCache::Reset(bool full) {
  depthStencil = DepthStencilState{};
  raster = RasterState{};
  blend = BlendState{};
  viewports.fill(Viewport{});
  scissor = ScissorState{};
  swapInterval = 0;
  if (!full) return;
  currentProgramName = 0;
  currentProgram = nullptr;
  currentFramebufferName = 0;
  currentRenderTarget = nullptr;
  wantedVertexArray = 0;
  boundVertexArray = 0;
  vertexAttributes.assign(32, 0);
  textureUnitBindings.fill(0);
  textureUnitTargets.fill(kGlTexture2D);
}

void GlStateCache::ApplyDefaults(bool full) {
  Reset(full);
  const GlFunctions& gl = Gl();
  // The default render-state set: the descriptors' own defaults.
  const DepthStencilState defaultDepthStencil;
  const RasterState defaultRaster;
  const BlendState defaultBlend;
  ApplyDepthStencil(defaultDepthStencil);
  ApplyRaster(defaultRaster);
  SetEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE, defaultBlend.alphaToCoverage);
  if (defaultBlend.blendEnable) {
    gl.Enable(GL_BLEND);
    gl.BlendFuncSeparate(defaultBlend.sourceColour, defaultBlend.destinationColour, defaultBlend.sourceAlpha,
                         defaultBlend.destinationAlpha);
    gl.BlendEquationSeparate(defaultBlend.colourEquation, defaultBlend.alphaEquation);
  } else {
    gl.Disable(GL_BLEND);
  }
  gl.ColorMask((defaultBlend.writeMask & 1) != 0, (defaultBlend.writeMask & 2) != 0,
               (defaultBlend.writeMask & 4) != 0, (defaultBlend.writeMask & 8) != 0);
  depthStencil = defaultDepthStencil;
  raster = defaultRaster;
  blend = defaultBlend;
  gl.LineWidth(1.0f);
  gl.Disable(GL_SCISSOR_TEST);
  gl.Disable(GL_DITHER);
  gl.Viewport(0, 0, drawableWidth, drawableHeight);
  viewports[0] = Viewport{0, 0, drawableWidth, drawableHeight, 0.0f, 1.0f};
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (!full) return;
  const GpuCapabilities* caps = Caps();
  const int32_t units = caps != nullptr ? caps->maxTextureImageUnits : 0;
  for (int32_t unit = 0; unit < units; ++unit) {
    gl.ActiveTexture(GL_TEXTURE0 + unit);
    gl.BindTexture(GL_TEXTURE_2D, 0);
  }
  gl.ActiveTexture(GL_TEXTURE0);
  if (caps != nullptr && caps->hasVertexArrayObjects && defaultVertexArray.name != 0) BindDefaultVertexArray();
  if (caps != nullptr && caps->hasUniformBuffers) {
    for (int32_t i = 0; i < caps->maxUniformBufferBindings; ++i) gl.BindBufferBase(GL_UNIFORM_BUFFER, i, 0);
  }
  gl.BindFramebufferEXT(GL_FRAMEBUFFER, defaultFramebuffer);
  currentFramebufferName = defaultFramebuffer;
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  gl.UseProgram(0);
  currentProgramName = 0;
}

GlStateCache::GlStateCache() { textureUnitTargets.fill(kGlTexture2D); }

GlStateCache::~GlStateCache() = default;

void GlStateCache::RollStatistics() {
  framesCounted += 1;
  frame.accumulatedDrawCalls += frame.drawCalls;
  frame.accumulatedTriangles += frame.triangles;
  if (framesCounted == kStatisticsWindow) {
    frame.averageDrawCalls = frame.accumulatedDrawCalls / framesCounted;
    frame.averageTriangles = frame.accumulatedTriangles / framesCounted;
    frame.accumulatedDrawCalls = 0;
    frame.accumulatedTriangles = 0;
    framesCounted = 0;
  }
  previousFrame = frame;
  frame.drawCalls = 0;
  frame.triangles = 0;
  frame.lines = 0;
}

bool GlStateCache::BeginFrame() {
  RollStatistics();
  if (status != kContextReady) {
    frameValid = false;
    return false;
  }
  ApplyDefaults(false);
  const DepthStencilState defaultDepthStencil;
  const RasterState defaultRaster;
  ApplyDepthStencilIfChanged(defaultDepthStencil);
  ApplyRasterIfChanged(defaultRaster);
  ApplyBlend(BlendState{});
  frameValid = true;
  return true;
}

void GlStateCache::UseProgram(ShaderProgram* program) {
  if (program != nullptr) {
    // A program built elsewhere is used only once its build and its
    // completion fence are done.
    if (program->pendingBuild.valid() || program->completionFence != nullptr ||
        program->status.load() == ShaderProgram::kLinkPending) {
      program->PrepareForUse();
    }
    program->lastUse = RenderFrameClock::Seconds();
    if (program->glName != currentProgramName) {
      Gl().UseProgram(program->glName);
      currentProgramName = program->glName;
    }
  } else {
    Gl().UseProgram(0);
    currentProgramName = 0;
  }
  currentProgram = program;
}

void GlStateCache::ApplyScissor(bool enable, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (enable != scissor.enable) {
    SetEnabled(GL_SCISSOR_TEST, enable);
    scissor.enable = enable;
  }
  if (enable && (x != scissor.x || y != scissor.y || width != scissor.width || height != scissor.height)) {
    Gl().Scissor(x, y, width, height);
    scissor.x = x;
    scissor.y = y;
    scissor.width = width;
    scissor.height = height;
  }
}

void GlStateCache::ApplyBlend(const BlendState& block) {
  if (block == blend) return;
  const GlFunctions& gl = Gl();
  SetEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE, block.alphaToCoverage);
  if (block.blendEnable) {
    gl.Enable(GL_BLEND);
    gl.BlendFuncSeparate(block.sourceColour, block.destinationColour, block.sourceAlpha, block.destinationAlpha);
    gl.BlendEquationSeparate(block.colourEquation, block.alphaEquation);
  } else {
    gl.Disable(GL_BLEND);
  }
  gl.ColorMask((block.writeMask & 1) != 0, (block.writeMask & 2) != 0, (block.writeMask & 4) != 0,
               (block.writeMask & 8) != 0);
  blend = block;
}

void GlStateCache::ApplyRaster(const RasterState& block) {
  const GlFunctions& gl = Gl();
  gl.PolygonMode(GL_FRONT_AND_BACK, block.polygonMode);
  if (block.cullFace == 0) {
    gl.Disable(GL_CULL_FACE);
  } else {
    gl.Enable(GL_CULL_FACE);
    gl.CullFace(block.cullFace);
  }
  const bool offset = block.offsetFactor != 0.0f || block.offsetUnits != 0.0f;
  SetEnabled(GL_POLYGON_OFFSET_FILL, offset);
  if (offset) gl.PolygonOffset(block.offsetFactor, block.offsetUnits);
  SetEnabled(GL_MULTISAMPLE, block.multisample);
  if (glMajor > 2) SetEnabled(GL_RASTERIZER_DISCARD, block.rasterizerDiscard);
  raster = block;
}

void GlStateCache::ApplyRasterIfChanged(const RasterState& block) {
  if (!(block == raster)) ApplyRaster(block);
}

void GlStateCache::ApplyDepthStencil(const DepthStencilState& block) {
  const GlFunctions& gl = Gl();
  const GpuCapabilities* caps = Caps();
  SetEnabled(GL_DEPTH_TEST, block.depthTest);
  if (caps != nullptr && caps->hasDepthClamp) SetEnabled(GL_DEPTH_CLAMP, !block.depthClip);
  gl.DepthMask(block.depthWrite ? GL_TRUE : GL_FALSE);
  gl.DepthFunc(block.depthFunc);
  if (caps != nullptr && caps->hasDepthBoundsTest) SetEnabled(GL_DEPTH_BOUNDS_TEST_EXT, block.depthBoundsTest);
  SetEnabled(GL_STENCIL_TEST, block.stencilTest);
  gl.StencilFuncSeparate(GL_FRONT, block.frontFunc, 0, block.stencilReadMask);
  gl.StencilFuncSeparate(GL_BACK, block.backFunc, 0, block.stencilReadMask);
  gl.StencilMaskSeparate(GL_FRONT_AND_BACK, block.stencilWriteMask);
  gl.StencilOpSeparate(GL_FRONT, block.frontFail, block.frontDepthFail, block.frontPass);
  gl.StencilOpSeparate(GL_BACK, block.backFail, block.backDepthFail, block.backPass);
  depthStencil = block;
}

void GlStateCache::ApplyDepthStencilIfChanged(const DepthStencilState& block) {
  if (!(block == depthStencil)) ApplyDepthStencil(block);
}

void GlStateCache::ApplyViewport(int index, const Viewport& viewport) {
  if (index < 0 || index >= kViewportSlots) return;
  Viewport& slot = viewports[index];
  if (viewport.x != slot.x || viewport.y != slot.y || viewport.width != slot.width ||
      viewport.height != slot.height) {
    Gl().Viewport(viewport.x, viewport.y, viewport.width, viewport.height);
    slot.x = viewport.x;
    slot.y = viewport.y;
    slot.width = viewport.width;
    slot.height = viewport.height;
  }
  if (viewport.nearValue != slot.nearValue || viewport.farValue != slot.farValue) {
    Gl().DepthRangef(viewport.nearValue, viewport.farValue);
    slot.nearValue = viewport.nearValue;
    slot.farValue = viewport.farValue;
  }
}

void GlStateCache::BindFramebuffer(RenderTarget* target) {
  const uint32_t name = target != nullptr ? target->framebuffer.load() : defaultFramebuffer;
  currentRenderTarget = target;
  if (name == currentFramebufferName) return;
  Gl().BindFramebufferEXT(GL_FRAMEBUFFER, name);
  currentFramebufferName = name;
  // Its attachments are invalidated at the end of the frame.
  NoteBoundFramebuffer(target);
}

void GlStateCache::BindDefaultVertexArray() {
  if (boundVertexArray == defaultVertexArray.name) return;
  defaultVertexArrayTime = RenderFrameClock::Seconds();
  Gl().BindVertexArray(defaultVertexArray.name);
  boundVertexArray = defaultVertexArray.name;
}

void GlStateCache::CountDraw(uint32_t mode, int32_t count) {
  frame.drawCalls += 1;
  if (mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP) {
    frame.triangles += count / 3;
  } else if (mode == GL_LINES || mode == GL_LINE_STRIP) {
    frame.lines += count / 2;
  }
}

}  // namespace hlx
