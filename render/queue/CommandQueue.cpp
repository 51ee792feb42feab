#include "render/queue/CommandQueue.h"

#include <utility>

namespace hlx {

CommandFrame::CommandFrame() { fence.backendId = GetBackendId(); }

void CommandFrame::Recycle() {
  outputs.Reset();
  renderStates.Reset();
  vertexInputs.Reset();
  commands.clear();
  retained.clear();
  published.clear();
  objects.clear();
}

CommandQueue::CommandQueue() = default;

CommandQueue::~CommandQueue() {
  {
    std::lock_guard<std::mutex> lock(barrierMutex_);
    generation_ += 1;
  }
  barrierCondition_.notify_all();
  // Frame 1, then frame 0: references first, then pools, then commands.
  for (int32_t index = 1; index >= 0; --index) {
    CommandFrame& frame = frames_[index];
    frame.published.clear();
    frame.retained.clear();
    frame.objects.clear();
    frame.outputs.Reset();
    frame.renderStates.Reset();
    frame.vertexInputs.Reset();
    frame.commands.clear();
  }
}

void CommandQueue::Arrive() {
  std::unique_lock<std::mutex> lock(barrierMutex_);
  // A party that read the stop flag clear just before Stop set it arrives
  // after Stop advanced the generation, and no one would complete the cycle
  // it waits for: a stopped queue has no cycle left. Stop sets the flag
  // before it takes the mutex, so under the mutex the flag is seen.
  if (stop_.load()) return;
  const uint64_t generation = generation_;
  if (--remaining_ == 0) {
    remaining_ = kParties;
    generation_ += 1;
    lock.unlock();
    barrierCondition_.notify_all();
    return;
  }
  // Stop advances the generation without completing the cycle.
  barrierCondition_.wait(lock, [&] { return generation_ != generation; });
}

void CommandQueue::SwapFrames() {
  if (stop_.load()) return;
  Arrive();
  std::swap(readIndex_, writeIndex_);
  if (!stop_.load()) Arrive();
}

CommandFrame* CommandQueue::AcquireReadFrame() {
  if (stop_.load()) return nullptr;
  Arrive();
  writeAcquired_.store(false);
  if (flush_.load() || stop_.load()) {
    if (!stop_.load()) Arrive();
    return nullptr;
  }
  Arrive();
  if (stop_.load()) return nullptr;
  return &frames_[readIndex_];
}

void CommandQueue::Flush() {
  if (writeAcquired_.load() || stop_.load()) return;
  flush_.store(true);
  Arrive();
  if (!stop_.load()) {
    Arrive();
    flush_.store(false);
  }
}

CommandFrame* CommandQueue::GetWriteFrame() {
  if (stop_.load()) return &frames_[readIndex_];
  Arrive();
  if (!stop_.load()) {
    writeAcquired_.store(true);
    Arrive();
  }
  return &frames_[readIndex_];
}

void CommandQueue::Stop() {
  stop_.store(true);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  {
    std::lock_guard<std::mutex> lock(barrierMutex_);
    generation_ += 1;
  }
  barrierCondition_.notify_all();
}

}  // namespace hlx
