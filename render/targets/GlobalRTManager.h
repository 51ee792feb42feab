// GlobalRTManager: the renderer's pool of named render targets.
//
// Passes ask for a target by name and description, draw into it and give it
// back. A given-back target stays in the pool and is handed to the next
// request with the same description (texture target, colour and depth
// descriptions, count, flags), whatever name that request uses; the name is
// only the last request's. Targets only the pool holds age by one per
// Sweep(false) and go at the fifth; Sweep(true), a release of GPU objects and a
// device reset evict them at once. Evicted targets are kept for the frame
// being recorded, so commands already recorded for them still run. Targets
// held elsewhere across a device reset stay in the pool: their old GL names
// are dropped undeleted and the same objects are built again, empty, on the
// new context, so holders keep drawing into live targets.
//
// The pool holds one reference per entry; callers hold the others. It has
// room for 128 entries; with all of them held elsewhere a request gets an
// empty reference. Main thread only (no lock); only the creation body runs
// where GL calls are allowed, while the main thread waits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/resources/DeviceResource.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"

namespace hlx {


class GlobalRTManager : public DeviceResource {
 public:
  static constexpr size_t kReservedEntries = 128;

  struct Entry {
    std::shared_ptr<RenderTarget> reference;
    int32_t age = 0;
    std::string name;  // of the last request served
    uint32_t target = 0x0DE1;  // GL texture target of the colour textures
    TextureDesc colourDesc;
    int32_t count = 0;
    TextureDesc depthDesc;
    RenderTargetFlags flags = RenderTargetFlags::kDiscardContents;
  };

  GlobalRTManager();
  ~GlobalRTManager() override;

  // A pooled target for the description (only colourDescs[0] is read);
  // empty when the pool is full of targets in use or the creation failed.
  std::shared_ptr<RenderTarget> CreateNamedRenderTarget(const char* name, uint32_t target,
                                                        const TextureDesc* colourDescs, int32_t count,
                                                        const TextureDesc& depthDesc, RenderTargetFlags flags);
  // Gives a target back and clears the caller's reference (a target the pool
  // does not know is left with the caller).
  void Release(std::shared_ptr<RenderTarget>& reference);
  // Evicts free entries: all, or those idle for maxAge (the others age).
  void Sweep(bool all);

  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override;

  const std::vector<Entry>& Entries() const { return entries_; }
  int32_t maxAge = 4;
  const std::string name = "GlobalRTManager";

 private:
  void Evict(size_t index);
  void DestroyAll();
  // Builds the GL objects of a target with the entry's key on the render
  // thread while this thread waits; false when that failed or cannot run.
  bool Build(RenderTarget& created, const Entry& key);

  std::vector<Entry> entries_;
};

// Whether a pooled target may be handed out: held by the pool alone, or by
// the pool and the frame being recorded.
bool IsRenderTargetFree(const std::shared_ptr<RenderTarget>& reference);

}  // namespace hlx
