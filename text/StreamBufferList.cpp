/*
 * Streams batches into GL buffers held by a queue of slots, oldest at the front. Upload gives a
 * batch its own slot, while UploadToPage appends to the newest page where it can. Both try the
 * pool before creating a buffer. Age must run once per frame, since it retires old slots and also
 * closes the current page to further writes.
 */
#include "text/StreamBufferList.h"

#include <GL/glew.h>

#include <vector>

#include "render/resources/BufferPool.h"

namespace hlx {

StreamBufferList::Slot& StreamBufferList::AddSlot() {
  std::unique_ptr<Slot> slot;
  if (spare_.empty()) {
    slot = std::make_unique<Slot>();
  } else {
    // The kept slot is reset before use, so no life, page mark or buffer name from its earlier use
    // remains.
    slot = std::move(spare_.back());
    spare_.pop_back();
    *slot = Slot{};
  }
  Slot& added = *slot;
  slots_.push_back(std::move(slot));
  return added;
}

void StreamBufferList::DropLastSlot() { spare_.push_back(slots_.pop_back()); }

const IndexBuffer* StreamBufferList::Upload(const void* data, uint32_t bytes) {
  Slot& slot = AddSlot();
  const bool indices = target_ == kGlElementArrayBuffer;
  GpuBufferPool& pool = indices ? IndexBufferPool() : VertexBufferPool();
  const bool taken = indices ? pool.Take(slot.buffer, bytes) : pool.Take(static_cast<GlBuffer&>(slot.buffer), bytes);
  if (taken) {
    GpuBuffer::Update(slot.buffer, target_, GL_DYNAMIC_DRAW, 0, bytes, data, 0);
    slot.buffer.size = bytes;
  } else {
    if (!GpuBuffer::Create(slot.buffer, target_, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, bytes, GpuBuffer::kDynamic, data)) {
      return nullptr;
    }
    created_ += 1;
  }
  if (indices) {
    slot.buffer.indexType = GL_UNSIGNED_SHORT;
    // Indices are 16 bits wide, so 600 bytes make 300 indices.
    slot.buffer.indexCount = bytes / 2;
  }
  return &slot.buffer;
}

StreamBufferList::PageSpan StreamBufferList::UploadToPage(const void* data, uint32_t units, uint32_t unitBytes,
                                                          uint32_t pageUnits) {
  PageSpan span;
  // An empty batch, or one larger than a whole page, returns a span with a null buffer and takes
  // no slot.
  if (units == 0 || units > pageUnits) return span;
  const uint32_t bytes = units * unitBytes;
  if (!slots_.empty()) {
    Slot& current = *slots_.back();
    // Only a page of this frame (not aged yet) with room takes the batch.
    if (current.page && current.life == kSlotLife && current.usedUnits + units <= pageUnits &&
        current.buffer.name != 0) {
      // Bytes past every earlier draw of the page: nothing reads them yet.
      GpuBuffer::Update(current.buffer, target_, GL_DYNAMIC_DRAW, current.usedUnits * unitBytes, bytes, data, 5);
      // With pages of 1000 units and 900 used, a batch of 100 still fits and gets firstUnit 900.
      // The next batch opens a new page, as would one of 101; room left in an older page is not
      // used again.
      span.buffer = &current.buffer;
      span.firstUnit = current.usedUnits;
      current.usedUnits += units;
      return span;
    }
  }
  Slot& slot = AddSlot();
  slot.page = true;
  const uint32_t pageBytes = pageUnits * unitBytes;
  const bool indices = target_ == kGlElementArrayBuffer;
  GpuBufferPool& pool = indices ? IndexBufferPool() : VertexBufferPool();
  const bool taken =
      indices ? pool.Take(slot.buffer, pageBytes) : pool.Take(static_cast<GlBuffer&>(slot.buffer), pageBytes);
  if (!taken) {
    if (!GpuBuffer::Create(slot.buffer, target_, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, pageBytes, GpuBuffer::kDynamic,
                           nullptr)) {
      DropLastSlot();
      return span;
    }
    created_ += 1;
  }
  GpuBuffer::Update(slot.buffer, target_, GL_DYNAMIC_DRAW, 0, bytes, data, 0);
  // The size recorded is that of the whole page, not of the first batch, because later batches
  // fill the rest.
  slot.buffer.size = pageBytes;
  slot.usedUnits = units;
  span.buffer = &slot.buffer;
  return span;
}

void StreamBufferList::Prewarm(uint32_t pages, uint32_t unitBytes, uint32_t pageUnits) {
  if (pages == 0 || unitBytes == 0 || pageUnits == 0) return;
  const uint32_t pageBytes = pageUnits * unitBytes;
  // Written storage: the memory is there before the first frame needs it.
  const std::vector<uint8_t> zeros(pageBytes, 0);
  GpuBufferPool& pool = target_ == kGlElementArrayBuffer ? IndexBufferPool() : VertexBufferPool();
  for (uint32_t i = 0; i < pages; ++i) {
    GlBuffer buffer;
    if (!GpuBuffer::Create(buffer, target_, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, pageBytes, GpuBuffer::kDynamic,
                           zeros.data())) {
      // Pages made before a failure stay in the pool.
      return;
    }
    created_ += 1;
    pool.ReturnUnused(buffer);
  }
}

void StreamBufferList::ReturnSlot(Slot& slot) {
  if (target_ == kGlElementArrayBuffer) {
    IndexBuffer::ReleaseOrRecycle(slot.buffer);
  } else {
    VertexBuffer::ReleaseOrRecycle(slot.buffer);
  }
}

void StreamBufferList::Age() {
  for (size_t i = 0; i < slots_.size(); ++i) slots_[i]->life -= 1;
  // Slots start with equal life and join at the back, so the front one expires first and the loop
  // can stop at the first live slot. A life of 6 reaches 0 at the sixth call and the slot goes
  // back at the seventh.
  while (!slots_.empty() && slots_.front()->life < 0) {
    ReturnSlot(*slots_.front());
    spare_.push_back(slots_.pop_front());
  }
}

// Returns buffers whatever life they have left; the emptied slots stay in spare_, so the list can
// be used again afterwards.
void StreamBufferList::ReleaseAll() {
  while (!slots_.empty()) {
    ReturnSlot(*slots_.front());
    spare_.push_back(slots_.pop_front());
  }
}

}  // namespace hlx
