// VertexArrayCache: one GL vertex-array object per combination of index
// buffer, vertex layout and stream buffers, shared by every vertex-input block
// that names that combination. Entries are kept sorted by key (binary search,
// insertion in place); an entry's shared holder keeps the vertex array alive
// while blocks refer to it.
//
// Entries name the GL buffers they were built from; purges remove the
// entries that name a released buffer, or that were idle for more than 30
// seconds, but only entries nobody else holds (use count 1): a block holding
// its vertex array keeps the entry however old it is. The purges run as
// commands on the main render context. The cache is a device resource of
// category 1 (DeleteAll on shutdown and device loss) and a frame listener
// (idle expiry once per frame). The render device owns the one cache.
//
// The entry vector is guarded by `mutex`; purges compact it in place.
//
// VertexArrayHolderPool: the fixed home of the holders (shared count block and
// vertex-array record in one allocation) that the cache and the vertex-input
// blocks share, so that making one on a cache miss costs no heap allocation.
// 6,144 slots of one 16-byte-aligned block with a dense/sparse free-index
// list; when every slot is taken a holder comes from the heap instead, and a
// holder goes back to where it came from when its last strong and weak count
// is gone. The pool is made on first use (thread-safe) and kept until the
// process ends: holders in other process-wide objects may be released during
// exit after any destruction order we could choose. Every operation takes the
// pool's mutex; it is never held while the cache mutex is taken.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "render/resources/DeviceResource.h"
#include "render/resources/GpuBuffer.h"

namespace hlx {

struct VertexInputState;

class VertexArrayHolderPool {
 public:
  static constexpr size_t kSlots = 6144;
  static constexpr size_t kSlotBytes = 64;

  static VertexArrayHolderPool& Instance();

  // A free slot of kSlotBytes bytes, or null when every slot is taken.
  void* Take();
  // Gives a slot back; false (and nothing done) for memory that is not a
  // slot of this pool or a slot that is already free.
  bool Return(void* slot);
  bool Owns(const void* memory) const;
  size_t FreeSlots();

 private:
  VertexArrayHolderPool();
  struct alignas(16) Slot {
    unsigned char bytes[kSlotBytes];
  };

  std::mutex mutex_;  // guards dense_, sparse_ and free_
  std::unique_ptr<Slot[]> slots_;
  uint16_t dense_[kSlots];   // free slot indices in [0, free_)
  uint16_t sparse_[kSlots];  // a slot's position in dense_ while it is free
  size_t free_ = kSlots;
};

// A new holder with an unnamed vertex-array record: from the pool, or from
// the heap when the pool is full.
std::shared_ptr<VertexArray> MakeVertexArrayHolder();

// Ordered (unsigned, lexicographic) by the fields in declaration order.
struct VertexArrayKey {
  const void* indexBufferObject = nullptr;
  uint32_t indexBuffer = 0;  // GL name of the index buffer, 0 without one
  uint32_t layout = 0;       // the vertex layout's key
  const void* streams[8] = {};
  uint32_t vertexBuffers[8] = {};  // GL names, 0 for an unused stream
  bool operator==(const VertexArrayKey& other) const;
  bool operator<(const VertexArrayKey& other) const;
};

VertexArrayKey MakeVertexArrayKey(const VertexInputState& block);

struct VertexArrayCacheEntry {
  VertexArrayKey key;
  std::shared_ptr<VertexArray> vertexArray;
};

class VertexArrayCache : public DeviceResource, public FrameListener {
 public:
  static constexpr float kIdleSeconds = 30.0f;

  static constexpr size_t kInitialEntries = 2048;

  VertexArrayCache();
  ~VertexArrayCache() override;
  // The render device's cache; null without a device.
  static VertexArrayCache* Instance();

  void ReleaseGpuObjects() override { DeleteAll(); }
  void OnDeviceReset(int32_t phase) override {
    if (phase == 0) DeleteAll();
  }
  void OnFrameEnd() override;

  // Purge bodies; they run where GL calls are allowed.
  void PurgeVertexBuffer(uint32_t name);
  void PurgeIndexBuffer(uint32_t name);
  void ExpireIdle(float now);
  void DeleteAll();

  // The entry of `key`, or `candidate` inserted under it when there is none
  // (another thread may have inserted one meanwhile: that one wins).
  std::shared_ptr<VertexArray> FindOrInsert(const VertexArrayKey& key, std::shared_ptr<VertexArray> candidate);
  std::shared_ptr<VertexArray> Find(const VertexArrayKey& key);
  size_t Size();

 private:
  template <class Predicate>
  void Purge(Predicate predicate);

  std::mutex mutex_;  // guards entries_
  std::vector<VertexArrayCacheEntry> entries_;
};

}  // namespace hlx
