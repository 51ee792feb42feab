/*
 * Loads a kind's definitions over repeated LoadAll calls and answers Lookup by plain index into
 * definitionSlots_. LoadAll drives prepareState_ forward: the first pass with a loaded table
 * creates the state map, later passes fill slots, and the last one drops the map. An id adds to
 * preparedCount_ once, whether absent, failed or decoded, and that count alone decides when
 * loading ends. The entry points that touch this state take the same recursive mutex, so a
 * provider callback on the loading thread can call back in.
 */
#include "definitions/bulk/PreloadedDefinitionTable.h"

#include "cache/CacheManager.h"
#include "definitions/stores/DefinitionProvider.h"

namespace hlx {

bool PreloadedDefinitionTable::IsReady() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return prepareState_ == 2;
}

uint32_t PreloadedDefinitionTable::GetProgress() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return progressOffset_ + preparedCount_;
}

uint32_t PreloadedDefinitionTable::GetProgressTarget() { return provider_.IdBound(); }

const AssetStatus& PreloadedDefinitionTable::LoadAll() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (prepareState_ == 2) return kAssetDone;
  // Every id up to the bound: for a split kind with short groups the sum of
  // the spans would leave the ids of later groups unwalked.
  const uint32_t n = provider_.IdBound();
  prepareTarget_ = n;
  CacheManager* manager = provider_.GetCacheManager();
  const ArchiveInfo* archive = provider_.Archive();
  if (manager == nullptr || archive == nullptr) return kAssetPending;
  if (prepareState_ == 0) {
    // Runs again on each call until the archive is ready; nothing is lost, because slots are
    // filled only in state 1.
    definitionSlots_.assign(n, DefinitionRef<Definition>());
    const AssetStatus& ready = manager->IsArchiveReady(*archive);
    if (!IsDone(ready)) return ready;
    idStates_ = std::make_unique<IdStateMap>(n);
    manager->VisitCurrentTable(*archive, [&](const ReferenceTable& table) {
      for (uint32_t id = 0; id < n; ++id) {
        const int32_t signedId = static_cast<int32_t>(id);
        if (table.FindGroup(provider_.GroupOfId(signedId), provider_.FileOfId(signedId))) {
          idStates_->MarkCheckNow(id);
        } else {
          // An absent id is never marked due, so the walk below passes over it and cannot count it
          // twice.
          ++preparedCount_;
        }
      }
    });
    prepareState_ = 1;
  }
  const AssetStatus& ready = manager->IsArchiveReady(*archive);
  if (!IsDone(ready)) return ready;
  idStates_->WakeOnAnswers(manager->AnswersArrived());
  for (uint32_t id = 0; id < n && prepareLimit_ != 0; ++id) {
    if (!idStates_->TestAndDecrement(id)) continue;
    const int32_t signedId = static_cast<int32_t>(id);
    SharedByteArray file;
    const AssetStatus& read = provider_.SplitId(file, *archive, signedId, provider_.RequestLevel(), true);
    if (IsPending(read)) {
      idStates_->MarkWaiting(id);
      continue;
    }
    // A finished read without bytes is treated like a failed one.
    if (IsFailed(read) || !file) {
      // Listed by the table, refused by the cache manager: an empty slot.
      ReportMalformed(signedId);
      ++preparedCount_;
      idStates_->MarkDone(id);
      continue;
    }
    DefinitionRef<Definition> definition = provider_.MakeDefinition(signedId);
    // Not counted, only put off: the id comes up again in a later call.
    if (!definition) {
      idStates_->MarkWaiting(id);
      continue;
    }
    ByteBuffer bytes;
    CopyBuffer(bytes, *file);
    const AssetStatus& decoded = definition->Decode(bytes);
    if (IsFailed(decoded)) {
      ReportMalformed(signedId);
      ++preparedCount_;
      idStates_->MarkDone(id);
      continue;
    }
    // The partly decoded definition goes with its local reference; the next attempt makes a new
    // one.
    if (IsPending(decoded)) return kAssetPending;
    definition->PostDecode();
    if (!IsDone(provider_.AcceptLoaded(definition))) return kAssetPending;
    // Filled only after PostDecode and AcceptLoaded, so a lookup during loading finds a finished
    // definition or an empty slot.
    definitionSlots_[id] = definition;
    ++preparedCount_;
    idStates_->MarkDone(id);
  }
  // With 5 ids, 2 absent, 1 malformed and 2 decoded give 5, and loading ends. A bound of 0 passes
  // at once.
  if (preparedCount_ < n) return kAssetPending;
  provider_.OnAllLoaded();
  prepareState_ = 2;
  idStates_.reset();
  return kAssetDone;
}

// State 2 makes a later LoadAll return Done without work, and the emptied vector makes Lookup's
// range check turn down every id.
void PreloadedDefinitionTable::Retire() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  // Nothing is loaded any more either.
  prepareState_ = 2;
  idStates_.reset();
  definitionSlots_.clear();
  definitionSlots_.shrink_to_fit();
}

DefinitionRef<Definition> PreloadedDefinitionTable::Lookup(int32_t id, const AssetStatus** status) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (prepareState_ == 0) {
    Answer(status, kAssetPending);
    return DefinitionRef<Definition>();
  }
  if (id < 0 || static_cast<uint64_t>(id) >= definitionSlots_.size()) {
    Answer(status, kAssetFailed);
    return DefinitionRef<Definition>();
  }
  Answer(status, prepareState_ == 2 ? kAssetDone : kAssetPending);
  return definitionSlots_[id];
}

}  // namespace hlx
