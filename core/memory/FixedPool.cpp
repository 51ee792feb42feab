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

void* FixedPoolCore::TakeSlot() {
  std::lock_guard<SpinMutex> guard(mutex_);
  if (tornDown_.load(std::memory_order_relaxed)) return nullptr;  // objects made during exit come from the heap
  const int32_t slot = slots_.Acquire();
  return slot < 0 ? nullptr : Slot(slot);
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
