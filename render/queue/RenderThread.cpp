// The deferred mode of a render context: its render thread, the recording
// side of the frame cycle and the immediate slot.
//
// The recording thread (the one that calls BeginFrame and EndFrame) fills the
// queue's write frame; the render thread ("Deferred Render") owns the GL
// context, executes the read frames and presents them. Nothing here runs for
// the client's own contexts, which are immediate.
#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <memory>

#include "core/memory/BlockAllocator.h"
#include "core/memory/ThreadState.h"
#include "core/threads/ThreadIdentity.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/queue/CommandQueue.h"

namespace hlx {
namespace {

constexpr const char* kRenderThreadName = "Deferred Render";
constexpr uint64_t kThreadPoolBlocks = 16;
struct BlockPoolSize {
  uint64_t size;
  uint64_t count;
};
constexpr BlockPoolSize kRenderThreadPools[] = {{4, 4},   {8, 4},   {16, 4},  {32, 4},   {48, 4},   {64, 4},
                                                {96, 4},  {128, 4}, {512, 4}, {1024, 4}, {2048, 4}, {4096, 12}};

bool HasSyncObjects() {
  const RenderDevice* device = RenderDevice::Get();
  return device != nullptr && device->capabilities.hasSyncObjects;
}

// GL fences can be placed only by a thread with a current GL context; a
// recording thread without one has no GL work for the frame to wait for.
bool CallerHasGlContext() { return SDL_GL_GetCurrentContext() != nullptr && GlFunctionsLoaded(); }

}  // namespace

// ---------------------------------------------------------------- start and stop

bool RenderContext::StartRenderThread() {
  if (renderThread_.joinable()) return capabilitiesOk;
  queue_ = std::make_unique<CommandQueue>();
  running.store(true);
  renderThread_ = std::thread([this] { RenderThreadMain(); });
  threadStarted_.Wait();
  return capabilitiesOk;
}

void RenderContext::StopRenderThread() {
  if (!renderThread_.joinable()) return;
  // 1-2. Running is cleared before the queue stops: a render thread that saw
  // running set but the queue stopped would ask for frames again at once.
  running.store(false);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  queue_->Stop();
  // 3-4.
  queueReleased_.Wait();
  recordingFrame_ = nullptr;
  queue_.reset();
  queueDeleted_.Signal();
  // 5.
  renderThread_.join();
}

void RenderContext::RenderThreadMain() {
  // 1-3. Thread identity, small-block pools, the current context.
  NameCurrentThread(kRenderThreadName);
  SetThreadName(kRenderThreadName);
  InitThreadBlockPools(kThreadPoolBlocks, 0);
  for (const BlockPoolSize& pool : kRenderThreadPools) AddThreadBlockPool(pool.size, pool.count);
  if (RenderDevice* device = RenderDevice::Get(); device != nullptr && device->GetThreadRenderContext() != this) {
    device->SetThreadRenderContext(this);
  }
  // 4-5. The GL context is created here and belongs to this thread.
  capabilitiesOk = DetectGpuCapabilities();
  threadStarted_.Signal();

  while (running.load()) {
    // 1.
    RunImmediate();
    ReleaseUseTableLock();
    // 2.
    executingFrame_ = nullptr;
    CommandFrame* frame = queue_->AcquireReadFrame();
    while (frame == nullptr && running.load()) {
      RunImmediate();
      ReleaseUseTableLock();
      frame = queue_->AcquireReadFrame();
    }
    if (!running.load() || frame == nullptr) break;
    executingFrame_ = frame;
    // 3. The recorder's fence orders its own GL work before the frame.
    bool execute = true;
    if (cache.status == kContextReady) {
      if (HasSyncObjects()) {
        if (frame->fence.sync != nullptr) {
          GLsync sync = static_cast<GLsync>(frame->fence.sync);
          Gl().WaitSync(sync, 0, GL_TIMEOUT_IGNORED);
          if (Gl().IsSync(sync) == GL_TRUE) Gl().DeleteSync(sync);
          frame->fence.sync = nullptr;
        } else if (frame->fenceExpected) {
          execute = false;  // the recorder's fence failed: the frame waits
        }
      } else {
        Gl().Flush();
      }
    }
    // 4. Commands of an older backend generation are skipped.
    if (execute) {
      for (RenderCommand& command : frame->commands) {
        RunImmediate();
        if (!running.load()) break;
        if (command.BackendId() == cache.backendId && cache.status == kContextReady) command.Invoke(*this);
      }
      // 5.
      ReleaseUseTableLock();
      if (running.load() && present.load() && cache.status == kContextReady) Gl().SwapWindow(cache.window);
    }
    // 6.
    executingFrame_ = nullptr;
    queue_->ReleaseReadFrame();
    ReleaseUseTableLock();
  }

  // Exit 1. References the frames own go now, on this thread.
  for (int32_t index = 0; index < queue_->FrameCount(); ++index) {
    for (FrameReference& reference : queue_->FrameAt(index)->retained) {
      if (reference.keep == 0) reference.object.reset();
    }
    queue_->FrameAt(index)->objects.clear();
  }
  for (FrameReference& reference : carriedReferences_) {
    if (reference.keep == 0) reference.object.reset();
  }
  // 2. The context's own GPU objects, while the GL context is current.
  ReleaseGpuObjects();
  ReleaseUseTableLock();
  // 3.
  queueReleased_.Signal();
  queueDeleted_.Wait();
  // 4-5. The GL context goes with this thread.
  ReleaseGlContext();
  cache.status = kContextLost;
  // 7.
  threadExited_.Signal();
}

// ---------------------------------------------------------------- immediate slot

void RenderContext::RunImmediate() {
  RenderCommand* command = immediate_.exchange(nullptr);
  if (command == nullptr) return;
  command->Invoke(*this);
  immediateRan_.store(true);
}

void RenderContext::RunOnRenderThreadDeferred(RenderCommandClosure& closure, bool gpuSync) {
  // 3. Event and fences on the caller's stack; the caller does not return
  // before the render thread has signalled, so they outlive every use.
  Event done;
  GpuFence before;
  GpuFence after;
  before.backendId = after.backendId = GetBackendId();
  const bool sync = gpuSync && CallerHasGlContext();
  if (sync) GpuFence::Insert(before);
  // 4. The wrapper body.
  struct Wrapper {
    bool sync;
    GpuFence* before;
    RenderCommandClosure* closure;
    GpuFence* after;
    Event* done;
    void operator()(RenderContext& context) const {
      if (sync && (!HasSyncObjects() || before->sync != nullptr)) {
        GpuFence::Wait(*before);
        if (HasSyncObjects()) GpuFence::DeleteSync(*before);
      }
      closure->Invoke(context);
      if (sync) GpuFence::Insert(*after);
      done->Signal();
    }
  };
  RenderCommandClosure wrapper;
  MakeRenderClosure(wrapper, Wrapper{sync, &before, &closure, &after, &done});
  RenderCommand record(wrapper);
  // 5-7.
  immediate_.exchange(&record);
  queue_->Flush();
  // A stopped queue has no render thread left to run the slot.
  if (queue_->Stopped()) {
    RenderCommand* expected = &record;
    if (immediate_.compare_exchange_strong(expected, nullptr)) return;
  }
  done.Wait();
  // 8-9.
  if (sync && (!HasSyncObjects() || after.sync != nullptr)) GpuFence::Wait(after);
  GpuFence::Delete(before);
  GpuFence::Delete(after);
}

// ---------------------------------------------------------------- recording

void RenderContext::Record(RenderCommandClosure& closure) {
  if (closure.IsEmpty()) return;
  if (recordingFrame_ != nullptr) {
    recordingFrame_->commands.emplace_back(closure);
  } else {
    fallbackCommands_.emplace_back(closure);
  }
}

void RenderContext::BeginDeferredFrame() {
  // 2. The write frame becomes the recording frame.
  CommandFrame* frame = queue_->CurrentFrame();
  recordingFrame_ = frame;
  // 3. References the frame still holds for its owners carry over.
  for (const FrameReference& reference : frame->retained) {
    if (reference.object && reference.keep == 0) carriedReferences_.push_back(reference);
  }
  // 4-6.
  frame->Recycle();
  frame->fence = GpuFence{};
  frame->fence.backendId = GetBackendId();
  frame->fenceExpected = false;
  // 7-8. The frame-start commands, then what waited for this frame.
  Record([](RenderContext& context) {
    context.present.store(true);
    context.skipDraw = false;
  });
  Record([](RenderContext& context) { context.cache.BeginFrame(); });
  Record([](RenderContext& context) { context.AgeThreadUseTable(); });
  for (RenderCommand& command : fallbackCommands_) frame->commands.push_back(command);
  fallbackCommands_.clear();
  std::vector<FrameReference> carried;
  carried.swap(carriedReferences_);
  for (FrameReference& reference : carried) {
    if (cache.deferred && running.load()) RetainForFrame(reference.object, reference.keep);
  }
}

void RenderContext::SubmitDeferredFrame(RenderCommandClosure& closure) {
  // 1. Frame end on the render thread: the frame's own references go.
  Record([](RenderContext& context) {
    if (context.executingFrame_ == nullptr) return;
    for (FrameReference& reference : context.executingFrame_->retained) {
      if (reference.keep == 0) reference.object.reset();
    }
  });
  // 2.
  Record(closure);
  // 3.
  if (immediateRan_.exchange(false)) {
    immediateFrames_ += 1;
  } else {
    immediateFrames_ = 0;
  }
  CommandFrame* frame = recordingFrame_;
  // 4.
  std::sort(frame->published.begin(), frame->published.end());
  // 5. The fence of the recording thread's own GL work.
  frame->fence.backendId = GetBackendId();
  if (CallerHasGlContext()) {
    frame->fenceExpected = true;
    if (HasSyncObjects()) {
      GpuFence::Insert(frame->fence);
    } else {
      Gl().Flush();
    }
  }
  // 6-7.
  recordingFrame_ = nullptr;
  queue_->SwapFrames();
}

void RenderContext::FinishDeferred() {
  // 1.
  RenderCommandClosure presentOff;
  MakeRenderClosure(presentOff, [](RenderContext& context) { context.present.store(false); });
  RunOnRenderThread(presentOff, false);
  // 2-3. One frame through the render thread, without a swap.
  if (!frameOpen_) BeginFrame();
  RenderCommandClosure noSwap;
  MakeRenderClosure(noSwap, [](RenderContext& context) { context.present.store(false); });
  EndFrame(noSwap);
  // 4-5. The flush of the immediate slot meets the render thread only when
  // it comes back for its next frame, so this returns once the frame has
  // run. (Waiting for a command of the frame instead would never end when
  // the frame's commands are skipped as stale.)
  RenderCommandClosure empty;
  MakeRenderClosure(empty, [](RenderContext&) {});
  RunOnRenderThread(empty, false);
}

}  // namespace hlx
