// StatePool: fixed-size render-state items in aligned chunks of 512, handed
// out and given back through free-index lists without general allocation,
// and the item kinds the draw API keeps in them.
//
// A pool starts with one chunk; AddChunk appends one when every chunk is full
// (Take answers null until then). Chunks are freed only with the pool. Items
// are constructed when taken and destroyed when given back or when their
// chunk is reset. A pool is not locked: per-frame pools belong to the thread
// that records their frame; the process-wide pool-B pool is created once
// (thread-safely) and then used on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace hlx {

template <class Item>
class StatePool {
 public:
  static constexpr uint32_t kItemsPerChunk = 512;
  static constexpr size_t kAlignment = 16;

  explicit StatePool(uint32_t itemsPerChunk = kItemsPerChunk) { AddChunk(itemsPerChunk); }
  ~StatePool() {
    for (Chunk& chunk : chunks_) ResetChunk(chunk);
  }
  StatePool(const StatePool&) = delete;
  StatePool& operator=(const StatePool&) = delete;

  struct Chunk {
    Item* items = nullptr;
    std::unique_ptr<uint32_t[]> freeIndices;  // [0, used) are in use
    std::unique_ptr<uint32_t[]> positions;    // item -> position among the used
    uint32_t used = 0;
    uint32_t capacity = 0;
    std::unique_ptr<unsigned char[], void (*)(unsigned char*)> block{nullptr, &FreeBlock};
    static void FreeBlock(unsigned char* p) { ::operator delete[](p, std::align_val_t(kAlignment)); }
  };

  void AddChunk(uint32_t items) {
    Chunk chunk;
    chunk.capacity = items;
    chunk.block.reset(static_cast<unsigned char*>(::operator new[](sizeof(Item) * items, std::align_val_t(kAlignment))));
    chunk.items = reinterpret_cast<Item*>(chunk.block.get());
    chunk.freeIndices.reset(new uint32_t[items]);
    chunk.positions.reset(new uint32_t[items]);
    for (uint32_t i = 0; i < items; ++i) chunk.freeIndices[i] = i;
    chunks_.push_back(std::move(chunk));
  }

  // The next free item of the first chunk with one, constructed from args;
  // null when every chunk is full.
  template <class... Args>
  Item* Take(Args&&... args) {
    for (Chunk& chunk : chunks_) {
      if (chunk.used == chunk.capacity) continue;
      const uint32_t index = chunk.freeIndices[chunk.used];
      chunk.positions[index] = chunk.used;
      chunk.used += 1;
      return new (chunk.items + index) Item(std::forward<Args>(args)...);
    }
    return nullptr;
  }
  // Copy-constructs a new item from `source`.
  Item* TakeCopy(const Item& source) { return Take(source); }

  // Destroys an item of this pool and frees its slot; false when the item
  // lies in no chunk.
  bool GiveBack(Item* item) {
    for (Chunk& chunk : chunks_) {
      if (!InChunk(chunk, item)) continue;
      const uint32_t index = static_cast<uint32_t>(item - chunk.items);
      const uint32_t position = chunk.positions[index];
      if (position >= chunk.used || chunk.freeIndices[position] != index) return false;
      item->~Item();
      const uint32_t last = chunk.freeIndices[chunk.used - 1];
      chunk.freeIndices[position] = last;
      chunk.positions[last] = position;
      chunk.freeIndices[chunk.used - 1] = index;
      chunk.used -= 1;
      return true;
    }
    return false;
  }

  // Destroys every used item of every chunk; free lists back to 0, 1, 2 ...
  void Reset() {
    for (Chunk& chunk : chunks_) ResetChunk(chunk);
  }

  bool Contains(const void* object) const {
    for (const Chunk& chunk : chunks_) {
      if (InChunk(chunk, object)) return true;
    }
    return false;
  }

  size_t ChunkCount() const { return chunks_.size(); }
  uint32_t Used() const {
    uint32_t used = 0;
    for (const Chunk& chunk : chunks_) used += chunk.used;
    return used;
  }
  uint32_t Capacity() const {
    uint32_t capacity = 0;
    for (const Chunk& chunk : chunks_) capacity += chunk.capacity;
    return capacity;
  }

 private:
  static bool InChunk(const Chunk& chunk, const void* object) {
    const unsigned char* p = static_cast<const unsigned char*>(object);
    const unsigned char* begin = chunk.block.get();
    return p >= begin && p < begin + sizeof(Item) * chunk.capacity;
  }
  static void ResetChunk(Chunk& chunk) {
    for (uint32_t i = 0; i < chunk.used; ++i) chunk.items[chunk.freeIndices[i]].~Item();
    for (uint32_t i = 0; i < chunk.capacity; ++i) chunk.freeIndices[i] = i;
    chunk.used = 0;
  }

  std::vector<Chunk> chunks_;
};

struct GpuBuffer;
struct VertexArray;
struct VertexLayout;

// Pool-A item: the draw-state item with an id, state fields, a shared
// reference, and its vertex source with the cached vertex array.
struct StatePoolItem {
  static constexpr uint32_t kLayoutAlwaysChanged = 1u << 0;

  int32_t id = -1;
  uint32_t fields[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::shared_ptr<void> reference;
  const VertexLayout* layout = nullptr;
  const GpuBuffer* streams[8] = {};
  uint32_t flags = 0;
  std::shared_ptr<VertexArray> vertexArray;  // dropped when layout or first buffer changes
  uint32_t vertexArrayKey[8] = {0, 0, 0, 0, 0, 0, 0, 0};

  // Id -1, fields zero, references released; idempotent.
  static void Reset(StatePoolItem& item);
  // Sets the layout and first vertex buffer; the cached vertex array is kept
  // only when both are unchanged.
  static void SetVertexSource(StatePoolItem& item, const VertexLayout* layout, const GpuBuffer* vertexBuffer);
};

// Pool-B item: two header values and four small vectors.
struct StatePoolItemB {
  uint64_t header[2][2] = {{0, 0}, {0, 0}};
  std::vector<uint32_t> vectors[4];
};

// The process-wide pool of pool-B items, created on the first call (once,
// also when threads race) and torn down at process exit.
StatePool<StatePoolItemB>& GlobalStatePoolB();

}  // namespace hlx
