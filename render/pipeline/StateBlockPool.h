// StateBlockPool: fixed-size state blocks of one kind in aligned pool blocks,
// handed out and given back through dense index lists without general
// allocation once the pool has grown.
//
// A pool starts with one block (512 objects by default). When every block is
// full, Allocate appends a block as large as all earlier ones together, so the
// capacity doubles (512, 1024, 2048 ...); the scan for room always starts at
// the first block, so a freed slot of a later block is reused only once the
// earlier blocks are full. Objects never move while they live; blocks are
// freed only with the pool. Objects are constructed by Allocate and destroyed
// by Free or Reset. Contains decides membership by address range alone.
//
// A pool is not locked: the global pools belong to the thread that records
// draws (their one-time creation is thread-safe); a command frame's pools
// belong to the thread that owns the frame at the time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace hlx {

template <class T>
class StateBlockPool {
 public:
  static constexpr uint32_t kFirstBlock = 512;
  static constexpr size_t kAlignment = 16;

  explicit StateBlockPool(uint32_t firstBlock = kFirstBlock) { AddBlock(firstBlock, kAlignment); }
  ~StateBlockPool() {
    for (Block& block : blocks_) block.Reset(0, kAlignment);
  }
  StateBlockPool(const StateBlockPool&) = delete;
  StateBlockPool& operator=(const StateBlockPool&) = delete;

  struct Block {
    T* objects = nullptr;
    std::unique_ptr<uint64_t[]> dense;     // [0, used) live object indices, the rest free
    std::unique_ptr<uint64_t[]> position;  // live index -> its place in dense
    uint64_t used = 0;
    uint64_t capacity = 0;

    Block() = default;
    Block(Block&& other) noexcept
        : objects(other.objects), dense(std::move(other.dense)), position(std::move(other.position)),
          used(other.used), capacity(other.capacity) {
      other.objects = nullptr;
      other.used = other.capacity = 0;
    }
    ~Block() {
      if (objects != nullptr) ::operator delete[](static_cast<void*>(objects), std::align_val_t(kAlignment));
    }
    // Destroys the live objects; with a new non-zero capacity, new arrays.
    void Reset(uint64_t newCapacity, size_t alignment) {
      for (uint64_t i = 0; i < used; ++i) objects[dense[i]].~T();
      used = 0;
      if (newCapacity != 0 && newCapacity != capacity) {
        if (objects != nullptr) ::operator delete[](static_cast<void*>(objects), std::align_val_t(kAlignment));
        objects = static_cast<T*>(::operator new[](sizeof(T) * newCapacity, std::align_val_t(alignment)));
        dense.reset(new uint64_t[newCapacity]);
        position.reset(new uint64_t[newCapacity]);
        capacity = newCapacity;
      }
      for (uint64_t i = 0; i < capacity; ++i) dense[i] = i;
    }
    void FreeAt(uint64_t place) {
      const uint64_t index = dense[place];
      const uint64_t last = dense[used - 1];
      position[last] = place;
      dense[place] = last;
      dense[used - 1] = index;
      used -= 1;
    }
    bool Holds(const void* object) const {
      const unsigned char* p = static_cast<const unsigned char*>(object);
      const unsigned char* begin = reinterpret_cast<const unsigned char*>(objects);
      return objects != nullptr && p >= begin && p < begin + sizeof(T) * capacity;
    }
  };

  void AddBlock(uint64_t capacity, size_t alignment) {
    if (blocks_.size() == blocks_.capacity()) blocks_.reserve(blocks_.empty() ? 1 : blocks_.size() * 2);
    blocks_.emplace_back();
    blocks_.back().Reset(capacity, alignment);
  }

  template <class... Args>
  T* Allocate(Args&&... args) {
    Block* chosen = nullptr;
    for (Block& block : blocks_) {
      if (block.used < block.capacity) {
        chosen = &block;
        break;
      }
    }
    if (chosen == nullptr) {
      AddBlock(Capacity(), kAlignment);
      chosen = &blocks_.back();
    }
    const uint64_t index = chosen->dense[chosen->used];
    chosen->position[index] = chosen->used;
    chosen->used += 1;
    return new (chosen->objects + index) T(std::forward<Args>(args)...);
  }

  // Destroys a live object of this pool and frees its slot; an object of no
  // block (an external one) or one already free is left alone (false).
  bool Free(T* object) {
    for (Block& block : blocks_) {
      if (!block.Holds(object)) continue;
      const uint64_t index = static_cast<uint64_t>(object - block.objects);
      const uint64_t place = block.position[index];
      if (place >= block.used || block.dense[place] != index) return false;
      object->~T();
      block.FreeAt(place);
      return true;
    }
    return false;
  }

  // Destroys every live object; the free lists start again at 0, 1, 2 ...
  void Reset() {
    for (Block& block : blocks_) block.Reset(0, kAlignment);
  }

  bool Contains(const void* object) const {
    for (const Block& block : blocks_) {
      if (block.Holds(object)) return true;
    }
    return false;
  }

  size_t BlockCount() const { return blocks_.size(); }
  const Block& BlockAt(size_t i) const { return blocks_[i]; }
  uint64_t Used() const {
    uint64_t used = 0;
    for (const Block& block : blocks_) used += block.used;
    return used;
  }
  uint64_t Capacity() const {
    uint64_t capacity = 0;
    for (const Block& block : blocks_) capacity += block.capacity;
    return capacity;
  }

 private:
  std::vector<Block> blocks_;
};

}  // namespace hlx
