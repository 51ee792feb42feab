/*
 * Takes in the raw bytes of whole groups first, then turns single ids into definitions on demand
 * and keeps them in pages of blocks. Repeated Prepare calls drive FetchGroup until the progress
 * count reaches its target; until then lookups answer Pending. After that, Lookup searches the
 * memo, the slot for -1 and the pages, and on a miss has LoadDefinition decode from the held
 * bytes. ReleaseUnused and Clear drop definitions but not group bytes, so a dropped id can be
 * decoded again without another fetch.
 */
#include "definitions/stores/PagedDefinitionCache.h"

#include <new>

#include "cache/CacheManager.h"
#include "cache/GroupUnpack.h"
#include "definitions/stores/DefinitionProvider.h"

namespace hlx {

namespace {
// Keeps the upper 16 bits of an id, so one page spans 65536 ids: 256 blocks of 256 slots.
constexpr uint32_t kPageMask = 0xFFFF0000u;
}  // namespace

PagedDefinitionCache::PagedDefinitionCache(DefinitionProvider& provider) : DefinitionCache(provider) {}

PagedDefinitionCache::~PagedDefinitionCache() { ReleasePages(); }

bool PagedDefinitionCache::IsReady() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return prepareState_ == 2;
}

uint32_t PagedDefinitionCache::GetProgress() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return progressOffset_ + preparedCount_;
}

uint32_t PagedDefinitionCache::GetProgressTarget() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  // Known once the archive's table is; the provider's counts give it before.
  return prepareTarget_ != 0 ? prepareTarget_ : provider_.IdCount() + provider_.GroupCount();
}

// Meant to be called repeatedly: each call does what it can without waiting and returns Pending,
// and the member state carries the work over to the next call.
const AssetStatus& PagedDefinitionCache::Prepare() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (prepareState_ == 2) return kAssetDone;
  CacheManager* manager = provider_.GetCacheManager();
  const ArchiveInfo* archive = provider_.Archive();
  if (manager == nullptr || archive == nullptr) return kAssetPending;
  const AssetStatus& ready = manager->IsArchiveReady(*archive);
  if (!IsDone(ready)) return ready;
  const uint32_t groupCount = provider_.GroupCount();
  // The target is met when the group spans add up to the id count. With spans of 200 and 56 and
  // one absent group, it is 256 + 3 = 259, reached as 201 + 57 + 1.
  prepareTarget_ = provider_.IdCount() + groupCount;
  const bool fixedGroup = provider_.Key().shift == 0;
  const uint32_t entries = fixedGroup ? (groupCount != 0 ? 1 : 0) : groupCount;
  if (prepareState_ == 0) {
    idStates_ = std::make_unique<IdStateMap>(entries);
    groupSpans_.assign(entries, 0);
    manager->VisitCurrentTable(*archive, [&](const ReferenceTable& table) {
      for (uint32_t slot = 0; slot < entries; ++slot) {
        const uint32_t group = fixedGroup ? provider_.Key().index : slot;
        if (table.GroupExists(group)) {
          idStates_->MarkCheckNow(slot);
          groupSpans_[slot] = GroupIdSpan(table, group);
        } else {
          ++preparedCount_;
        }
      }
    });
    groupData_.assign(entries, SharedByteArray());
    // Leaving state 0 keeps later calls from counting the absent groups a second time.
    prepareState_ = 1;
  }
  if (!manager->IsArchiveLoaded(*archive)) return kAssetPending;
  idStates_->WakeOnAnswers(manager->AnswersArrived());
  for (uint32_t slot = 0; slot < entries; ++slot) {
    if (idStates_->IsDone(slot) || !idStates_->TestAndDecrement(slot)) continue;
    FetchGroup(fixedGroup ? provider_.Key().index : slot, slot);
  }
  if (preparedCount_ < prepareTarget_) return kAssetPending;
  // The states and spans serve preparation alone; groupData_ stays, since every later decode of a
  // listed file reads from it.
  idStates_.reset();
  groupSpans_.clear();
  prepareState_ = 2;
  return kAssetDone;
}

// A pending request changes nothing, so the slot stays open for a later Prepare. Any other answer
// settles the slot and adds its whole span at once. A failed group is reported under its first id:
// group 3 with a shift of 8 gives 768.
void PagedDefinitionCache::FetchGroup(uint32_t group, uint32_t slot) {
  SharedByteArray bytes;
  const AssetStatus& status =
      provider_.GetCacheManager()->RequestGroupBytes(bytes, *provider_.Archive(), group, kPriorityLevels[0]);
  if (IsPending(status)) return;
  if (IsDone(status)) {
    groupData_[slot] = bytes;
  } else {
    // The table listed the group but the cache manager cannot have it: count
    // it as dealt with (its ids fail) so that the store still gets ready.
    ReportMalformed(static_cast<int32_t>(group << provider_.Key().shift));
  }
  preparedCount_ += groupSpans_[slot] + 1;
  idStates_->MarkDone(slot);
}

bool PagedDefinitionCache::GroupHeld(uint32_t slot) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return slot < groupData_.size() && groupData_[slot];
}

// Needs the mutex, as decodeBuffer_ is shared by all loads, and a finished Prepare, which has seen
// both a cache manager and an archive; neither is tested for null here. The result is set only on
// success, so a caller can test it alone.
const AssetStatus& PagedDefinitionCache::LoadDefinition(int32_t id, DefinitionRef<Definition>& result) {
  result.Reset();
  // Negative ids have no file: they get a freshly made definition, with no decoding, PostDecode or
  // AcceptLoaded.
  if (id < 0) {
    result = provider_.MakeDefinition(id);
    return result ? kAssetDone : kAssetFailed;
  }
  const uint32_t group = provider_.GroupOfId(id);
  const uint32_t file = provider_.FileOfId(id);
  CacheManager* manager = provider_.GetCacheManager();
  // A table being fetched again is not a missing file.
  if (!IsDone(manager->IsArchiveReady(*provider_.Archive()))) return kAssetPending;
  bool listed = false;
  uint32_t index = 0;
  uint32_t fileCount = 0;
  manager->VisitCurrentTable(*provider_.Archive(), [&](const ReferenceTable& table) {
    listed = table.FindGroup(group, file);
    if (!listed) return;
    index = table.FileIndex(group, file);
    fileCount = table.GroupFileCount(static_cast<int32_t>(group));
  });
  if (!listed) return kAssetFailed;
  const uint32_t slot = provider_.SlotOfGroup(group);
  if (slot >= groupData_.size() || !groupData_[slot]) return kAssetFailed;
  const ByteBuffer& bytes = *groupData_[slot];
  // A group with a single file is that file's bytes as they stand; otherwise the file is cut out
  // by its index. Both ways decode from a copy, so the held bytes can serve the id again.
  if (fileCount == 1) {
    CopyBuffer(decodeBuffer_, bytes);
  } else if (!UnpackedGroup::CopyFile(decodeBuffer_, bytes, index)) {
    ReportMalformed(id);
    return kAssetFailed;
  }
  DefinitionRef<Definition> definition = provider_.MakeDefinition(id);
  if (!definition) return kAssetFailed;
  const AssetStatus& decoded = definition->Decode(decodeBuffer_);
  if (IsFailed(decoded)) ReportMalformed(id);
  if (!IsDone(decoded)) return decoded;
  definition->PostDecode();
  const AssetStatus& verdict = provider_.AcceptLoaded(definition);
  if (IsDone(verdict)) result = definition;
  return verdict;
}

DefinitionRef<Definition> PagedDefinitionCache::Lookup(int32_t id, const AssetStatus** status) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (prepareState_ != 2) {
    Answer(status, kAssetPending);
    return DefinitionRef<Definition>();
  }
  const uint32_t u = static_cast<uint32_t>(id);
  DefinitionPage* page = nullptr;
  // The memo id starts at 0, so the reference is tested too; otherwise id 0 would be answered from
  // an empty memo.
  if (id == lastLookupId_ && lastLookup_) {
    Answer(status, kAssetDone);
    return lastLookup_;
  }
  if (id == -1) {
    if (noneSlot_) {
      Answer(status, kAssetDone);
      return noneSlot_;
    }
  } else {
    for (auto& p : pages_) {
      if (p->pageKey == (u & kPageMask)) {
        page = p.get();
        break;
      }
    }
    if (page != nullptr) {
      // Id 70000 is 0x11170: page key 0x10000, block 0x11, slot 0x70.
      DefinitionBlock* block = page->blocks[(u >> 8) & 0xFF];
      if (block != nullptr && block->blockSlots[u & 0xFF]) {
        Answer(status, kAssetDone);
        return block->blockSlots[u & 0xFF];
      }
    }
  }
  if (!BeginLoad(id)) {
    Answer(status, kAssetPending);
    return DefinitionRef<Definition>();
  }
  DefinitionRef<Definition> local;
  const AssetStatus& loaded = LoadDefinition(id, local);
  EndLoad(id);
  if (!local) {
    // Done without a definition would mislead the caller, so it is turned into Pending.
    Answer(status, IsDone(loaded) ? kAssetPending : loaded);
    return DefinitionRef<Definition>();
  }
  Answer(status, kAssetDone);
  if (id == -1) {
    noneSlot_ = local;
    return local;
  }
  if (page == nullptr) {  // the load may have made it (a nested lookup)
    for (auto& p : pages_) {
      if (p->pageKey == (u & kPageMask)) page = p.get();
    }
  }
  if (page == nullptr) {
    // Pages sit behind unique_ptr, so growing the vector leaves pointers to existing pages valid.
    pages_.push_back(std::make_unique<DefinitionPage>());
    page = pages_.back().get();
    page->pageKey = u & kPageMask;
  }
  DefinitionBlock*& block = page->blocks[(u >> 8) & 0xFF];
  if (block == nullptr) {
    void* memory = GlobalBlockAllocate(sizeof(DefinitionBlock)).address;
    if (memory == nullptr) return local;  // answered, not kept
    block = new (memory) DefinitionBlock();
  }
  DefinitionRef<Definition>& slot = block->blockSlots[u & 0xFF];
  // filledCount has to equal the number of non-empty slots, because ReleaseUnused frees the block
  // when it falls to 0.
  if (!slot) ++block->filledCount;
  slot = local;
  lastLookupId_ = id;
  // The memo holds a second reference, so ReleaseUnused sees a use count above 1 and leaves this
  // slot alone until another id is stored or Clear runs.
  lastLookup_ = slot;
  return local;
}

// Decodes anew on each call and stores nothing in the pages or the memo. The status is dropped, so
// the caller sees just an empty reference on failure.
DefinitionRef<Definition> PagedDefinitionCache::LoadUncached(int32_t id) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  DefinitionRef<Definition> result;
  if (prepareState_ != 2) return result;  // no held bytes yet
  LoadDefinition(id, result);
  return result;
}

// The block was built by placement new in pool memory, so its destructor is called by hand,
// releasing the slots' references, before the memory goes back. The index must name an existing
// block.
void PagedDefinitionCache::FreeBlock(DefinitionPage& page, uint32_t index) {
  DefinitionBlock* block = page.blocks[index];
  page.blocks[index] = nullptr;
  block->~DefinitionBlock();
  BlockFree(block);
}

void PagedDefinitionCache::ReleaseUnused(uint32_t) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  for (auto& page : pages_) {
    // The cursor's high byte picks the block and its low byte the slot. At 16 positions a call, a
    // full round of a page takes 65536 / 16 = 4096 calls, after which 0xFFFF wraps to 0.
    uint32_t cursor = page->sweepCursor;
    for (uint32_t n = 0; n < kSweepPositions; ++n) {
      DefinitionBlock* block = page->blocks[cursor >> 8];
      if (block != nullptr) {
        DefinitionRef<Definition>& slot = block->blockSlots[cursor & 0xFF];
        if (slot.block() != nullptr && slot.UseCount() == 1) {
          slot.Reset();
          // The block may be gone after this; the next position reads the page's pointer again and
          // finds null.
          if (--block->filledCount == 0) FreeBlock(*page, cursor >> 8);
        }
      }
      cursor = (cursor + 1) & 0xFFFF;
    }
    page->sweepCursor = cursor;
  }
}

// Pages hold their blocks as raw pointers, so the blocks have to be freed before the pages are.
void PagedDefinitionCache::ReleasePages() {
  for (auto& page : pages_) {
    for (uint32_t b = 0; b < 256; ++b) {
      if (page->blocks[b] != nullptr) FreeBlock(*page, b);
    }
  }
  pages_.clear();
}

void PagedDefinitionCache::Clear() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  ReleasePages();
  // The memo would keep serving a definition decoded under the old state.
  lastLookup_.Reset();
  lastLookupId_ = 0;
  noneSlot_.Reset();
}

uint64_t PagedDefinitionCache::PageCount() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return pages_.size();
}

uint64_t PagedDefinitionCache::LiveBlockCount() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  uint64_t n = 0;
  for (auto& page : pages_) {
    for (DefinitionBlock* block : page->blocks) n += block != nullptr ? 1 : 0;
  }
  return n;
}

}  // namespace hlx
