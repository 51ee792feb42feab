/*
 * Tracks running model builds in a vector sorted by key and moves usable results into the cache.
 * Collect sweeps a few entries from the front and SettleOwn handles a single key; both ask
 * Finished, then Settle, then erase. Lookups are binary searches, so each insertion must keep the
 * order.
 */
#include "model/jobs/DefinitionModelRequests.h"

#include <algorithm>

namespace hlx {

uint64_t DefinitionModelKey(int32_t id, const uint64_t* overrideVersion) {
  const uint64_t key = static_cast<uint64_t>(static_cast<int64_t>(id));
  // The id fills the low bits and the version starts at bit 16: id 5 with version 3 gives 0x30005.
  return overrideVersion == nullptr ? key : key | (*overrideVersion << 16);
}

bool DefinitionModelRequests::Finished(const ModelBuildRequest& request) {
  // A cancelled request never reaches its end in the pool: without it the
  // key would wait for ever and its model would never be asked for again.
  return request.State() == kAssetStateFinished || request.IsCancelled() || request.Error() == kAssetErrorFailed;
}

void DefinitionModelRequests::Settle(const Entry& entry) {
  const ModelBuildRequest& request = *entry.second;
  if (request.IsCancelled() || request.State() != kAssetStateFinished || request.Error() != kAssetErrorNone) return;
  // The worker leaves a level 4 build at stage 3, so such a model matches only once the request's
  // Finish has run.
  if (!request.result || !request.model || request.model->buildStage != request.buildLevel) return;
  cache.Insert(entry.first, request.model);
}

void DefinitionModelRequests::Collect() {
  uint32_t looked = 0;
  // Every entry looked at counts, but i moves only past running ones, since an erase slides the
  // next entry into place. With eight ended entries, one call removes six and leaves two.
  for (size_t i = 0; i < pending_.size() && looked < kCollectPerCall; ++looked) {
    if (!pending_[i].second || Finished(*pending_[i].second)) {
      if (pending_[i].second) Settle(pending_[i]);
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

bool DefinitionModelRequests::SettleOwn(uint64_t key) {
  auto it = std::lower_bound(pending_.begin(), pending_.end(), key,
                             [](const Entry& entry, uint64_t k) { return entry.first < k; });
  if (it == pending_.end() || it->first != key) return false;
  // An entry with a null request counts as ended and is erased without settling.
  if (it->second && !Finished(*it->second)) return true;
  if (it->second) Settle(*it);
  pending_.erase(it);
  return false;
}

bool DefinitionModelRequests::IsPending(uint64_t key) const {
  auto it = std::lower_bound(pending_.begin(), pending_.end(), key,
                             [](const Entry& entry, uint64_t k) { return entry.first < k; });
  return it != pending_.end() && it->first == key;
}

bool DefinitionModelRequests::Insert(uint64_t key, SharedRef<ModelBuildRequest> request) {
  auto it = std::lower_bound(pending_.begin(), pending_.end(), key,
                             [](const Entry& entry, uint64_t k) { return entry.first < k; });
  if (it != pending_.end() && it->first == key) return false;
  // lower_bound gave the first larger key or the end, so inserting there keeps the order.
  pending_.insert(it, Entry{key, std::move(request)});
  return true;
}

void DefinitionModelRequests::CancelPending() {
  for (Entry& entry : pending_) {
    // Clear only drops this table's references, so the requests are cancelled while they can still
    // be reached.
    if (entry.second) entry.second->Cancel();
  }
  Clear();
}

void DefinitionModelRequests::Clear() {
  pending_.clear();
  cache.Clear();
}

}  // namespace hlx
