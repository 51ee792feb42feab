// StagedTexture: a 2-D texture that takes many small region updates while
// it is in use without stalling the GPU.
//
// A region is copied into a mapped pixel-unpack buffer (a StagingBuffer)
// instead of being uploaded. At the end of each frame the buffers are
// counted down; a buffer is unmapped and fenced after its first frame, and
// its regions are copied into the texture once it has aged `stagingFrames`
// frames and its fence has signalled: a region reaches the texture four
// frames after it was staged at the earliest. Regions wider or taller than
// 1,024 texels, direct updates, devices without pixel buffers, mapping or
// sync objects, and buffers that cannot be mapped take the direct upload.
// A later region with the same level, position and size supersedes an
// earlier one still waiting.
//
// The texture owns its staging buffers. It is a frame listener (its frame
// step) and a device resource of category 1 (a device loss drops the staging
// buffers with their regions; the owner uploads again). The staging list is
// touched without a lock: the owner stages and runs frames on one thread.
#pragma once

#include <cstdint>
#include <list>

#include "render/resources/DeviceResource.h"
#include "render/staging/StagingBuffer.h"
#include "render/textures/GlTexture.h"

namespace hlx {

class StagedTexture : public GlTexture2D, public FrameListener, public DeviceResource {
 public:
  static constexpr int32_t kMaxStagedSide = 1024;

  StagedTexture();
  ~StagedTexture() override;

  // The staging buffers first, then the GL texture.
  void Release() override;
  void UpdateRegion(int32_t level, int32_t x, int32_t y, int32_t width, int32_t height, int format,
                    const void* data) override {
    UpdateRegion(level, x, y, width, height, format, data, false);
  }
  // Stages the region, or uploads it at once (see the header block).
  void UpdateRegion(int32_t level, int32_t x, int32_t y, int32_t width, int32_t height, int format, const void* data,
                    bool direct);
  // A 3 x 4 block of RGBA8 texels (48 bytes) at level 0.
  void UpdateBlock(int32_t x, int32_t y, const void* data, bool direct);

  // (Re)allocates the texture with the format chosen by the upload flags and
  // registers the frame listener and the device resource.
  bool Allocate(int32_t width, int32_t height, int32_t levels, uint8_t generateMips, bool trilinear, uint32_t flags,
                int32_t levelLimit);
  // The format the upload flags choose on this device.
  static int FormatForFlags(uint32_t flags);

  // The frame step: count down, unmap and fence, poll fences, upload and
  // release the ready buffers.
  void ProcessStaging();
  // Copies the regions of the ready buffers at the front into the texture.
  void UploadStagedRegions();
  void ReleaseStaging();

  void OnFrameEnd() override { ProcessStaging(); }
  void ReleaseGpuObjects() override { ReleaseStaging(); }
  void OnDeviceReset(int32_t phase) override {
    if (phase == 0) ReleaseStaging();
  }

  int32_t stagingFrames = 4;
  const std::list<StagingBuffer>& Staging() const { return staging_; }

 private:
  bool IsReady(const StagingBuffer& buffer) const;

  std::list<StagingBuffer> staging_;  // oldest first
};

}  // namespace hlx
