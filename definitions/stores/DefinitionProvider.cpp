/*
 * Derives a kind's id and group counts from its archive's table, builds the store for the chosen
 * policy and forwards operations to it. Counting comes before the store is made, so a store finds
 * the counts in place, except for self-counted kinds, which supply theirs through SetCounts. The
 * store base at the end keeps the ids between BeginLoad and EndLoad in loading_, relying on the
 * caller to hold the store's mutex.
 */
#include "definitions/stores/DefinitionProvider.h"

#include <algorithm>

#include "cache/ArchiveSet.h"
#include "core/diag/DiagnosticSink.h"
#include "definitions/bulk/PreloadedDefinitionTable.h"
#include "definitions/stores/LruDefinitionCache.h"
#include "definitions/stores/PagedDefinitionCache.h"

namespace hlx {

namespace {
// Kinds whose ids span two archives and which count them themselves.
constexpr uint32_t kSelfCountedKinds[] = {27, 28};
}  // namespace

uint32_t GroupIdSpan(const ReferenceTable& table, uint32_t group) {
  if (group >= table.FileCounts.size()) return 0;
  uint32_t span = table.FileCounts[group];
  if (group < table.MissingFiles.size() && !table.MissingFiles[group].empty()) {
    // The last skipped id's rank counts from 0, hence the + 1: files 0, 1 and 4 give count 3, last
    // rank 1, span 5.
    span += uint32_t{table.MissingFiles[group].back().rank} + 1;
  }
  return span;
}

DefinitionProvider::DefinitionProvider(CachePolicy policy, CacheManager* cacheManager, const ArchiveInfo* archive,
                                       const DefinitionKindKey* key, uint32_t capacity)
    : cacheManager_(cacheManager), archive_(archive), key_(key) {
  if (std::find(std::begin(kSelfCountedKinds), std::end(kSelfCountedKinds), key->index) ==
      std::end(kSelfCountedKinds)) {
    Count();
  }
  // The derived provider is not constructed yet, so a store's constructor must not call virtual
  // functions such as MakeDefinition on it.
  switch (policy) {
    case CachePolicy::kLru:
      store_ = std::make_unique<LruDefinitionCache>(*this, capacity);
      break;
    case CachePolicy::kPaged:
      store_ = std::make_unique<PagedDefinitionCache>(*this);
      break;
    case CachePolicy::kPreloaded:
      store_ = std::make_unique<PreloadedDefinitionTable>(*this);
      break;
    default:
      break;
  }
}

DefinitionProvider::~DefinitionProvider() = default;

void DefinitionProvider::Count() {
  if (cacheManager_ == nullptr || archive_ == nullptr) return;
  cacheManager_->VisitCurrentTable(*archive_, [this](const ReferenceTable& table) {
    if (key_->shift == 0) {
      idCount_ = idBound_ = GroupIdSpan(table, key_->index);
      return;
    }
    // Leaves idCount_ and idBound_ at 0; going on would count a group 0 that does not exist.
    if (table.Versions.empty()) {  // an archive without any group
      groupCount_ = 0;
      return;
    }
    const uint32_t last = table.MaxGroupId;
    uint64_t sum = 0;
    for (uint32_t g = 0; g <= last; ++g) sum += GroupIdSpan(table, g);
    groupCount_ = last + 1;
    idCount_ = static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX));
    // With shift 8 and spans 256, 10 and 5, idCount_ is 271 but idBound_ is 2 * 256 + 5 = 517. The
    // 64-bit sum keeps the shift from wrapping, and the clamp keeps ids within int32_t.
    const uint64_t bound = (uint64_t{last} << key_->shift) + GroupIdSpan(table, last);
    idBound_ = static_cast<uint32_t>(std::min<uint64_t>(bound, INT32_MAX));
  });
}

void DefinitionProvider::SetCounts(uint32_t idCount, uint32_t idBound, uint32_t groupCount) {
  idCount_ = idCount;
  idBound_ = idBound;
  groupCount_ = groupCount;
}

void DefinitionProvider::SetCapacity(uint32_t entries) {
  if (store_) store_->SetCapacity(entries);
}
const AssetStatus& DefinitionProvider::Prepare() { return store_ ? store_->Prepare() : kAssetDone; }
void DefinitionProvider::Clear() {
  if (store_) store_->Clear();
}
void DefinitionProvider::Retire() {
  // Virtual, so a provider with a front cache empties that too; the store's Retire alone would not
  // reach it.
  Clear();
  if (store_) store_->Retire();
}
void DefinitionProvider::ReleaseUnused(uint32_t age) {
  if (store_) store_->ReleaseUnused(age);
}
// Without a store there is nothing to wait for, so the kind counts as ready.
bool DefinitionProvider::IsReady() { return store_ ? store_->IsReady() : true; }
uint32_t DefinitionProvider::GetProgress() { return store_ ? store_->GetProgress() : 0; }
uint32_t DefinitionProvider::GetProgressTarget() { return store_ ? store_->GetProgressTarget() : 0; }

const AssetStatus& DefinitionProvider::SplitId(SharedByteArray& output, const ArchiveInfo& archive, int32_t id,
                                               const PriorityLevel& level, bool urgent) {
  if (cacheManager_ == nullptr) return kAssetFailed;
  ArchiveSet set(*cacheManager_);
  // With shift 8, id 517 asks for file 5 of group 2.
  return set.RequestGroup(output, archive, static_cast<int32_t>(GroupOfId(id)), FileOfId(id), level, urgent);
}

const AssetStatus& DefinitionProvider::AcceptLoaded(const DefinitionRef<Definition>&) { return kAssetDone; }

// ---- The store base ----

bool DefinitionCache::BeginLoad(int32_t id) {
  // A refused caller must not call EndLoad: that would erase the outer load's entry and reopen the
  // cycle.
  if (std::find(loading_.begin(), loading_.end(), id) != loading_.end()) return false;
  loading_.push_back(id);
  return true;
}

void DefinitionCache::EndLoad(int32_t id) {
  auto at = std::find(loading_.begin(), loading_.end(), id);
  if (at != loading_.end()) loading_.erase(at);
}

void DefinitionCache::ReportMalformed(int32_t id) {
  // Later failures are only counted, so a broken archive cannot flood the log.
  if (malformedCount_++ == 0) {
    DiagnosticReport("definition file", __FILE__, __LINE__, "malformed definition file: kind %u id %d",
                     provider_.Key().index, id);
  }
}

}  // namespace hlx
