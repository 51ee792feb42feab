// PagedDefinitionCache (policy 2): a store that first holds the raw bytes of
// every group of its kind and then decodes each id on its first lookup into a
// paged table.
//
// Preparation (Prepare, once per game tick until Done): once the archive's
// table is loaded it makes one state entry and one held-bytes slot per group
// (one for a fixed-group kind), counts the groups the table lacks as done, and
// once the cache manager has read the archive from its disk store
// (IsArchiveLoaded) takes each group's bytes out of the cache manager
// (RequestGroupBytes). Progress counts, per group, its id span + 1 when
// fetched and 1 when absent; the target is idCount + groupCount. A group the
// cache manager says it lacks counts as fetched with no bytes (its ids then
// fail), so the store still gets ready.
//
// Service: a lookup answers the last id stored, the id -1 (kept apart), or
// slot (id & 0xFF) of block ((id >> 8) & 0xFF) of the page of (id & 0xFFFF0000);
// a miss cuts the file out of the held group (bounds checked) and decodes it:
// a file the table does not list, a missing group or a malformed file
// answers Failed, a decoder or provider that waits answers Pending; neither
// is kept. ReleaseUnused examines 16 positions of every page and drops what
// only the store holds; Clear drops every kept definition (and the last-id
// memo) but keeps the held bytes.
//
// Ownership: the store owns its pages, its blocks (from the shared block
// pools, since lookups run on several threads), the held group bytes and the
// state map. All of it is guarded by the store's mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cache/SharedByteArray.h"
#include "core/memory/BlockAllocate.h"
#include "definitions/stores/DefinitionCache.h"
#include "definitions/stores/IdStateMap.h"

namespace hlx {

struct DefinitionBlock {
  DefinitionRef<Definition> blockSlots[256];
  uint32_t filledCount = 0;
};

struct DefinitionPage {
  DefinitionBlock* blocks[256] = {};
  uint32_t pageKey = 0;
  uint32_t sweepCursor = 0;
};

class PagedDefinitionCache final : public DefinitionCache {
 public:
  static constexpr uint32_t kPrepareLimit = 5000;
  static constexpr uint32_t kSweepPositions = 16;

  explicit PagedDefinitionCache(DefinitionProvider& provider);
  ~PagedDefinitionCache() override;

  CachePolicy Policy() const override { return CachePolicy::kPaged; }
  const AssetStatus& Prepare() override;
  void Clear() override;
  void ReleaseUnused(uint32_t age) override;
  void SetCapacity(uint32_t) override {}
  bool IsReady() override;
  uint32_t GetProgress() override;
  uint32_t GetProgressTarget() override;
  DefinitionRef<Definition> Lookup(int32_t id, const AssetStatus** status) override;
  DefinitionRef<Definition> LoadUncached(int32_t id) override;

  // Figures for tests.
  uint64_t PageCount();
  uint64_t LiveBlockCount();
  bool GroupHeld(uint32_t slot);

 private:
  // The definition of the id made from the held group bytes (mutex held).
  const AssetStatus& LoadDefinition(int32_t id, DefinitionRef<Definition>& result);
  void FetchGroup(uint32_t group, uint32_t slot);
  void FreeBlock(DefinitionPage& page, uint32_t index);
  void ReleasePages();

  uint32_t prepareState_ = 0;   // 0 not started, 1 holding groups, 2 ready
  uint32_t progressOffset_ = 0;
  uint32_t preparedCount_ = 0;
  uint32_t prepareTarget_ = 0;
  std::vector<std::unique_ptr<DefinitionPage>> pages_;
  int32_t lastLookupId_ = 0;
  DefinitionRef<Definition> lastLookup_;
  DefinitionRef<Definition> noneSlot_;  // the id -1
  std::vector<SharedByteArray> groupData_;  // by slot; empty until fetched
  std::vector<uint32_t> groupSpans_;        // by slot, from the table at the first step
  ByteBuffer decodeBuffer_;
  std::unique_ptr<IdStateMap> idStates_;
};

}  // namespace hlx
