// PixelReadback: a ring of slots through which rendered pixels come back to
// the CPU some frames after they were drawn, so that reading never waits for
// the frame just submitted.
//
// Each frame renders into the write framebuffer; EndFrame copies the write
// slot into that slot's pixel-pack buffer (when the device has pixel buffer
// objects with mapping), fences it, and advances both the read and the write
// slot. Tick, once per frame, counts each slot's pending frames down and sets
// them to 3 once its fence has signalled. Read turns the read slot into a
// ReadbackImage: the slot's mapped pack buffer (the caller unmaps it with
// UnmapRead), or, without mapping, a synchronous glReadPixels into the CPU
// buffer. Read changes no field; callers read only a slot whose pending
// count is below 1.
//
// The object owns its render targets, pack buffers, fences and CPU buffer; it
// is a device resource (category 3) and a frame listener. Main thread only,
// with the main context current.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/resources/DeviceResource.h"
#include "render/resources/GpuBuffer.h"

namespace hlx {

class PixelReadback;
class RenderTarget;

// A plain CPU image view.
struct CpuImage {
  const uint8_t* data = nullptr;
  int32_t rowPitch = 0;
  int32_t secondPitch = 0;
  bool ownsData = false;
  int32_t width = 0;
  int32_t height = 0;
  int32_t format = 0;
  int32_t byteSize = 0;
};

struct ReadbackImage : CpuImage {
  PixelReadback* source = nullptr;
};

class PixelReadback : public DeviceResource, public FrameListener {
 public:
  PixelReadback(int32_t slotCount, int32_t width, int32_t height, int32_t format);
  ~PixelReadback() override;

  // The framebuffer the next frame renders into.
  RenderTarget* GetWriteFramebuffer();
  // After a frame rendered into the write framebuffer: copy, fence, advance.
  void EndFrame();
  // Once per frame: pending counts down, signalled fences reset their slot.
  void Tick();
  void OnFrameEnd() override { Tick(); }
  // The read slot's pixels (data null when mapping failed).
  void Read(ReadbackImage& image);
  // Unmaps the read slot's pack buffer after a Read that mapped it.
  void UnmapRead();
  // Whether Read maps a pack buffer on this device.
  static bool ReadsMappedBuffer();

  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override;

  bool created = false;  // every render target and pack buffer was made
  std::vector<std::shared_ptr<RenderTarget>> framebuffers;
  std::vector<uint8_t> cpuBuffer;
  std::vector<uint8_t*> mappedTextures;  // GL_INTEL_map_texture addresses (none here)
  int32_t format = 0;
  int32_t readSlot = 0;
  int32_t writeSlot = 0;
  int32_t slotCount = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t byteSize = 0;
  GpuBufferArray packBuffers;
  std::vector<GpuFence> fences;
  std::vector<int32_t> pending;

 private:
  void Create();
  void Destroy();
  void ResetSlot(size_t slot);
};

// Whether depth read-backs through pixel-pack buffers are available.
bool SupportsAsyncReadback();

}  // namespace hlx
