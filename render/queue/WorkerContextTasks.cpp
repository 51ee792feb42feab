/*
 * Gives a worker thread its own render context, rebuilds its GL side around a device reset and
 * removes it again. The bodies reach the context through the render device's slot for the calling
 * thread, so they must run on the worker itself. Failures come back as a cleared flag or an
 * exception held in a future, and both end as a false result.
 */
#include "render/queue/WorkerContextTasks.h"

#include <exception>
#include <future>
#include <memory>
#include <vector>

#include "core/threads/ThreadPool.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"

namespace hlx {

void WorkerContextTasks::Create(const RenderContextDesc& mainDesc, std::atomic<bool>* allOk) {
  RenderDevice* device = RenderDevice::Get();
  if (device == nullptr) {
    if (allOk != nullptr) allOk->store(false);
    return;
  }
  RenderContextDesc desc = mainDesc;
  desc.width = 1;
  desc.height = 1;
  desc.flags[RenderContextDesc::kSecondaryFlag] = 1;
  desc.flags[RenderContextDesc::kRenderThreadFlag] = 0;
  auto context = std::make_unique<RenderContext>(desc);
  // Taken before the move below, which leaves `context` empty.
  RenderContext* adopted = context.get();
  // Replaces (and deletes) the worker's previous context and makes the new
  // one the thread's current context.
  device->AdoptWorkerContext(std::move(context));
  // Detection stands left of the &&, so it runs even when `allOk` is null.
  if (!adopted->DetectGpuCapabilities() && allOk != nullptr) allOk->store(false);
}

void WorkerContextTasks::RunWith(const std::function<void(RenderContext*)>& function) {
  RenderDevice* device = RenderDevice::Get();
  function(device != nullptr ? device->WorkerContext() : nullptr);
}

void WorkerContextTasks::ReleaseGl() {
  RenderDevice* device = RenderDevice::Get();
  RenderContext* context = device != nullptr ? device->GetThreadRenderContext() : nullptr;
  if (context != nullptr) context->DropGlContext();
}

void WorkerContextTasks::Recreate(std::atomic<bool>* allOk) {
  RenderDevice* device = RenderDevice::Get();
  RenderContext* context = device != nullptr ? device->WorkerContext() : nullptr;
  // A worker without a context leaves the flag alone and so counts as a success.
  if (context == nullptr) return;
  context->DropGlContext();
  if (!context->DetectGpuCapabilities() && allOk != nullptr) allOk->store(false);
}

void WorkerContextTasks::Destroy() {
  RenderDevice* device = RenderDevice::Get();
  if (device != nullptr) device->AdoptWorkerContext(nullptr);
}

bool WorkerContextTasks::PostToEveryWorker(ThreadPool& pool, const char* label,
                                           const std::function<void(std::atomic<bool>*)>& body) {
  std::atomic<bool> allOk{true};
  std::vector<std::future<void>> done;
  done.reserve(pool.WorkerCount());
  for (uint32_t i = 0; i < pool.WorkerCount(); ++i) {
    // The task borrows `body` and the stack flag, so both must outlive every posted task.
    done.push_back(pool.PostToWorker(i, [&body, &allOk] { body(&allOk); }, label));
  }
  pool.WakeAll();
  for (std::future<void>& result : done) {
    // The try sits inside the loop: if the second of four tasks throws, the third and fourth are
    // still waited for.
    try {
      result.get();
    } catch (const std::exception&) {
      // A stopping pool drops the task (its worker's context goes with the
      // thread); a body that threw did not do its work.
      allOk.store(false);
    }
  }
  return allOk.load();
}

}  // namespace hlx
