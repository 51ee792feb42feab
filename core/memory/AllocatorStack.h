// MemoryAllocator, DefaultAllocator and AllocatorStack: where every byte of the
// process comes from.
//
// The AllocatorStack is one process-wide context, created with malloc by the
// first static initialiser (InstallCrashHandlers) and released with free by the
// exit handler that initialiser registers. It owns the DefaultAllocator. It
// holds three small stacks (allocator, memory tag, allocation flags) whose tops,
// or defaults while empty, accompany every request. The global entry points of
// Allocator.h forward to the context while it exists and to the C library
// before and after.
//
// The context is written only while the process is single-threaded (creation
// before main, teardown at exit, and the Push/Pop operations, which are meant
// for tests and tools that run alone); every thread reads it without a lock.
#pragma once

#include <cstdint>

namespace hlx {

class MemoryAllocator {
 public:
  virtual ~MemoryAllocator();

  virtual void* AllocateBytes(uint64_t size, uint32_t flags, uint32_t tag) = 0;
  virtual void* AllocateBytesAligned(uint64_t size, uint32_t flags, uint64_t alignment, uint32_t tag) = 0;
  virtual void FreeBytes(void* address, uint32_t tag) = 0;          // for AllocateBytes
  virtual void FreeBytesAligned(void* address, uint32_t tag) = 0;   // for AllocateBytesAligned

  // Called by the exit handler before this allocator leaves the stack.
  virtual void OnRemove() {}
  virtual bool ShouldFinalize() { return false; }
  virtual void Finalize() {}

  // Stores return addresses of the calling thread, innermost first, after
  // dropping `skip` of them; answers how many were kept.
  virtual uint32_t CaptureCallStack(uint64_t* frames, uint32_t skip) { return 0; }
};

// The allocator over the C library heap; it ignores flags and tags.
class DefaultAllocator final : public MemoryAllocator {
 public:
  static constexpr uint32_t kCallStackDepth = 24;

  void* AllocateBytes(uint64_t size, uint32_t flags, uint32_t tag) override;
  void* AllocateBytesAligned(uint64_t size, uint32_t flags, uint64_t alignment, uint32_t tag) override;
  void FreeBytes(void* address, uint32_t tag) override;
  void FreeBytesAligned(void* address, uint32_t tag) override;
  // Fills all kCallStackDepth entries of `frames` (zeros past the kept ones).
  uint32_t CaptureCallStack(uint64_t* frames, uint32_t skip) override;

  bool captureCallStacks = true;
  uint32_t callStackDepth = kCallStackDepth;
};

class AllocatorStack {
 public:
  static constexpr uint32_t kStackCapacity = 16;
  static constexpr uint32_t kDefaultTag = 0;
  static constexpr uint32_t kDefaultFlags = 1;

  // The process-wide context, or null before its creation and after teardown.
  static AllocatorStack* Current() { return current_; }
  // True while a context exists and its DefaultAllocator is the current
  // allocator: the global entry points then serve small requests themselves.
  static bool DefaultIsCurrent() { return defaultCurrent_; }

  // Creation steps 1-3 (the DefaultAllocator and the context come from malloc,
  // then the context is published). Does nothing when a context exists.
  static void Create();
  // The exit handler's teardown: finalizes and removes a pushed allocator,
  // releases the DefaultAllocator and the context. Safe to call twice.
  static void Destroy();

  void* Allocate(uint64_t size, uint64_t alignment) {
    return CurrentAllocator()->AllocateBytesAligned(size, CurrentFlags(), alignment, CurrentTag());
  }
  void Free(void* address) { CurrentAllocator()->FreeBytesAligned(address, CurrentTag()); }

  MemoryAllocator* CurrentAllocator() const { return allocators_.Top(); }
  uint32_t CurrentTag() const { return tags_.Top(); }
  uint32_t CurrentFlags() const { return flags_.Top(); }
  DefaultAllocator* GetDefaultAllocator() const { return defaultAllocator_; }

  // Each push answers false, changing nothing, when its stack already holds
  // kStackCapacity entries; each pop answers false on an empty stack. The
  // caller keeps ownership of a pushed allocator, except that the exit handler
  // deletes one still on top at teardown.
  bool PushAllocator(MemoryAllocator* allocator) {
    const bool pushed = allocators_.Push(allocator);
    NoteCurrentAllocator();
    return pushed;
  }
  bool PopAllocator() {
    const bool popped = allocators_.Pop();
    NoteCurrentAllocator();
    return popped;
  }
  bool PushTag(uint32_t tag) { return tags_.Push(tag); }
  bool PopTag() { return tags_.Pop(); }
  bool PushFlags(uint32_t flags) { return flags_.Push(flags); }
  bool PopFlags() { return flags_.Pop(); }

 private:
  template <typename T>
  struct Stack {
    T entries[kStackCapacity];
    uint32_t count;
    T defaultValue;

    T Top() const { return count ? entries[count - 1] : defaultValue; }
    bool Push(T value) {
      if (count == kStackCapacity) return false;
      entries[count++] = value;
      return true;
    }
    bool Pop() {
      if (count == 0) return false;
      --count;
      return true;
    }
  };

  void NoteCurrentAllocator() { defaultCurrent_ = current_ == this && CurrentAllocator() == defaultAllocator_; }

  Stack<MemoryAllocator*> allocators_;
  Stack<uint32_t> tags_;
  Stack<uint32_t> flags_;
  DefaultAllocator* defaultAllocator_;

  static AllocatorStack* current_;
  static bool defaultCurrent_;
};

// The allocator's unaligned pair, with the current flags and tag; malloc and
// free while no context exists. Memory from one is given back with the other.
void* AllocateUnaligned(uint64_t size);
void FreeUnaligned(void* address);

}  // namespace hlx
