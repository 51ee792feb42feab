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
// Create, Map, Unmap, DeleteVertexArray, VertexArray::Create and the fence
// operations issue GL calls and run only on the thread that owns the GL
// context. Mapping returns a null pointer when GL refuses the mapping.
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

struct GpuBuffer {
  static constexpr uint32_t kDynamic = 1u << 0;
  static constexpr uint32_t kNotTracked = 1u << 2;
  static constexpr uint32_t kNeverRecycle = 1u << 3;

  uint64_t backendId = 2;
  bool tracked = false;
  uint32_t size = 0;
  uint32_t capacity = 0;
  uint32_t flags = 0;
  bool mapped = false;
  uint32_t name = 0;

  // Creates the GL buffer with `size` bytes (data may be null); false when GL
  // gave no name. The record keeps size, capacity and flags either way.
  static bool Create(GpuBuffer& buffer, uint32_t target, uint32_t usage, uint32_t dynamicUsage, uint32_t size,
                     uint32_t flags, const void* data);
  static void Release(GpuBuffer& buffer, uint32_t target);
  // Maps `length` bytes at `offset` (length 0: up to the end of the data).
  // Mode 0 read, 1 write (invalidate range), 2 read-write, 3 write
  // (invalidate buffer), 4 write, 5 write unsynchronised.
  static void Map(MappedRange& result, GpuBuffer& buffer, uint32_t target, uint32_t usage, uint32_t dynamicUsage,
                  int mode, uint32_t offset, uint32_t length);
  // False when GL reports the contents were lost.
  static bool Unmap(GpuBuffer& buffer, uint32_t target);
};

struct VertexBuffer : GpuBuffer {
  // Purges the vertex-array cache of this buffer, then releases it.
  static void Release(VertexBuffer& buffer);
};

struct IndexBuffer : GpuBuffer {
  int32_t indexType = -1;  // GL_UNSIGNED_SHORT or GL_UNSIGNED_INT; -1 after release
  int32_t extra = 0;
  static void Release(IndexBuffer& buffer);
};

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
  std::vector<GpuBuffer> records;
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
