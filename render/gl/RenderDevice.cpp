/*
 * Keeps the single render device: its main context, the context current on each thread, the
 * registered GPU resources, and the listeners for frame ends and back buffer sizes. Create and
 * Destroy set and clear the global pointer that Get returns, and code that runs during teardown
 * relies on finding it null. Resources sit in categories that are walked in one order to release
 * and in the reverse order to recreate; an unregistration during a walk is parked until the walk
 * ends. Worker contexts are owned by thread exit hooks, not by the device. Sizes posted by a
 * render thread reach the listeners at the next NotifyFrameListeners.
 */
#include "render/gl/RenderDevice.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <vector>

#include "core/memory/ThreadState.h"
#include "core/threads/ThreadPool.h"
#include "render/queue/WorkerContextTasks.h"
#include "render/gl/RenderContext.h"
#include "render/resources/BufferPool.h"
#include "render/resources/DeviceResource.h"
#include "render/resources/VertexArrayCache.h"

namespace hlx {
namespace {

RenderDevice* gRenderDevice = nullptr;  // main thread writes it

// Keys of the per-thread values; only their addresses matter.
char gCurrentContextKey;
// Separate from the key above because this entry owns its context and deletes it at thread exit,
// while the current entry only refers to one. On a worker both can name the same context.
char gWorkerContextKey;

std::atomic<int32_t> gSecondaryCount{0};  // worker contexts alive, all workers

// Thread exit: the worker's own context goes with its thread.
void DeleteWorkerContext(void* value) {
  delete static_cast<RenderContext*>(value);
  gSecondaryCount.fetch_sub(1);
}

// The current-context entry only points at a context owned elsewhere.
void KeepContext(void*) {}

// Category 0 is released first and recreated last, so whatever a category builds on in higher
// categories is still there when it is released and back again when it is recreated.
constexpr int kReleaseOrder[RenderDevice::kCategories] = {0, 1, 2, 3};
constexpr int kRecreateOrder[RenderDevice::kCategories] = {3, 2, 1, 0};

}  // namespace

RenderDevice* RenderDevice::Get() { return gRenderDevice; }

RenderDevice::RenderDevice() {
  for (ResourceRegistry& registry : registries_) registry.order.reserve(512);
  frameListeners_.Reserve(128);
}

// A second call returns the existing device unchanged. The serial grows with each new device, so
// the first gets 1 and one made after a Destroy gets 2.
RenderDevice& RenderDevice::Create() {
  if (gRenderDevice == nullptr) {
    static uint64_t serial = 0;  // main thread
    gRenderDevice = new RenderDevice();
    gRenderDevice->serial_ = ++serial;
    // A thread-current entry left by an earlier device would name a deleted context.
    gRenderDevice->SetThreadRenderContext(nullptr);
    gRenderDevice->vertexArrays_ = std::make_unique<VertexArrayCache>();
  }
  return *gRenderDevice;
}

void RenderDevice::Destroy(ThreadPool& pool) {
  RenderDevice* device = gRenderDevice;
  if (device == nullptr) return;
  // Posted while the device still exists, because the plain Destroy below clears the pointer and
  // deletes the device.
  device->DestroySecondaryRenderContexts(pool);
  Destroy();
}

void RenderDevice::Destroy() {
  RenderDevice* device = gRenderDevice;
  if (device == nullptr) return;
  // The buffer pools outlive the device (they go at exit); their GL names
  // are deleted now, while the main context can still run the deletions.
  GpuBufferPool::ReleaseAllPools();
  // Resources still registered now outlive the device: they must not reach
  // it from their destructors, so the pointer goes first.
  gRenderDevice = nullptr;
  delete device;
}

RenderDevice::~RenderDevice() {
  // Clears the entry of the destroying thread only, before the main context it may name is deleted
  // below.
  if (GetThreadRenderContext() != nullptr) SetThreadRenderContext(nullptr);
  // Their own unregistrations find no device and are skipped.
  vertexArrays_.reset();
  mainContext_.reset();
}

void RenderDevice::SetMainContext(std::unique_ptr<RenderContext> context) {
  // The move below deletes the old context, so a current entry that names it must go first. The
  // new context is not made current here.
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

// Gives the calling thread its own context and makes it current, replacing an earlier one; passing
// null just destroys the earlier one. The old context's exit hook is removed before the delete, or
// thread exit would delete it a second time. Replacing takes the count from 1 to 0 and back to 1.
void RenderDevice::AdoptWorkerContext(std::unique_ptr<RenderContext> context) {
  RenderContext* previous = static_cast<RenderContext*>(FindThreadEntry(&gWorkerContextKey));
  if (previous != nullptr) {
    if (GetThreadRenderContext() == previous) SetThreadRenderContext(nullptr);
    RemoveThreadExitHook(&gWorkerContextKey);
    delete previous;
    gSecondaryCount.fetch_sub(1);
  }
  if (!context) return;
  // Ownership passes from the unique_ptr to the exit hook.
  RenderContext* adopted = context.release();
  AddThreadExitHook(&gWorkerContextKey, adopted, &DeleteWorkerContext);
  gSecondaryCount.fetch_add(1);
  SetThreadRenderContext(adopted);
}

RenderContext* RenderDevice::WorkerContext() const {
  return static_cast<RenderContext*>(FindThreadEntry(&gWorkerContextKey));
}

int32_t RenderDevice::SecondaryContextCount() { return gSecondaryCount.load(); }

void RenderDevice::DestroySecondaryRenderContexts(ThreadPool& pool) {
  // A stopping pool drops the task; its workers' contexts go with the threads.
  WorkerContextTasks::PostToEveryWorker(pool, WorkerContextTasks::kDestroyLabel,
                                        [](std::atomic<bool>*) { WorkerContextTasks::Destroy(); });
}

// ---------------------------------------------------------------- resources

void RenderDevice::RegisterResource(DeviceResource* resource) {
  if (resource == nullptr) return;
  const int32_t category = resource->Category();
  if (category < 0 || category >= kCategories) return;
  ResourceRegistry& registry = registries_[category];
  // The member set turns away duplicates, and the vector beside it keeps the order of registration
  // that the walks follow.
  if (!registry.members.FindOrInsert(resource).inserted) return;
  registry.order.push_back(resource);
}

void RenderDevice::UnregisterResource(DeviceResource* resource) {
  if (resource == nullptr) return;
  // Erasing now would shift the vector under the running walk. The resource is parked instead, and
  // Visit passes over it from here on.
  if (walkingResources_) {
    pending_.FindOrInsert(resource);
    return;
  }
  // Every category is searched: the category field may have changed since.
  for (ResourceRegistry& registry : registries_) {
    if (!registry.members.Erase(resource)) continue;
    auto it = std::find(registry.order.begin(), registry.order.end(), resource);
    if (it != registry.order.end()) registry.order.erase(it);
  }
}

// A resource parked during a walk still counts as registered until EndWalk.
bool RenderDevice::IsRegistered(DeviceResource* resource) {
  for (ResourceRegistry& registry : registries_) {
    if (registry.members.Contains(resource)) return true;
  }
  return false;
}

template <class Visitor>
void RenderDevice::Visit(const int (&order)[kCategories], Visitor visit) {
  for (int category : order) {
    const std::vector<DeviceResource*>& resources = registries_[category].order;
    const size_t count = resources.size();
    // Goes by index because a visitor may register resources and make the vector reallocate. The
    // count is taken up front: if the first of 3 resources registers a fourth in the same
    // category, only 3 are visited. The second test covers a vector that has become shorter.
    for (size_t i = 0; i < count && i < resources.size(); ++i) {
      DeviceResource* resource = resources[i];
      if (resource == nullptr || pending_.Contains(resource)) continue;
      visit(*resource);
    }
  }
}

template <class Visitor>
void RenderDevice::Walk(const int (&order)[kCategories], Visitor visit) {
  BeginWalk();
  Visit(order, visit);
  EndWalk();
}

void RenderDevice::EndWalk() {
  // Must come before the loop below, or UnregisterResource would park each resource again. The
  // parked list is copied out and cleared first for the same reason: the loop works on a list of
  // its own.
  walkingResources_ = false;
  std::vector<DeviceResource*> parked;
  parked.reserve(pending_.Size());
  for (auto& node : pending_) parked.push_back(static_cast<DeviceResource*>(const_cast<void*>(node.key)));
  pending_.Clear();
  for (DeviceResource* resource : parked) UnregisterResource(resource);
}

// Opens no walk of its own, so unregistrations made by the resources are parked only if a walk is
// already open. WalkReset does the same work inside a walk.
void RenderDevice::TellReset(int32_t phase) {
  Visit(phase == 0 ? kReleaseOrder : kRecreateOrder, [phase](DeviceResource& resource) {
    resource.OnDeviceReset(phase);
  });
}

void RenderDevice::WalkReset(int32_t phase) {
  Walk(phase == 0 ? kReleaseOrder : kRecreateOrder, [phase](DeviceResource& resource) {
    resource.OnDeviceReset(phase);
  });
}

void RenderDevice::WalkRelease() {
  Walk(kReleaseOrder, [](DeviceResource& resource) { resource.ReleaseGpuObjects(); });
}

void RenderDevice::NotifyWindowSize(int32_t width, int32_t height) {
  WindowSizeEvent event{0, width, height};
  for (ResourceRegistry& registry : registries_) {
    // The size is read again at each step, so a resource registered meanwhile in this category is
    // told too, unlike in Visit.
    for (size_t i = 0; i < registry.order.size(); ++i) {
      if (registry.order[i] != nullptr) registry.order[i]->Rebuild(&event);
    }
  }
}

// ---------------------------------------------------------------- frame listeners

void RenderDevice::AddFrameListener(FrameListener* listener) {
  if (listener == nullptr) return;
  frameListeners_.Add(listener);
  listener->listenerRegistered = true;
}

void RenderDevice::RemoveFrameListener(FrameListener* listener) { frameListeners_.Remove(listener); }

void RenderDevice::NotifyFrameListeners() {
  // Comes before the status check, so a posted size is delivered even when the main context is not
  // ready and the frame listeners are not told.
  TellPostedBackBufferSize();
  if (!mainContext_ || mainContext_->CurrentStatus() != kContextReady) return;
  frameListeners_.Tell([](FrameListener& listener) { listener.OnFrameEnd(); });
}

size_t RenderDevice::FrameListenerCount() { return frameListeners_.Size(); }

FrameListener* RenderDevice::FrameListenerAt(size_t index) { return frameListeners_.At(index); }

// ---------------------------------------------------------------- back-buffer-size listeners

bool RenderDevice::AddBackBufferSizeListener(int32_t list, BackBufferSizeListener* listener) {
  if (list < 0 || list >= kBackBufferListenerLists) return false;
  return backBufferListeners_[list].Add(listener);
}

void RenderDevice::RemoveBackBufferSizeListener(BackBufferSizeListener* listener) {
  // The caller does not say which list holds the listener, so the removal goes through all of
  // them.
  for (auto& list : backBufferListeners_) list.Remove(listener);
}

void RenderDevice::NotifyBackBufferSize(int32_t width, int32_t height) {
  for (auto& list : backBufferListeners_) {
    list.Tell([width, height](BackBufferSizeListener& listener) { listener.OnBackBufferSize(width, height); });
  }
}

// Keeps only the latest size: if 800 by 600 and then 1024 by 768 are posted before the next
// delivery, listeners hear only of 1024 by 768.
void RenderDevice::PostBackBufferSize(int32_t width, int32_t height) {
  std::lock_guard<std::mutex> lock(postedSizeMutex_);
  sizePosted_ = true;
  postedWidth_ = width;
  postedHeight_ = height;
}

void RenderDevice::TellPostedBackBufferSize() {
  int32_t width = 0;
  int32_t height = 0;
  {
    std::lock_guard<std::mutex> lock(postedSizeMutex_);
    if (!sizePosted_) return;
    sizePosted_ = false;
    width = postedWidth_;
    height = postedHeight_;
  }
  // Called after the lock is released, so a render thread can post a new size while listeners run,
  // and a listener that posts one does not block on the mutex.
  NotifyBackBufferSize(width, height);
}

size_t RenderDevice::BackBufferSizeListenerCount(int32_t list) {
  if (list < 0 || list >= kBackBufferListenerLists) return 0;
  return backBufferListeners_[list].Size();
}

}  // namespace hlx
