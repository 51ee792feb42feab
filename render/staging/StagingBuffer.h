// Pixel-unpack staging: the pool of idle pixel-unpack buffers, the staging
// buffer a staged-upload texture writes its regions into, and the release
// of pixel-unpack buffers (recycled into the pool, or deleted).
//
// PixelBufferPool holds idle buffers by capacity, each with the frames since
// it was given back. A request reuses the smallest buffer that is at most
// 1.55 times the size asked for, and only once the most recently given-back
// buffer of that capacity has been idle for more than three frames (the GPU
// may still read a buffer given back in the last frames); otherwise a new
// buffer is created. The pool is created on first use, is a device resource
// (category 3) that drops its buffers on a device loss or release, and a
// frame listener that ages its buffers once per frame.
//
// A StagingBuffer is set up mapped (write, unsynchronised); when mapping
// fails twice its mapped pointer stays null. It owns its GPU buffer and fence
// until released. Everything here runs on the thread that drives the frame
// and the texture uploads (the main thread); no lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "render/resources/DeviceResource.h"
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
  GpuBuffer buffer;
  GpuFence fence;
  uint8_t* mapped = nullptr;  // null when not mapped
  uint32_t capacity = 0;
  uint32_t used = 0;      // the next region goes at this offset
  int32_t countdown = 0;  // frames before the regions may be uploaded
  std::vector<StagingUpload> uploads;

  // Fills `record` with an idle pooled buffer of at least `size` bytes (true)
  // or a new one (false).
  static bool AcquirePixelBuffer(GpuBuffer& record, uint32_t size);
  // Sets the staging buffer up mapped with `capacity` bytes.
  static void Init(StagingBuffer& staging, int32_t countdown, uint32_t capacity);
  // Unmaps, hands back or deletes the buffer, deletes the fence's sync object.
  static void Release(StagingBuffer& staging);
};

class PixelBufferPool : public DeviceResource, public FrameListener {
 public:
  struct Idle {
    GpuBuffer buffer;
    uint32_t idleFrames = 0;
  };

  // The pool of the current render device, created on first use.
  static PixelBufferPool& Instance();
  // The pool when it exists (no creation).
  static PixelBufferPool* Existing();
  ~PixelBufferPool() override;

  // Takes a buffer back (the record is left empty); it is idle from now on.
  void Recycle(GpuBuffer& buffer);
  // Moves the first buffer of the best capacity that may be reused into
  // `record`; false when none may.
  bool Take(GpuBuffer& record, uint32_t size);

  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override;
  void OnFrameEnd() override;

  const std::map<uint32_t, std::vector<Idle>>& Buffers() const { return buffers_; }

 private:
  PixelBufferPool();
  void ReleaseAll();

  uint64_t deviceSerial_ = 0;  // the device the buffers belong to
  std::map<uint32_t, std::vector<Idle>> buffers_;
};

// Recycles a pixel-unpack buffer into the pool when it is reusable (dynamic,
// not marked never-recycle, unmapped, of the current backend), else deletes
// it; either way the record is left empty.
void ReleasePixelBuffer(GpuBuffer& buffer);
// Deletes a pixel-unpack buffer whatever it is.
void ResetPixelBuffer(GpuBuffer& buffer);

}  // namespace hlx
