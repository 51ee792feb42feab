// RenderDevice: the process-wide render system.
//
// It holds the GPU's capabilities and memory classes (filled once by the first
// presenting context), the main render context, the per-thread current
// context, the four device-resource registries with their walks, and the
// frame listeners and back-buffer-size listeners. The device owns its main
// (and second) context; it does not own registered resources or listeners,
// which leave in their destructors.
//
// Workers hold no GL context unless `secondaryContextsAllowed` is set, which
// the client never does; a worker's own context is owned by the worker's
// thread-local slot and deleted with it (or by DestroySecondaryRenderContexts).
//
// Created and destroyed on the main thread. The registries, the pending
// unregistrations and the walking flag are main-thread only; each listener
// list is guarded by its own mutex, and listeners are told on the main thread
// (a size found on a render thread waits for the main thread's next frame
// end); the per-thread current context is per-thread state.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/containers/HashTable.h"
#include "render/gl/GpuCapabilities.h"
#include "render/gl/ListenerList.h"
#include "render/gl/RenderWindow.h"

namespace hlx {

class DeviceResource;
class FrameListener;
class RenderContext;
class ThreadPool;
class VertexArrayCache;

// Told the new size of the main window's back buffer (in pixels).
class BackBufferSizeListener {
 public:
  virtual ~BackBufferSizeListener() = default;
  virtual void OnBackBufferSize(int32_t width, int32_t height) = 0;
};

class RenderDevice {
 public:
  static constexpr int kCategories = 4;
  static constexpr int kBackBufferListenerLists = 4;

  static RenderDevice* Get();  // null when none exists
  static RenderDevice& Create();
  // Destroys the secondary contexts on the pool's workers first.
  static void Destroy(ThreadPool& pool);
  // Destroys the device without a pool (no worker contexts exist then).
  static void Destroy();

  // Distinguishes devices created one after another (addresses may repeat).
  uint64_t Serial() const { return serial_; }
  RenderContext* MainContext() const { return mainContext_.get(); }
  RenderContext* GetMainContext() const { return mainContext_.get(); }
  // Replaces (and deletes) the main context.
  void SetMainContext(std::unique_ptr<RenderContext> context);

  // The context current on the calling thread (null when none).
  RenderContext* GetThreadRenderContext() const;
  void SetThreadRenderContext(RenderContext* context);

  // Worker side: makes `context` the calling worker's own context (deleting
  // the one it held) and its current context.
  void AdoptWorkerContext(std::unique_ptr<RenderContext> context);
  // The calling worker's own context (null when it has none).
  RenderContext* WorkerContext() const;
  void DestroySecondaryRenderContexts(ThreadPool& pool);
  static int32_t SecondaryContextCount();

  // ---- device resources
  void RegisterResource(DeviceResource* resource);
  void UnregisterResource(DeviceResource* resource);
  // Resources of a category in walk order.
  const std::vector<DeviceResource*>& Resources(int32_t category) const { return registries_[category].order; }
  bool IsRegistered(DeviceResource* resource);
  // Phase 0 (categories 0 .. 3) or 1 (3 .. 0) of a device reset.
  void WalkReset(int32_t phase);
  // Shutdown: every resource releases its GL objects (categories 0 .. 3).
  void WalkRelease();
  // Every resource's Rebuild with the window size.
  void NotifyWindowSize(int32_t width, int32_t height);
  // A walk spanning several steps (the device reset): unregistrations are
  // parked from BeginWalk until EndWalk, which clears the flag and carries
  // them out. TellReset tells phase 0 or 1 without touching the flag.
  void BeginWalk() { walkingResources_ = true; }
  void EndWalk();
  void TellReset(int32_t phase);
  bool WalkingResources() const { return walkingResources_; }
  size_t PendingUnregistrations() const { return pending_.Size(); }

  // ---- frame listeners
  void AddFrameListener(FrameListener* listener);
  void RemoveFrameListener(FrameListener* listener);
  // Tells every listener, outside the lock, when the main context is ready.
  void NotifyFrameListeners();
  size_t FrameListenerCount();
  FrameListener* FrameListenerAt(size_t index);

  // ---- back-buffer-size listeners: four lists, told list 0 first and each
  // list in the order its listeners were added. A list outside 0 .. 3 adds nothing.
  bool AddBackBufferSizeListener(int32_t list, BackBufferSizeListener* listener);
  void RemoveBackBufferSizeListener(BackBufferSizeListener* listener);
  // Tells every listener now, on the calling thread (the main thread).
  void NotifyBackBufferSize(int32_t width, int32_t height);
  // From a render thread: the size waits for the main thread, which tells it
  // at its next frame-end notification (several sizes before then: the last).
  void PostBackBufferSize(int32_t width, int32_t height);
  size_t BackBufferSizeListenerCount(int32_t list);

  // The process's vertex-array cache (created with the device).
  VertexArrayCache* VertexArrays() const { return vertexArrays_.get(); }

  GpuCapabilities capabilities;
  GpuMemoryInfo memory;
  bool secondaryContextsAllowed = false;

 private:
  struct NoValue {};
  // The resources that come and go all the time are the actors that enter
  // and leave the view: a registry keeps the nodes of those that left for
  // those that arrive, as many as the actor tables hold at once (1,024 NPCs
  // in view and 2,048 players' slots) and no more.
  static constexpr uint32_t kKeptRegistryNodes = 4096;
  using PointerSet = HashTable<const void*, NoValue, AddressKeyHash, KeptNodeHashAlloc<kKeptRegistryNodes>>;
  struct ResourceRegistry {
    PointerSet members;
    std::vector<DeviceResource*> order;
  };

  RenderDevice();
  ~RenderDevice();
  template <class Visitor>
  void Visit(const int (&order)[kCategories], Visitor visit);
  template <class Visitor>
  void Walk(const int (&order)[kCategories], Visitor visit);

  uint64_t serial_ = 0;
  std::unique_ptr<RenderContext> mainContext_;
  std::unique_ptr<VertexArrayCache> vertexArrays_;
  ResourceRegistry registries_[kCategories];
  PointerSet pending_;
  bool walkingResources_ = false;
  void TellPostedBackBufferSize();

  ListenerList<FrameListener, ListenerRemoval::kMoveLast> frameListeners_;
  ListenerList<BackBufferSizeListener> backBufferListeners_[kBackBufferListenerLists];
  std::mutex postedSizeMutex_;  // guards the three posted-size fields
  bool sizePosted_ = false;
  int32_t postedWidth_ = 0;
  int32_t postedHeight_ = 0;
};

}  // namespace hlx
