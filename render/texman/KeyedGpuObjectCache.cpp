/*
 * Hands out GPU sprite objects by key and makes their textures on request. Get answers from the
 * cache or, when the file and its decoded frames are ready, builds an object and inserts it; it
 * makes no textures itself. Upload does that later from the frames the object holds. A request
 * that comes too early caches nothing, so asking again later can succeed.
 */
#include "render/texman/KeyedGpuObjectCache.h"

#include "core/memory/FixedPool.h"

namespace hlx {

namespace {

// One RGBA8 level, linear filtering clamped; null when GL refused it.
std::shared_ptr<GlTexture> FrameTexture(const SpriteFrameTexture& frame) {
  // Zero and negative sizes must go first, as the casts below would turn a negative one into a
  // huge count.
  if (frame.width <= 0 || frame.height <= 0) return nullptr;
  const uint64_t texels = uint64_t(frame.width) * uint64_t(frame.height);
  if (frame.pixels.size() < texels) return nullptr;
  auto texture = std::make_shared<GlTexture2D>();
  TextureDesc desc;
  desc.width = frame.width;
  desc.height = frame.height;
  desc.format = 7;  // RGBA8
  desc.levels = 1;
  MipLevelData level{frame.pixels.data(), texels * 4, 0};
  if (!texture->AllocateLevels(desc, &level, texels * 4)) return nullptr;
  return texture;
}

}  // namespace

// Applies the same tests to the first frame as FrameTexture does.
bool GpuSpriteObject::Empty() const {
  if (!frames || frames->frames.empty()) return true;
  const SpriteFrameTexture& first = frames->frames[0];
  return first.width <= 0 || first.height <= 0 ||
         first.pixels.size() < uint64_t(first.width) * uint64_t(first.height);
}

bool GpuSpriteObject::Upload() {
  if (texture) return true;
  if (Empty()) return false;
  textures.clear();
  textures.reserve(frames->frames.size());
  // A frame that yields no texture still gets a null slot, so indices in `textures` match those in
  // `frames`.
  for (const SpriteFrameTexture& frame : frames->frames) textures.push_back(FrameTexture(frame));
  texture = textures[0];
  if (!texture) {
    // Without the first frame's texture the others are dropped too, and a later call starts over.
    textures.clear();
    return false;
  }
  width = frames->frames[0].width;
  height = frames->frames[0].height;
  return true;
}

using GpuSpriteObjectPool = FixedPool<GpuSpriteObject, KeyedGpuObjectCache::kEntryPoolSlots>;

KeyedGpuObjectCache::KeyedGpuObjectCache(void* owner, ArchiveSet* archives, const ArchiveInfo* spriteArchive,
                                         SpriteCache* source)
    : owner_(owner), archives_(archives), spriteArchive_(spriteArchive), source_(source) {
  cache_.SetBudget(true, kBudget);
}

int64_t KeyedGpuObjectCache::Key(int32_t id, const SpriteVariant* variant) {
  if (variant == nullptr) return id;
  // Id 5 with variant index 2 gives 5 | (3 << 16) = 196613.
  const uint32_t key = static_cast<uint32_t>(id) | (static_cast<uint32_t>(variant->index + 1) << 16);
  return static_cast<int32_t>(key);
}

const KeyedGpuObjectCache::ObjectRef& KeyedGpuObjectCache::Get(int32_t id, const SharedRef<SpriteVariant>& variant) {
  static const ObjectRef empty;
  const auto key = static_cast<uint64_t>(Key(id, variant.get()));
  if (auto* entry = cache_.Find(key)) {
    if (entry->ref) {
      cache_.Touch(*entry);
      return entry->ref;
    }
  }
  if (archives_ == nullptr || spriteArchive_ == nullptr || source_ == nullptr) return empty;
  // The sprite cache is asked only once the file is reported done.
  if (!IsDone(archives_->FileExists(*spriteArchive_, id, kPriorityLevels[0], false))) return empty;
  SharedRef<SpriteFrames> frames = source_->Lookup(id);
  if (!frames) return empty;
  ObjectRef object = GpuSpriteObjectPool::Acquire(owner_, frames, variant);
  if (!object) return empty;
  return cache_.Insert(key, object).ref;
}

}  // namespace hlx
