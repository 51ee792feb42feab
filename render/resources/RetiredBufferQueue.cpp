/*
 * Keeps retired vertex buffers in order of arrival and passes them to VertexBuffer::Release when
 * their countdown falls below zero, or all together on Clear.
 */
#include "render/resources/RetiredBufferQueue.h"

#include <utility>

namespace hlx {

void RetiredBufferQueue::Append(VertexBuffer& buffer, int32_t countdown) {
  RetiredBuffer entry;
  entry.buffer = buffer;
  entry.countdown = countdown;
  // The copy above duplicated the GL name, so the caller's record must be emptied or both could
  // release the same buffer.
  buffer = VertexBuffer{};
  entries_.push_back(std::move(entry));
}

void RetiredBufferQueue::Age(RetiredBufferQueue& queue) {
  for (RetiredBuffer& entry : queue.entries_) entry.countdown -= 1;
  // Only the front is looked at: entries behind a younger one wait for it.
  while (!queue.entries_.empty() && queue.entries_.front().countdown < 0) {
    VertexBuffer::Release(queue.entries_.front().buffer);
    queue.entries_.pop_front();
  }
}

void RetiredBufferQueue::Clear(RetiredBufferQueue& queue) {
  for (RetiredBuffer& entry : queue.entries_) VertexBuffer::Release(entry.buffer);
  queue.entries_.clear();
}

void RetiredBufferQueue::Destroy(RetiredBufferQueue& queue) {
  Clear(queue);
  std::deque<RetiredBuffer>().swap(queue.entries_);
}

}  // namespace hlx
