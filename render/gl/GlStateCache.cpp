/*
 * Keeps a copy of one GL context's state so that repeated requests for the same state can be
 * dropped. A frame starts in BeginFrame, which rolls the counters and puts GL and the cache at the
 * defaults. UpdateBlend, UpdateDepthStencil and ApplyRasterIfChanged then compare whole blocks and
 * pass a differing one to the unconditional appliers, which issue and store it. The comparisons
 * hold only while cache and GL agree, so code that changes this state by direct GL calls must also
 * update the matching field.
 */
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

// Null while no render device exists; callers test for that and then treat the optional GL
// features as absent.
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

// Touches the cache alone and issues no GL call, so on a context already in use the cache matches
// GL again only after the defaults are issued, as ApplyDefaults does.
void GlStateCache::Reset(bool full) {
  depthStencil = DepthStencilState{};
  raster = RasterState{};
  blend = BlendState{};
  viewport = Viewport{};
  scissor = ScissorState{};
  swapInterval = 0;
  // A partial reset keeps the recorded bindings, because GL still holds those objects bound.
  if (!full) return;
  currentProgramName = 0;
  currentProgram = nullptr;
  currentFramebufferName = 0;
  currentRenderTarget = nullptr;
  boundVertexArray = 0;
  boundElementArrayBuffer = 0;
  boundStreamBuffers.fill(0);
  boundUniformBuffers.fill(0);
  activeTextureUnit = 0;
  textureUnitBindings.fill(0);
  textureUnitTargets.fill(kGlTexture2D);
}

// Issues the defaults without comparing: after Reset the cache already equals them, so the
// comparing methods would skip the calls even where GL still holds other values.
void GlStateCache::ApplyDefaults(bool full) {
  Reset(full);
  const GlFunctions& gl = Gl();
  // The default render-state set: the descriptors' own defaults.
  const DepthStencilState defaultDepthStencil;
  const RasterState defaultRaster;
  const BlendState defaultBlend;
  ApplyDepthStencil(defaultDepthStencil);
  ApplyRaster(defaultRaster);
  ApplyBlendUnconditionally(defaultBlend);
  gl.LineWidth(1.0f);
  gl.Disable(GL_SCISSOR_TEST);
  gl.Disable(GL_DITHER);
  // Reset left a zero-sized viewport in the cache; the drawable size goes to GL here and into the
  // cache below, and the two must stay equal.
  gl.Viewport(0, 0, drawableWidth, drawableHeight);
  // The cache now believes the full depth range: a view that narrowed it
  // (a sky drawn on the far plane) must not leave it narrowed for the next
  // frame's draws, which would not set it again.
  gl.DepthRangef(0.0f, 1.0f);
  viewport = Viewport{0, 0, drawableWidth, drawableHeight, 0.0f, 1.0f};
  // Alignment 1 means pixel rows are tightly packed: a row of 5 RGB byte pixels takes 15 bytes,
  // where GL's initial alignment of 4 would pad it to 16.
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (!full) return;
  const GpuCapabilities* caps = Caps();
  // Without a device the count is 0 and the loop below does nothing.
  const int32_t units = caps != nullptr ? caps->maxTextureImageUnits : 0;
  for (int32_t unit = 0; unit < units; ++unit) {
    gl.ActiveTexture(GL_TEXTURE0 + unit);
    gl.BindTexture(GL_TEXTURE_2D, 0);
  }
  // The loop leaves the last unit active, while the cache records unit 0.
  gl.ActiveTexture(GL_TEXTURE0);
  // Reset has zeroed boundVertexArray, so with a non-zero name the comparison inside the call
  // cannot skip the bind.
  if (caps != nullptr && caps->hasVertexArrayObjects && defaultVertexArray.name != 0) BindDefaultVertexArray();
  if (caps != nullptr && caps->hasUniformBuffers) {
    for (int32_t i = 0; i < caps->maxUniformBufferBindings; ++i) gl.BindBufferBase(GL_UNIFORM_BUFFER, i, 0);
  }
  // Bound directly rather than through BindFramebuffer, which would skip the call when the default
  // framebuffer's name is 0, the value Reset has just recorded.
  gl.BindFramebufferEXT(GL_FRAMEBUFFER, defaultFramebuffer);
  currentFramebufferName = defaultFramebuffer;
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  // The element array binding belongs to the bound vertex array object, so this also clears it in
  // the default vertex array if that was bound above.
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  gl.UseProgram(0);
  currentProgramName = 0;
}

// The member initialiser zeroes the targets; filling them here gives a new cache the same targets
// as a full Reset.
GlStateCache::GlStateCache() { textureUnitTargets.fill(kGlTexture2D); }

GlStateCache::~GlStateCache() = default;

// Runs at the start of a frame, so the counts it folds in are those of the frame just finished.
void GlStateCache::RollStatistics() {
  framesCounted += 1;
  frame.accumulatedDrawCalls += frame.drawCalls;
  frame.accumulatedTriangles += frame.triangles;
  // Averages change once per 60 frames and keep their value in between. The division drops the
  // remainder: 1000 draws over 60 frames average 16.
  if (framesCounted == kStatisticsWindow) {
    frame.averageDrawCalls = frame.accumulatedDrawCalls / framesCounted;
    frame.averageTriangles = frame.accumulatedTriangles / framesCounted;
    frame.accumulatedDrawCalls = 0;
    frame.accumulatedTriangles = 0;
    framesCounted = 0;
  }
  // Copied before the counters are cleared, so previousFrame holds the finished frame's complete
  // counts.
  previousFrame = frame;
  frame.drawCalls = 0;
  frame.triangles = 0;
  frame.lines = 0;
}

// The statistics roll even when the context is not ready, so such frames also count towards the
// averaging window.
bool GlStateCache::BeginFrame() {
  RollStatistics();
  if (status != kContextReady) {
    frameValid = false;
    return false;
  }
  ApplyDefaults(false);
  const DepthStencilState defaultDepthStencil;
  const RasterState defaultRaster;
  UpdateDepthStencil(defaultDepthStencil);
  ApplyRasterIfChanged(defaultRaster);
  UpdateBlend(BlendState{});
  frameValid = true;
  return true;
}

void GlStateCache::UseProgram(ShaderProgram* program) {
  if (program != nullptr) {
    // A program built elsewhere is used only once its build and its
    // completion fence are done.
    if (program->pendingBuild.valid() || program->completionFence != nullptr ||
        program->status.load() == ShaderProgram::kLinkPending) {
      // Must come before glName is read below, since the build may not have finished until this
      // returns.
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
  // Stored even when the GL name was unchanged, so the pointer follows the latest request.
  currentProgram = program;
}

void GlStateCache::ApplyScissor(bool enable, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (enable != scissor.enable) {
    SetEnabled(GL_SCISSOR_TEST, enable);
    scissor.enable = enable;
  }
  // The rectangle is ignored while the test is off and the cached one stays. Turning the test off
  // and on again with the same rectangle therefore costs only the disable and the enable.
  if (enable && (x != scissor.x || y != scissor.y || width != scissor.width || height != scissor.height)) {
    Gl().Scissor(x, y, width, height);
    scissor.x = x;
    scissor.y = y;
    scissor.width = width;
    scissor.height = height;
  }
}

void GlStateCache::UpdateBlend(const BlendState& block) {
  if (block == blend) return;
  ApplyBlendUnconditionally(block);
}

// With blending off the factors and equations are stored but not issued. That is sound because
// turning blending on makes the block differ, and a differing block is issued whole.
void GlStateCache::ApplyBlendUnconditionally(const BlendState& block) {
  const GlFunctions& gl = Gl();
  SetEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE, block.alphaToCoverage);
  if (block.blendEnable) {
    gl.Enable(GL_BLEND);
    gl.BlendFuncSeparate(block.sourceColour, block.destinationColour, block.sourceAlpha, block.destinationAlpha);
    gl.BlendEquationSeparate(block.colourEquation, block.alphaEquation);
  } else {
    gl.Disable(GL_BLEND);
  }
  // One bit per channel: a mask of 7 writes red, green and blue and leaves alpha untouched.
  gl.ColorMask((block.writeMask & 1) != 0, (block.writeMask & 2) != 0, (block.writeMask & 4) != 0,
               (block.writeMask & 8) != 0);
  blend = block;
}

// As with blending, the cull face and offset values are sent only while their feature is on;
// enabling it later changes the block and sends them.
void GlStateCache::ApplyRaster(const RasterState& block) {
  const GlFunctions& gl = Gl();
  if (block.cullFace == 0) {
    gl.Disable(GL_CULL_FACE);
  } else {
    gl.Enable(GL_CULL_FACE);
    gl.CullFace(block.cullFace);
  }
  if (block.offsetFactor != 0.0f || block.offsetUnits != 0.0f) {
    gl.Enable(GL_POLYGON_OFFSET_FILL);
    gl.PolygonOffset(block.offsetFactor, block.offsetUnits);
  } else {
    gl.Disable(GL_POLYGON_OFFSET_FILL);
  }
  gl.PolygonMode(GL_FRONT_AND_BACK, block.polygonMode);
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
  // Clamping is the inverse of clipping, hence the negation; without the capability the setting is
  // only cached.
  if (caps != nullptr && caps->hasDepthClamp) SetEnabled(GL_DEPTH_CLAMP, !block.depthClip);
  gl.DepthMask(block.depthWrite ? GL_TRUE : GL_FALSE);
  gl.DepthFunc(block.depthFunc);
  if (caps != nullptr && caps->hasDepthBoundsTest) {
    if (block.depthBoundsTest) {
      gl.Enable(GL_DEPTH_BOUNDS_TEST_EXT);
      if (gl.DepthBoundsEXT != nullptr) gl.DepthBoundsEXT(block.depthBoundsMin, block.depthBoundsMax);
    } else {
      gl.Disable(GL_DEPTH_BOUNDS_TEST_EXT);
    }
  }
  if (block.stencilTest) {
    // Both faces take the front-face settings, with reference 0 and compare
    // mask 1; the read mask and the back-face fields are kept but not issued.
    gl.Enable(GL_STENCIL_TEST);
    gl.StencilMask(block.stencilWriteMask);
    gl.StencilFuncSeparate(GL_FRONT, block.frontFunc, 0, 1);
    gl.StencilOpSeparate(GL_FRONT, block.frontFail, block.frontDepthFail, block.frontPass);
    gl.StencilFuncSeparate(GL_BACK, block.frontFunc, 0, 1);
    gl.StencilOpSeparate(GL_BACK, block.frontFail, block.frontDepthFail, block.frontPass);
  } else {
    gl.Disable(GL_STENCIL_TEST);
  }
  depthStencil = block;
}

void GlStateCache::UpdateDepthStencil(const DepthStencilState& block) {
  if (!(block == depthStencil)) ApplyDepthStencil(block);
}

// Rectangle and depth range are compared separately, so a change in one does not reissue the
// other. A count of 0 leaves everything as it was.
void GlStateCache::ApplyViewports(const Viewport* list, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Viewport& wanted = list[i];
    if (wanted.x != viewport.x || wanted.y != viewport.y || wanted.width != viewport.width ||
        wanted.height != viewport.height) {
      Gl().Viewport(wanted.x, wanted.y, wanted.width, wanted.height);
      viewport.x = wanted.x;
      viewport.y = wanted.y;
      viewport.width = wanted.width;
      viewport.height = wanted.height;
    }
    if (wanted.nearValue != viewport.nearValue || wanted.farValue != viewport.farValue) {
      Gl().DepthRangef(wanted.nearValue, wanted.farValue);
      viewport.nearValue = wanted.nearValue;
      viewport.farValue = wanted.farValue;
    }
  }
}

// Turns an index position into the byte offset glDrawElements expects within the bound element
// array buffer. With first = 6 that is 24 for 32-bit indices, 6 for bytes and 12 for 16-bit ones.
// Nothing here binds the buffer, so the caller must have done so.
void GlStateCache::DrawElements(uint32_t mode, int32_t count, uint32_t first, int32_t type) {
  uintptr_t offset = 0;
  if (type == GL_UNSIGNED_INT) {
    // Widened before multiplying, so on 64-bit platforms a large first index does not wrap at 32
    // bits.
    offset = static_cast<uintptr_t>(first) * 4u;
  } else if (type == GL_UNSIGNED_BYTE) {
    offset = first;
  } else if (type != -1) {
    offset = static_cast<uintptr_t>(first) * 2u;
  }
  // The draw knows where its indices start, not which vertex numbers they
  // hold, so it cannot promise GL a vertex range: plain glDrawElements.
  Gl().DrawElements(mode, count, static_cast<GLenum>(type), reinterpret_cast<const void*>(offset));
  CountDraw(mode, count);
}

void GlStateCache::BindFramebuffer(RenderTarget* target) {
  const uint32_t name = target != nullptr ? target->framebuffer.load() : defaultFramebuffer;
  // Recorded before the early return, so the current target is right even when its framebuffer
  // name is already bound.
  currentRenderTarget = target;
  if (name == currentFramebufferName) return;
  Gl().BindFramebufferEXT(GL_FRAMEBUFFER, name);
  currentFramebufferName = name;
  // Its attachments are invalidated at the end of the frame.
  NoteBoundFramebuffer(target);
}

void GlStateCache::BindDefaultVertexArray() {
  if (boundVertexArray == defaultVertexArray.name) return;
  // Stamped only when a bind is really issued, not on every request.
  defaultVertexArrayTime = RenderFrameClock::Seconds();
  Gl().BindVertexArray(defaultVertexArray.name);
  boundVertexArray = defaultVertexArray.name;
}

// Other modes, such as points, add to the draw calls only. Six indices drawn as GL_TRIANGLES add 2
// triangles.
void GlStateCache::CountDraw(uint32_t mode, int32_t count) {
  frame.drawCalls += 1;
  if (mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP) {
    frame.triangles += count / 3;
  } else if (mode == GL_LINES || mode == GL_LINE_STRIP) {
    frame.lines += count / 2;
  }
}

}  // namespace hlx
