// RenderDevice: the process-wide render system.
//
// It owns the main render context and knows which context is current on each
// thread. The secondary contexts of the thread-pool workers are owned by the
// workers' thread-local slots: a replaced context is deleted at once, and the
// context of a worker is deleted when the worker thread exits or by
// DestroySecondaryRenderContexts, which runs one task on every worker.
//
// The device is created by the application's constructor (Create) and
// destroyed by the application's Shutdown (Destroy). The main context pointer
// is written on the main thread only; the per-thread current context is
// per-thread state and needs no lock. The count of worker contexts is atomic
// because the workers change it.
#pragma once

#include <cstdint>
#include <memory>

#include "render/gl/RenderWindow.h"

namespace hlx {

class RenderContext;
class ThreadPool;

class RenderDevice {
 public:
  static RenderDevice* Get();  // null when none exists
  static RenderDevice& Create();
  // Destroys the secondary contexts on the pool's workers first.
  static void Destroy(ThreadPool& pool);

  RenderContext* MainContext() const { return mainContext_.get(); }
  // Replaces (and deletes) the main context.
  void SetMainContext(std::unique_ptr<RenderContext> context);

  // The context current on the calling thread (null when none).
  RenderContext* GetThreadRenderContext() const;
  void SetThreadRenderContext(RenderContext* context);

  // Worker side: makes `context` the calling worker's own context (deleting
  // the one it held) and its current context.
  void AdoptWorkerContext(std::unique_ptr<RenderContext> context);
  // Runs one task on every worker of the pool that drops the worker's own
  // context; waits for all of them.
  void DestroySecondaryRenderContexts(ThreadPool& pool);
  // Worker contexts alive now (any worker).
  static int32_t SecondaryContextCount();

  bool secondaryContextsAllowed = true;

 private:
  RenderDevice() = default;
  ~RenderDevice();

  std::unique_ptr<RenderContext> mainContext_;
};

}  // namespace hlx
