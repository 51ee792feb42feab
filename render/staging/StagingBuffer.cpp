#include "render/staging/StagingBuffer.h"

#include <GL/glew.h>

#include <utility>

#include "render/gl/GlFunctions.h"
#include "render/gl/RenderCommand.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"

namespace hlx {
namespace {

std::unique_ptr<PixelBufferPool> gPool;  // main thread

constexpr uint32_t kStreamDraw = 0x88E0;
constexpr uint32_t kDynamicDraw = 0x88E8;
constexpr uint32_t kIdleFramesBeforeReuse = 3;
constexpr float kReuseBound = 1.55f;

// The pool lookup of an acquisition; a new buffer gets `newFlags`.
bool Acquire(GpuBuffer& record, uint32_t size, uint32_t newFlags) {
  if (PixelBufferPool::Instance().Take(record, size)) return true;
  GpuBuffer::Create(record, kGlPixelUnpackBuffer, kStreamDraw, kDynamicDraw, size, newFlags, nullptr);
  return false;
}

uint8_t* MapForWriting(GpuBuffer& buffer) {
  MappedRange range;
  GpuBuffer::Map(range, buffer, kGlPixelUnpackBuffer, kStreamDraw, kDynamicDraw, 5, 0, 0);
  return static_cast<uint8_t*>(range.data);
}

uint64_t CurrentDeviceSerial() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? device->Serial() : 0;
}

}  // namespace

PixelBufferPool::PixelBufferPool() : DeviceResource(3), deviceSerial_(CurrentDeviceSerial()) {
  if (RenderDevice* device = RenderDevice::Get()) device->AddFrameListener(this);
}

PixelBufferPool::~PixelBufferPool() { ReleaseAll(); }

PixelBufferPool& PixelBufferPool::Instance() {
  // A pool of an earlier device names buffers of a GL context that is gone.
  if (gPool && gPool->deviceSerial_ != CurrentDeviceSerial()) {
    for (auto& [capacity, idle] : gPool->buffers_) {
      for (Idle& entry : idle) entry.buffer.name = 0;
    }
    gPool->buffers_.clear();
    gPool->listenerRegistered = false;
    gPool.reset();
  }
  if (!gPool) gPool.reset(new PixelBufferPool());
  return *gPool;
}

PixelBufferPool* PixelBufferPool::Existing() {
  return gPool && gPool->deviceSerial_ == CurrentDeviceSerial() ? gPool.get() : nullptr;
}

void PixelBufferPool::Recycle(GpuBuffer& buffer) {
  Idle entry;
  entry.buffer = buffer;
  buffer.name = 0;
  buffer.size = 0;
  buffer.capacity = 0;
  buffer.mapped = false;
  buffers_[entry.buffer.capacity].push_back(entry);
}

bool PixelBufferPool::Take(GpuBuffer& record, uint32_t size) {
  auto it = buffers_.lower_bound(size);
  if (it == buffers_.end() || it->second.empty()) return false;
  if (static_cast<float>(it->first) > kReuseBound * static_cast<float>(size)) return false;
  std::vector<Idle>& idle = it->second;
  // The most recently given back decides: the GPU may still read it.
  if (idle.back().idleFrames <= kIdleFramesBeforeReuse) return false;
  for (size_t i = 0; i < idle.size(); ++i) {
    if (idle[i].idleFrames <= kIdleFramesBeforeReuse) continue;
    record = idle[i].buffer;
    idle.erase(idle.begin() + static_cast<std::ptrdiff_t>(i));
    if (idle.empty()) buffers_.erase(it);
    record.size = size;
    return true;
  }
  return false;
}

void PixelBufferPool::ReleaseAll() {
  for (auto& [capacity, idle] : buffers_) {
    for (Idle& entry : idle) GpuBuffer::Release(entry.buffer, kGlPixelUnpackBuffer);
  }
  buffers_.clear();
}

void PixelBufferPool::ReleaseGpuObjects() { ReleaseAll(); }

void PixelBufferPool::OnDeviceReset(int32_t phase) {
  if (phase == 0) ReleaseAll();
}

void PixelBufferPool::OnFrameEnd() {
  for (auto& [capacity, idle] : buffers_) {
    for (Idle& entry : idle) entry.idleFrames += 1;
  }
}

bool StagingBuffer::AcquirePixelBuffer(GpuBuffer& record, uint32_t size) {
  return Acquire(record, size, GpuBuffer::kDynamic | GpuBuffer::kNotTracked);
}

void StagingBuffer::Init(StagingBuffer& staging, int32_t countdown, uint32_t capacity) {
  // 1. An empty record of the current generation.
  const uint64_t backend = GetBackendId();
  staging.backendId = backend;
  staging.buffer = GpuBuffer{};
  staging.buffer.backendId = backend;
  staging.fence = GpuFence{};
  staging.fence.backendId = backend;
  staging.mapped = nullptr;
  staging.capacity = capacity;
  staging.used = 0;
  staging.countdown = countdown;
  staging.uploads.clear();
  // 2-3. A buffer, mapped for writing.
  AcquirePixelBuffer(staging.buffer, capacity);
  staging.mapped = MapForWriting(staging.buffer);
  if (staging.mapped != nullptr) return;
  // 4-6. A buffer that cannot be mapped is never reused; one more try.
  // (GL reports an error for unmapping a buffer that is not mapped.)
  if (staging.buffer.mapped) GpuBuffer::Unmap(staging.buffer, kGlPixelUnpackBuffer);
  staging.buffer.flags |= GpuBuffer::kNeverRecycle;
  ReleasePixelBuffer(staging.buffer);
  RenderDevice* device = RenderDevice::Get();
  const bool detected = device != nullptr && device->capabilities.capabilitiesDetected;
  Acquire(staging.buffer, capacity, detected ? GpuBuffer::kDynamic | GpuBuffer::kNotTracked : GpuBuffer::kDynamic);
  staging.mapped = MapForWriting(staging.buffer);
}

void StagingBuffer::Release(StagingBuffer& staging) {
  RenderDevice* device = RenderDevice::Get();
  if (staging.buffer.mapped || staging.mapped != nullptr) {
    GpuBuffer::Unmap(staging.buffer, kGlPixelUnpackBuffer);
    ReleasePixelBuffer(staging.buffer);
    staging.mapped = nullptr;
    if (device != nullptr && device->MainContext() != nullptr) Gl().Flush();
  }
  std::vector<StagingUpload>().swap(staging.uploads);
  if (device != nullptr && device->capabilities.hasSyncObjects) GpuFence::DeleteSync(staging.fence);
  ReleasePixelBuffer(staging.buffer);
  GpuBuffer::Release(staging.buffer, kGlPixelUnpackBuffer);
}

void ReleasePixelBuffer(GpuBuffer& buffer) {
  RenderDevice* device = RenderDevice::Get();
  RenderContext* main = device != nullptr ? device->MainContext() : nullptr;
  if (device != nullptr && main != nullptr && device->capabilities.capabilitiesDetected && buffer.name != 0 &&
      !buffer.mapped && (buffer.flags & GpuBuffer::kDynamic) != 0 && (buffer.flags & GpuBuffer::kNeverRecycle) == 0 &&
      buffer.backendId == main->BackendId()) {
    PixelBufferPool::Instance().Recycle(buffer);
    return;
  }
  GpuBuffer::Release(buffer, kGlPixelUnpackBuffer);
  buffer.size = 0;
  buffer.capacity = 0;
  buffer.mapped = false;
}

void ResetPixelBuffer(GpuBuffer& buffer) {
  GpuBuffer::Release(buffer, kGlPixelUnpackBuffer);
  buffer.size = 0;
  buffer.capacity = 0;
  buffer.mapped = false;
  // With the name gone these change nothing; kept for the record's own state.
  ReleasePixelBuffer(buffer);
  GpuBuffer::Release(buffer, kGlPixelUnpackBuffer);
}

}  // namespace hlx
