// RetiredBufferQueue: vertex buffers a renderer has stopped using but that
// commands of the last frames may still read, each with a frame countdown.
//
// Age, once per frame, counts every entry down and releases entries from the
// front while the front one has run out: an entry appended with countdown n
// goes at the (n + 1)-th Age after it was appended, and entries behind a
// younger front entry wait for it. Clear and Destroy release every entry at
// once. The queue owns its buffers until it releases them (a delete command
// on the main context). Used on the thread that runs its owner's frame step.
#pragma once

#include <cstdint>
#include <cstddef>
#include <deque>

#include "render/resources/GpuBuffer.h"

namespace hlx {

struct RetiredBuffer {
  VertexBuffer buffer;
  int32_t countdown = 0;
};

class RetiredBufferQueue {
 public:
  RetiredBufferQueue() = default;
  ~RetiredBufferQueue() { Destroy(*this); }
  RetiredBufferQueue(const RetiredBufferQueue&) = delete;
  RetiredBufferQueue& operator=(const RetiredBufferQueue&) = delete;

  // Takes the buffer over (the caller's record is left empty).
  void Append(VertexBuffer& buffer, int32_t countdown);
  size_t Size() const { return entries_.size(); }

  static void Age(RetiredBufferQueue& queue);
  static void Clear(RetiredBufferQueue& queue);
  static void Destroy(RetiredBufferQueue& queue);

 private:
  std::deque<RetiredBuffer> entries_;
};

}  // namespace hlx
