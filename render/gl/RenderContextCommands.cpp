// The render context's operations: presentation, program binding, draws,
// state, clears, viewports, scene draws, image bindings and queries. Each is
// one command body submitted through the context (run at once on the owning
// thread of an immediate context).
#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/hash/HashFnv1.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/pipeline/ArgumentArray.h"
#include "render/shaders/ShaderProgram.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"

namespace hlx {
namespace {

// Null when no device exists, for example while one is being torn down, so a command that reads
// capabilities tests the pointer before it uses any of them.
const GpuCapabilities* Caps() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? &device->capabilities : nullptr;
}

// Null both without a device and with a device that has no main context; callers treat either case
// as having no main context to compare threads with.
RenderContext* MainOf() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? device->MainContext() : nullptr;
}

// One draw call; triangles and lines counted per element.
void CountMultiDraw(GlStateCache& cache, uint32_t mode, const int32_t* counts, uint32_t n) {
  cache.frame.drawCalls += 1;
  for (uint32_t i = 0; i < n; ++i) {
    if (mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP) {
      // Integer division drops a remainder: an entry with count 7 adds 2 triangles. Modes outside
      // the triangle and line cases add to the draw call count only.
      cache.frame.triangles += counts[i] / 3;
    } else if (mode == GL_LINES || mode == GL_LINE_STRIP) {
      cache.frame.lines += counts[i] / 2;
    }
  }
}

// Indexed by the accessIndex argument of BindImage. Entry 4 holds 0, the same value BindImage uses
// for an index past the end.
constexpr uint32_t kImageAccess[6] = {GL_READ_ONLY, GL_WRITE_ONLY, GL_READ_WRITE, GL_WRITE_ONLY, 0, GL_WRITE_ONLY};

}  // namespace

// ---------------------------------------------------------------- presentation

void RenderContext::SetSwapInterval(int32_t mode) {
  // Capabilities are read when the command runs, not when it is submitted. Without a device or
  // swap control the command ends early and cache.swapInterval keeps its old value.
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
    // A result of 0 means the interval was accepted. The requested mode is stored, not the
    // interval, so a mode that fell back from -1 to 1 is still remembered as the mode the caller
    // asked for.
    if (result == 0) context.cache.swapInterval = mode;
  });
}

// ---------------------------------------------------------------- programs and draws

void RenderContext::SetProgram(ShaderProgram* program) {
  Submit([program](RenderContext& context) {
    // On a deferred context the command may run after the program has gone out of use. The pointer
    // is then not followed; skipDraw makes the next draw do nothing, instead of drawing with
    // whatever program was bound before.
    if (context.cache.deferred && !context.IsInUse(program)) {
      context.skipDraw = true;
      return;
    }
    context.cache.UseProgram(program);
  });
}

// Ends each draw command, including one that was skipped. Clearing skipDraw here limits a failed
// bind to one draw: a bad SetProgram drops the next draw, and the draw after it runs again. A
// deferred context also gives up the use table lock here, so a draw path that returned without
// this call would leave both behind.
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

// Unlike DrawArrays, the call goes through the cache's DrawElements, and this command does no
// counting of its own.
void RenderContext::DrawIndexed(uint32_t mode, int32_t count, uint32_t firstIndex, uint32_t indexType) {
  Submit([mode, count, firstIndex, indexType](RenderContext& context) {
    if (!context.skipDraw) context.cache.DrawElements(mode, count, firstIndex, static_cast<int32_t>(indexType));
    context.AfterDraw();
  });
}

void RenderContext::BindDefaultVertexArray() {
  Submit([](RenderContext& context) {
    const GpuCapabilities* caps = Caps();
    // A name of 0 means the context has no vertex array of its own to bind, so the current binding
    // is left alone.
    if (caps != nullptr && caps->hasVertexArrayObjects && context.cache.defaultVertexArray.name != 0) {
      context.cache.BindDefaultVertexArray();
    }
  });
}

void RenderContext::CopyFramebufferToTexture(GlTexture* texture, int32_t level, int32_t destX, int32_t destY,
                                             int32_t srcX, int32_t srcY, int32_t width, int32_t height) {
  Submit([=](RenderContext& context) {
    // The order matters: null is ruled out first, then use is checked, and only then is the name
    // read from the texture. A failed copy also drops the next draw, which might have sampled the
    // missing result.
    if (texture == nullptr || !context.IsInUse(texture) || texture->name == 0) {
      context.skipDraw = true;
      return;
    }
    GlTexture::CopyFromFramebuffer(context.cache, *texture, level, destX, destY, srcX, srcY, width, height, -1);
  });
}

// ---------------------------------------------------------------- uniforms

int32_t RenderContext::FindUniform(ShaderProgram& program, const char* name) {
  return FindUniform(program, name, HashFnv1(name));
}

// Looks in the program's location table first and asks GL only on a miss. The caller must pass the
// hash that belongs to the name, since the table is keyed by the hash alone while GL is asked by
// name.
int32_t RenderContext::FindUniform(ShaderProgram& program, const char* name, uint64_t hash) {
  {
    // The lock stays empty for a program that is not shared. It covers only the table search and
    // is released before GL is asked, so the mutex is not held while this thread waits for the
    // render thread.
    std::unique_lock<std::mutex> lock;
    if (program.IsShared()) lock = std::unique_lock<std::mutex>(program.uniformMutex);
    auto found = program.locations.Find(hash);
    if (found != program.locations.end()) return found->value;
  }
  // Only an answer from a GL context is kept: a lookup that could not ask
  // one (no context yet, the program not linked yet) is asked again later,
  // so the name does not stay unknown for good.
  int32_t location = -1;
  bool resolved = false;
  // Captures locals by reference, so it must finish before this function returns; both paths below
  // run it to the end first. It leaves the program bound in the executing context.
  auto lookUp = [&program, name, &location, &resolved](RenderContext& executing) {
    if (executing.cache.status != kContextReady || program.glName == 0) return;
    executing.cache.UseProgram(&program);
    location = Gl().GetUniformLocation(program.glName, name);
    resolved = true;
  };
  RenderDevice* device = RenderDevice::Get();
  RenderContext* current = device != nullptr ? device->GetThreadRenderContext() : nullptr;
  RenderContext* main = device != nullptr ? device->MainContext() : nullptr;
  if (current != nullptr && current->OnOwningThread()) {
    lookUp(*current);
  } else if (main != nullptr && main->RecordsFromThisThread()) {
    // The recording thread of a deferred context has no GL context: the
    // render thread looks the name up while this thread waits.
    RenderCommandClosure closure;
    MakeRenderClosure(closure, lookUp);
    main->RunOnRenderThread(closure, false);
  }
  // Reached unresolved when there was no ready GL context to ask or the program has no GL name.
  // Nothing is stored, so the next call tries again.
  if (!resolved) return -1;
  std::unique_lock<std::mutex> lock;
  if (program.IsShared()) lock = std::unique_lock<std::mutex>(program.uniformMutex);
  // A location of -1 given by GL itself is stored too, so a name the program lacks costs one GL
  // query and later calls are answered from the table. Two threads that both missed write to the
  // same entry.
  program.locations.FindOrInsert(hash).node->value = location;
  return location;
}

// The indexed setters submit nothing themselves: the value goes to the program on the calling
// thread, and how it reaches GL is left to the program.
void RenderContext::SetUniform1f(ShaderProgram& program, int32_t location, float x) {
  program.SetUniformFloatAt(location, x);
}

void RenderContext::SetUniform2f(ShaderProgram& program, int32_t location, float x, float y) {
  program.SetUniformFloat2At(location, x, y);
}

void RenderContext::SetUniform4f(ShaderProgram& program, int32_t location, float x, float y, float z, float w) {
  program.SetUniformFloat4At(location, x, y, z, w);
}

void RenderContext::SetUniform2fByName(ShaderProgram& program, const char* name, float x, float y) {
  SetUniform2f(program, FindUniform(program, name), x, y);
}

// ---------------------------------------------------------------- state

void RenderContext::SetScissor(bool enable, int32_t x, int32_t y, int32_t width, int32_t height) {
  // The requested value changes at once on the calling thread, while the cache changes when the
  // command runs. On a deferred context the two can differ in between. The blend, raster,
  // depth-stencil and framebuffer setters follow the same pattern.
  requestedScissor = ScissorState{enable, x, y, width, height};
  Submit([=](RenderContext& context) { context.cache.ApplyScissor(enable, x, y, width, height); });
}

void RenderContext::SetFramebuffer(RenderTarget* target) {
  requestedRenderTarget = target;
  Submit([target](RenderContext& context) {
    RenderContext* main = MainOf();
    // Use is checked only when the main context belongs to the executing thread. A target that has
    // gone out of use leaves the previous framebuffer bound.
    if (main != nullptr && main->OnOwningThread() && !context.IsInUse(target)) return;
    context.cache.BindFramebuffer(target);
  });
}

void RenderContext::SetBlendState(const BlendState& block) {
  requestedBlend = block;
  Submit([block](RenderContext& context) { context.cache.UpdateBlend(block); });
}

void RenderContext::SetRasterState(const RasterState& block) {
  requestedRaster = block;
  Submit([block](RenderContext& context) { context.cache.ApplyRasterIfChanged(block); });
}

void RenderContext::SetDepthStencilState(const DepthStencilState& block) {
  requestedDepthStencil = block;
  Submit([block](RenderContext& context) { context.cache.UpdateDepthStencil(block); });
}

// True when a command must not touch the target because it is no longer in use. On a thread that
// does not own the main context, such as a worker with its own context, it returns false and the
// clear goes ahead.
bool RenderContext::TargetGuardFails(RenderTarget* target) {
  RenderContext* main = MainOf();
  return main != nullptr && main->OnOwningThread() && !IsInUse(target);
}

void RenderContext::ClearDepthStencil(RenderTarget* target, uint32_t flags, float depth, int32_t stencil) {
  // A recorded clear must find its framebuffer when the frame runs.
  if (target != nullptr) target->KeepAliveForFrame();
  Submit([=](RenderContext& context) {
    if (context.TargetGuardFails(target)) return;
    // The clear binds its target and does not restore the earlier one, so later commands in the
    // stream find this target bound.
    context.cache.BindFramebuffer(target);
    ClearDepthStencilBuffers(stencil, flags, depth);
  });
}

void RenderContext::Clear(RenderTarget* target, float r, float g, float b, float a) {
  if (target != nullptr) target->KeepAliveForFrame();
  Submit([=](RenderContext& context) {
    if (context.TargetGuardFails(target)) return;
    context.cache.BindFramebuffer(target);
    Gl().ClearColor(r, g, b, a);
    Gl().Clear(GL_COLOR_BUFFER_BIT);
  });
}

// Tells whether the target is the one bound now and can be drawn to. Use is checked before any
// field is read. For a framebuffer name other than 0, the first colour texture and the depth
// texture must be in use as well; further colour textures are not looked at.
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
  // Taken on the calling thread, so the command remembers which target was requested at this point
  // of the stream, even if another is requested before it runs.
  RenderTarget* target = requestedRenderTarget;
  if (target != nullptr) target->KeepAliveForFrame();
  Submit([=](RenderContext& context) {
    RenderContext* main = MainOf();
    // This clear binds nothing and acts on whatever is bound. The check compares the remembered
    // target with the bound one, so a SetFramebuffer that was turned down does not lead to
    // clearing some other target.
    if (main != nullptr && main->OnOwningThread() && !context.IsFramebufferReady(target)) return;
    Gl().ClearColor(r, g, b, a);
    Gl().Clear(GL_COLOR_BUFFER_BIT);
  });
}

void RenderContext::SetViewport(const Viewport& viewport) { SetViewports(&viewport, 1); }

void RenderContext::SetViewports(const Viewport* viewports, uint32_t count) {
  // Besides ignoring an empty list, this keeps count - 1 below from wrapping around at zero.
  if (viewports == nullptr || count == 0) return;
  requestedViewport = viewports[0];
  // GL keeps one viewport: applying a list leaves its last entry, so the
  // command carries that entry by value.
  const Viewport last = viewports[count - 1];
  Submit([last](RenderContext& context) { context.cache.ApplyViewports(&last, 1); });
}

// ---------------------------------------------------------------- scene draws

void RenderContext::MultiDrawElements(uint32_t mode, const int32_t* counts, const uint64_t* offsets,
                                      uint32_t drawCount, uint32_t indexType) {
  // A command that does not run before this call returns owns copies of the
  // caller's arrays; one that runs at once reads them in place.
  const bool owned = !OnOwningThread();
  ArgumentArray<int32_t> countArray(counts, drawCount, owned);
  ArgumentArray<uint64_t> offsetArray(offsets, drawCount, owned);
  Submit([mode, drawCount, indexType, countArray, offsetArray](RenderContext& context) {
    const uint32_t n = static_cast<uint32_t>(countArray.size());
    // The copied array must hold as many entries as the caller announced; otherwise the batch is
    // dropped, but AfterDraw still runs.
    if (!context.skipDraw && n > 0 && n == drawCount) {
      // GL takes the offsets as pointers; small batches convert on the stack.
      constexpr uint32_t kStackDraws = 64;
      const void* stackPointers[kStackDraws];
      std::vector<const void*> heapPointers;
      const void** pointers = stackPointers;
      // 64 draws fit the stack array; 65 move to the vector, which lives until the GL call has
      // returned.
      if (n > kStackDraws) {
        heapPointers.resize(n);
        pointers = heapPointers.data();
      }
      for (uint32_t i = 0; i < n; ++i) {
        pointers[i] = reinterpret_cast<const void*>(static_cast<uintptr_t>(offsetArray.data()[i]));
      }
      Gl().MultiDrawElements(mode, countArray.data(), indexType, pointers, static_cast<GLsizei>(n));
      CountMultiDraw(context.cache, mode, countArray.data(), n);
    }
    context.AfterDraw();
  });
}

void RenderContext::MultiDrawArrays(uint32_t mode, const int32_t* firsts, const int32_t* counts, uint32_t drawCount) {
  const bool owned = !OnOwningThread();
  ArgumentArray<int32_t> firstArray(firsts, drawCount, owned);
  ArgumentArray<int32_t> countArray(counts, drawCount, owned);
  Submit([mode, drawCount, firstArray, countArray](RenderContext& context) {
    const uint32_t n = static_cast<uint32_t>(countArray.size());
    // Both arrays must have the full length, as GL reads n entries from each of them.
    if (!context.skipDraw && n > 0 && n == drawCount && firstArray.size() == n) {
      Gl().MultiDrawArrays(mode, firstArray.data(), countArray.data(), static_cast<GLsizei>(n));
      CountMultiDraw(context.cache, mode, countArray.data(), n);
    }
    context.AfterDraw();
  });
}

void RenderContext::BindImage(GlTexture* texture, uint32_t unit, int32_t level, uint32_t accessIndex) {
  Submit([=](RenderContext& context) {
    if (texture == nullptr) return;
    // A null texture is ignored without touching skipDraw, whereas one gone out of use on a
    // deferred context also drops the next draw.
    if (context.cache.deferred && !context.IsInUse(texture)) {
      context.skipDraw = true;
      return;
    }
    const uint32_t access = accessIndex < 6 ? kImageAccess[accessIndex] : 0;
    Gl().BindImageTexture(unit, texture->name, level, GL_FALSE, 0, access,
                          TextureFormatTable(texture->formatIndex).internalFormat);
  });
}

// Makes a ring of four query names, which lets ReadQuery ask for an old query while newer ones are
// still running on the GPU.
void RenderContext::CreateQuery(GpuQuerySet* set, uint32_t type, uint32_t target) {
  Submit([=](RenderContext& context) {
    if (set == nullptr || !context.IsInUse(set)) return;
    std::lock_guard<std::mutex> lock(set->mutex);
    Gl().GenQueries(4, set->names);
    if (set->names[0] != 0) {
      set->type = type;
      set->target = target;
    } else {
      // Type 4 marks a set whose names could not be made. The set still counts as created, and the
      // begin, end and read commands test for this type and issue no GL query call.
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
    // Taken even when no query is started below, because EndQuery unlocks without looking at that.
    // Begin and end must therefore come in pairs and run on the same thread, as std::mutex
    // requires.
    set->mutex.lock();  // held until the matching end
    if (set->created && set->type != 4) {
      const uint32_t position = set->position;
      set->position = position + 1;
      Gl().BeginQuery(set->target, set->names[position]);
      // Slots are used in the order 0, 1, 2, 3. The fourth begin uses slot 3, moves position to 4
      // and so back to 0, and sets wrapped: from then on each slot has been used at least once.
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

void RenderContext::ReadQuery(GpuQuerySet* set) {
  Submit([set](RenderContext& context) {
    if (set == nullptr || !context.IsInUse(set)) return;
    std::lock_guard<std::mutex> lock(set->mutex);
    // Before the ring has wrapped, the slot at position has never been begun and has no result.
    // Clearing ended below allows one read for each finished query.
    if (!set->created || set->type == 4 || !set->ended || !set->wrapped) return;
    set->ended = false;
    // Names of an earlier GL context went with it.
    if (set->backendId != GetBackendId()) return;
    GLuint result = 0;
    // Position names the slot to be used next, which is the oldest one. After the fifth begin,
    // slot 0 is the newest and position is 1, so the second query is read. GL_QUERY_RESULT waits
    // if the GPU has not finished, and the age of the query makes that less likely.
    Gl().GetQueryObjectuiv(set->names[set->position], GL_QUERY_RESULT, &result);
    // The unsigned result is capped to fit the signed field: 3000000000 becomes 2147483647 rather
    // than a negative number.
    set->result = static_cast<int32_t>(std::min<GLuint>(result, 0x7fffffffu));
    set->resultValid = true;
  });
}

// Takes the names out under the lock and leaves zeros, so a second release finds nothing to
// delete. The delete command carries the four names by value and never refers to the set, which
// may be gone when it runs. With a null context the set is still emptied, but no deletion is
// submitted.
void ReleaseGpuQuerySet(GpuQuerySet& set, RenderContext* context) {
  RenderContext::MarkInUse(&set);
  uint32_t names[4];
  {
    std::lock_guard<std::mutex> lock(set.mutex);
    std::copy(set.names, set.names + 4, names);
    std::fill(set.names, set.names + 4, 0u);
    set.created = false;
    set.ended = false;
    set.resultValid = false;
  }
  if (names[0] == 0 || context == nullptr) return;
  context->Submit([n0 = names[0], n1 = names[1], n2 = names[2], n3 = names[3]](RenderContext&) {
    const GLuint list[4] = {n0, n1, n2, n3};
    Gl().DeleteQueries(4, list);
  });
}

// Tells GL that the target's contents are no longer needed. A bound target is invalidated through
// its attachments, any other through its textures at level 0, and each path has its own capability
// flag.
void RenderContext::DiscardFramebuffer(RenderTarget* target) {
  Submit([target](RenderContext& context) {
    if (target == nullptr) return;
    for (GlTexture* texture : target->colourTextures) {
      // All textures are checked before the first GL call, so one unusable texture cancels the
      // whole discard and leaves no target half discarded.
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
      // The stencil attachment is listed second, so a count of 1 leaves it out for formats without
      // stencil.
      gl.InvalidateFramebuffer(GL_FRAMEBUFFER, target->depthTexture->formatIndex == kDepthStencilFormat ? 2 : 1,
                               depth);
    }
  });
}

}  // namespace hlx
