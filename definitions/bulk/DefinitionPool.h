// MakePooledDefinition: a new, default-constructed definition of type T and
// its counted block in one piece of memory, handed out as the only
// DefinitionRef to it, with the definition's weak self-reference already set.
//
// Where the memory comes from is T's constant kPoolSlots:
//   N > 0  a FixedPool of N slots owned by T (core FixedPool: a slot holds the
//          control block and the object; the slot released last is reused
//          first; when every slot is taken the object comes from the heap);
//   0      every object from the heap (the pool has no slots);
//   -1     one block from the shared block pools (BlockPoolControlBlock),
//          given back with BlockFree from whichever thread drops the last
//          reference; the heap when no pool has a block of the size.
// An empty reference only when no memory could be had.
//
// Threads: any thread; the fixed pools and the shared block pools lock
// themselves. The pools tear their remaining objects down at exit, so every
// reference must be gone by then (the definition manager goes first).
#pragma once

#include <new>
#include <utility>

#include "core/memory/BlockAllocate.h"
#include "core/memory/FixedPool.h"
#include "definitions/Definition.h"

namespace hlx {

namespace detail {

// Control block and object in one block of the shared block pools.
template <typename T>
class BlockPoolControlBlock final : public SharedControlBlock {
 public:
  T* object() { return std::launder(reinterpret_cast<T*>(&storage_)); }
  bool Dispose() override {
    object()->~T();
    return true;
  }
  void Destroy() override {
    void* address = this;
    this->~BlockPoolControlBlock();
    BlockFree(address);
  }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace detail

template <typename T>
DefinitionRef<T> MakePooledDefinition(DefinitionProvider* provider, int32_t id) {
  DefinitionRef<T> ref;
  if constexpr (T::kPoolSlots >= 0) {
    ref = FixedPool<T, T::kPoolSlots>::Acquire(provider, id);
  } else {
    using Block = detail::BlockPoolControlBlock<T>;
    void* memory = GlobalBlockAllocate(sizeof(Block)).address;
    if (memory == nullptr) return ref;
    auto* block = new (memory) Block();
    new (block->object()) T(provider, id);
    ref = DefinitionRef<T>::Adopt(block, block->object());
  }
  if (ref) ref->SetSelf(DefinitionRef<Definition>(ref));
  return ref;
}

// The pool of a fixed-pool type, created on first use.
template <typename T>
FixedPoolCore& GetDefinitionPool() {
  static_assert(T::kPoolSlots >= 0, "the type takes its memory from the block pools");
  return FixedPool<T, T::kPoolSlots>::Get();
}

}  // namespace hlx
