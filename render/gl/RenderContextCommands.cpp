// The render context's operations: presentation, program binding, draws,
// state, clears, viewports, scene draws, image bindings and queries. Each is
// one command body submitted through the context (run at once on the owning
// thread of an immediate context).
#include <GL/glew.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "core/hash/HashFnv1.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/shaders/ShaderProgram.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"

namespace hlx {
namespace {

const GpuCapabilities* Caps() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? &device->capabilities : nullptr;
}

RenderContext* MainOf() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? device->MainContext() : nullptr;
}

// One draw call; triangles and lines counted per element.
void CountMultiDraw(GlStateCache& cache, uint32_t mode, const int32_t* counts, uint32_t n) {
  cache.frame.drawCalls += 1;
  for (uint32_t i = 0; i < n; ++i) {
    if (mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP) {
      cache.frame.triangles += counts[i] / 3;
    } else if (mode == GL_LINES || mode == GL_LINE_STRIP) {
      cache.frame.lines += counts[i] / 2;
    }
  }
}

constexpr uint32_t kImageAccess[6] = {GL_READ_ONLY, GL_WRITE_ONLY, GL_READ_WRITE, GL_WRITE_ONLY, 0, GL_WRITE_ONLY};

}  // namespace

// ---------------------------------------------------------------- presentation

void RenderContext::SetSwapInterval(int32_t mode) {
  Submit([mode](RenderContext& context) {
    const GpuCapabilities* caps = Caps();
    if (caps == nullptr || !caps->hasSwapControl) return;
    int32_t interval = SwapIntervalForMode(mode, caps->hasSwapControlTear);
    int result = Gl().SetSwapInterval(interval);
    // A driver that refuses adaptive sync still gets plain vertical sync.
    if (result != 0 && interval == -1) {
      interval = 1;
      result = Gl().SetSwapInterval(interval);
    }
    if (result == 0) context.cache.swapInterval = mode;
  });
}

// ---------------------------------------------------------------- programs and draws

void RenderContext::SetProgram(ShaderProgram* program) {
  Submit([program](RenderContext& context) {
    if (context.cache.deferred && !context.IsInUse(program)) {
      context.skipDraw = true;
      return;
    }
    context.cache.UseProgram(program);
  });
}

void RenderContext::AfterDraw() {
  skipDraw = false;
  if (cache.deferred) ReleaseUseTableLock();
}

void RenderContext::DrawArrays(uint32_t mode, int32_t count) {
  Submit([mode, count](RenderContext& context) {
    if (!context.skipDraw) {
      Gl().DrawArrays(mode, 0, count);
      context.cache.CountDraw(mode, count);
    }
    context.AfterDraw();
  });
}

void RenderContext::DrawIndexed(uint32_t mode, int32_t count, uint32_t firstIndex, uint32_t indexType) {
  Submit([mode, count, firstIndex, indexType](RenderContext& context) {
    if (!context.skipDraw) {
      const uintptr_t offset = static_cast<uintptr_t>(firstIndex) * (indexType == GL_UNSIGNED_INT ? 4u : 2u);
      Gl().DrawElements(mode, count, indexType, reinterpret_cast<const void*>(offset));
      context.cache.CountDraw(mode, count);
    }
    context.AfterDraw();
  });
}

void RenderContext::BindDefaultVertexArray() {
  Submit([](RenderContext& context) {
    const GpuCapabilities* caps = Caps();
    if (caps != nullptr && caps->hasVertexArrayObjects && context.cache.defaultVertexArray.name != 0) {
      context.cache.BindDefaultVertexArray();
    }
  });
}

void RenderContext::CopyFramebufferToTexture(GlTexture* texture, int32_t level, int32_t destX, int32_t destY,
                                             int32_t srcX, int32_t srcY, int32_t width, int32_t height) {
  Submit([=](RenderContext& context) {
    if (texture == nullptr || !context.IsInUse(texture) || texture->name == 0) {
      context.skipDraw = true;
      return;
    }
    GlTexture::CopyFromFramebuffer(context.cache, *texture, level, destX, destY, srcX, srcY, width, height, -1);
  });
}

// ---------------------------------------------------------------- uniforms

namespace {

// Compares and stores under the program's uniform mutex when it is shared.
bool UpdateUniformCache(ShaderProgram& program, int32_t location, uint32_t count, const float* values) {
  std::unique_lock<std::mutex> lock;
  if (program.IsShared()) lock = std::unique_lock<std::mutex>(program.uniformMutex);
  return program.values.Update(location, count, values, true);
}

// The set command: the program must be linked and usable.
template <class Set>
void SubmitUniform(ShaderProgram& program, Set set) {
  RenderContext* main = MainOf();
  if (main == nullptr) return;
  ShaderProgram* target = &program;
  main->Submit([target, set](RenderContext& context) {
    if (!context.IsInUse(target) || target->status != ShaderProgram::kLinked) return;
    context.cache.UseProgram(target);
    set();
  });
}

}  // namespace

int32_t RenderContext::FindUniform(ShaderProgram& program, const char* name) {
  return FindUniform(program, name, HashFnv1(name));
}

int32_t RenderContext::FindUniform(ShaderProgram& program, const char* name, uint64_t hash) {
  std::unique_lock<std::mutex> lock;
  if (program.IsShared()) lock = std::unique_lock<std::mutex>(program.uniformMutex);
  auto found = program.locations.Find(hash);
  if (found != program.locations.end()) return found->value;
  int32_t location = -1;
  RenderDevice* device = RenderDevice::Get();
  RenderContext* current = device != nullptr ? device->GetThreadRenderContext() : nullptr;
  if (current != nullptr && current->OnOwningThread() && current->cache.status == kContextReady &&
      program.glName != 0) {
    current->cache.UseProgram(&program);
    location = Gl().GetUniformLocation(program.glName, name);
  }
  program.locations.FindOrInsert(hash).node->value = location;
  return location;
}

void RenderContext::SetUniform1f(ShaderProgram& program, int32_t location, float x) {
  if (location < 0) return;
  const float values[1] = {x};
  if (!UpdateUniformCache(program, location, 1, values)) return;
  SubmitUniform(program, [location, x] { Gl().Uniform1f(location, x); });
}

void RenderContext::SetUniform2f(ShaderProgram& program, int32_t location, float x, float y) {
  if (location < 0) return;
  const float values[2] = {x, y};
  if (!UpdateUniformCache(program, location, 2, values)) return;
  SubmitUniform(program, [location, x, y] { Gl().Uniform2f(location, x, y); });
}

void RenderContext::SetUniform4f(ShaderProgram& program, int32_t location, float x, float y, float z, float w) {
  if (location < 0) return;
  const float values[4] = {x, y, z, w};
  if (!UpdateUniformCache(program, location, 4, values)) return;
  SubmitUniform(program, [location, x, y, z, w] { Gl().Uniform4f(location, x, y, z, w); });
}

void RenderContext::SetUniform2fByName(ShaderProgram& program, const char* name, float x, float y) {
  SetUniform2f(program, FindUniform(program, name), x, y);
}

// ---------------------------------------------------------------- state

void RenderContext::SetScissor(bool enable, int32_t x, int32_t y, int32_t width, int32_t height) {
  requestedScissor = ScissorState{enable, x, y, width, height};
  Submit([=](RenderContext& context) { context.cache.ApplyScissor(enable, x, y, width, height); });
}

void RenderContext::SetFramebuffer(RenderTarget* target) {
  requestedRenderTarget = target;
  Submit([target](RenderContext& context) {
    RenderContext* main = MainOf();
    if (main != nullptr && main->OnOwningThread() && !context.IsInUse(target)) return;
    context.cache.BindFramebuffer(target);
  });
}

void RenderContext::SetBlendState(const BlendState& block) {
  requestedBlend = block;
  Submit([block](RenderContext& context) { context.cache.ApplyBlend(block); });
}

void RenderContext::SetRasterState(const RasterState& block) {
  requestedRaster = block;
  Submit([block](RenderContext& context) { context.cache.ApplyRasterIfChanged(block); });
}

void RenderContext::SetDepthStencilState(const DepthStencilState& block) {
  requestedDepthStencil = block;
  Submit([block](RenderContext& context) { context.cache.ApplyDepthStencilIfChanged(block); });
}

bool RenderContext::TargetGuardFails(RenderTarget* target) {
  RenderContext* main = MainOf();
  return main != nullptr && main->OnOwningThread() && !IsInUse(target);
}

void RenderContext::ClearDepthStencil(RenderTarget* target, uint32_t flags, float depth, int32_t stencil) {
  Submit([=](RenderContext& context) {
    if (context.TargetGuardFails(target)) return;
    context.cache.BindFramebuffer(target);
    const GlFunctions& gl = Gl();
    GLbitfield mask = GL_STENCIL_BUFFER_BIT;
    if ((flags & 2) != 0) {
      const GpuCapabilities* caps = Caps();
      if (caps != nullptr && caps->isGl41OrLater) {
        gl.ClearDepthf(depth);
      } else {
        gl.ClearDepth(depth);
      }
      mask = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    if ((flags & 4) != 0) {
      gl.ClearStencil(stencil);
    } else {
      mask &= ~static_cast<GLbitfield>(GL_STENCIL_BUFFER_BIT);
    }
    gl.Clear(mask);
  });
}

void RenderContext::Clear(RenderTarget* target, float r, float g, float b, float a) {
  Submit([=](RenderContext& context) {
    if (context.TargetGuardFails(target)) return;
    context.cache.BindFramebuffer(target);
    Gl().ClearColor(r, g, b, a);
    Gl().Clear(GL_COLOR_BUFFER_BIT);
  });
}

bool RenderContext::IsFramebufferReady(RenderTarget* target) {
  if (!IsInUse(target)) return false;
  if (target != nullptr && target->framebuffer == 0) return false;
  if (target != cache.currentRenderTarget) return false;
  if (cache.currentFramebufferName != 0 && target != nullptr) {
    if (!target->colourTextures.empty() && !IsInUse(target->colourTextures.front())) return false;
    if (target->depthTexture != nullptr && !IsInUse(target->depthTexture)) return false;
  }
  return true;
}

void RenderContext::ClearCurrent(float r, float g, float b, float a) {
  RenderTarget* target = requestedRenderTarget;
  Submit([=](RenderContext& context) {
    RenderContext* main = MainOf();
    if (main != nullptr && main->OnOwningThread() && !context.IsFramebufferReady(target)) return;
    Gl().ClearColor(r, g, b, a);
    Gl().Clear(GL_COLOR_BUFFER_BIT);
  });
}

void RenderContext::SetViewports(const Viewport* viewports, uint32_t count) {
  if (viewports == nullptr || count == 0) return;
  requestedViewport = viewports[0];
  const uint32_t used = count < static_cast<uint32_t>(GlStateCache::kViewportSlots)
                            ? count
                            : static_cast<uint32_t>(GlStateCache::kViewportSlots);
  if (OnOwningThread()) {
    // The caller's list is used in place; only a recorded command copies it.
    if (cache.status != kContextReady) return;
    for (uint32_t i = 0; i < used; ++i) cache.ApplyViewport(static_cast<int>(i), viewports[i]);
    return;
  }
  std::vector<Viewport> copy(viewports, viewports + used);
  auto owned = std::make_shared<std::vector<Viewport>>(std::move(copy));
  Submit([owned](RenderContext& context) {
    for (size_t i = 0; i < owned->size(); ++i) context.cache.ApplyViewport(static_cast<int>(i), (*owned)[i]);
  });
}

// ---------------------------------------------------------------- scene draws

void RenderContext::MultiDrawElements(uint32_t mode, const int32_t* counts, const uint64_t* offsets,
                                      uint32_t drawCount, uint32_t indexType) {
  auto body = [](RenderContext& context, uint32_t m, const int32_t* c, const uint64_t* o, uint32_t n,
                 uint32_t type) {
    if (!context.skipDraw && n > 0) {
      // GL takes the offsets as pointers; small batches convert on the stack.
      constexpr uint32_t kStackDraws = 64;
      const void* stackPointers[kStackDraws];
      std::vector<const void*> heapPointers;
      const void** pointers = stackPointers;
      if (n > kStackDraws) {
        heapPointers.resize(n);
        pointers = heapPointers.data();
      }
      for (uint32_t i = 0; i < n; ++i) pointers[i] = reinterpret_cast<const void*>(static_cast<uintptr_t>(o[i]));
      Gl().MultiDrawElements(m, c, type, pointers, static_cast<GLsizei>(n));
      CountMultiDraw(context.cache, m, c, n);
    }
    context.AfterDraw();
  };
  if (OnOwningThread()) {
    if (cache.status == kContextReady) body(*this, mode, counts, offsets, drawCount, indexType);
    return;
  }
  auto ownedCounts = std::make_shared<std::vector<int32_t>>(counts, counts + drawCount);
  auto ownedOffsets = std::make_shared<std::vector<uint64_t>>(offsets, offsets + drawCount);
  Submit([=](RenderContext& context) {
    body(context, mode, ownedCounts->data(), ownedOffsets->data(), drawCount, indexType);
  });
}

void RenderContext::MultiDrawArrays(uint32_t mode, const int32_t* firsts, const int32_t* counts, uint32_t drawCount) {
  auto body = [](RenderContext& context, uint32_t m, const int32_t* f, const int32_t* c, uint32_t n) {
    if (!context.skipDraw && n > 0) {
      Gl().MultiDrawArrays(m, f, c, static_cast<GLsizei>(n));
      CountMultiDraw(context.cache, m, c, n);
    }
    context.AfterDraw();
  };
  if (OnOwningThread()) {
    if (cache.status == kContextReady) body(*this, mode, firsts, counts, drawCount);
    return;
  }
  auto ownedFirsts = std::make_shared<std::vector<int32_t>>(firsts, firsts + drawCount);
  auto ownedCounts = std::make_shared<std::vector<int32_t>>(counts, counts + drawCount);
  Submit([=](RenderContext& context) { body(context, mode, ownedFirsts->data(), ownedCounts->data(), drawCount); });
}

void RenderContext::BindImage(GlTexture* texture, uint32_t unit, int32_t level, uint32_t accessIndex) {
  Submit([=](RenderContext& context) {
    if (texture == nullptr) return;
    if (context.cache.deferred && !context.IsInUse(texture)) {
      context.skipDraw = true;
      return;
    }
    const uint32_t access = accessIndex < 6 ? kImageAccess[accessIndex] : 0;
    Gl().BindImageTexture(unit, texture->name, level, GL_FALSE, 0, access,
                          TextureFormatTable(texture->formatIndex).internalFormat);
  });
}

void RenderContext::CreateQuery(GpuQuerySet* set, uint32_t type, uint32_t target) {
  Submit([=](RenderContext& context) {
    if (set == nullptr || !context.IsInUse(set)) return;
    std::lock_guard<std::mutex> lock(set->mutex);
    Gl().GenQueries(4, set->names);
    if (set->names[0] != 0) {
      set->type = type;
      set->target = target;
    } else {
      set->type = 4;
      set->target = 0;
    }
    set->created = true;
    set->backendId = GetBackendId();
  });
}

void RenderContext::BeginQuery(GpuQuerySet* set) {
  Submit([set](RenderContext& context) {
    if (set == nullptr || !context.IsInUse(set)) return;
    set->mutex.lock();  // held until the matching end
    if (set->created && set->type != 4) {
      const uint32_t position = set->position;
      set->position = position + 1;
      Gl().BeginQuery(set->target, set->names[position]);
      if (set->position > 3) {
        set->wrapped = true;
        set->position = 0;
      }
    }
  });
}

void RenderContext::EndQuery(GpuQuerySet* set) {
  Submit([set](RenderContext& context) {
    if (set == nullptr || !context.IsInUse(set)) return;
    if (set->created && set->type != 4) {
      Gl().EndQuery(set->target);
      set->ended = true;
    }
    set->mutex.unlock();
  });
}

void RenderContext::ReadQuery(GpuQueryRing* ring) {
  Submit([ring](RenderContext& context) {
    if (ring == nullptr || !context.IsInUse(ring)) return;
    std::lock_guard<std::mutex> lock(ring->mutex);
    if (!ring->pending || !ring->issued) return;
    const uint32_t oldest = (ring->latest + 1) % 4;
    GLuint result = 0;
    Gl().GetQueryObjectuiv(ring->names[oldest], GL_QUERY_RESULT, &result);
    ring->lastResult = static_cast<int32_t>(result);
    ring->pending = false;
  });
}

void RenderContext::DiscardFramebuffer(RenderTarget* target) {
  Submit([target](RenderContext& context) {
    if (target == nullptr) return;
    for (GlTexture* texture : target->colourTextures) {
      if (texture == nullptr || !context.IsInUse(texture) || texture->name == 0) return;
    }
    if (target->depthTexture != nullptr &&
        (!context.IsInUse(target->depthTexture) || target->depthTexture->name == 0)) {
      return;
    }
    const GpuCapabilities* caps = Caps();
    if (caps == nullptr) return;
    const GlFunctions& gl = Gl();
    if (target->framebuffer != context.cache.currentFramebufferName) {
      if (!caps->hasInvalidateSubdata) return;
      for (GlTexture* texture : target->colourTextures) gl.InvalidateTexImage(texture->name, 0);
      if (target->depthTexture != nullptr) gl.InvalidateTexImage(target->depthTexture->name, 0);
      return;
    }
    if (!caps->useInvalidateSubdata) return;
    if (!target->colourTextures.empty()) {
      const GLenum colour = GL_COLOR_ATTACHMENT0;
      gl.InvalidateFramebuffer(GL_FRAMEBUFFER, 1, &colour);
    }
    if (target->depthTexture != nullptr) {
      const GLenum depth[2] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
      gl.InvalidateFramebuffer(GL_FRAMEBUFFER, target->depthTexture->formatIndex == kDepthStencilFormat ? 2 : 1,
                               depth);
    }
  });
}

}  // namespace hlx
