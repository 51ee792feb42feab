// GpuBuffer and the small GL object records beside it: VertexBuffer,
// IndexBuffer, MappedRange, VertexArray, GpuFence,
// GpuBufferArray and CommandValueArray.
//
// A GpuBuffer is a plain record embedded in its owner; it names one GL buffer
// object and carries the backend id of the GL context generation that made
// it. The GL object is never deleted by its owner directly: Release clears the
// record at once and submits a delete command to the main render context
// (which runs it at once on the main thread, or queues it there when called
// from another thread). Releasing an empty record does nothing, so owners may
// release unconditionally and twice.
//
// GlBuffer is the record's name in the draw API (an alias of GpuBuffer);
// PixelBuffer and the release-or-recycle paths lead into the buffer pools of
// render/resources/BufferPool.h, CreateVertexBuffer and CreateIndexBuffer
// make static buffers.
//
// Moving a record hands its GL name over (the source keeps none), so a
// record that was moved from deletes nothing when released.
//
// Create, Map, Unmap, DeleteVertexArray, VertexArray::Create and the fence
// operations issue GL calls and run only on the thread that owns the GL
// context. Mapping returns a null pointer when GL refuses the mapping.
// Update runs where the main context allows GL calls, or is recorded with an
// owned copy of the bytes when a deferred context's recording thread calls it
// (modes 1, 3 and 5 always run on the calling thread).
#pragma once

#include <cstdint>
#include <vector>

namespace hlx {

class GlStateCache;

inline constexpr uint32_t kGlArrayBuffer = 0x8892;
inline constexpr uint32_t kGlElementArrayBuffer = 0x8893;
inline constexpr uint32_t kGlPixelPackBuffer = 0x88EB;
inline constexpr uint32_t kGlPixelUnpackBuffer = 0x88EC;

struct MappedRange {
  void* data = nullptr;  // null when mapping failed
  uint64_t word = 0;
  uint8_t flag = 0;
};

struct GpuBuffer;
using GlBuffer = GpuBuffer;

struct GpuBuffer {
  static constexpr uint32_t kDynamic = 1u << 0;  // recyclable; dynamic GL usage
  static constexpr uint32_t kNotTracked = 1u << 2;
  static constexpr uint32_t kNeverRecycle = 1u << 3;

  uint64_t backendId = 2;
  bool tracked = false;
  uint32_t size = 0;
  uint32_t capacity = 0;
  uint32_t flags = 0;
  bool mapped = false;
  uint32_t name = 0;

  GpuBuffer();  // backend id of the main context (2 without one), all else 0
  GpuBuffer(const GpuBuffer&) = default;
  GpuBuffer& operator=(const GpuBuffer&) = default;
  // The GL name moves; a tracked record's entry in the thread-use table moves
  // with it when a deferred context's recording thread moves it.
  GpuBuffer(GpuBuffer&& other) noexcept;
  GlBuffer& operator=(GlBuffer&& other) noexcept;

  // Creates the GL buffer with `size` bytes (data may be null); false when GL
  // gave no name. The record keeps size, capacity and flags either way.
  static bool Create(GlBuffer& buffer, uint32_t target, uint32_t usage, uint32_t dynamicUsage, uint32_t size,
                     uint32_t flags, const void* data);
  static void Release(GlBuffer& buffer, uint32_t target);
  // Writes `length` bytes at `offset`. Mode 2 orphans the storage first; a
  // mapping is used where the device allows it, glBufferSubData otherwise
  // (a failed mapping sets kNeverRecycle and falls back).
  static void Update(GlBuffer& buffer, uint32_t target, uint32_t usage, uint32_t offset, uint32_t length,
                     const void* data, int32_t mode);
  // Maps `length` bytes at `offset` (length 0: up to the end of the data).
  // Mode 0 read, 1 write (invalidate range), 2 read-write, 3 write
  // (invalidate buffer), 4 write, 5 write unsynchronised.
  static void Map(MappedRange& result, GlBuffer& buffer, uint32_t target, uint32_t usage, uint32_t dynamicUsage,
                  int mode, uint32_t offset, uint32_t length);
  // False when GL reports the contents were lost.
  static bool Unmap(GlBuffer& buffer, uint32_t target);
};

// Deletes a GL buffer name on the calling (render) thread; nothing for 0 or a
// name that is no buffer any more.
void DeleteGlBufferNow(uint32_t target, uint32_t name);
// Whether the target is a vertex or index target and the caller is the
// owning thread of a ready main context.
bool IsVertexOrIndexTargetOnRenderThread(uint32_t target);

struct VertexBuffer : GlBuffer {
  // Purges the vertex-array cache of this buffer, then releases it.
  static void Release(VertexBuffer& buffer);
  static void Release(GlBuffer& buffer);
  // Into the vertex-buffer pool when it qualifies, else Release.
  static void ReleaseOrRecycle(GlBuffer& buffer);
};

struct IndexBuffer : GlBuffer {
  int32_t indexType = -1;  // GL_UNSIGNED_SHORT or GL_UNSIGNED_INT; -1 after release
  uint32_t indexCount = 0;
  static void Release(IndexBuffer& buffer);
  // Into the index-buffer pool when it qualifies (16-bit indices), else Release.
  static void ReleaseOrRecycle(IndexBuffer& buffer);
};

struct PixelBuffer : GlBuffer {
  // Into the pixel-buffer pool when it qualifies, else a GL_PIXEL_UNPACK_BUFFER release.
  static void ReleaseOrRecycle(GlBuffer& buffer);
};

// Static (never pooled) buffers; true when GL gave a name. The index count is
// size / 4 for GL_UNSIGNED_INT, else size / 2, and is set only with a name.
bool CreateVertexBuffer(VertexBuffer& buffer, uint32_t size, const void* data);
bool CreateIndexBuffer(IndexBuffer& buffer, uint32_t size, const void* data, int32_t indexType);

// One GL vertex-array object.
struct VertexArray {
  uint64_t backendId = 2;
  uint32_t name = 0;
  float lastUse = 0.0f;  // frame-clock seconds of its last use

  // Generates and binds a vertex array on the calling thread's context.
  static void Create(VertexArray& array, GlStateCache& cache);
};

// Deletes the array's GL object (first binding the context's default vertex
// array when the array is the bound one) and clears its name.
void DeleteVertexArray(VertexArray& array);

// VertexAttribute and VertexLayout: render/resources/VertexLayout.h.

struct GpuFence {
  uint64_t backendId = 2;
  void* sync = nullptr;  // GLsync

  // Places a fence (with sync objects) and flushes; false when GL gave no
  // sync object.
  static bool Insert(GpuFence& fence);
  static void Wait(GpuFence& fence);
  static void Delete(GpuFence& fence);
  static void DeleteSync(GpuFence& fence);
};

// Pixel-pack buffers of the read-back ring.
struct GpuBufferArray {
  std::vector<GlBuffer> records;
  // Equal count: records re-initialised in place (GL buffers kept); 0: every
  // record released; any other count: records past the new count are
  // released, kept records stay as they are and new records start empty.
  static void Resize(GpuBufferArray& array, uint64_t count);
};

// A list of 32-bit values carried by a command: borrowed from the caller, or
// owned when the command was recorded for another thread.
struct CommandValueArray {
  uint64_t count = 0;
  const uint32_t* values = nullptr;
  std::vector<uint32_t> storage;
  bool owned = false;

  CommandValueArray() = default;
  CommandValueArray(const CommandValueArray& other) { Copy(*this, other); }
  CommandValueArray& operator=(const CommandValueArray& other) {
    if (this != &other) Copy(*this, other);
    return *this;
  }
  static void Copy(CommandValueArray& destination, const CommandValueArray& source);
};

}  // namespace hlx
