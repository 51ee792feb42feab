/*
 * Gets pixel-unpack buffers for staged uploads, maps them and lets them go again. Init clears the
 * record, takes a pooled or new buffer and maps it, trying once more with another buffer when no
 * pointer comes back. StagedTexture then fills the mapping and unmaps it at its next frame step,
 * and Release also copes with a buffer that is still mapped.
 */
#include "render/staging/StagingBuffer.h"

#include <GL/glew.h>

#include <utility>

#include "render/gl/GlFunctions.h"
#include "render/gl/RenderCommand.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/resources/BufferPool.h"

namespace hlx {
namespace {

constexpr uint32_t kStreamDraw = 0x88E0;
constexpr uint32_t kDynamicDraw = 0x88E8;

// The pool lookup of an acquisition; a new buffer gets `newFlags`.
bool Acquire(GlBuffer& record, uint32_t size, uint32_t newFlags) {
  if (PixelBufferPool().Take(record, size)) return true;
  GlBuffer::Create(record, kGlPixelUnpackBuffer, kStreamDraw, kDynamicDraw, size, newFlags, nullptr);
  return false;
}

uint8_t* MapForWriting(GlBuffer& buffer) {
  MappedRange range;
  GlBuffer::Map(range, buffer, kGlPixelUnpackBuffer, kStreamDraw, kDynamicDraw, 5, 0, 0);
  return static_cast<uint8_t*>(range.data);
}

}  // namespace

bool StagingBuffer::AcquirePixelBuffer(GlBuffer& record, uint32_t size) {
  return Acquire(record, size, GlBuffer::kDynamic | GlBuffer::kNotTracked);
}

// Overwrites the buffer and fence records without releasing them, so it is meant for a fresh or
// already released record.
void StagingBuffer::Init(StagingBuffer& staging, int32_t countdown, uint32_t capacity) {
  // 1. An empty record of the current generation.
  const uint64_t backend = GetBackendId();
  staging.backendId = backend;
  staging.buffer = GlBuffer{};
  staging.buffer.backendId = backend;
  staging.fence = GpuFence{};
  staging.fence.backendId = backend;
  staging.mapped = nullptr;
  // The requested size, even when the pool gave a larger buffer.
  staging.capacity = capacity;
  // At 1,048,576 bytes, 21,845 blocks of 48 bytes fit (1,048,560); the next one needs another
  // buffer.
  staging.used = 0;
  staging.countdown = countdown;
  staging.uploads.clear();
  // 2-3. A buffer, mapped for writing.
  AcquirePixelBuffer(staging.buffer, capacity);
  staging.mapped = MapForWriting(staging.buffer);
  if (staging.mapped != nullptr) return;
  // 4-6. A buffer that cannot be mapped is never reused; one more try.
  // (GL reports an error for unmapping a buffer that is not mapped.)
  if (staging.buffer.mapped) GlBuffer::Unmap(staging.buffer, kGlPixelUnpackBuffer);
  // Set before the hand-back, or the pool could keep this buffer and return it to the retry below.
  staging.buffer.flags |= GlBuffer::kNeverRecycle;
  PixelBuffer::ReleaseOrRecycle(staging.buffer);
  RenderDevice* device = RenderDevice::Get();
  const bool detected = device != nullptr && device->capabilities.capabilitiesDetected;
  Acquire(staging.buffer, capacity, detected ? GlBuffer::kDynamic | GlBuffer::kNotTracked : GlBuffer::kDynamic);
  // May still be null; UpdateRegion then releases the record and uploads directly.
  staging.mapped = MapForWriting(staging.buffer);
}

void StagingBuffer::Release(StagingBuffer& staging) {
  RenderDevice* device = RenderDevice::Get();
  if (staging.buffer.mapped || staging.mapped != nullptr) {
    GlBuffer::Unmap(staging.buffer, kGlPixelUnpackBuffer);
    PixelBuffer::ReleaseOrRecycle(staging.buffer);
    staging.mapped = nullptr;
    if (device != nullptr && device->MainContext() != nullptr) Gl().Flush();
  }
  // Swapping with an empty vector frees the storage too, which clear() would keep.
  std::vector<StagingUpload>().swap(staging.uploads);
  if (device != nullptr && device->capabilities.hasSyncObjects) GpuFence::DeleteSync(staging.fence);
  PixelBuffer::ReleaseOrRecycle(staging.buffer);
  GlBuffer::Release(staging.buffer, kGlPixelUnpackBuffer);
}

void ResetPixelBuffer(GlBuffer& buffer) {
  GlBuffer::Release(buffer, kGlPixelUnpackBuffer);
  // The record must not go on describing storage or a mapping that is gone.
  buffer.size = 0;
  buffer.capacity = 0;
  buffer.mapped = false;
}

}  // namespace hlx
