/*
 * Shares vertex arrays through a sorted list under one mutex, and feeds their holders from a fixed
 * slot pool with its own mutex. A caller that misses can offer a holder for insertion, where an
 * equal key already present wins. Removal rests on reference counts: a purge asks its predicate
 * only about entries that the list alone holds, deletes their GL object and closes the gaps
 * without disturbing the order that binary search needs. Dropping an entry may return its slot, so
 * the pool mutex can be taken while the cache mutex is held.
 */
#include "render/resources/VertexArrayCache.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/gl/RenderFrameClock.h"

namespace hlx {
namespace {

// Puts the shared block of a holder (counts and record together) in a pool
// slot when it fits, else on the heap; frees it to where it came from.
template <class T>
struct HolderAllocator {
  using value_type = T;
  HolderAllocator() = default;
  template <class U>
  HolderAllocator(const HolderAllocator<U>&) {}  // NOLINT: allocators rebind implicitly
  T* allocate(size_t count) {
    // T here is the library's combined block of counts and record, not VertexArray itself, so its
    // size depends on the standard library. A block over 64 bytes goes to the heap.
    if (count == 1 && sizeof(T) <= VertexArrayHolderPool::kSlotBytes && alignof(T) <= 16) {
      if (void* slot = VertexArrayHolderPool::Instance().Take()) return static_cast<T*>(slot);
    }
    return std::allocator<T>().allocate(count);
  }
  void deallocate(T* memory, size_t count) {
    if (VertexArrayHolderPool::Instance().Return(memory)) return;
    std::allocator<T>().deallocate(memory, count);
  }
  template <class U>
  bool operator==(const HolderAllocator<U>&) const {
    return true;
  }
  template <class U>
  bool operator!=(const HolderAllocator<U>&) const {
    return false;
  }
};

}  // namespace

VertexArrayHolderPool::VertexArrayHolderPool() : slots_(new Slot[kSlots]) {
  // Handed out from index 0 upwards; a returned slot is the next one taken.
  for (size_t i = 0; i < kSlots; ++i) {
    // dense_ starts as 6143 down to 0. The first Take lowers free_ to 6143 and reads dense_[6143],
    // which is slot 0; sparse_ is the inverse, so sparse_[0] is 6143.
    dense_[i] = static_cast<uint16_t>(kSlots - 1 - i);
    sparse_[kSlots - 1 - i] = static_cast<uint16_t>(i);
  }
}

VertexArrayHolderPool& VertexArrayHolderPool::Instance() {
  // Never destroyed: see the header.
  static VertexArrayHolderPool* pool = new VertexArrayHolderPool();
  return *pool;
}

void* VertexArrayHolderPool::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (free_ == 0) return nullptr;
  free_ -= 1;
  return slots_[dense_[free_]].bytes;
}

bool VertexArrayHolderPool::Return(void* slot) {
  if (!Owns(slot)) return false;
  const uintptr_t offset = reinterpret_cast<uintptr_t>(slot) - reinterpret_cast<uintptr_t>(slots_.get());
  if (offset % sizeof(Slot) != 0) return false;
  const auto index = static_cast<uint16_t>(offset / sizeof(Slot));
  std::lock_guard<std::mutex> lock(mutex_);
  // Take leaves sparse_ as it was, so a stored position counts only if it lies below free_ and
  // dense_ names this slot there. After the first Take, slot 0 has position 6143, which is not
  // below free_ (6143), so its return is accepted.
  if (sparse_[index] < free_ && dense_[sparse_[index]] == index) return false;  // already free
  dense_[free_] = index;
  sparse_[index] = static_cast<uint16_t>(free_);
  free_ += 1;
  return true;
}

bool VertexArrayHolderPool::Owns(const void* memory) const {
  const auto address = reinterpret_cast<uintptr_t>(memory);
  const auto first = reinterpret_cast<uintptr_t>(slots_.get());
  return address >= first && address < first + kSlots * sizeof(Slot);
}

size_t VertexArrayHolderPool::FreeSlots() {
  std::lock_guard<std::mutex> lock(mutex_);
  return free_;
}

std::shared_ptr<VertexArray> MakeVertexArrayHolder() {
  return std::allocate_shared<VertexArray>(HolderAllocator<VertexArray>());
}

bool VertexArrayKey::operator==(const VertexArrayKey& other) const {
  // Comparing raw bytes needs a key without padding: a new field must not open a gap, or equal
  // keys could compare as different.
  return std::memcmp(this, &other, sizeof *this) == 0;
}

bool VertexArrayKey::operator<(const VertexArrayKey& other) const {
  // std::less gives unrelated pointers a consistent order, which the built-in operator does not
  // promise and the binary search needs.
  const std::less<const void*> before;
  if (indexBufferObject != other.indexBufferObject) return before(indexBufferObject, other.indexBufferObject);
  if (indexBuffer != other.indexBuffer) return indexBuffer < other.indexBuffer;
  if (layout != other.layout) return layout < other.layout;
  for (int i = 0; i < 8; ++i) {
    if (streams[i] != other.streams[i]) return before(streams[i], other.streams[i]);
  }
  for (int i = 0; i < 8; ++i) {
    if (vertexBuffers[i] != other.vertexBuffers[i]) return vertexBuffers[i] < other.vertexBuffers[i];
  }
  return false;
}

VertexArrayCache::VertexArrayCache() : DeviceResource(1) {
  entries_.reserve(kInitialEntries);
  if (RenderDevice* device = RenderDevice::Get()) device->AddFrameListener(this);
}

VertexArrayCache::~VertexArrayCache() = default;

VertexArrayCache* VertexArrayCache::Instance() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? device->VertexArrays() : nullptr;
}

void VertexArrayCache::OnFrameEnd() {
  RenderDevice* device = RenderDevice::Get();
  RenderContext* main = device != nullptr ? device->MainContext() : nullptr;
  if (main == nullptr) return;
  // The clock is read when the command runs, not here. The command holds a bare this, so the cache
  // must outlive it.
  main->Submit([this](RenderContext&) { ExpireIdle(RenderFrameClock::Seconds()); });
}

template <class Predicate>
void VertexArrayCache::Purge(Predicate predicate) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t kept = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    VertexArrayCacheEntry& entry = entries_[i];
    const bool onlyHolder = entry.vertexArray && entry.vertexArray.use_count() == 1;
    if (onlyHolder && predicate(entry)) {
      // The record goes with the entry and nothing else names its vertex
      // array: the GL object goes now, or nobody ever deletes it.
      if (entry.vertexArray->name != 0) DeleteVertexArray(*entry.vertexArray);
      continue;
    }
    // Kept entries slide down in order: with A, B, C and B removed, C moves from index 2 to 1 and
    // kept ends at 2. The test avoids moving an entry onto itself.
    if (kept != i) entries_[kept] = std::move(entry);
    ++kept;
  }
  // Released entries past the new end delete their vertex arrays' records.
  entries_.resize(kept);
}

void VertexArrayCache::PurgeVertexBuffer(uint32_t name) {
  Purge([name](const VertexArrayCacheEntry& entry) {
    return std::find(std::begin(entry.key.vertexBuffers), std::end(entry.key.vertexBuffers), name) !=
           std::end(entry.key.vertexBuffers);
  });
}

void VertexArrayCache::PurgeIndexBuffer(uint32_t name) {
  Purge([name](const VertexArrayCacheEntry& entry) { return entry.key.indexBuffer == name; });
}

void VertexArrayCache::ExpireIdle(float now) {
  // The limit itself still counts as in use: an entry last used at 10.0 stays at 40.0 and goes
  // only after that. Purge has already checked that the holder is set before this reads it.
  Purge([now](const VertexArrayCacheEntry& entry) { return now > entry.vertexArray->lastUse + kIdleSeconds; });
}

void VertexArrayCache::DeleteAll() {
  {
    // The inner scope gives the lock up before Purge takes the same non-recursive mutex, which
    // would otherwise deadlock. This loop also covers vertex arrays that blocks still hold; Purge
    // leaves those entries in the list.
    std::lock_guard<std::mutex> lock(mutex_);
    for (VertexArrayCacheEntry& entry : entries_) {
      if (entry.vertexArray && entry.vertexArray->name != 0) DeleteVertexArray(*entry.vertexArray);
    }
  }
  Purge([](const VertexArrayCacheEntry&) { return true; });
}

std::shared_ptr<VertexArray> VertexArrayCache::FindOrInsert(const VertexArrayKey& key,
                                                            std::shared_ptr<VertexArray> candidate) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const VertexArrayCacheEntry& entry, const VertexArrayKey& k) { return entry.key < k; });
  if (it != entries_.end() && it->key == key) return it->vertexArray;
  // Both the entry and the returned pointer hold the candidate, so a purge cannot remove the entry
  // while the caller keeps its result. Inserting at the position found keeps the list sorted.
  entries_.insert(it, VertexArrayCacheEntry{key, candidate});
  return candidate;
}

std::shared_ptr<VertexArray> VertexArrayCache::Find(const VertexArrayKey& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const VertexArrayCacheEntry& entry, const VertexArrayKey& k) { return entry.key < k; });
  if (it != entries_.end() && it->key == key) return it->vertexArray;
  return {};
}

size_t VertexArrayCache::Size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace hlx
