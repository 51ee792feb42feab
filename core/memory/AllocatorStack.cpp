/*
 * Builds and tears down the process-wide allocator context, and supplies the default allocator
 * that sits at its bottom on top of the C library. Create publishes the context in current_ only
 * once it is filled in, and Destroy clears it last. While current_ is null, the unaligned entry
 * points fall back to malloc and free.
 */
#include "core/memory/AllocatorStack.h"

#include <unwind.h>

#include <malloc.h>
#include <cstdlib>
#include <cstring>
#include <new>

namespace hlx {

AllocatorStack* AllocatorStack::current_ = nullptr;
bool AllocatorStack::defaultCurrent_ = false;

MemoryAllocator::~MemoryAllocator() = default;

void* DefaultAllocator::AllocateBytes(uint64_t size, uint32_t, uint32_t) { return std::malloc(size); }

void* DefaultAllocator::AllocateBytesAligned(uint64_t size, uint32_t, uint64_t alignment, uint32_t) {
  // glibc's malloc answers 16-byte aligned memory, and faster than memalign.
  return alignment <= 16 ? std::malloc(size) : memalign(alignment, size);
}

void DefaultAllocator::FreeBytes(void* address, uint32_t) { std::free(address); }

// Plain free serves both branches of AllocateBytesAligned, since glibc's free also accepts
// memalign memory.
void DefaultAllocator::FreeBytesAligned(void* address, uint32_t) { std::free(address); }

namespace {

struct UnwindState {
  uint64_t* frames;
  uint32_t count;
  uint32_t capacity;
};

_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void* arg) {
  auto* state = static_cast<UnwindState*>(arg);
  // Any code other than _URC_NO_REASON ends the walk, so a full buffer stops it here.
  if (state->count >= state->capacity) return _URC_END_OF_STACK;
  const uint64_t ip = _Unwind_GetIP(context);
  if (ip != 0) state->frames[state->count++] = ip;
  return _URC_NO_REASON;
}

}  // namespace

// Needs room for kCallStackDepth entries in `frames`, because the tail is zeroed even when
// capturing is off. Skipped frames count towards the captured depth: 10 collected with skip 3
// leaves 7, moved to the front.
uint32_t DefaultAllocator::CaptureCallStack(uint64_t* frames, uint32_t skip) {
  if (frames == nullptr) return 0;
  uint32_t kept = 0;
  if (captureCallStacks) {
    UnwindState state{frames, 0, callStackDepth < kCallStackDepth ? callStackDepth : kCallStackDepth};
    _Unwind_Backtrace(CollectFrame, &state);
    if (skip < state.count) {
      kept = state.count - skip;
      // The two ranges can overlap, hence memmove.
      std::memmove(frames, frames + skip, kept * sizeof(uint64_t));
    }
  }
  for (uint32_t i = kept; i < kCallStackDepth; ++i) frames[i] = 0;
  return kept;
}

void AllocatorStack::Create() {
  if (current_ != nullptr) return;
  // Neither object can come from the context it is building, hence malloc.
  void* allocatorMemory = std::malloc(sizeof(DefaultAllocator));
  void* contextMemory = std::malloc(sizeof(AllocatorStack));
  // Either one may have succeeded alone; free ignores the null one.
  if (allocatorMemory == nullptr || contextMemory == nullptr) {
    // Without a context every entry point keeps using the C library.
    std::free(allocatorMemory);
    std::free(contextMemory);
    return;
  }
  auto* defaultAllocator = new (allocatorMemory) DefaultAllocator();
  auto* context = static_cast<AllocatorStack*>(contextMemory);
  context->allocators_.count = 0;
  context->allocators_.defaultValue = defaultAllocator;
  context->tags_.count = 0;
  context->tags_.defaultValue = kDefaultTag;
  context->flags_.count = 0;
  context->flags_.defaultValue = kDefaultFlags;
  context->defaultAllocator_ = defaultAllocator;
  current_ = context;
  context->NoteCurrentAllocator();
}

void AllocatorStack::Destroy() {
  AllocatorStack* context = current_;
  if (context == nullptr) return;
  MemoryAllocator* top = context->CurrentAllocator();
  if (top->ShouldFinalize()) top->Finalize();
  if (top != context->defaultAllocator_) {
    top->OnRemove();
    context->allocators_.Pop();
    // current_ must still be set here, and the allocator already popped, so that the delete is not
    // routed to the object being destroyed.
    delete top;  // ends in operator delete, which now reaches the default allocator
  }
  // Closes the fast path of the global entry points before the default allocator goes away.
  defaultCurrent_ = false;
  context->defaultAllocator_->~DefaultAllocator();
  std::free(context->defaultAllocator_);
  context->defaultAllocator_ = nullptr;
  current_ = nullptr;
  std::free(context);
}

void* AllocateUnaligned(uint64_t size) {
  AllocatorStack* context = AllocatorStack::Current();
  if (context == nullptr) return std::malloc(size);
  return context->CurrentAllocator()->AllocateBytes(size, context->CurrentFlags(), context->CurrentTag());
}

// The address goes to whichever allocator is current now, with no lookup of its origin, so that
// must be one able to free what AllocateUnaligned returned.
void FreeUnaligned(void* address) {
  AllocatorStack* context = AllocatorStack::Current();
  if (context == nullptr) {
    std::free(address);
    return;
  }
  context->CurrentAllocator()->FreeBytes(address, context->CurrentTag());
}

}  // namespace hlx
