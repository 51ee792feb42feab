// StreamBufferList: the GPU buffers a Renderer2D batch kind streams its
// vertices (or indices) through. Every upload takes a fresh slot with life 6;
// the owner's frame hook ages the slots and returns expired ones (from the
// front) to the process's buffer pool of their kind, so a buffer the GPU may
// still read is never rewritten, and buffers are reused from the pool once
// they have rested there.
//
// Ownership: the list owns the GL buffers of its slots until they go back to
// the pool. Threads: main thread only (the pools' thread), no lock.
#pragma once

#include <cstdint>
#include <cstddef>
#include <deque>

#include "render/resources/GpuBuffer.h"

namespace hlx {

class StreamBufferList {
 public:
  static constexpr int32_t kSlotLife = 6;

  struct Slot {
    IndexBuffer buffer;  // the index fields are used by index lists only
    int32_t life = kSlotLife;
  };

  // target: kGlArrayBuffer (vertices) or kGlElementArrayBuffer (16-bit indices).
  explicit StreamBufferList(uint32_t target) : target_(target) {}
  ~StreamBufferList() { ReleaseAll(); }
  StreamBufferList(const StreamBufferList&) = delete;
  StreamBufferList& operator=(const StreamBufferList&) = delete;

  // Appends a slot holding `bytes` bytes of `data` (a pooled buffer written
  // from offset 0, or a new buffer); the slot's buffer, or null when GL gave
  // no buffer.
  const IndexBuffer* Upload(const void* data, uint32_t bytes);
  // Ages every slot by one and returns the expired ones to the pool.
  void Age();
  // Returns every buffer to the pool (or deletes it).
  void ReleaseAll();

  size_t SlotCount() const { return slots_.size(); }
  // Buffers created (not taken from the pool) since construction.
  uint64_t CreatedCount() const { return created_; }

 private:
  void ReturnSlot(Slot& slot);

  uint32_t target_;
  std::deque<Slot> slots_;
  uint64_t created_ = 0;
};

}  // namespace hlx
