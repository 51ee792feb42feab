// KeyedGpuObjectCache: GPU sprite objects by (sprite id, variant), built the
// first time they are asked for once the sprite's file is local and its
// decoded frames are in the sprite cache, and kept least recently used first
// out, at most kBudget of them.
//
// Key: the id without a variant, else id | ((variant index + 1) << 16) in 32
// bits widened with sign; ids must fit in 16 bits for variants to stay apart,
// and variant index -1 gives the key of no variant.
//
// Ownership: the cache holds one reference to each object; drawers that keep
// an object beyond the call copy the reference, so an evicted object lives
// on in them. Objects come from a pool of kEntryPoolSlots with a heap
// fallback. The archive set, the sprite archive and the sprite cache are the
// owner's.
//
// Threads: Get on the main thread; the entry pool locks its own bookkeeping,
// and an object may be released wherever its last reference goes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cache/ArchiveSet.h"
#include "core/containers/KeyedMaps.h"
#include "core/containers/SharedRef.h"
#include "render/atlas/SpriteCache.h"
#include "render/resources/DeviceResource.h"
#include "render/textures/GlTexture.h"

namespace hlx {

struct SpriteVariant {
  int32_t index = -1;
};

// A sprite ready for the GPU: a device resource (category 1) holding the
// decoded frames and the variant. Upload puts every frame's texels into a
// texture of its own (once; main thread, outside a 2-D batch). When the
// device goes, the textures are dropped and the size cleared, so the next
// Upload makes them again from the frames.
class GpuSpriteObject : public DeviceResource {
 public:
  GpuSpriteObject(void* ownerObject, SharedRef<SpriteFrames> spriteFrames, SharedRef<SpriteVariant> spriteVariant)
      : DeviceResource(1), owner(ownerObject), frames(std::move(spriteFrames)), variant(std::move(spriteVariant)) {}
  void ReleaseGpuObjects() override {
    texture.reset();
    textures.clear();
    width = 0;
    height = 0;
  }
  void OnDeviceReset(int32_t phase) override {
    if (phase == 0) ReleaseGpuObjects();
  }

  // Makes the frames' textures unless they are there; false when the first
  // frame has no texture (no frames, no texels, or GL refused it).
  bool Upload();
  bool Uploaded() const { return texture != nullptr; }
  // The sprite has no image to draw: a set without frames, or a first frame
  // without texels.
  bool Empty() const;

  void* owner;
  SharedRef<SpriteFrames> frames;
  SharedRef<SpriteVariant> variant;
  std::shared_ptr<GlTexture> texture;                 // the first frame's
  std::vector<std::shared_ptr<GlTexture>> textures;  // every frame's; null for a frame without texels
  int32_t width = 0;   // of the first frame
  int32_t height = 0;
};

class KeyedGpuObjectCache {
 public:
  static constexpr int32_t kBudget = 64;
  static constexpr int32_t kEntryPoolSlots = 48;
  using ObjectRef = SharedRef<GpuSpriteObject>;

  KeyedGpuObjectCache(void* owner, ArchiveSet* archives, const ArchiveInfo* spriteArchive, SpriteCache* source);
  KeyedGpuObjectCache(const KeyedGpuObjectCache&) = delete;
  KeyedGpuObjectCache& operator=(const KeyedGpuObjectCache&) = delete;

  static int64_t Key(int32_t id, const SpriteVariant* variant);
  // The cached object, a new one when its data is ready, else the empty reference.
  const ObjectRef& Get(int32_t id, const SharedRef<SpriteVariant>& variant);

  uint64_t Size() const { return cache_.Size(); }
  bool Contains(int64_t key) { return cache_.Find(static_cast<uint64_t>(key)) != nullptr; }

 private:
  void* owner_;
  ArchiveSet* archives_;
  const ArchiveInfo* spriteArchive_;
  SpriteCache* source_;
  LruCache<ObjectRef, kBudget + 1, kBudget + 3> cache_;
};

}  // namespace hlx
