#include "render/gl/RenderDevice.h"

#include <future>
#include <vector>

#include "core/memory/ThreadState.h"
#include "core/threads/ThreadPool.h"
#include "render/gl/RenderContext.h"

namespace hlx {
namespace {

RenderDevice* gRenderDevice = nullptr;  // main thread writes it

// Keys of the per-thread values; only their addresses matter.
char gCurrentContextKey;
char gWorkerContextKey;

std::atomic<int32_t> gSecondaryCount{0};  // worker contexts alive, all workers

// Thread exit: the worker's own context goes with its thread.
void DeleteWorkerContext(void* value) {
  delete static_cast<RenderContext*>(value);
  gSecondaryCount.fetch_sub(1);
}

// The current-context entry only points at a context owned elsewhere.
void KeepContext(void*) {}

}  // namespace

RenderDevice* RenderDevice::Get() { return gRenderDevice; }

RenderDevice& RenderDevice::Create() {
  if (gRenderDevice == nullptr) gRenderDevice = new RenderDevice();
  return *gRenderDevice;
}

void RenderDevice::Destroy(ThreadPool& pool) {
  RenderDevice* device = gRenderDevice;
  if (device == nullptr) return;
  device->DestroySecondaryRenderContexts(pool);
  gRenderDevice = nullptr;
  delete device;
}

RenderDevice::~RenderDevice() {
  if (GetThreadRenderContext() == mainContext_.get()) SetThreadRenderContext(nullptr);
  mainContext_.reset();
}

void RenderDevice::SetMainContext(std::unique_ptr<RenderContext> context) {
  if (mainContext_ && GetThreadRenderContext() == mainContext_.get()) SetThreadRenderContext(nullptr);
  mainContext_ = std::move(context);
}

RenderContext* RenderDevice::GetThreadRenderContext() const {
  return static_cast<RenderContext*>(FindThreadEntry(&gCurrentContextKey));
}

void RenderDevice::SetThreadRenderContext(RenderContext* context) {
  if (FindThreadEntry(&gCurrentContextKey) == context) return;
  if (context == nullptr) {
    RemoveThreadExitHook(&gCurrentContextKey);
  } else {
    AddThreadExitHook(&gCurrentContextKey, context, &KeepContext);
  }
}

void RenderDevice::AdoptWorkerContext(std::unique_ptr<RenderContext> context) {
  RenderContext* previous = static_cast<RenderContext*>(FindThreadEntry(&gWorkerContextKey));
  if (previous != nullptr) {
    if (GetThreadRenderContext() == previous) SetThreadRenderContext(nullptr);
    RemoveThreadExitHook(&gWorkerContextKey);
    delete previous;
    gSecondaryCount.fetch_sub(1);
  }
  if (!context) return;
  RenderContext* adopted = context.release();
  AddThreadExitHook(&gWorkerContextKey, adopted, &DeleteWorkerContext);
  gSecondaryCount.fetch_add(1);
  SetThreadRenderContext(adopted);
}

int32_t RenderDevice::SecondaryContextCount() { return gSecondaryCount.load(); }

void RenderDevice::DestroySecondaryRenderContexts(ThreadPool& pool) {
  std::vector<std::future<void>> done;
  done.reserve(pool.WorkerCount());
  for (uint32_t i = 0; i < pool.WorkerCount(); ++i) {
    done.push_back(pool.PostToWorker(i, [this] { AdoptWorkerContext(nullptr); },
                                     "DestroySecondaryRenderContexts"));
  }
  pool.WakeAll();
  for (std::future<void>& result : done) {
    try {
      result.get();
    } catch (const std::future_error&) {
      // A stopping pool drops the task; its workers' contexts go with the threads.
    }
  }
}

}  // namespace hlx
