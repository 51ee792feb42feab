// ScenePool: a fixed pool of scene objects handed out as shared references
// whose counted block sits in the same slot in front of the object.
//
// One pool per pooled class, created on first use (a guarded static) and torn
// down at process exit, when every object still alive in it is destroyed
// exactly once. When all kCapacity slots are taken the object goes to the
// heap with the same block layout, and its release frees the heap block. A
// slot returns to the free list only when the last weak reference goes.
// Threads: the free list, positions and count change only under `mutex_`;
// objects are built and destroyed outside the lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

#include "core/containers/SharedRef.h"
#include "core/memory/Allocator.h"

namespace hlx {

template <typename T, int32_t kCapacity>
class ScenePool {
 public:
  class Block final : public SharedControlBlock {
   public:
    T* Object() { return std::launder(reinterpret_cast<T*>(storage)); }
    void Dispose() override {
      Object()->~T();
      alive = false;
    }
    void Destroy() override {
      if (fromHeap) {
        this->~Block();
        Free(this);
      } else {
        ScenePool::Instance().GiveBack(this);
      }
    }
    alignas(T) unsigned char storage[sizeof(T)];
    bool fromHeap = false;
    bool alive = false;
  };

  static ScenePool& Instance() {
    static ScenePool pool;
    return pool;
  }

  // Builds a T in a free slot (or on the heap when the pool is full); an
  // empty reference when the heap is out of memory too.
  template <typename... Args>
  SharedRef<T> Create(Args&&... args) {
    Block* block = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (count_ < kCapacity) {
        const int32_t index = inUse_[count_];
        position_[index] = count_;
        ++count_;
        block = reinterpret_cast<Block*>(storage_[index]);
      }
    }
    bool fromHeap = false;
    if (block == nullptr) {
      void* memory = AllocateAligned(sizeof(Block), alignof(Block) > 16 ? alignof(Block) : 16);
      if (memory == nullptr) return SharedRef<T>();
      block = static_cast<Block*>(memory);
      fromHeap = true;
    }
    new (block) Block();
    block->fromHeap = fromHeap;
    new (block->storage) T(std::forward<Args>(args)...);
    block->alive = true;
    SharedRef<T> ref = SharedRef<T>::Adopt(block, block->Object());
    SetSharedSelf<T>(ref);
    return ref;
  }

  int32_t InUse() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }
  static bool IsFromHeap(const SharedRef<T>& ref) {
    return ref.block() != nullptr && static_cast<Block*>(ref.block())->fromHeap;
  }

  // Destroys every object still alive in a slot and frees every slot.
  void TearDown() {
    int32_t live = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      live = count_;
    }
    for (int32_t i = 0; i < live; ++i) {
      Block* block = std::launder(reinterpret_cast<Block*>(storage_[inUse_[i]]));
      if (block->alive && block->useCount.load() > 0) {
        block->Dispose();
        block->useCount.store(0);
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (int32_t i = 0; i < kCapacity; ++i) {
      inUse_[i] = i;
      position_[i] = i;
    }
    count_ = 0;
  }

  ~ScenePool() { TearDown(); }

 private:
  ScenePool() {
    for (int32_t i = 0; i < kCapacity; ++i) {
      inUse_[i] = i;
      position_[i] = i;
    }
  }

  void GiveBack(Block* block) {
    block->~Block();
    std::lock_guard<std::mutex> lock(mutex_);
    const int32_t index = static_cast<int32_t>((reinterpret_cast<unsigned char*>(block) - storage_[0]) / static_cast<std::ptrdiff_t>(sizeof(Block)));
    if (index < 0 || index >= kCapacity || count_ == 0) return;
    const int32_t p = position_[index];
    if (p >= count_) return;  // already given back by the teardown
    const int32_t last = inUse_[count_ - 1];
    inUse_[p] = last;
    position_[last] = p;
    inUse_[count_ - 1] = index;
    position_[index] = count_ - 1;
    --count_;
  }

  std::mutex mutex_;  // guards inUse_, position_ and count_
  alignas(Block) unsigned char storage_[kCapacity][sizeof(Block)];  // the slots
  int32_t inUse_[kCapacity];     // slots in use first, then the free ones
  int32_t position_[kCapacity];  // slot index -> position in inUse_
  int32_t count_ = 0;
};

}  // namespace hlx
