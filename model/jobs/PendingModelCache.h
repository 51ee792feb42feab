// PendingModelCache: the bounded cache of built models of one provider (or of
// the entity appearance code), next to the model build requests still
// running for its keys, so that each key is requested once and its finished
// model moves into the cache when the request ends.
//
// The requester's order: FinishPending(key); 1 means a request is still
// running (answer Pending); otherwise Get(key), and when no model is cached,
// make a new request and hand it to AddPending(key, request).
//
// Ownership: the cache holds one reference per cached model (budgeted,
// least recently used evicted first) and one per pending request. A request
// that failed, was cancelled (the pool drops those without ending them) or
// built to another stage than it asked for is dropped without touching the
// cache, so the next lookup asks again.
//
// Threads: main thread only, like the definition lookups that drive it; the
// requests run on the asset workers and are only read here.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/containers/SharedRef.h"
#include "definitions/providers/ProviderFrontCache.h"
#include "model/RenderModel.h"
#include "model/jobs/ModelBuildRequest.h"

namespace hlx {

class PendingModelCache {
 public:
  // The item kind's provider budget.
  static constexpr int32_t kItemModelBudget = 10;

  explicit PendingModelCache(int32_t capacity) : models_(capacity) {}

  // The cached model (now the most recently used), or empty.
  SharedRef<RenderModel> Get(uint64_t key) { return models_.Find(key); }
  // Keeps the first request of a key; a second one for the same key is released.
  void AddPending(uint64_t key, const SharedRef<ModelBuildRequest>& request);
  // 1 while the key's request runs; 0 when nothing is pending or the pending
  // request has just been settled (its model cached when it is usable).
  int32_t FinishPending(uint64_t key);

  // Settles up to kReapWindow pending entries from the front of the list
  // (a removed entry counts): an ended one is removed, its model cached
  // when it is usable. Called once per tick so a burst drains in steps.
  void ReapFinished();
  static constexpr uint32_t kReapWindow = 6;

  bool IsPending(uint64_t key) const;
  uint64_t PendingCount() const { return pending_.size(); }
  uint64_t Size() const { return models_.Size(); }
  void Sweep(uint32_t maximumAge) { models_.Sweep(maximumAge); }
  void Clear() { models_.Clear(); }

 private:
  using Pending = std::pair<uint64_t, SharedRef<ModelBuildRequest>>;
  std::vector<Pending>::iterator Find(uint64_t key);
  // Whether the entry's request has ended; when it has, caches its model if
  // usable (the caller then erases the entry).
  bool Settle(const Pending& entry);

  ProviderFrontCache<RenderModel> models_;
  std::vector<Pending> pending_;  // ascending by key, each key once
};

}  // namespace hlx
