#include "renderer/objects/MaterialSlot.h"

#include <GL/glew.h>

#include <atomic>
#include <chrono>

#include "core/threads/ThreadPool.h"
#include "lighting/blocks/EffectDefineSet.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderDevice.h"

namespace hlx {

namespace {

std::atomic<uint32_t> gPreRenderPosted{0};

// The driver has finished the parallel link of `program` (a driver without
// parallel compilation has always finished).
bool LinkCompleted(const ShaderProgram& program) {
  RenderDevice* device = RenderDevice::Get();
  if (device == nullptr || !device->capabilities.hasParallelShaderCompile || program.glName == 0) return true;
  GLint complete = GL_FALSE;
  Gl().GetProgramiv(program.glName, GL_COMPLETION_STATUS_KHR, &complete);
  return complete == GL_TRUE;
}

bool FutureDone(const std::shared_future<bool>& future) {
  return future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// The link's results are read back on the thread that owns the GL context:
// the worker's task only orders the finishing step, so no GL call leaves the
// main thread. A task that never ran (pool stopping) leaves the program
// waiting, and its draws skipped.
void FinishOnMainThread(ShaderProgram& program, bool wait) {
  if (program.State() != kProgramFinishPosted) return;
  if (!program.pendingBuild.valid()) return;
  if (!wait && !FutureDone(program.pendingBuild)) return;
  bool ran = false;
  try {
    ran = program.pendingBuild.get();
  } catch (const std::exception&) {
    ran = false;
  }
  if (!ran) return;
  program.pendingBuild = {};
  program.FinishLink();
}

}  // namespace

bool MaterialSlot::BuildFailed() const {
  return program != nullptr && program->program.State() == ShaderProgram::kFailed;
}

uint32_t PreRenderTasksPosted() { return gPreRenderPosted.load(); }

void MaterialSlot::Prepare(EffectDefineSet& defines, ProgramCache& cache, ThreadPool* pool, uint32_t shaderFamily,
                           const VertexLayout& layout, int32_t variant, uint32_t mode) {
  // 1. The variant of the effective mask.
  if (program == nullptr || !(program->effects == effective)) {
    program = cache.GetProgram(shaderFamily, &defines.BinderTable(), effective, layout,
                               static_cast<uint8_t>(mode & 0xFF), variant);
  }
  if (program == nullptr) return;
  ShaderProgram& shader = program->program;
  // 2. A parallel link the driver reports finished: one finishing task.
  if (shader.State() == ShaderProgram::kLinkPending && LinkCompleted(shader) && pool != nullptr) {
    shader.status.store(kProgramFinishPosted);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    shader.pendingBuild = pool->Post([] { return true; }, "PreRender", 1).share();
    gPreRenderPosted.fetch_add(1);
  }
  FinishOnMainThread(shader, false);
  // 3.
  if (program->ready != 0) return;
  // 4. A program that asks for it is made usable now.
  if ((program->flags & 0x3u) == 1u) {
    FinishOnMainThread(shader, true);
    shader.WaitUntilReady();
  }
  // 5.
  if (shader.State() != ShaderProgram::kLinked) return;
  // 6. The define entries attach themselves once per variant.
  RenderDevice* device = RenderDevice::Get();
  if (device != nullptr && device->capabilities.hasUniformBuffers) {
    const EffectBlockTable& binders = defines.BinderTable();
    for (int32_t id = 0; id < EffectMask::kNamedBits; ++id) {
      if (program->effects.Has(id) && binders.entries[id] != nullptr) binders.entries[id]->BindToProgram(shader);
    }
  }
  // 7.
  program->ready = 1;
}

}  // namespace hlx
