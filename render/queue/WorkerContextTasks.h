// WorkerContextTasks: the task bodies that give a thread-pool worker a render
// context of its own (a secondary context sharing objects with the main one,
// never deferred) and take it through a device reset and away again, and the
// posting of one such task to every worker.
//
// Each body runs on the worker it was posted to and touches only that
// thread's context slot (owned by the render device's per-thread entry, which
// deletes the context when the worker ends) and the poster's all-ok flag,
// which only ever goes from true to false. The poster waits for every future
// before it reads the flag. Workers get contexts only when the render device
// allows secondary contexts, which the client never does.
#pragma once

#include <atomic>
#include <functional>

#include "render/gl/RenderWindow.h"

namespace hlx {

class RenderContext;
class ThreadPool;

class WorkerContextTasks {
 public:
  static constexpr const char* kCreateLabel = "CreateSecondaryRenderContexts";
  static constexpr const char* kRunLabel = "RunWithThreadPoolRenderContexts";
  static constexpr const char* kReleaseLabel = "OnDeviceReset";
  static constexpr const char* kRecreateLabel = "ResetSecondaryRenderContexts";
  static constexpr const char* kDestroyLabel = "DestroySecondaryRenderContexts";

  // A 1 x 1 shared, immediate context from the main context's parameters,
  // replacing the worker's previous one; its GL context is created here.
  static void Create(const RenderContextDesc& mainDesc, std::atomic<bool>* allOk);
  // Calls `function` with the worker's context (null when it has none).
  static void RunWith(const std::function<void(RenderContext*)>& function);
  // Before a device reset: the worker's GL context goes, the context stays.
  static void ReleaseGl();
  // After a device reset: the worker's GL context is created again.
  static void Recreate(std::atomic<bool>* allOk);
  // The worker's context goes, and with it the thread's current context.
  static void Destroy();

  // Posts `body` to every worker of `pool` under `label` and waits for all of
  // them; false when a body cleared the flag it was given or a task was
  // dropped by a stopping pool.
  static bool PostToEveryWorker(ThreadPool& pool, const char* label,
                                const std::function<void(std::atomic<bool>*)>& body);
};

}  // namespace hlx
