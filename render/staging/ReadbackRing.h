// ReadbackRing: a ring of slots through which rendered pixels come back to
// the CPU some frames after they were drawn, so that reading never waits for
// the frame just submitted.
//
// Each frame renders into GetRenderSlot; ReadImage copies it into the write
// slot's pixel-pack buffer (when the device has pixel buffer objects with
// mapping; then every slot shares one framebuffer), sets the write slot's
// countdown (60 with a fence, 4 without sync objects) and advances both the
// read and the write index (a ring of N starts at read 1, write 0; of one
// slot at 0, 0). Tick, once per frame, counts each slot down and sets it to
// 3 once its fence has signalled. Read turns the read slot into a
// ReadbackImage: the slot's mapped pack buffer (the caller unmaps it with
// UnmapRead), or, without pixel buffer objects, a synchronous glReadPixels
// of the slot's own framebuffer into the CPU buffer. Read changes no field;
// callers read only a slot whose countdown is below 1. A format id outside
// 1 .. 32 gives a byte size of 0 and reserves no buffer space.
//
// The object owns its pack buffers, fences and CPU buffer, and its render
// targets unless it was given a pool: then each slot's target is taken from
// the pool under the ring's name followed by the slot index (QueryOcclusion0,
// QueryOcclusion1, ...; the bare index for an empty name) and given back
// when the ring lets its targets go. It is a device resource (category 3)
// and a frame listener. Main thread only, with the main context current.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/resources/DeviceResource.h"
#include "render/resources/GpuBuffer.h"

namespace hlx {

class GlobalRTManager;
class ReadbackRing;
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
  ReadbackRing* source = nullptr;
};

class ReadbackRing : public DeviceResource, public FrameListener {
 public:
  ReadbackRing(int32_t slotCount, int32_t width, int32_t height, int32_t format);
  // Slot targets from `pool` (which outlives the ring) named after `name`.
  ReadbackRing(int32_t slotCount, int32_t width, int32_t height, int32_t format, GlobalRTManager* pool,
               std::string name);
  ~ReadbackRing() override;

  // The framebuffer the next frame renders into.
  RenderTarget* GetRenderSlot();
  // On the render thread after the slot was rendered: copy, fence, advance.
  void ReadImage();
  // Once per frame: countdowns go down, signalled fences reset their slot.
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
  std::vector<int32_t> countdowns;  // per slot: frames until its copy may be read
  GlobalRTManager* targetPool = nullptr;
  std::string targetName;

 private:
  void Create();
  void Destroy();
  void ResetSlot(size_t slot);
};

// Whether depth read-backs through pixel-pack buffers are available.
bool SupportsAsyncReadback();

}  // namespace hlx
