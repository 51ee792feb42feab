// DefinitionModelRequests: the main-thread table of one model list of a
// definition owner: the model build requests started and not yet collected
// (sorted by key, one per key) and the cache of built models by key. The
// item kind's provider keeps its built item models in the same table, with
// a budget of 10 (kItemModelBudget).
//
// A key is the definition id sign-extended to 64 bits, or-ed with an
// override's version shifted left by 16 (DefinitionModelKey); the whole key
// is compared everywhere. Callers, every frame: Collect, then SettleOwn
// (true: the key's own request still runs, answer Pending), then Lookup; when
// nothing usable exists they build a request and Insert it. A request has
// ended once it is finished, cancelled or marked failed; an ended request
// enters the cache only without error, with a result and a model whose build
// stage equals the level asked; otherwise it leaves no entry, so the next
// call for its key starts a new build.
//
// Owns one reference per pending request and per cached model. Main thread
// only; the requests run on the asset workers and are read here only once
// the pool has finished them (or they were cancelled on the main thread).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/containers/SharedRef.h"
#include "model/cache/BuiltModelCache.h"
#include "model/jobs/ModelBuildRequest.h"

namespace hlx {

// The key of a definition's built model, with or without an override.
uint64_t DefinitionModelKey(int32_t id, const uint64_t* overrideVersion);

class DefinitionModelRequests {
 public:
  static constexpr uint32_t kCollectPerCall = 6;
  // The item kind's budget of built models.
  static constexpr uint32_t kItemModelBudget = 10;

  // capacity: models kept (128 for main lists, 16 for second lists).
  explicit DefinitionModelRequests(uint32_t capacity) : cache(capacity) { pending_.reserve(capacity); }

  // Looks at no more than kCollectPerCall pending entries, finished or not,
  // from the first; finished ones are settled and removed.
  void Collect();
  // The key's own entry: true while its request runs; a finished one is
  // settled and removed (false).
  bool SettleOwn(uint64_t key);
  SharedRef<RenderModel> Lookup(uint64_t key) { return cache.Lookup(key); }
  // Keeps the first request of a key; false (the given one dropped) when
  // the key already has one.
  bool Insert(uint64_t key, SharedRef<ModelBuildRequest> request);
  size_t PendingCount() const { return pending_.size(); }
  bool IsPending(uint64_t key) const;
  // Drops every pending entry and every cached model.
  void Clear();
  // Cancels every pending request (their owner is going away), then Clear.
  void CancelPending();

  BuiltModelCache cache;

 private:
  using Entry = std::pair<uint64_t, SharedRef<ModelBuildRequest>>;
  static bool Finished(const ModelBuildRequest& request);
  void Settle(const Entry& entry);

  std::vector<Entry> pending_;  // ascending by key
};

}  // namespace hlx
