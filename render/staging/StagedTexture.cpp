#include "render/staging/StagedTexture.h"
#include "render/staging/StagingWarmUp.h"

#include "render/textures/TextureFormat.h"

#include <GL/glew.h>

#include <cstring>

#include "render/gl/GlFunctions.h"
#include "render/gl/RenderCommand.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"

namespace hlx {
namespace {

constexpr int32_t kFenceWaitAfter = -60;            // frames past the countdown before a fence is waited for
constexpr uint64_t kFenceWaitNanoseconds = 100000000;  // at most 0.1 s per frame
constexpr uint32_t kBlockBytes = 48;                // 3 x 4 texels of RGBA8

const GpuCapabilities* Caps() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? &device->capabilities : nullptr;
}

}  // namespace

StagedTexture::StagedTexture() : DeviceResource(1, DeviceResource::Deferred{}) {}

StagedTexture::~StagedTexture() {
  ReleaseStaging();
  // The device-resource and frame-listener bases leave their registries in
  // their own destructors; GlTexture's releases the GL texture.
}

void StagedTexture::Release() {
  ReleaseStaging();
  GlTexture::Release(*this);
}

int StagedTexture::FormatForFlags(uint32_t flags) {
  const GpuCapabilities* caps = Caps();
  return FormatIdForClass(flags, caps != nullptr && caps->hasSrgbTextures, caps != nullptr && caps->canRenderR8);
}

bool StagedTexture::Allocate(int32_t w, int32_t h, int32_t levels, uint8_t generateMips, bool trilinear,
                             uint32_t flags, int32_t levelLimit) {
  // 1-2.
  const int format = FormatForFlags(flags);
  if (RenderDevice* device = RenderDevice::Get()) device->AddFrameListener(this);
  if (!Registered()) Register();
  // 3. Staged regions belong to the old storage.
  ReleaseStaging();
  // The storage of an earlier allocation goes first; it would leak otherwise.
  if (name != 0) GlTexture::Release(*this);
  // 4-5.
  TextureDesc d;
  d.width = w;
  d.height = h;
  d.format = format;
  d.levels = levels;
  d.levelLimit = levelLimit;
  d.generateMips = generateMips;
  const bool ok = AllocateLevels(d, nullptr, 0);
  ApplySamplerIfChanged(GetSamplerPreset(trilinear ? kPresetTrilinearClamp2 : kPresetPointClamp));
  return ok;
}

void StagedTexture::UpdateRegion(int32_t level, int32_t x, int32_t y, int32_t w, int32_t h, int format,
                                 const void* data, bool direct) {
  // 1. Eligibility.
  const GpuCapabilities* caps = Caps();
  const bool stagedPath = caps != nullptr && caps->usePixelBufferObjects &&
                          (caps->hasMapBufferRange || caps->hasBufferMapping) && caps->useSyncObjects;
  const bool eligible = stagedPath && w <= kMaxStagedSide && h <= kMaxStagedSide && !direct;
  // 2. An equal region waiting in a buffer is superseded.
  for (StagingBuffer& buffer : staging_) {
    for (StagingUpload& upload : buffer.uploads) {
      if (upload.level == level && upload.x == x && upload.y == y && upload.width == w && upload.height == h) {
        upload.pending = false;
      }
    }
  }
  // 3.
  if (!eligible) {
    GlTexture2D::UpdateRegion(level, x, y, w, h, format, data);
    return;
  }
  // The staging buffers the start-up warms up in its idle waits are all in
  // the pool before the first staged upload looks there.
  FinishStagingWarmUp();
  // 4-5. A buffer of this frame with room.
  const uint32_t size = ImageSize(w, h, format);
  StagingBuffer* target = nullptr;
  for (StagingBuffer& buffer : staging_) {
    if (buffer.countdown == stagingFrames && buffer.used + size <= buffer.capacity) {
      target = &buffer;
      break;
    }
  }
  // 6. A new one: small regions share 262,144 texels' worth of room.
  if (target == nullptr) {
    uint32_t capacity = size;
    const uint32_t shared = FormatBitsPerPixel(format) / 8 * 262144u;
    if (shared > size) capacity = shared;
    staging_.emplace_back();
    StagingBuffer::Init(staging_.back(), stagingFrames, capacity);
    if (staging_.back().mapped == nullptr) {
      // A buffer that cannot be mapped would upload pixels never copied into
      // it: the region goes up directly instead.
      StagingBuffer::Release(staging_.back());
      staging_.pop_back();
      GlTexture2D::UpdateRegion(level, x, y, w, h, format, data);
      return;
    }
    target = &staging_.back();
  }
  // 7-8.
  target->uploads.push_back(StagingUpload{x, y, w, h, level, true});
  if (target->mapped != nullptr && data != nullptr) std::memcpy(target->mapped + target->used, data, size);
  target->used += size;
}

void StagedTexture::UpdateBlock(int32_t x, int32_t y, const void* data, bool direct) {
  // The block is the region form with its fixed size and format; small
  // blocks share 1 MiB buffers, as the RGBA8 region sharing gives.
  static_assert(kBlockBytes == 3 * 4 * 4, "a block is 3 x 4 RGBA8 texels");
  UpdateRegion(0, x, y, 3, 4, 7, data, direct);
}

bool StagedTexture::IsReady(const StagingBuffer& buffer) const {
  const GpuCapabilities* caps = Caps();
  return buffer.countdown < 1 && caps != nullptr && caps->hasSyncObjects && buffer.fence.sync == nullptr;
}

void StagedTexture::ProcessStaging() {
  // 1. Nothing before the texture has storage.
  if (name == 0) return;
  const GpuCapabilities* caps = Caps();
  const GlFunctions& gl = Gl();
  const bool syncObjects = caps != nullptr && caps->hasSyncObjects;
  // 2. Count down, fence after the first frame, poll the fences.
  bool anyReady = false;
  for (StagingBuffer& buffer : staging_) {
    buffer.countdown -= 1;
    if (buffer.mapped != nullptr) {
      if (GlBuffer::Unmap(buffer.buffer, kGlPixelUnpackBuffer)) {
        GpuFence::Insert(buffer.fence);
      } else {
        // The contents were lost: the buffer and its regions are dropped.
        buffer.buffer.flags |= GlBuffer::kNeverRecycle;
        buffer.countdown = 0;
        PixelBuffer::ReleaseOrRecycle(buffer.buffer);
        buffer.uploads.clear();
      }
      buffer.mapped = nullptr;
    }
    if (syncObjects && buffer.fence.sync != nullptr) {
      if (!caps->useSyncObjects) {
        GpuFence::DeleteSync(buffer.fence);
      } else {
        GLint value = -1;
        GLsync sync = static_cast<GLsync>(buffer.fence.sync);
        gl.GetSynciv(sync, GL_SYNC_STATUS, 4, nullptr, &value);
        if (value == GL_SIGNALED || gl.IsSync(sync) != GL_TRUE) {
          GpuFence::DeleteSync(buffer.fence);
        } else if (buffer.countdown < kFenceWaitAfter) {
          gl.ClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, kFenceWaitNanoseconds);
        }
      }
    } else if (!syncObjects && buffer.countdown < kFenceWaitAfter) {
      gl.Finish();
    }
    anyReady = anyReady || IsReady(buffer);
  }
  // 3-4. Upload where GL calls for the texture are allowed: this client's
  // main context runs them at once on this thread.
  if (!anyReady) return;
  RenderDevice* device = RenderDevice::Get();
  RenderContext* main = device != nullptr ? device->MainContext() : nullptr;
  if (caps->vendor == kGpuVendorQualcomm && main != nullptr && main->IsDeferred() && !main->OnOwningThread()) {
    RenderCommandClosure closure;
    MakeRenderClosure(closure, [this](RenderContext&) { UploadStagedRegions(); });
    main->RunOnRenderThread(closure, false);
  } else {
    UploadStagedRegions();
  }
  // 5. The ready buffers at the front go.
  while (!staging_.empty() && IsReady(staging_.front())) {
    StagingBuffer::Release(staging_.front());
    staging_.pop_front();
  }
}

void StagedTexture::UploadStagedRegions() {
  const GlFunctions& gl = Gl();
  for (StagingBuffer& buffer : staging_) {
    if (!IsReady(buffer)) break;
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer.buffer.name);
    GLint bound = 0;
    gl.GetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &bound);
    // A buffer that did not bind drops its regions.
    if (static_cast<uint32_t>(bound) == buffer.buffer.name && bound != 0) {
      uintptr_t offset = 0;
      for (const StagingUpload& upload : buffer.uploads) {
        if (upload.pending) {
          UploadRegion(upload.level, upload.x, upload.y, upload.width, upload.height, desc.format,
                       reinterpret_cast<const void*>(offset));
        }
        offset += ImageSize(upload.width, upload.height, desc.format);
      }
      gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    buffer.uploads.clear();
  }
}

void StagedTexture::ReleaseStaging() {
  for (StagingBuffer& buffer : staging_) StagingBuffer::Release(buffer);
  staging_.clear();
}

}  // namespace hlx
