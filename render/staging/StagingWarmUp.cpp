#include "render/staging/StagingWarmUp.h"

#include <GL/glew.h>

#include "render/gl/GlFunctions.h"
#include "render/gl/RenderCommand.h"
#include "render/gl/RenderDevice.h"
#include "render/resources/GpuBuffer.h"
#include "render/staging/StagingBuffer.h"

namespace hlx {
namespace {

constexpr uint32_t kWarmUpStreamDraw = 0x88E0;
constexpr uint32_t kWarmUpDynamicDraw = 0x88E8;
constexpr int kWarmUpMapWriteUnsynchronised = 5;

void WarmUpOneStagingBuffer(uint32_t size) {
  GlBuffer record;
  record.backendId = GetBackendId();
  StagingBuffer::AcquirePixelBuffer(record, size);
  MappedRange range;
  GlBuffer::Map(range, record, kGlPixelUnpackBuffer, kWarmUpStreamDraw, kWarmUpDynamicDraw,
                kWarmUpMapWriteUnsynchronised, 0, 0);
  // A buffer that gave no pointer is not pooled again.
  if (range.data == nullptr) record.flags |= GlBuffer::kNeverRecycle;
  if (record.mapped) GlBuffer::Unmap(record, kGlPixelUnpackBuffer);
  // Into the pool, or deleted when the pool does not take it.
  PixelBuffer::ReleaseOrRecycle(record);
  Gl().BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

}  // namespace

bool StagingBuffersEnabled() {
  const RenderDevice* device = RenderDevice::Get();
  return device != nullptr && device->MainContext() != nullptr && device->capabilities.usePixelBufferObjects;
}

int32_t WarmUpStagingBuffers() { return WarmUpStagingBuffers(StagingBuffersEnabled); }

int32_t WarmUpStagingBuffers(const std::function<bool()>& enabled) {
  int32_t taken = 0;
  for (const StagingWarmUpGroup& group : kStagingWarmUpSeries) {
    if (!enabled || !enabled()) break;
    for (int32_t i = 0; i < group.count; ++i) {
      WarmUpOneStagingBuffer(group.size);
      ++taken;
    }
  }
  return taken;
}

}  // namespace hlx
