#include "render/resources/BufferPool.h"

#include <algorithm>

#include <GL/glew.h>

#include <memory>
#include <utility>

#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"

namespace hlx {
namespace {

// Main thread only, like the pools themselves.
std::unique_ptr<GpuBufferPool> gPools[3];

uint64_t CurrentDeviceSerial() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? device->Serial() : 0;
}

// The admission rule shared by the three release paths.
bool Admitted(const GlBuffer& buffer) {
  RenderDevice* device = RenderDevice::Get();
  if (device == nullptr || !device->capabilities.capabilitiesDetected) return false;
  RenderContext* main = device->MainContext();
  return main != nullptr && buffer.name != 0 && !buffer.mapped && (buffer.flags & GlBuffer::kDynamic) != 0 &&
         (buffer.flags & GlBuffer::kNeverRecycle) == 0 && buffer.backendId == main->BackendId();
}

void ClearSizes(GlBuffer& buffer) {
  buffer.size = 0;
  buffer.capacity = 0;
  buffer.mapped = false;
}

}  // namespace

GpuBufferPool::GpuBufferPool(BufferPoolKind kind)
    : DeviceResource(3), kind_(kind), deviceSerial_(CurrentDeviceSerial()) {
  if (RenderDevice* device = RenderDevice::Get()) device->AddFrameListener(this);
}

GpuBufferPool::~GpuBufferPool() {
  ReleaseEntries();
  if (RenderDevice* device = RenderDevice::Get()) {
    if (listenerRegistered) device->RemoveFrameListener(this);
  }
}

GpuBufferPool& GpuBufferPool::Get(BufferPoolKind kind) {
  std::unique_ptr<GpuBufferPool>& pool = gPools[static_cast<int>(kind)];
  // A pool of an earlier device names GL buffers of a context that is gone;
  // the device emptied it before it went, so dropping it needs no GL.
  if (pool && pool->deviceSerial_ != CurrentDeviceSerial()) {
    pool->entries_.clear();
    pool->listenerRegistered = false;
    pool.reset();
  }
  if (!pool) pool.reset(new GpuBufferPool(kind));
  return *pool;
}

GpuBufferPool* GpuBufferPool::Existing(BufferPoolKind kind) {
  std::unique_ptr<GpuBufferPool>& pool = gPools[static_cast<int>(kind)];
  return pool && pool->deviceSerial_ == CurrentDeviceSerial() ? pool.get() : nullptr;
}

void GpuBufferPool::ReleaseAllPools() {
  for (std::unique_ptr<GpuBufferPool>& pool : gPools) {
    if (!pool) continue;
    // Deleted while the device and its main context still exist, then the
    // pool goes too: nothing is left for static destruction at exit.
    pool->ReleaseEntries();
    pool.reset();
  }
}

uint32_t GpuBufferPool::Target() const {
  switch (kind_) {
    case BufferPoolKind::kPixel:
      return kGlPixelUnpackBuffer;
    case BufferPoolKind::kVertex:
      return kGlArrayBuffer;
    case BufferPoolKind::kIndex:
      return kGlElementArrayBuffer;
  }
  return kGlArrayBuffer;
}

size_t GpuBufferPool::EntryCount() const {
  size_t count = 0;
  for (const auto& [capacity, list] : entries_) count += list.size();
  return count;
}

// Each list is stored oldest first, so the most recently returned entry is
// at the back; ages therefore never increase from the front to the back.
void GpuBufferPool::Return(GlBuffer& buffer) {
  std::vector<Entry>& list = entries_[buffer.capacity];
  list.emplace_back();
  static_cast<GlBuffer&>(list.back().buffer) = std::move(buffer);
  ClearSizes(buffer);
}

void GpuBufferPool::ReturnUnused(GlBuffer& buffer) {
  // Lists run oldest first: an entry as old as a rested one goes in front,
  // where it keeps that order (it is also the first to expire unused).
  std::vector<Entry>& list = entries_[buffer.capacity];
  list.emplace(list.begin());
  Entry& entry = list.front();
  static_cast<GlBuffer&>(entry.buffer) = std::move(buffer);
  entry.age = list.size() > 1 ? std::max(list[1].age, kRestFrames + 1) : kRestFrames + 1;
  ClearSizes(buffer);
}

void GpuBufferPool::Return(IndexBuffer& buffer) {
  std::vector<Entry>& list = entries_[buffer.capacity];
  list.emplace_back();
  Entry& entry = list.back();
  static_cast<GlBuffer&>(entry.buffer) = std::move(static_cast<GlBuffer&>(buffer));
  entry.buffer.indexType = buffer.indexType;
  entry.buffer.indexCount = buffer.indexCount;
  ClearSizes(buffer);
  buffer.indexType = -1;
  buffer.indexCount = 0;
}

GpuBufferPool::Entry* GpuBufferPool::TakeEntry(uint32_t size, std::vector<Entry>*& list, size_t& index) {
  // 1. Only the smallest capacity that holds the request is considered.
  auto node = entries_.lower_bound(size);
  if (node == entries_.end() || node->second.empty()) return nullptr;
  // 2. Not when it wastes more than the bound.
  if (static_cast<float>(node->first) > static_cast<float>(size) * kCapacityBound) return nullptr;
  // 3. Not when even the oldest entry may still be read by the GPU.
  std::vector<Entry>& entries = node->second;
  if (entries.front().age <= kRestFrames) return nullptr;
  // 4. The most recently returned entry that has rested long enough.
  for (size_t i = entries.size(); i-- > 0;) {
    if (entries[i].age > kRestFrames) {
      list = &entries;
      index = i;
      return &entries[i];
    }
  }
  return nullptr;
}

bool GpuBufferPool::TakeInto(GlBuffer& out, uint32_t size, IndexBuffer* indexOut) {
  std::vector<Entry>* list = nullptr;
  size_t index = 0;
  Entry* entry = TakeEntry(size, list, index);
  if (entry == nullptr) return false;
  const uint32_t capacity = entry->buffer.capacity;
  out = std::move(static_cast<GlBuffer&>(entry->buffer));
  if (indexOut != nullptr) {
    indexOut->indexType = entry->buffer.indexType;
    indexOut->indexCount = entry->buffer.indexCount;
  }
  list->erase(list->begin() + static_cast<std::ptrdiff_t>(index));
  if (list->empty()) entries_.erase(capacity);
  out.size = size;
  return true;
}

bool GpuBufferPool::Take(GlBuffer& out, uint32_t size) { return TakeInto(out, size, nullptr); }

bool GpuBufferPool::Take(IndexBuffer& out, uint32_t size) { return TakeInto(out, size, &out); }

void GpuBufferPool::DeleteEntry(Entry& entry) {
  switch (kind_) {
    case BufferPoolKind::kPixel:
      GlBuffer::Release(entry.buffer, kGlPixelUnpackBuffer);
      break;
    case BufferPoolKind::kVertex:
      VertexBuffer::Release(static_cast<GlBuffer&>(entry.buffer));
      break;
    case BufferPoolKind::kIndex:
      IndexBuffer::Release(entry.buffer);
      break;
  }
}

void GpuBufferPool::AgeEntries() {
  for (auto node = entries_.begin(); node != entries_.end();) {
    std::vector<Entry>& list = node->second;
    for (Entry& entry : list) entry.age += 1;
    // The oldest are at the front: the expired ones form a prefix.
    size_t expired = 0;
    while (expired < list.size() && list[expired].age > kMaxAge) {
      DeleteEntry(list[expired]);
      ++expired;
    }
    if (expired > 0) list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(expired));
    node = list.empty() ? entries_.erase(node) : std::next(node);
  }
}

void GpuBufferPool::ReleaseEntries() {
  for (auto& [capacity, list] : entries_) {
    for (Entry& entry : list) DeleteEntry(entry);
  }
  entries_.clear();
}

void GpuBufferPool::OnDeviceReset(int32_t phase) {
  if (phase == 0) ReleaseEntries();
}

// ---------------------------------------------------------------- release paths

void PixelBuffer::ReleaseOrRecycle(GlBuffer& buffer) {
  if (Admitted(buffer)) {
    GpuBufferPool::Get(BufferPoolKind::kPixel).Return(buffer);
    return;
  }
  GlBuffer::Release(buffer, kGlPixelUnpackBuffer);
  ClearSizes(buffer);
}

void VertexBuffer::ReleaseOrRecycle(GlBuffer& buffer) {
  if (Admitted(buffer)) {
    GpuBufferPool::Get(BufferPoolKind::kVertex).Return(buffer);
    return;
  }
  VertexBuffer::Release(buffer);
}

void IndexBuffer::ReleaseOrRecycle(IndexBuffer& buffer) {
  if (buffer.indexType == GL_UNSIGNED_SHORT && Admitted(buffer)) {
    GpuBufferPool::Get(BufferPoolKind::kIndex).Return(buffer);
    return;
  }
  IndexBuffer::Release(buffer);
}

}  // namespace hlx
