// StagingBuffer: the pixel-unpack buffer a staged-upload texture writes its
// regions into. Its buffer comes from the pixel-buffer pool
// (render/resources/BufferPool.h) when a rested one fits, else it is new, and
// goes back through PixelBuffer::ReleaseOrRecycle.
//
// A StagingBuffer is set up mapped (write, unsynchronised); when mapping
// fails twice its mapped pointer stays null. It owns its GPU buffer and fence
// until released. Everything here runs on the thread that drives the frame
// and the texture uploads (the main thread); no lock.
#pragma once

#include <cstdint>
#include <vector>

#include "render/resources/GpuBuffer.h"

namespace hlx {

// One staged region (superseded regions stay, no longer pending).
struct StagingUpload {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t level = 0;
  bool pending = true;
};

struct StagingBuffer {
  uint64_t backendId = 2;
  GlBuffer buffer;
  GpuFence fence;
  uint8_t* mapped = nullptr;  // null when not mapped
  uint32_t capacity = 0;
  uint32_t used = 0;      // the next region goes at this offset
  int32_t countdown = 0;  // frames before the regions may be uploaded
  std::vector<StagingUpload> uploads;

  // Fills `record` with an idle pooled buffer of at least `size` bytes (true)
  // or a new one (false).
  static bool AcquirePixelBuffer(GlBuffer& record, uint32_t size);
  // Sets the staging buffer up mapped with `capacity` bytes.
  static void Init(StagingBuffer& staging, int32_t countdown, uint32_t capacity);
  // Unmaps, hands back or deletes the buffer, deletes the fence's sync object.
  static void Release(StagingBuffer& staging);
};

// Deletes a pixel-unpack buffer whatever it is (never pooled).
void ResetPixelBuffer(GlBuffer& buffer);

}  // namespace hlx
