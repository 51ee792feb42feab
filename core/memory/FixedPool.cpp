#include "core/memory/FixedPool.h"

namespace hlx {

FixedPoolCore::FixedPoolCore(uint64_t slotSize, uint64_t slotAlignment, int32_t capacity, Teardown teardown)
    : slotSize_(slotSize), slotAlignment_(slotAlignment < 16 ? 16 : slotAlignment), teardown_(teardown) {
  Create(capacity);
}

void FixedPoolCore::Create(int32_t capacity) {
  storage_ = static_cast<uint8_t*>(AllocateAligned(static_cast<uint64_t>(capacity) * slotSize_, slotAlignment_));
  // Without storage the pool has no slots and every object comes from the heap.
  slots_.Init(storage_ != nullptr ? capacity : 0);
  slots_.storage = storage_;
}

void FixedPoolCore::Release() {
  slots_.Destroy();
  Free(storage_);
  storage_ = nullptr;
}

namespace {

// The most of a slot brought into the cache ahead of its use.
constexpr uint64_t kSlotPrefetchBytes = 2048;

// Asks for the cache lines of [begin, begin + size) with the intent to write
// them. A hint only: nothing is read or written, and the lines may be gone
// again before they are used.
void PrefetchSlotForWrite(const void* begin, uint64_t size) {
  const uint64_t bytes = size < kSlotPrefetchBytes ? size : kSlotPrefetchBytes;
  const char* p = static_cast<const char*>(begin);
  for (uint64_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(p + offset, 1, 3);
}

}  // namespace

void* FixedPoolCore::TakeSlot() {
  void* taken = nullptr;
  void* next = nullptr;
  {
    std::lock_guard<SpinMutex> guard(mutex_);
    if (tornDown_.load(std::memory_order_relaxed)) return nullptr;  // objects made during exit come from the heap
    const int32_t slot = slots_.Acquire();
    if (slot < 0) return nullptr;
    taken = Slot(slot);
    const int32_t count = slots_.count();
    if (count < slots_.capacity()) next = Slot(slots_.dense()[count]);
  }
  // A slot's lines are often still in another thread's cache (a model a
  // worker built, freed and now taken again by the main thread; a mesh the
  // main thread freed, taken by a worker): each line the new object writes
  // would wait for that cache in turn. The lines of the slot taken now are
  // asked for at once, so that their waits overlap, and those of the slot
  // handed out next, so that they have arrived when it is taken.
  PrefetchSlotForWrite(taken, slotSize_);
  if (next != nullptr) PrefetchSlotForWrite(next, slotSize_);
  return taken;
}

void FixedPoolCore::GiveBack(void* slot) {
  std::lock_guard<SpinMutex> guard(mutex_);
  if (storage_ == nullptr || tornDown_.load(std::memory_order_relaxed)) return;  // torn down already
  slots_.Release(SlotNumber(slot));
}

void FixedPoolCore::TearDownInUse() {
  const int32_t count = slots_.count();
  for (int32_t i = 0; i < count; ++i) teardown_(Slot(slots_.dense()[i]));
  slots_.Reset();
}

void FixedPoolCore::Resize(int32_t capacity) {
  TearDownInUse();
  if (capacity == slots_.capacity()) return;
  Release();
  Create(capacity);
}

void FixedPoolCore::TearDown() {
  // The storage stays: a holder destroyed after this routine (a static made
  // before the pool) still releases its counts in the slot. Only the objects
  // go; the storage lives as long as the process, like the pool itself.
  TearDownInUse();
  std::lock_guard<SpinMutex> guard(mutex_);
  tornDown_.store(true, std::memory_order_release);
}

}  // namespace hlx
