/*
 * Moves rendered pixels to the CPU through a ring of slots, so a read can take an older image
 * while newer ones are still being produced. A frame is drawn into GetRenderSlot, ReadImage copies
 * and fences it and moves both slot indices on, and Tick lowers the countdowns that tell when a
 * slot is ready. Read then exposes the read slot, and UnmapRead ends a mapped read. Device
 * capabilities choose between mapped textures, pack buffers and a synchronous read, and every
 * method has to make the same choice.
 */
#include "render/staging/ReadbackRing.h"

#include <GL/glew.h>

#include <cstdint>
#include <utility>

#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/passes/RenderPassBase.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"

namespace hlx {
namespace {

constexpr uint32_t kStreamRead = 0x88E1;
constexpr uint32_t kDynamicRead = 0x88E9;
// Starting value for a fenced slot. Tick lowers it even while the fence is unsignalled, so a slot
// that never signals still reaches 0 after 60 ticks.
constexpr int32_t kCountdownWithFence = 60;
constexpr int32_t kCountdownWithoutFence = 4;
constexpr int32_t kCountdownAfterSignal = 3;

const GpuCapabilities* Caps() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? &device->capabilities : nullptr;
}

// Pack buffers are useful here only if one of the two mapping calls exists; otherwise Read falls
// back to reading the framebuffer.
bool MapsBuffers(const GpuCapabilities& caps) {
  return caps.hasPixelBufferObjects && (caps.hasMapBufferRange || caps.hasBufferMapping);
}

// One framebuffer for every slot when the slots copy into pack buffers.
bool SharedFramebuffer(const GpuCapabilities& caps) {
  return caps.hasPixelBufferObjects && !caps.hasIntelMapTexture;
}

}  // namespace

bool ReadbackRing::ReadsMappedBuffer() {
  const GpuCapabilities* caps = Caps();
  return caps != nullptr && !caps->hasIntelMapTexture && MapsBuffers(*caps);
}

ReadbackRing::ReadbackRing(int32_t slots, int32_t w, int32_t h, int32_t textureFormat)
    : ReadbackRing(slots, w, h, textureFormat, nullptr, std::string()) {}

ReadbackRing::ReadbackRing(int32_t slots, int32_t w, int32_t h, int32_t textureFormat, GlobalRTManager* pool,
                           std::string name)
    : DeviceResource(3),
      format(textureFormat),
      slotCount(slots > 0 ? slots : 1),
      width(w),
      height(h),
      targetPool(pool),
      targetName(std::move(name)) {
  // The product is taken in 64 bits: 256 x 128 at 32 bits gives 131072 bytes, while 32768 x 32768
  // at 32 bits gives 4294967296, which exceeds INT32_MAX and becomes 0. Create treats a size of 0
  // as nothing to make.
  const int64_t bytes = w > 0 && h > 0 ? static_cast<int64_t>(w) * h * (TextureFormatBits(textureFormat) / 8) : 0;
  byteSize = bytes <= INT32_MAX ? static_cast<int32_t>(bytes) : 0;
  // The read slot runs one ahead of the write slot, which starts at 0, so it is the next to be
  // overwritten after the current one. With three slots the pair goes (1, 0), (2, 1), (0, 2). A
  // single slot serves both roles.
  readSlot = slotCount > 1 ? 1 : 0;
  if (RenderDevice* device = RenderDevice::Get()) device->AddFrameListener(this);
  Create();
}

ReadbackRing::~ReadbackRing() { Destroy(); }

// Runs from the constructor and again after a device reset. It sizes all per-slot arrays anew but
// leaves readSlot and writeSlot where they were.
void ReadbackRing::Create() {
  const GpuCapabilities* caps = Caps();
  if (caps == nullptr) return;
  // A format id outside 1 .. 32 has no size: nothing is made for it (GL
  // would reject a texture or buffer of it).
  created = byteSize > 0;
  // Slots that copy into pack buffers can render into one target in turn; otherwise each slot's
  // pixels stay in a target of its own until they are read.
  const int32_t targets = !created ? 0 : SharedFramebuffer(*caps) ? 1 : slotCount;
  framebuffers.clear();
  for (int32_t i = 0; i < targets; ++i) {
    if (targetPool != nullptr) {
      TextureDesc colour;
      colour.width = width;
      colour.height = height;
      colour.format = format;
      const std::string name = OcclusionTargetName(targetName, static_cast<size_t>(i));
      std::shared_ptr<RenderTarget> target = targetPool->CreateNamedRenderTarget(
          name.c_str(), GL_TEXTURE_2D, &colour, 1, TextureDesc{}, RenderTargetFlags::kKeepContents);
      created = target != nullptr && created;
      if (target) framebuffers.push_back(std::move(target));
      continue;
    }
    auto target = std::make_shared<RenderTarget>();
    // The call stands before "&& created" so that it still runs after an earlier failure; one
    // failure keeps created false to the end.
    created =
        RenderTarget::CreateRenderTarget(*target, width, height, format, 0, 0, 0, RenderTargetFlags::kKeepContents) &&
        created;
    framebuffers.push_back(std::move(target));
  }
  cpuBuffer.assign(static_cast<size_t>(byteSize > 0 ? byteSize : 0), 0);
  mappedTextures.assign(static_cast<size_t>(slotCount), nullptr);
  fences.assign(static_cast<size_t>(slotCount), GpuFence{});
  countdowns.assign(static_cast<size_t>(slotCount), 0);
  GpuBufferArray::Resize(packBuffers, created && MapsBuffers(*caps) ? static_cast<uint64_t>(slotCount) : 0);
  for (GpuBuffer& buffer : packBuffers.records) {
    created = GpuBuffer::Create(buffer, kGlPixelPackBuffer, kStreamRead, kDynamicRead, static_cast<uint32_t>(byteSize),
                                GpuBuffer::kNotTracked, nullptr) &&
              created;
  }
}

void ReadbackRing::Destroy() {
  // Buffers still mapped from a Read are unmapped before Resize drops them.
  for (GpuBuffer& buffer : packBuffers.records) {
    if (buffer.mapped) GpuBuffer::Unmap(buffer, kGlPixelPackBuffer);
  }
  GpuBufferArray::Resize(packBuffers, 0);
  for (GpuFence& fence : fences) GpuFence::Delete(fence);
  for (auto& target : framebuffers) {
    // The pool's targets go back to it; it deletes them when they age out.
    if (targetPool != nullptr) {
      targetPool->Release(target);
    } else if (target) {
      target->ReleaseGpuObjects();
    }
  }
  framebuffers.clear();
  created = false;
}

void ReadbackRing::ReleaseGpuObjects() { Destroy(); }

// Phase 0 has to come before phase 1, since Create replaces the fence records that Destroy still
// has to delete.
void ReadbackRing::OnDeviceReset(int32_t phase) {
  if (phase == 0) Destroy();
  if (phase == 1) Create();
}

// The result changes with writeSlot unless one framebuffer is shared, so it has to be fetched
// again after each ReadImage. It is null after Destroy.
RenderTarget* ReadbackRing::GetRenderSlot() {
  if (framebuffers.empty()) return nullptr;
  const GpuCapabilities* caps = Caps();
  const bool shared = caps != nullptr && SharedFramebuffer(*caps);
  const size_t index = shared ? 0 : static_cast<size_t>(writeSlot);
  return index < framebuffers.size() ? framebuffers[index].get() : nullptr;
}

void ReadbackRing::ReadImage() {
  const GpuCapabilities* caps = Caps();
  if (caps == nullptr) return;
  const GlFunctions& gl = Gl();
  const size_t slot = static_cast<size_t>(writeSlot);
  if (!caps->hasIntelMapTexture) {
    RenderTarget* source = GetRenderSlot();
    if (MapsBuffers(*caps) && source != nullptr && !source->colourTextures.empty() &&
        slot < packBuffers.records.size()) {
      const TextureFormatInfo& info = TextureFormatTable(format);
      gl.BindBuffer(GL_PIXEL_PACK_BUFFER, packBuffers.records[slot].name);
      gl.BindTexture(GL_TEXTURE_2D, source->colourTextures.front()->name);
      // With a pack buffer bound, the null pointer means offset 0 in that buffer, so the copy goes
      // there and not to client memory.
      gl.GetTexImage(GL_TEXTURE_2D, 0, info.format, info.type, nullptr);
      RestoreBoundTexture();
      // A pack buffer left bound would make a later ReadPixels treat its client pointer as a
      // buffer offset.
      gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    if (caps->hasSyncObjects) {
      // The slot's previous fence goes first, so a reused slot tracks only its newest copy.
      GpuFence::Delete(fences[slot]);
      GpuFence::Insert(fences[slot]);
      countdowns[slot] = kCountdownWithFence;
    } else {
      countdowns[slot] = kCountdownWithoutFence;
    }
  }
  // Both indices move together, which keeps their distance of one slot.
  readSlot = (readSlot + 1) % slotCount;
  writeSlot = (writeSlot + 1) % slotCount;
}

void ReadbackRing::ResetSlot(size_t slot) {
  const GpuCapabilities* caps = Caps();
  countdowns[slot] = caps != nullptr && caps->hasIntelMapTexture ? -1 : kCountdownAfterSignal;
  if (caps != nullptr && caps->hasSyncObjects) GpuFence::DeleteSync(fences[slot]);
}

void ReadbackRing::Tick() {
  const GpuCapabilities* caps = Caps();
  if (caps == nullptr) return;
  const GlFunctions& gl = Gl();
  for (size_t i = 0; i < countdowns.size(); ++i) {
    GpuFence& fence = fences[i];
    if (!caps->hasSyncObjects && !caps->useSyncObjects) {
      ResetSlot(i);
      continue;
    }
    // Without a sync object the slot just counts down: from 3 it reaches 0 in three ticks, and it
    // goes on below zero until the slot is reused.
    if (fence.sync == nullptr) {
      countdowns[i] -= 1;
      continue;
    }
    if (!caps->useSyncObjects) {
      ResetSlot(i);
      continue;
    }
    // Starts at -1 so that a query that writes nothing is not taken for a signal. A handle that is
    // no longer a sync object also resets the slot, as it could never signal.
    GLint value = -1;
    GLsync sync = static_cast<GLsync>(fence.sync);
    gl.GetSynciv(sync, GL_SYNC_STATUS, 4, nullptr, &value);
    if (value == GL_SIGNALED || gl.IsSync(sync) != GL_TRUE) {
      ResetSlot(i);
    } else {
      countdowns[i] -= 1;
    }
  }
}

// Reads whatever the slot holds without looking at its countdown; the caller has to check that
// first. The shape is filled in before any early return, so null data is the sign of failure.
void ReadbackRing::Read(ReadbackImage& image) {
  // 1-2. The image's shape from the object.
  image = ReadbackImage{};
  image.format = format;
  image.width = width;
  image.height = height;
  image.byteSize = byteSize;
  image.source = this;
  const uint32_t bits = FormatBitsPerPixel(format);
  // At 32 bits per pixel a width of 256 gives a pitch of 1024 bytes.
  image.rowPitch = bits != 0 ? width * static_cast<int32_t>(bits / 8) : 0;
  image.secondPitch = image.rowPitch;
  const GpuCapabilities* caps = Caps();
  RenderDevice* device = RenderDevice::Get();
  RenderContext* context = device != nullptr ? device->GetThreadRenderContext() : nullptr;
  if (context == nullptr && device != nullptr) context = device->MainContext();
  if (caps == nullptr || context == nullptr) return;
  const size_t slot = static_cast<size_t>(readSlot);
  // 3. Texture mapping: the slot's own address.
  if (caps->hasIntelMapTexture) {
    image.data = slot < mappedTextures.size() ? mappedTextures[slot] : nullptr;
    return;
  }
  // 4. The slot's pack buffer, left mapped for the caller.
  if (MapsBuffers(*caps)) {
    if (slot >= packBuffers.records.size()) return;
    MappedRange range;
    GpuBuffer::Map(range, packBuffers.records[slot], kGlPixelPackBuffer, kStreamRead, kDynamicRead, 0, 0, 0);
    image.data = static_cast<const uint8_t*>(range.data);
    return;
  }
  // 5-6. A synchronous read of the slot's framebuffer.
  const size_t entry = caps->hasPixelBufferObjects ? 0 : slot;
  if (entry >= framebuffers.size() || cpuBuffer.empty()) return;
  RenderTarget* previous = context->cache.currentRenderTarget;
  context->SetFramebuffer(framebuffers[entry].get());
  const TextureFormatInfo& info = TextureFormatTable(format);
  Gl().ReadPixels(0, 0, width, height, info.format, info.type, cpuBuffer.data());
  // Puts the caller's render target back, as the read had to switch framebuffers.
  context->SetFramebuffer(previous);
  image.data = cpuBuffer.data();
}

// Works on the current readSlot, so it has to be called before ReadImage moves that index on.
void ReadbackRing::UnmapRead() {
  if (!ReadsMappedBuffer()) return;
  const size_t slot = static_cast<size_t>(readSlot);
  if (slot < packBuffers.records.size()) GpuBuffer::Unmap(packBuffers.records[slot], kGlPixelPackBuffer);
}

bool SupportsAsyncReadback() {
  const GpuCapabilities* caps = Caps();
  if (caps == nullptr || caps->shaderLevel <= 2) return false;
  if (caps->hasDepthTextures && caps->hasPixelBufferObjects) return caps->hasMapBufferRange || caps->hasIntelMapTexture;
  return false;
}

}  // namespace hlx
