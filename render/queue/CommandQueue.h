// CommandQueue and CommandFrame: the hand-over of recorded GPU work between
// the thread that records a deferred render context's frames (the main
// thread) and the context's render thread.
//
// The queue holds exactly two frames. The recording thread fills the write
// frame while the render thread executes the read frame; at the end of each
// recorded frame both threads meet twice at the queue's two-party barrier and
// the indices are swapped between the meetings, so the recorder is at most
// one frame ahead. `Flush` (from a thread that wants the idle render thread
// to run the immediate slot) meets the render thread the same way and makes
// its `AcquireReadFrame` answer null; `Stop` releases every waiter, and from
// then on no operation waits at the barrier any more.
//
// A frame owns its recorded commands, its per-frame state pools, the
// references that keep recorded objects alive until it has executed, the
// objects its commands use (kept until the frame is recorded again), the
// sorted list of those objects' addresses and the fence that orders the
// recording thread's own GL work before the frame runs.
//
// Ownership: one queue per deferred context, owned by the context (created
// when its render thread starts, deleted by the stop sequence). Frame
// contents are touched by one thread at a time: the recorder between
// BeginFrame and SwapFrames, the render thread between AcquireReadFrame and
// its next call. The barrier counters are guarded by the barrier mutex; the
// flags are atomics.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "render/gl/RenderCommand.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/PipelineState.h"
#include "render/resources/GpuBuffer.h"

namespace hlx {

struct CommandFrame {
  CommandFrame();

  // Destroys the commands, releases the references, empties the published
  // list and resets the pools (the frame is recorded again).
  void Recycle();

  std::vector<RenderCommand> commands;
  GpuFence fence;
  bool fenceExpected = false;  // the recorder placed (or failed to place) a fence
  // Copies of the state blocks that the frame's recorded pipeline states name.
  StateBlockPool<VertexInputState> vertexInputs;
  StateBlockPool<RenderStateBlock> renderStates;
  StateBlockPool<OutputState> outputs;
  std::vector<FrameReference> retained;
  std::vector<const void*> published;  // sorted by EndFrame
  // Objects the frame's commands use (RenderContext::AddFrameObject); held
  // until the frame is recycled, duplicates included.
  std::vector<std::shared_ptr<void>> objects;
};

class CommandQueue {
 public:
  static constexpr uint64_t kParties = 2;

  CommandQueue();
  virtual ~CommandQueue();
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  // Not used by the client; kept for a recorder that takes a frame early.
  virtual CommandFrame* GetWriteFrame();
  // Render thread: the frame to execute, or null during a flush or stop.
  virtual CommandFrame* AcquireReadFrame();
  virtual void ReleaseReadFrame() {}
  // The frame being recorded.
  virtual CommandFrame* CurrentFrame() { return &frames_[writeIndex_]; }
  // Recording thread, at the end of a frame.
  virtual void SwapFrames();
  // Wakes an idle render thread (its AcquireReadFrame answers null).
  virtual void Flush();
  virtual int32_t FrameCount() const { return 2; }
  virtual CommandFrame* FrameAt(int32_t index) { return &frames_[index & 1]; }
  virtual void Stop();

  bool Stopped() const { return stop_.load(); }
  int32_t ReadIndex() const { return readIndex_; }
  int32_t WriteIndex() const { return writeIndex_; }
  bool Flushing() const { return flush_.load(); }

 private:
  void Arrive();

  CommandFrame frames_[2];
  std::mutex barrierMutex_;  // guards remaining_ and generation_
  std::condition_variable barrierCondition_;
  uint64_t remaining_ = kParties;
  uint64_t generation_ = 0;
  int32_t readIndex_ = 1;
  int32_t writeIndex_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> flush_{false};
  std::atomic<bool> writeAcquired_{false};
};

}  // namespace hlx
