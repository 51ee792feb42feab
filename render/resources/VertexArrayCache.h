// VertexArrayCache: one GL vertex-array object per combination of vertex
// layout and bound buffers, shared by the draws that use that combination.
//
// Entries name the GL buffers they were built from; purges remove the
// entries that name a released buffer, or that were idle for more than 30
// seconds, but only entries nobody else holds (use count 1): a draw holding
// its vertex array keeps the entry until a later purge. The purges run as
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

struct VertexArrayKey {
  const void* indexBufferObject = nullptr;
  const void* streams[8] = {};
  uint32_t indexBuffer = 0;       // GL name of the index buffer, 0 without one
  uint32_t vertexBuffers[8] = {};  // GL names, 0 for an unused stream
  uint32_t layout = 0;             // the program's attribute-layout value
  bool operator==(const VertexArrayKey& other) const;
  bool operator<(const VertexArrayKey& other) const;
};

struct VertexArrayCacheEntry {
  VertexArrayKey key;
  std::shared_ptr<VertexArray> vertexArray;
};

class VertexArrayCache : public DeviceResource, public FrameListener {
 public:
  static constexpr float kIdleSeconds = 30.0f;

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

  // Adds an entry (keeps the order); the draw API's lookup side.
  void Insert(const VertexArrayKey& key, std::shared_ptr<VertexArray> vertexArray);
  std::shared_ptr<VertexArray> Find(const VertexArrayKey& key);
  size_t Size();

 private:
  template <class Predicate>
  void Purge(Predicate predicate);

  std::mutex mutex_;  // guards entries_
  std::vector<VertexArrayCacheEntry> entries_;
};

}  // namespace hlx
