/*
 * Keeps model builds in flight in a list sorted by key until their requests end. A request added
 * under a key waits there until FinishPending, for one key, or ReapFinished, for a few entries
 * from the front, has Settle judge it. A fully built model then goes into models_, and the entry
 * is dropped whether or not the build succeeded.
 */
#include "model/jobs/PendingModelCache.h"

#include <algorithm>

namespace hlx {

std::vector<PendingModelCache::Pending>::iterator PendingModelCache::Find(uint64_t key) {
  return std::lower_bound(pending_.begin(), pending_.end(), key,
                          [](const Pending& entry, uint64_t k) { return entry.first < k; });
}

bool PendingModelCache::IsPending(uint64_t key) const {
  auto it = std::lower_bound(pending_.begin(), pending_.end(), key,
                             [](const Pending& entry, uint64_t k) { return entry.first < k; });
  return it != pending_.end() && it->first == key;
}

void PendingModelCache::AddPending(uint64_t key, const SharedRef<ModelBuildRequest>& request) {
  if (!request) return;
  auto it = Find(key);
  if (it != pending_.end() && it->first == key) return;
  // Inserting at the lower bound keeps the order that the binary searches need.
  pending_.insert(it, Pending{key, request});
}

// True means the entry is over and the caller must erase it; a failed or cancelled build caches
// nothing.
bool PendingModelCache::Settle(const Pending& entry) {
  const uint64_t key = entry.first;
  ModelBuildRequest& request = *entry.second;
  // A cancelled request never reaches its end in the pool: without this the
  // key would wait for ever and its model would never be asked for again.
  const bool cancelled = request.IsCancelled();
  if (!cancelled && request.State() != kAssetStateFinished && request.Error() != kAssetErrorFailed) return false;
  if (!cancelled && request.State() == kAssetStateFinished && request.Error() == kAssetErrorNone && request.result &&
      request.model && request.model->buildStage == request.buildLevel) {
    models_.Insert(key, request.model);
  }
  return true;
}

// Answers 1 only while the build still runs; 0 covers an unknown key, a success and a failure
// alike.
int32_t PendingModelCache::FinishPending(uint64_t key) {
  auto it = Find(key);
  if (it == pending_.end() || it->first != key) return 0;
  if (!Settle(*it)) return 1;
  pending_.erase(it);
  return 0;
}

void PendingModelCache::ReapFinished() {
  size_t at = 0;
  // Erased entries count towards the window too: if the first of A, B, C settles, B is looked at
  // next, at index 0.
  for (uint32_t looked = 0; looked < kReapWindow && at < pending_.size(); ++looked) {
    if (Settle(pending_[at])) {
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(at));  // the next entry moves here
    } else {
      ++at;
    }
  }
}

}  // namespace hlx
