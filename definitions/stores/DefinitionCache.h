// DefinitionCache: the store of one definition kind, behind one interface with
// three policies (CachePolicy):
//   1 LruDefinitionCache       decodes on a miss from a file request, keeps at
//                              most its capacity, least recently used out first;
//   2 PagedDefinitionCache     first holds the raw bytes of every group of the
//                              kind, then decodes each id on its first lookup
//                              into a paged table;
//   3 PreloadedDefinitionTable decodes every id before it is ready; a lookup
//                              is an index.
//
// Ownership: the provider owns its store; the store holds one reference per
// kept definition; every other holder holds its own. A definition lives on
// after its store forgets it for as long as somebody holds it.
//
// Threads: asset workers look definitions up while the main thread prepares,
// sweeps and clears, so every operation takes the store's recursive mutex
// (recursive because a load may look other ids of the same store up: item
// templates, a key index built from the table). Lookup answers a copy of the
// reference, taken under that mutex, never an address into the store. A
// nested lookup of an id whose load is under way on the same thread answers
// Pending, so that definitions referring to each other cannot recurse
// without end.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "cache/CacheTokens.h"
#include "definitions/Definition.h"

namespace hlx {

class DefinitionProvider;

enum class CachePolicy : int32_t {
  kNone = 0,
  kLru = 1,
  kPaged = 2,
  kPreloaded = 3,
};

// A kind's slot in the manager's tables and the split of its ids: with shift
// 0 every id is file `id` of group `index`; otherwise group = id >> shift and
// file = id & ((1 << shift) - 1).
struct DefinitionKindKey {
  uint32_t index;
  uint32_t shift;
};

class DefinitionCache {
 public:
  explicit DefinitionCache(DefinitionProvider& provider) : provider_(provider) {}
  virtual ~DefinitionCache() = default;
  DefinitionCache(const DefinitionCache&) = delete;
  DefinitionCache& operator=(const DefinitionCache&) = delete;

  virtual CachePolicy Policy() const = 0;
  // One resumable step of the preparation: Done once ready.
  virtual const AssetStatus& Prepare() = 0;
  // Drops every kept definition; the preparation stays as it is.
  virtual void Clear() = 0;
  // The provider was retired: drops every definition the store holds, also
  // those it keeps for good otherwise (a preloaded table's slots). A lookup
  // from a definition that outlives the retirement may still come.
  virtual void Retire() { Clear(); }
  // One release sweep of definitions nobody else holds.
  virtual void ReleaseUnused(uint32_t age) = 0;
  virtual void SetCapacity(uint32_t entries) = 0;
  virtual bool IsReady() = 0;
  // Progress units done, and the units the preparation must reach.
  virtual uint32_t GetProgress() = 0;
  virtual uint32_t GetProgressTarget() = 0;
  // The definition of the id, or an empty reference; `status` (may be null)
  // gets Done, Pending or Failed.
  virtual DefinitionRef<Definition> Lookup(int32_t id, const AssetStatus** status) = 0;
  // A fresh definition that the store does not keep (paged stores only).
  virtual DefinitionRef<Definition> LoadUncached(int32_t id) = 0;

 protected:
  static void Answer(const AssetStatus** status, const AssetStatus& value) {
    if (status != nullptr) *status = &value;
  }
  // The cycle guard (store mutex held): false when the id is being loaded already.
  bool BeginLoad(int32_t id);
  void EndLoad(int32_t id);
  // Reports the first malformed file of the store (mutex held).
  void ReportMalformed(int32_t id);

  DefinitionProvider& provider_;
  std::recursive_mutex mutex_;     // guards everything of the derived store
  std::vector<int32_t> loading_;   // ids whose load is under way
  uint32_t malformedCount_ = 0;    // files that failed to decode
};

}  // namespace hlx
