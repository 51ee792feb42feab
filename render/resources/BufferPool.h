// GpuBufferPool: the three process-wide pools of recycled GL buffers
// (pixel-unpack staging buffers, vertex buffers, 16-bit index buffers), so
// that streaming geometry and uploads reuse GL names and storage instead of
// generating and deleting them every frame.
//
// A buffer enters its pool through the release path of its kind
// (PixelBuffer/VertexBuffer/IndexBuffer::ReleaseOrRecycle), which admits only
// a recyclable, unmapped, never-failed buffer of the main context's backend
// generation once the device's capabilities are known (index buffers only
// with 16-bit indices); anything else is deleted. Each capacity keeps a list,
// most recently returned first. Take(size) looks only at the smallest
// capacity >= size, accepts it up to size x 1.55 (in floats), misses when
// even the oldest entry there has rested three frame ends or fewer, and else
// hands out the most recent entry that has rested more than three. Every
// frame end ages each entry by one and deletes those older than 300.
//
// Ownership: a pool owns the GL names of its entries; a device reset (phase
// 0), ReleaseGpuObjects and ReleaseAllPools delete them all. The render
// device empties every pool before it goes (ReleaseAllPools), so a pool that
// outlives it holds nothing that would need GL. A pool is created on first
// use, registered as a device resource (category 3) and frame listener of
// the device of that moment; a pool of an earlier device is dropped first.
//
// Thread: the main thread (the one that records render commands); no lock.
// The deletions themselves are render commands on the main context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "render/resources/DeviceResource.h"
#include "render/resources/GpuBuffer.h"

namespace hlx {

enum class BufferPoolKind : int32_t { kPixel = 0, kVertex = 1, kIndex = 2 };

class GpuBufferPool : public DeviceResource, public FrameListener {
 public:
  static constexpr uint32_t kRestFrames = 3;   // handed out only when older than this
  static constexpr uint32_t kMaxAge = 300;     // deleted when older than this
  static constexpr float kCapacityBound = 1.55f;

  struct Entry {
    IndexBuffer buffer;  // the index fields are unused by the other kinds
    uint32_t age = 0;    // frame ends since it was returned
  };

  // The pool of a kind, created (and registered) on first use.
  static GpuBufferPool& Get(BufferPoolKind kind);
  // The pool when it exists for the current device (no creation).
  static GpuBufferPool* Existing(BufferPoolKind kind);
  // Deletes the entries of every pool and leaves the device: called by the
  // render device before it goes.
  static void ReleaseAllPools();
  ~GpuBufferPool() override;

  // Moves the buffer in (the caller's record keeps no GL name).
  void Return(GlBuffer& buffer);
  void Return(IndexBuffer& buffer);
  // Moves in a buffer that no draw has read yet (made ahead of need): it is
  // rested already, so the next fitting Take may hand it out.
  void ReturnUnused(GlBuffer& buffer);
  // Moves a fitting rested buffer into `out` with its size in use set to
  // `size`; false on a miss.
  bool Take(GlBuffer& out, uint32_t size);
  bool Take(IndexBuffer& out, uint32_t size);

  void AgeEntries();
  void OnFrameEnd() override { AgeEntries(); }
  void ReleaseGpuObjects() override { ReleaseEntries(); }
  void OnDeviceReset(int32_t phase) override;

  BufferPoolKind Kind() const { return kind_; }
  uint32_t Target() const;
  size_t EntryCount() const;
  const std::map<uint32_t, std::vector<Entry>>& Entries() const { return entries_; }

 private:
  explicit GpuBufferPool(BufferPoolKind kind);
  void ReleaseEntries();
  void DeleteEntry(Entry& entry);
  Entry* TakeEntry(uint32_t size, std::vector<Entry>*& list, size_t& index);
  bool TakeInto(GlBuffer& out, uint32_t size, IndexBuffer* indexOut);

  BufferPoolKind kind_;
  uint64_t deviceSerial_ = 0;  // the device whose GL names the entries are
  std::map<uint32_t, std::vector<Entry>> entries_;
};

// The three pools by their names.
inline GpuBufferPool& PixelBufferPool() { return GpuBufferPool::Get(BufferPoolKind::kPixel); }
inline GpuBufferPool& VertexBufferPool() { return GpuBufferPool::Get(BufferPoolKind::kVertex); }
inline GpuBufferPool& IndexBufferPool() { return GpuBufferPool::Get(BufferPoolKind::kIndex); }

}  // namespace hlx
