// PreloadedDefinitionTable (policy 3): one slot per id of the kind, every id
// decoded before the table counts as ready; a lookup is an index.
//
// Prepare (its load-all, once per game tick on the main thread until Done):
// once the archive's table is loaded, a presence pass marks the ids whose
// file the table lists and counts the others as done; then every call walks
// the ids 0 to idBound - 1, fetching and decoding each id that is due. A file
// still on its way backs off (IdStateMap) and is asked for again later; a
// file the cache manager lacks or that does not decode counts as done with an
// empty slot (reported once), so that one bad file cannot keep the client
// from starting; a decoder or provider that waits for something else ends
// the call with Pending and the id is tried again at the next. When every id
// is done the provider's OnAllLoaded runs (lookups from it answer the filled
// slots with Pending), then the table is ready. Nothing is evicted, cleared
// or reloaded afterwards, until the provider is retired.
//
// Lookup: before the presence pass Pending and empty; while loading Pending
// and the slot; once ready Done and the slot (empty for an absent id); an id
// outside the slots Failed and empty.
//
// The table owns its slots (one reference each) and the state map; the
// store's mutex guards both.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "definitions/stores/DefinitionCache.h"
#include "definitions/stores/IdStateMap.h"

namespace hlx {

class PreloadedDefinitionTable final : public DefinitionCache {
 public:
  static constexpr uint32_t kPrepareLimit = 50;

  explicit PreloadedDefinitionTable(DefinitionProvider& provider) : DefinitionCache(provider) {}

  CachePolicy Policy() const override { return CachePolicy::kPreloaded; }
  const AssetStatus& Prepare() override { return LoadAll(); }
  const AssetStatus& LoadAll();
  void Clear() override {}
  // Empties every slot and ends the loading: lookups then answer Failed, as
  // for an id outside the table.
  void Retire() override;
  void ReleaseUnused(uint32_t) override {}
  void SetCapacity(uint32_t) override {}
  bool IsReady() override;
  uint32_t GetProgress() override;
  uint32_t GetProgressTarget() override;
  DefinitionRef<Definition> Lookup(int32_t id, const AssetStatus** status) override;
  DefinitionRef<Definition> LoadUncached(int32_t) override { return DefinitionRef<Definition>(); }

 private:
  uint32_t prepareState_ = 0;  // 0 new, 1 presence marked, 2 ready
  uint32_t prepareLimit_ = kPrepareLimit;
  uint32_t progressOffset_ = 0;
  uint32_t preparedCount_ = 0;
  uint32_t prepareTarget_ = 0;
  std::vector<DefinitionRef<Definition>> definitionSlots_;
  std::unique_ptr<IdStateMap> idStates_;
};

}  // namespace hlx
