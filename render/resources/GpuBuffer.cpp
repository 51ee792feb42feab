/*
 * Creates, writes, maps and deletes GL buffers, and manages the vertex arrays, fences and value
 * lists used beside them. Update and the Release functions may be called from a recording thread
 * and hand their GL work to the main context through Submit; the other buffer operations call GL
 * directly. Release copies the GL name and backend id into its command, because the record is
 * emptied at once and a later GL context may reuse the name. Buffer binds come after
 * ArrayBufferGuard, and the target is set back to 0 afterwards.
 */
#include "render/resources/GpuBuffer.h"

#include <GL/glew.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "render/gl/GlFunctions.h"
#include "render/gl/RenderCommand.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/gl/RenderFrameClock.h"
#include "render/resources/VertexArrayCache.h"

namespace hlx {
namespace {

// Both tables are indexed by map mode, so Map must reject modes outside 0 to 5 before reading
// them.
constexpr uint32_t kRangeBits[6] = {0x1, 0x6, 0x3, 0xA, 0x2, 0x26};
// The 0 for mode 4 marks it as having no glMapBuffer path: without range mapping, Map returns null
// for it.
constexpr uint32_t kMapAccess[6] = {GL_READ_ONLY, GL_WRITE_ONLY, GL_READ_WRITE, GL_WRITE_ONLY, 0, GL_WRITE_ONLY};

RenderContext* Main() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? device->MainContext() : nullptr;
}

// Buffer bindings are made while the default vertex array is bound, so that
// no cached vertex array takes up the binding.
void ArrayBufferGuard(uint32_t target) {
  // Passing this test implies that a device and a main context exist, which is why neither is
  // checked for null below.
  if (!IsVertexOrIndexTargetOnRenderThread(target)) return;
  RenderDevice* device = RenderDevice::Get();
  RenderContext* main = Main();
  RenderContext* current = device->GetThreadRenderContext();
  if (current == nullptr) current = main;
  if (device->capabilities.hasVertexArrayObjects && current->cache.defaultVertexArray.name != 0) {
    current->cache.BindDefaultVertexArray();
  }
}

// The map access of an update mode (modes 2 to 5; 1 for every other mode).
int32_t UpdateMapMode(int32_t mode) {
  // Update modes and map modes are different numberings. Update mode 4, for example, reads
  // kAccess[2] and maps with mode 5, while update mode 0 maps with mode 1.
  static constexpr int32_t kAccess[4] = {3, 3, 5, 5};
  return mode >= 2 && mode <= 5 ? kAccess[mode - 2] : 1;
}

// Thread-use entries are made for a record's address, so a move has to mark the new address and
// clear the old one. Otherwise a recorded Update, which looks its record up by address, would not
// find it.
void MoveTracking(const GlBuffer& destination, const GlBuffer& source) {
  if (!destination.tracked) return;
  RenderContext* main = Main();
  if (main == nullptr || !main->IsDeferred() || main->OnOwningThread()) return;
  RenderContext::MarkInUse(&destination);
  RenderContext::ClearInUse(&source);
}

}  // namespace

bool IsVertexOrIndexTargetOnRenderThread(uint32_t target) {
  if (target != kGlArrayBuffer && target != kGlElementArrayBuffer) return false;
  RenderContext* main = Main();
  return main != nullptr && main->OnOwningThread() && main->CurrentStatus() == kContextReady;
}

GlBuffer::GpuBuffer() : backendId(GetBackendId()) {}

GlBuffer::GpuBuffer(GlBuffer&& other) noexcept
    : backendId(other.backendId),
      tracked(other.tracked),
      size(other.size),
      capacity(other.capacity),
      flags(other.flags),
      mapped(other.mapped),
      name(other.name) {
  // Only the name is taken from the source, so just one of the two records can delete the GL
  // object; its sizes and flags stay as they were.
  other.name = 0;
  MoveTracking(*this, other);
}

GlBuffer& GlBuffer::operator=(GlBuffer&& other) noexcept {
  // Without this test a self-move would end by zeroing the record's own name. A name held before
  // the assignment is overwritten, not released.
  if (this == &other) return *this;
  backendId = other.backendId;
  tracked = other.tracked;
  size = other.size;
  capacity = other.capacity;
  flags = other.flags;
  mapped = other.mapped;
  name = other.name;
  other.name = 0;
  MoveTracking(*this, other);
  return *this;
}

void GlBuffer::Update(GlBuffer& buffer, uint32_t target, uint32_t usage, uint32_t offset, uint32_t length,
                      const void* data, int32_t mode) {
  if (length == 0 || data == nullptr) return;
  RenderContext* main = Main();
  const bool callingThreadOnly = mode == 1 || mode == 3 || mode == 5;
  // 1. A deferred context's recording thread records the write with its own
  //    copy of the bytes; the body runs the update again on the render thread.
  if (!callingThreadOnly && main != nullptr && main->IsDeferred() && !main->OnOwningThread()) {
    // The caller's data may be gone when the command runs. Sharing the vector keeps the bytes
    // alive until then, and copying the command does not copy them again.
    auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<const uint8_t*>(data),
                                                        static_cast<const uint8_t*>(data) + length);
    GlBuffer* targetBuffer = &buffer;
    main->Submit([targetBuffer, target, usage, offset, length, bytes, mode](RenderContext& context) {
      // The order matters: the record is read through the pointer only once its address is found
      // in the in-use table. A record that is not listed, or has no name left, drops the write.
      if (!context.IsInUse(targetBuffer) || targetBuffer->name == 0) return;
      GlBuffer::Update(*targetBuffer, target, usage, offset, length, bytes->data(), mode);
    });
    return;
  }
  if (buffer.name == 0) return;
  // 2. Binds below must not change a cached vertex array.
  ArrayBufferGuard(target);
  const GlFunctions& gl = Gl();
  // 3. Through a mapping where the device allows it.
  RenderDevice* device = RenderDevice::Get();
  const GpuCapabilities* caps = device != nullptr ? &device->capabilities : nullptr;
  if (caps != nullptr && caps->hasMapBufferRange && caps->vendor != kGpuVendorA) {
    MappedRange range;
    Map(range, buffer, target, usage, usage, UpdateMapMode(mode), offset, length);
    if (range.data != nullptr) {
      std::memcpy(range.data, data, length);
      // A false result means GL lost the contents while they were mapped, so the same bytes are
      // written again below with glBufferSubData.
      if (Unmap(buffer, target)) return;
    } else if (buffer.mapped) {
      Unmap(buffer, target);
    }
    buffer.flags |= kNeverRecycle;
  }
  // 4. glBufferSubData, orphaning first for mode 2.
  gl.BindBuffer(target, buffer.name);
  // Fresh storage lets GL keep the old one for draws still reading it. The whole capacity is
  // reallocated, so bytes outside the written range are undefined afterwards.
  if (mode == 2) gl.BufferData(target, buffer.capacity, nullptr, usage);
  gl.BufferSubData(target, offset, length, data);
  gl.BindBuffer(target, 0);
}

void DeleteGlBufferNow(uint32_t target, uint32_t name) {
  if (name == 0) return;
  ArrayBufferGuard(target);
  const GlFunctions& gl = Gl();
  // A name that was generated but never bound, or is already deleted, is not a buffer to GL and is
  // skipped.
  if (gl.IsBuffer(name) == GL_TRUE) {
    gl.BindBuffer(target, name);
    gl.DeleteBuffers(1, &name);
    gl.BindBuffer(target, 0);
  }
}

bool CreateVertexBuffer(VertexBuffer& buffer, uint32_t size, const void* data) {
  // Flags of 0 leave kDynamic clear, so Create uses GL_STATIC_DRAW, and leave kNotTracked clear,
  // so the record is tracked.
  return GlBuffer::Create(buffer, kGlArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, size, 0, data);
}

bool CreateIndexBuffer(IndexBuffer& buffer, uint32_t size, const void* data, int32_t indexType) {
  if (!GlBuffer::Create(buffer, kGlElementArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, size, 0, data)) return false;
  buffer.indexType = indexType;
  // Twelve bytes give 3 indices for GL_UNSIGNED_INT and 6 for any other type; leftover bytes are
  // dropped by the integer division.
  buffer.indexCount = indexType == GL_UNSIGNED_INT ? size / 4 : size / 2;
  return true;
}

bool GlBuffer::Create(GlBuffer& buffer, uint32_t target, uint32_t usage, uint32_t dynamicUsage, uint32_t size,
                       uint32_t flags, const void* data) {
  buffer.tracked = (flags & kNotTracked) == 0;
  ArrayBufferGuard(target);
  const GlFunctions& gl = Gl();
  GLuint name = 0;
  gl.GenBuffers(1, &name);
  if (name != 0) {
    // glGenBuffers only reserves a name; this first bind makes the buffer object that the storage
    // calls below need.
    gl.BindBuffer(target, name);
    const uint32_t u = (flags & kDynamic) != 0 ? dynamicUsage : usage;
    RenderDevice* device = RenderDevice::Get();
    const GpuCapabilities* caps = device != nullptr ? &device->capabilities : nullptr;
    if (caps != nullptr && caps->hasBufferStorage && caps->hasMapBufferRange && caps->vendor != kGpuVendorA) {
      // Storage from glBufferStorage permits only the uses named here. The read usages get read
      // mapping, even with kDynamic set; other dynamic buffers also get GL_DYNAMIC_STORAGE_BIT,
      // which glBufferSubData requires.
      uint32_t storage = GL_MAP_WRITE_BIT;
      if (u == GL_STREAM_READ || u == GL_STATIC_READ || u == GL_DYNAMIC_READ) {
        storage = GL_MAP_READ_BIT;
      } else if ((flags & kDynamic) != 0) {
        storage = GL_MAP_WRITE_BIT | GL_DYNAMIC_STORAGE_BIT;
      }
      gl.BufferStorage(target, size, data, storage);
    } else {
      gl.BufferData(target, size, data, u);
    }
    gl.BindBuffer(target, 0);
    buffer.backendId = GetBackendId();
  }
  buffer.name = name;
  buffer.size = size;
  buffer.capacity = size;
  buffer.flags = flags;
  if (buffer.tracked) RenderContext::ClearInUse(&buffer);
  return name != 0;
}

void GlBuffer::Release(GlBuffer& buffer, uint32_t target) {
  if (buffer.name == 0) return;
  RenderContext* main = Main();
  if (buffer.tracked && main != nullptr && main->IsDeferred() && !main->OnOwningThread()) {
    RenderContext::MarkInUse(&buffer);
  }
  // The command may run after the record is reused or destroyed, so it gets copies. Clearing the
  // name before Submit makes a second Release do nothing.
  const uint32_t name = buffer.name;
  const uint64_t generation = buffer.backendId;
  buffer.name = 0;
  if (main == nullptr) return;  // no context: the GL object went with it
  main->Submit([target, name, generation](RenderContext& context) {
    // A name of an earlier GL context went with it; the context of now may
    // have handed the same number to another buffer, which must live on.
    if (generation != context.BackendId()) return;
    DeleteGlBufferNow(target, name);
  });
}

void GlBuffer::Map(MappedRange& result, GlBuffer& buffer, uint32_t target, uint32_t usage, uint32_t dynamicUsage,
                    int mode, uint32_t offset, uint32_t length) {
  // Resetting the result first means that the early return below also reports a null pointer.
  result = MappedRange{};
  if (mode < 0 || mode > 5 || buffer.name == 0) return;
  ArrayBufferGuard(target);
  // With size 100 and offset 40 this maps 60 bytes. An offset at or past the size gives 0 instead
  // of wrapping round to a huge unsigned length.
  if (length == 0) length = buffer.size > offset ? buffer.size - offset : 0;
  const GlFunctions& gl = Gl();
  buffer.mapped = true;
  gl.BindBuffer(target, buffer.name);
  RenderDevice* device = RenderDevice::Get();
  const bool range = device != nullptr && device->capabilities.hasMapBufferRange;
  void* pointer = nullptr;
  if (range) {
    pointer = gl.MapBufferRange(target, offset, length, kRangeBits[mode]);
  } else if (kMapAccess[mode] != 0) {
    // glMapBuffer has no way to discard old contents, so mode 3 gets that effect by replacing the
    // storage first.
    if (mode == 3) {
      gl.BufferData(target, buffer.capacity, nullptr, (buffer.flags & kDynamic) != 0 ? dynamicUsage : usage);
    }
    // glMapBuffer maps the whole buffer from its start, so the offset is added by hand and the
    // length plays no part here.
    pointer = gl.MapBuffer(target, kMapAccess[mode]);
    // A failed mapping stays null rather than becoming null + offset.
    if (pointer != nullptr) pointer = static_cast<uint8_t*>(pointer) + offset;
  }
  if (pointer == nullptr) buffer.mapped = false;
  // The mapping belongs to the buffer object, not to the binding, so the pointer stays valid until
  // Unmap binds the buffer again.
  gl.BindBuffer(target, 0);
  result.data = pointer;
}

bool GlBuffer::Unmap(GlBuffer& buffer, uint32_t target) {
  buffer.mapped = false;
  if (buffer.name == 0) return false;
  ArrayBufferGuard(target);
  const GlFunctions& gl = Gl();
  gl.BindBuffer(target, buffer.name);
  const bool result = gl.UnmapBuffer(target) == GL_TRUE;
  gl.BindBuffer(target, 0);
  return result;
}

void VertexBuffer::Release(VertexBuffer& buffer) { Release(static_cast<GlBuffer&>(buffer)); }

void VertexBuffer::Release(GlBuffer& buffer) {
  // The purge must be submitted before the base Release, which clears the name that the purge
  // needs.
  if (buffer.name != 0) {
    RenderContext* main = Main();
    if (main != nullptr) {
      const uint32_t name = buffer.name;
      main->Submit([name](RenderContext&) { if (VertexArrayCache* cache = VertexArrayCache::Instance()) cache->PurgeVertexBuffer(name); });
    }
  }
  GlBuffer::Release(buffer, kGlArrayBuffer);
  // The base Release clears only the name, so the sizes and the mapped state are reset here.
  buffer.size = 0;
  buffer.capacity = 0;
  buffer.mapped = false;
}

void IndexBuffer::Release(IndexBuffer& buffer) {
  if (buffer.name != 0) {
    RenderContext* main = Main();
    if (main != nullptr) {
      const uint32_t name = buffer.name;
      const uint64_t generation = buffer.backendId;
      main->Submit([name, generation](RenderContext& context) {
        // After a context change the number may belong to a new index buffer, whose cached vertex
        // arrays must not be purged.
        if (generation != context.BackendId()) return;
        if (VertexArrayCache* cache = VertexArrayCache::Instance()) cache->PurgeIndexBuffer(name);
      });
    }
  }
  GlBuffer::Release(buffer, kGlElementArrayBuffer);
  buffer.size = 0;
  buffer.capacity = 0;
  buffer.mapped = false;
  buffer.indexType = -1;
  buffer.indexCount = 0;
}

void VertexArray::Create(VertexArray& array, GlStateCache& cache) {
  const GlFunctions& gl = Gl();
  gl.GenVertexArrays(1, &array.name);
  gl.BindVertexArray(array.name);
  // The context whose state cache made it owns it (a bind compares this).
  array.backendId = cache.backendId;
  array.lastUse = RenderFrameClock::Seconds();
  // The bind above went straight to GL, so the cache has to be told, or it would go on naming the
  // previously bound array.
  cache.boundVertexArray = array.name;
}

void DeleteVertexArray(VertexArray& array) {
  if (array.name == 0) return;
  RenderDevice* device = RenderDevice::Get();
  RenderContext* context = device != nullptr ? device->GetThreadRenderContext() : nullptr;
  if (context != nullptr && array.backendId != context->BackendId()) {
    // The name went with an earlier GL context; the context of now may have
    // handed the same number to another vertex array (its default one too).
    array.name = 0;
    return;
  }
  // GL falls back to array 0 when the bound vertex array is deleted, so the context's default
  // array is bound first where there is one.
  if (context != nullptr && array.name == context->cache.boundVertexArray && array.name != 1 &&
      device->capabilities.hasVertexArrayObjects && context->cache.defaultVertexArray.name != 0) {
    context->cache.BindDefaultVertexArray();
  }
  Gl().DeleteVertexArrays(1, &array.name);
  // The cache must not name a vertex array GL may hand out again.
  if (context != nullptr && context->cache.boundVertexArray == array.name) context->cache.boundVertexArray = 0;
  array.name = 0;
}

bool GpuFence::Insert(GpuFence& fence) {
  fence.backendId = GetBackendId();
  RenderDevice* device = RenderDevice::Get();
  if (device != nullptr && device->capabilities.hasSyncObjects) {
    fence.sync = Gl().FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (fence.sync == nullptr) return false;
  }
  // The flush sends the fence to the GPU; without it, another context waiting on the fence might
  // wait forever. Without sync objects the flush is all that happens, and it counts as success.
  Gl().Flush();
  return true;
}

void GpuFence::Wait(GpuFence& fence) {
  RenderDevice* device = RenderDevice::Get();
  if (device == nullptr || !device->capabilities.hasSyncObjects || fence.sync == nullptr) {
    Gl().Flush();
    return;
  }
  // This makes the GPU wait and returns to the caller at once. GL accepts only 0 and
  // GL_TIMEOUT_IGNORED for the last two arguments.
  Gl().WaitSync(static_cast<GLsync>(fence.sync), 0, GL_TIMEOUT_IGNORED);
}

void GpuFence::Delete(GpuFence& fence) {
  RenderDevice* device = RenderDevice::Get();
  if (device != nullptr && device->capabilities.hasSyncObjects) DeleteSync(fence);
}

void GpuFence::DeleteSync(GpuFence& fence) {
  if (fence.sync == nullptr) return;
  GLsync sync = static_cast<GLsync>(fence.sync);
  // Handles that GL no longer knows are skipped, and the null stored afterwards makes a repeated
  // delete harmless.
  if (Gl().IsSync(sync) == GL_TRUE) Gl().DeleteSync(sync);
  fence.sync = nullptr;
}

void GpuBufferArray::Resize(GpuBufferArray& array, uint64_t count) {
  if (count == array.records.size()) {
    for (GlBuffer& record : array.records) {
      record = GlBuffer{};
      record.backendId = GetBackendId();
    }
    return;
  }
  // Records have no destructor that deletes their GL buffer, so the surplus must be released
  // before resize drops it. Going from 5 to 3 releases records 3 and 4; when growing, the loop
  // does not run.
  for (size_t i = count; i < array.records.size(); ++i) GlBuffer::Release(array.records[i], kGlPixelPackBuffer);
  if (count == 0) {
    std::vector<GlBuffer>().swap(array.records);
    return;
  }
  const size_t before = array.records.size();
  array.records.resize(count);
  for (size_t i = before; i < count; ++i) array.records[i].backendId = GetBackendId();
}

void CommandValueArray::Copy(CommandValueArray& destination, const CommandValueArray& source) {
  destination.count = source.count;
  destination.owned = source.owned;
  // An owned source's pointer leads into its own storage, so the copy has to point at its own
  // vector instead. Clearing first would destroy the values in a self-copy, which operator= rules
  // out.
  destination.storage.clear();
  if (source.owned && source.values != nullptr) {
    destination.storage.assign(source.values, source.values + source.count);
    destination.values = destination.storage.data();
  } else {
    destination.values = source.values;
  }
}

}  // namespace hlx
