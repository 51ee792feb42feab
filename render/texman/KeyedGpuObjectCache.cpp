#include "render/texman/KeyedGpuObjectCache.h"

#include "core/memory/FixedPool.h"

namespace hlx {

using GpuSpriteObjectPool = FixedPool<GpuSpriteObject, KeyedGpuObjectCache::kEntryPoolSlots>;

KeyedGpuObjectCache::KeyedGpuObjectCache(void* owner, ArchiveSet* archives, const ArchiveInfo* spriteArchive,
                                         SpriteCache* source)
    : owner_(owner), archives_(archives), spriteArchive_(spriteArchive), source_(source) {
  cache_.SetBudget(true, kBudget);
}

int64_t KeyedGpuObjectCache::Key(int32_t id, const SpriteVariant* variant) {
  if (variant == nullptr) return id;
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
  if (!IsDone(archives_->FileExists(*spriteArchive_, id, kPriorityLevels[0], false))) return empty;
  SharedRef<SpriteFrames> frames = source_->Lookup(id);
  if (!frames) return empty;
  ObjectRef object = GpuSpriteObjectPool::Acquire(owner_, frames, variant);
  if (!object) return empty;
  return cache_.Insert(key, object).ref;
}

}  // namespace hlx
