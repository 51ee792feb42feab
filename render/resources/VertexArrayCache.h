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
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "render/resources/DeviceResource.h"
#include "render/resources/GpuBuffer.h"

namespace hlx {

struct VertexInputState;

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
