#include "render/device/DeviceReset.h"

#include <SDL2/SDL.h>

#include <future>
#include <mutex>
#include <vector>

#include "core/diag/DiagnosticSink.h"
#include "core/threads/ThreadPool.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"

namespace hlx {
namespace {

DeviceResetHooks* gHooks = nullptr;  // main thread

// Holds the device's walking flag for a stretch of the reset and clears it
// (carrying out the parked unregistrations) on every way out.
class WalkScope {
 public:
  explicit WalkScope(RenderDevice& device) : device_(device) { device_.BeginWalk(); }
  ~WalkScope() { device_.EndWalk(); }
  WalkScope(const WalkScope&) = delete;
  WalkScope& operator=(const WalkScope&) = delete;

 private:
  RenderDevice& device_;
};

// Runs `body` on every worker of the pool and waits for all of them in index
// order; a task's exception is rethrown here.
template <class Body>
void RunOnEveryWorker(ThreadPool* pool, const char* label, Body body) {
  if (pool == nullptr || pool->WorkerCount() == 0) return;
  std::vector<std::future<void>> done;
  done.reserve(pool->WorkerCount());
  for (uint32_t i = 0; i < pool->WorkerCount(); ++i) done.push_back(pool->PostToWorker(i, body, label));
  pool->WakeAll();
  for (std::future<void>& result : done) {
    try {
      result.get();
    } catch (const std::future_error&) {
      // A stopping pool drops the task; that worker's context goes with its thread.
    }
  }
}

// The calling worker's own context (not the main one), when it has one.
RenderContext* WorkerContext() {
  RenderDevice* device = RenderDevice::Get();
  if (device == nullptr) return nullptr;
  RenderContext* context = device->GetThreadRenderContext();
  return context != device->MainContext() ? context : nullptr;
}

void RunInContext(RenderContext& context, bool gpuSync, void (*body)(RenderContext&, void*), void* user) {
  RenderCommandClosure closure;
  MakeRenderClosure(closure, [body, user](RenderContext& executing) { body(executing, user); });
  // The context is not ready during the reset, so the command body is run
  // directly where the context's GL calls belong.
  if (context.OnOwningThread()) {
    closure.Invoke(context);
    return;
  }
  context.RunOnRenderThread(closure, gpuSync);
}

}  // namespace

void SetDeviceResetHooks(DeviceResetHooks* hooks) { gHooks = hooks; }
DeviceResetHooks* GetDeviceResetHooks() { return gHooks; }

// ---------------------------------------------------------------- context side

void RenderContext::ApplyResetParameters(const RenderContextConfig& config) {
  config_ = config;
  TakeConfiguration();
  cache.status = kContextNotCreated;
}

void RenderContext::DropGlContext() {
  cache.status = kContextLost;
  ReleaseGlContext();
}

bool RenderContext::RecreateGlContext() {
  // 1-2. The old GL context goes (its objects with it).
  const int32_t status = cache.status;
  ReleaseGlContext();
  cache.Reset(true);
  cache.status = status;
  // 3-4. A new one on the same window, with GLEW and GLXEW loaded for it.
  if (!InitialiseGlContext()) {
    FailInitialisation();
    return false;
  }
  // 5. The default state, then ready. Work recorded against the old context
  // names objects that no longer exist.
  cache.ApplyDefaults(false);
  cache.status = kContextReady;
  {
    std::unique_lock<std::mutex> scoped;
    if (!tableHeld_) scoped = std::unique_lock<std::mutex>(threadUseMutex_);
    threadUse_.clear();
  }
  skipDraw = false;
  return true;
}

void RenderContext::RunResetBody(int32_t phase) {
  if (phase == 0) {
    // The status already says "not created" by now, but the old GL context
    // is still current here: its built-in objects go while they can.
    if (cache.glContext != nullptr && OnOwningThread()) ReleaseBuiltinObjectsNow();
    if (gHooks != nullptr) gHooks->ReleaseContextObjects(*this);
    return;
  }
  if (phase != 1) return;
  // A new generation of GL objects: the context's vertex array, the
  // embedded texture and the copy programs, built on the new GL context.
  cache.PrepareDefaultObjects();
  if (gHooks != nullptr) gHooks->RecreateContextObjects(*this);
  PresentBlackFrames();
  cache.ApplyDefaults(true);
}

// ---------------------------------------------------------------- the reset

bool DeviceReset(RenderContext& context, const RenderContextConfig& config, ThreadPool* pool) {
  RenderDevice* device = RenderDevice::Get();
  if (device == nullptr) return false;
  // Step 2 needs the program side's queue replacement: without it the old
  // frames would outlive their GL context.
  if (context.IsDeferred() && gHooks == nullptr) {
    DiagnosticReport(nullptr, __FILE__, __LINE__, "%s", kDeferredResetWithoutHooksMessage);
    return false;
  }
  // 1. Everything recorded so far runs.
  context.Finish();
  // 2. A deferred context's recorded frames are discarded with its queue.
  if (context.IsDeferred()) gHooks->ReplaceCommandQueue(context);
  // 3. The parameters; the context is "not created" until step 9.
  RunInContext(
      context, true,
      [](RenderContext& executing, void* user) {
        executing.ApplyResetParameters(*static_cast<const RenderContextConfig*>(user));
      },
      const_cast<RenderContextConfig*>(&config));
  {
    // 4-8. Release: resources in category order 0 .. 3, the context's own
    // objects, the second and the workers' GL contexts.
    WalkScope walk(*device);
    device->TellReset(0);
    RunInContext(context, false, [](RenderContext& executing, void*) { executing.RunResetBody(0); }, nullptr);
    context.Finish();
    RunOnEveryWorker(pool, "OnDeviceReset", [] {
      if (RenderContext* own = WorkerContext()) own->DropGlContext();
    });
  }
  // 9. A new GL context for the main context.
  bool recreated = false;
  RunInContext(
      context, false,
      [](RenderContext& executing, void* user) { *static_cast<bool*>(user) = executing.RecreateGlContext(); },
      &recreated);
  // 10. Without a GL context the client cannot draw: a fatal error, not a black screen.
  if (!recreated) {
    DiagnosticReport(nullptr, __FILE__, __LINE__, "%s (%s)", kDeviceResetFailedMessage, SDL_GetError());
    DiagnosticFail(nullptr, __FILE__, __LINE__, "%s (%s)", kDeviceResetFailedMessage, SDL_GetError());
    return false;
  }
  {
    // 11-15. Recreate: the context first, then the workers, then resources
    // in category order 3 .. 0.
    WalkScope walk(*device);
    RunInContext(context, false, [](RenderContext& executing, void*) { executing.RunResetBody(1); }, nullptr);
    if (device->capabilities.secondaryContextsEnabled) {
      RunOnEveryWorker(pool, "ResetSecondaryRenderContexts", [] {
        if (RenderContext* own = WorkerContext()) own->RecreateGlContext();
      });
    }
    device->TellReset(1);
    context.Finish();
  }
  return true;
}

}  // namespace hlx
