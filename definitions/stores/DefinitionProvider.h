// DefinitionProvider: the handle of one definition kind. It knows where the
// kind lives (cache manager, archive, kind key), counts the kind's ids and
// groups from the archive's table when it is made, owns the kind's store
// (made by the policy it is given), fetches the file of an id for the store
// and has the last word on a freshly decoded definition before the store
// publishes it. TypedDefinitionProvider<T> adds the kind's definition type.
//
// Counts (fixed at construction; the kinds that count themselves set them
// later through SetCounts):
//   groupCount  1 for a fixed-group kind, highest group id + 1 for a split one;
//   idCount     the sum of the groups' id spans (a span is the group's file
//               count plus the ids its file list skips, that is its highest
//               file id + 1);
//   idBound     one past the largest id the archive can hold for the kind,
//               (L << shift) + span(L); walks over every id use it, since for
//               a split kind with short groups idCount is smaller.
//
// Ownership: the provider owns its store; the cache manager, archive and kind
// key are program-wide and only pointed at. Definitions point back at their
// provider without owning it, each with a share of its ProviderUse; the
// manager keeps a retired provider until no definition of its set holds a
// share (see DefinitionManager).
//
// Threads: the counts and addresses never change after construction, so
// SplitId and the counts may be used from any thread a store's lookups run
// on. The forwarding operations lock in the store.
#pragma once

#include <cstdint>
#include <memory>

#include "cache/CacheManager.h"
#include "definitions/Definition.h"
#include "definitions/bulk/DefinitionPool.h"
#include "definitions/stores/DefinitionCache.h"

namespace hlx {

class DefinitionManager;

// The id span of a group: 0 past the table's count array, else the file
// count plus the ids the group's file list skips.
uint32_t GroupIdSpan(const ReferenceTable& table, uint32_t group);

class DefinitionProvider {
 public:
  // Counts from the archive's table (kinds 27 and 28 count themselves) and
  // makes the store of the policy; kNone (or any other value) leaves none.
  DefinitionProvider(CachePolicy policy, CacheManager* cacheManager, const ArchiveInfo* archive,
                     const DefinitionKindKey* key, uint32_t capacity);
  virtual ~DefinitionProvider();
  DefinitionProvider(const DefinitionProvider&) = delete;
  DefinitionProvider& operator=(const DefinitionProvider&) = delete;

  // Forwarded to the store (nothing, Done, 0 or true without a store).
  virtual void SetCapacity(uint32_t entries);
  virtual const AssetStatus& Prepare();
  virtual void Clear();
  // The manager retired the provider: Clear, and the store drops also what it
  // keeps for good, so that only definitions held elsewhere keep a share.
  void Retire();
  // Whether a definition this provider made may still be alive anywhere.
  bool HasLiveDefinitions() const { return !use_ || use_.UseCount() > 1; }
  // The share each definition of the provider takes (see ProviderUse).
  const SharedRef<ProviderUse>& Use() const { return use_; }
  virtual void ReleaseUnused(uint32_t age);
  virtual bool IsReady();
  virtual uint32_t GetProgress();
  uint32_t GetProgressTarget();

  // Fetches the file of a definition id from the cache manager.
  virtual const AssetStatus& SplitId(SharedByteArray& output, const ArchiveInfo& archive, int32_t id,
                                     const PriorityLevel& level, bool urgent);
  // The last word on a freshly decoded definition; the plain provider accepts.
  virtual const AssetStatus& AcceptLoaded(const DefinitionRef<Definition>& definition);
  // Called by a preloaded table once every id is dealt with.
  virtual void OnAllLoaded() {}
  // The manager, for the kinds whose definitions look other kinds up
  // while they decode or answer; null for the others.
  virtual DefinitionManager* Manager() const { return nullptr; }
  // A new, undecoded definition of the kind's type.
  virtual DefinitionRef<Definition> MakeDefinition(int32_t id) = 0;

  uint32_t GroupOfId(int32_t id) const {
    const uint32_t u = static_cast<uint32_t>(id);
    return key_->shift != 0 ? u >> key_->shift : key_->index;
  }
  uint32_t FileOfId(int32_t id) const {
    const uint32_t u = static_cast<uint32_t>(id);
    return key_->shift != 0 ? u & ((1u << key_->shift) - 1) : u;
  }
  // The store's slot of a group: the group itself for a split kind with
  // more than one group, else 0.
  uint32_t SlotOfGroup(uint32_t group) const { return key_->shift != 0 && groupCount_ > 1 ? group : 0; }

  CacheManager* GetCacheManager() const { return cacheManager_; }
  const ArchiveInfo* Archive() const { return archive_; }
  const DefinitionKindKey& Key() const { return *key_; }
  uint32_t IdCount() const { return idCount_; }
  uint32_t IdBound() const { return idBound_; }
  uint32_t GroupCount() const { return groupCount_; }
  DefinitionCache* Store() const { return store_.get(); }
  // The request level of the kind's file requests: the archive's own, else 3.
  const PriorityLevel& RequestLevel() const { return archive_->EffectivePriority(); }

 protected:
  // For the kinds that count their ids themselves (before their store prepares).
  void SetCounts(uint32_t idCount, uint32_t idBound, uint32_t groupCount);

 private:
  void Count();

  CacheManager* cacheManager_;
  const ArchiveInfo* archive_;
  const DefinitionKindKey* key_;
  uint32_t idCount_ = 0;
  uint32_t idBound_ = 0;
  uint32_t groupCount_ = 1;
  std::unique_ptr<DefinitionCache> store_;
  SharedRef<ProviderUse> use_ = MakeShared<ProviderUse>();  // empty only without memory: never freed then
};

// The provider of one definition type T (T has a constructor (provider, id)
// and a kPoolSlots constant, see MakePooledDefinition).
template <typename T>
class TypedDefinitionProvider : public DefinitionProvider {
 public:
  using DefinitionProvider::DefinitionProvider;

  DefinitionRef<Definition> MakeDefinition(int32_t id) override {
    return DefinitionRef<Definition>(MakePooledDefinition<T>(this, id));
  }
  // The store's lookup, typed.
  DefinitionRef<T> Lookup(int32_t id, const AssetStatus** status = nullptr) {
    DefinitionCache* store = Store();
    if (store == nullptr) {
      if (status != nullptr) *status = &kAssetFailed;
      return DefinitionRef<T>();
    }
    return StaticRefCast<T>(store->Lookup(id, status));
  }
  DefinitionRef<T> LoadUncached(int32_t id) {
    DefinitionCache* store = Store();
    return store != nullptr ? StaticRefCast<T>(store->LoadUncached(id)) : DefinitionRef<T>();
  }
};

// A typed provider that knows the manager (tasks, bit fields, goals, items:
// their definitions reach other kinds through it). The manager outlives it.
template <typename T>
class ManagedDefinitionProvider : public TypedDefinitionProvider<T> {
 public:
  ManagedDefinitionProvider(DefinitionManager& manager, CachePolicy policy, CacheManager* cacheManager,
                            const ArchiveInfo* archive, const DefinitionKindKey* key, uint32_t capacity)
      : TypedDefinitionProvider<T>(policy, cacheManager, archive, key, capacity), manager_(&manager) {}
  DefinitionManager* Manager() const override { return manager_; }

 private:
  DefinitionManager* manager_;
};

}  // namespace hlx
