// BatchDrawResources and StaticLayoutOwner: the GPU objects every batch set
// of the scene renderer shares when drawn, and the owners of process-wide
// vertex layouts that are emptied when the scene renderer goes away.
//
// The scene renderer builds one BatchDrawResources in its set-up and owns it
// to its destruction; the object registers as a frame listener of the render
// device (when one exists) and ages its retired vertex buffers once per
// presented frame. It owns two draw-state items, an index buffer, the
// retired-buffer queue and a staging array of 8192 vertex records allocated
// once. The batch layout and the owners' layouts are process-wide statics
// filled by the scene renderer; they are emptied here, never freed.
// Main thread only; the device's listener list is locked by the device.
#pragma once

#include <cstdint>
#include <memory>

#include "render/passes/PassDrawState.h"
#include "render/resources/DeviceResource.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/RetiredBufferQueue.h"

namespace hlx {

struct VertexLayout;

// One vertex of the batch drawing's staging array; the first five words are
// zeroed when the array is made, the rest is the scene renderer's.
struct BatchStagingVertex {
  uint32_t words[8];
};

class BatchDrawResources final : public FrameListener {
 public:
  static constexpr uint32_t kStagingVertices = 8192;

  // Registers with the render device's frame listeners when a device exists.
  explicit BatchDrawResources(VertexLayout* batchLayout);
  ~BatchDrawResources() override;
  BatchDrawResources(const BatchDrawResources&) = delete;
  BatchDrawResources& operator=(const BatchDrawResources&) = delete;

  void OnFrameEnd() override;
  // What the scene renderer does when it releases its GPU objects: the
  // object itself survives.
  void ReleaseGpuObjects();

  int32_t slots[2] = {-1, -1};
  PassDrawState itemA;
  PassDrawState itemB;
  RetiredBufferQueue retired;
  IndexBuffer indexBuffer;
  uint64_t frameWord = 0;
  uint32_t stagingCount = 0;
  std::unique_ptr<BatchStagingVertex[]> staging;
  VertexLayout* batchLayout = nullptr;
};

// The batch-set record's fifth slot: the renderer's shared resources; the
// record itself is not read.
struct BatchResourcesHolder {
  BatchDrawResources* resources = nullptr;
};
inline BatchDrawResources* BatchSetRecordSharedResources(const BatchResourcesHolder& renderer) {
  return renderer.resources;
}

// Owns one or two process-wide layouts: destruction unregisters and empties
// each, in order.
class StaticLayoutOwner {
 public:
  StaticLayoutOwner(VertexLayout* first, VertexLayout* second) : layouts_{first, second} {}
  ~StaticLayoutOwner();
  StaticLayoutOwner(const StaticLayoutOwner&) = delete;
  StaticLayoutOwner& operator=(const StaticLayoutOwner&) = delete;

 private:
  VertexLayout* layouts_[2];
};

}  // namespace hlx
