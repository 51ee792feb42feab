// StreamBufferList: the GPU buffers a Renderer2D batch kind streams its
// vertices (or indices) through. Every upload takes a fresh slot with life 6;
// the owner's frame hook ages the slots and returns expired ones (from the
// front) to the process's buffer pool of their kind, so a buffer the GPU may
// still read is never rewritten, and buffers are reused from the pool once
// they have rested there.
//
// Pages (the quad batches): every batch of a frame goes into one page buffer
// at the next free place instead of a buffer of its own, and a new page is
// taken only when the current one is full or was filled in an earlier frame.
// The draws of a frame then name one buffer (one vertex array, no pool
// look-up per batch). A page's first write is an ordinary one; later writes
// of the same frame go to bytes no draw has read yet, so they are written
// without waiting for the draws that read the page's earlier bytes.
//
// The slots themselves are kept for reuse once their buffer went back to the
// pool, so that a list that streams every frame takes nothing from the heap
// once it holds as many slots as its frames keep alive; a slot's buffer
// stays where it is until the slot expires.
//
// Ownership: the list owns the GL buffers of its slots until they go back to
// the pool. Threads: main thread only (the pools' thread), no lock.
#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <vector>

#include "core/containers/RingQueue.h"
#include "render/resources/GpuBuffer.h"

namespace hlx {

class StreamBufferList {
 public:
  static constexpr int32_t kSlotLife = 6;

  struct Slot {
    IndexBuffer buffer;  // the index fields are used by index lists only
    int32_t life = kSlotLife;
    uint32_t usedUnits = 0;  // pages: units written so far
    bool page = false;
  };

  // Where UploadToPage put a batch: the page and the batch's first unit in it.
  struct PageSpan {
    const IndexBuffer* buffer = nullptr;  // null when GL gave no buffer
    uint32_t firstUnit = 0;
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
  // Writes `units` units of `unitBytes` bytes each into the current page, or
  // into a new page of `pageUnits` units when the current one has no room
  // left or belongs to an earlier frame. `units` must not exceed `pageUnits`.
  PageSpan UploadToPage(const void* data, uint32_t units, uint32_t unitBytes, uint32_t pageUnits);
  // Makes `pages` page buffers of pageUnits x unitBytes ahead of need, their
  // storage written once, and puts them in the pool ready for use: the first
  // frames then take pages as later frames do, instead of each making new
  // ones. Counted in CreatedCount.
  void Prewarm(uint32_t pages, uint32_t unitBytes, uint32_t pageUnits);
  // Ages every slot by one and returns the expired ones to the pool.
  void Age();
  // Returns every buffer to the pool (or deletes it).
  void ReleaseAll();

  size_t SlotCount() const { return slots_.size(); }
  // Buffers created (not taken from the pool) since construction.
  uint64_t CreatedCount() const { return created_; }

 private:
  void ReturnSlot(Slot& slot);
  // A fresh slot at the back, a kept one when there is one.
  Slot& AddSlot();
  // Takes the last slot out again (kept for reuse).
  void DropLastSlot();

  uint32_t target_;
  RingQueue<std::unique_ptr<Slot>> slots_;  // oldest first
  std::vector<std::unique_ptr<Slot>> spare_;  // expired slots, for reuse
  uint64_t created_ = 0;
};

}  // namespace hlx
