/*
 * Sets up, ages and releases the shared batch drawing objects. ReleaseGpuObjects does the main
 * release for both a live object and the destructor, while EmptyStaticLayout serves this class and
 * StaticLayoutOwner alike.
 */
#include "render/batch/BatchDrawResources.h"

#include "render/gl/RenderDevice.h"
#include "render/resources/VertexLayout.h"

namespace hlx {

namespace {

void EmptyStaticLayout(VertexLayout* layout) {
  if (layout == nullptr) return;
  // Unregister must see the layout before Clear empties it.
  VertexLayoutRegistry::Instance().Unregister(*layout);
  layout->Clear();
}

}  // namespace

BatchDrawResources::BatchDrawResources(VertexLayout* layout) : batchLayout(layout) {
  if (RenderDevice* device = RenderDevice::Get()) {
    device->AddFrameListener(this);
    listenerRegistered = true;
  }
  staging = std::make_unique<BatchStagingVertex[]>(kStagingVertices);
  for (uint32_t i = 0; i < kStagingVertices; ++i) {
    for (int w = 0; w < 5; ++w) staging[i].words[w] = 0;
  }
  stagingCount = kStagingVertices;
}

void BatchDrawResources::OnFrameEnd() { RetiredBufferQueue::Age(retired); }

// The staging array and listener registration survive, but the batch layout must be filled again
// before further use.
void BatchDrawResources::ReleaseGpuObjects() {
  itemB.Reset();
  itemA.Reset();
  IndexBuffer::Release(indexBuffer);
  RetiredBufferQueue::Clear(retired);
  EmptyStaticLayout(batchLayout);
}

BatchDrawResources::~BatchDrawResources() {
  ReleaseGpuObjects();
  staging.reset();
  stagingCount = 0;
  IndexBuffer::Release(indexBuffer);  // finds nothing the second time
  RetiredBufferQueue::Destroy(retired);
  itemB.Reset();
  itemA.Reset();
  // The FrameListener base leaves the device's list when it was registered.
}

StaticLayoutOwner::~StaticLayoutOwner() {
  // Null entries are skipped, so an owner of one layout can pass null for the other.
  for (VertexLayout* layout : layouts_) EmptyStaticLayout(layout);
}

}  // namespace hlx
