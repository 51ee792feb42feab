/*
 * Hands out archive files and groups, looking first in the memory cache, then in the disk store
 * and last over the update link. The master index comes first: its arrival creates the cache and
 * the store, and each archive's reference table is then checked against it. Requests mostly answer
 * Pending and are repeated by the caller, while TakeAnswers pumps the link and drains the store,
 * whose results fill the tables and the cache. State sits under mutex_; a published copy for the
 * store sits under publishedMutex_, which is taken second when both are held. Failed downloads
 * back off, and a group that keeps failing the same way is given up.
 */
#include "cache/CacheManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "cache/CacheStore.h"
#include "core/diag/Log.h"

namespace hlx {

// Answers the store's questions from the published copy under publishedMutex_ and leaves mutex_
// alone. The manager calls the store, and even creates it, while holding mutex_, so a callback
// that took mutex_ on the same thread would deadlock.
class CacheManager::Host final : public CacheStoreHost {
 public:
  explicit Host(CacheManager& manager) : manager_(manager) {}

  int32_t HighestArchiveId() override {
    std::lock_guard<std::mutex> guard(manager_.publishedMutex_);
    return manager_.publishedHighest_;
  }
  bool DescribeArchive(int32_t archive, CacheStoreArchive& out) override {
    if (!ValidArchive(archive)) return false;
    std::lock_guard<std::mutex> guard(manager_.publishedMutex_);
    const Published& p = manager_.published_[archive];
    if (!p.declared) return false;
    out = p.archive;
    return true;
  }
  // Copies the whole table while the lock is held, so the caller can read it at leisure even if
  // the manager replaces the table meanwhile. On false, out is left untouched.
  bool CopyCurrentTable(int32_t archive, CacheTableView& out) override {
    if (!ValidArchive(archive)) return false;
    std::lock_guard<std::mutex> guard(manager_.publishedMutex_);
    const Published& p = manager_.published_[archive];
    if (!p.table.Loaded()) return false;
    out = p.table;
    return true;
  }
  bool IsArchiveReady(int32_t archive) override {
    if (!ValidArchive(archive)) return false;
    std::lock_guard<std::mutex> guard(manager_.publishedMutex_);
    return manager_.published_[archive].ready;
  }
  // True once the core database's own index is loaded. Otherwise it just raises a flag, because
  // asking for the index needs mutex_; TakeAnswers lowers the flag and makes the request under
  // that lock.
  bool RequestCoreIndex(int32_t archive) override {
    if (!ValidArchive(archive)) return false;
    {
      std::lock_guard<std::mutex> guard(manager_.publishedMutex_);
      if (manager_.published_[archive].localLoaded) return true;
    }
    manager_.coreIndexWanted_[archive] = true;  // the next tick asks for it
    return false;
  }
  // False means that no table is loaded yet, so the count is unknown. True with a count of 0 means
  // that the table is there but has no such group.
  bool GroupFileCount(int32_t archive, int32_t group, uint32_t& fileCount) override {
    if (!ValidArchive(archive)) return false;
    std::lock_guard<std::mutex> guard(manager_.publishedMutex_);
    const Published& p = manager_.published_[archive];
    if (!p.table.Loaded()) return false;
    if (p.table.descriptor) {
      // A descriptor carries no file counts, so every group number gets 1, without a range check.
      fileCount = 1;
    } else {
      fileCount = group >= 0 && static_cast<size_t>(group) < p.fileCounts.size() ? p.fileCounts[group] : 0;
    }
    return true;
  }

 private:
  CacheManager& manager_;
};

CacheManager::CacheManager(std::unique_ptr<UpdateLink> link, StoreFactory storeFactory)
    : host_(std::make_unique<Host>(*this)), link_(std::move(link)), storeFactory_(std::move(storeFactory)) {}

CacheStoreHost& CacheManager::StoreHost() { return *host_; }

// Needs mutex_ held by the caller. Refreshes what Host may see of one archive. With withTable
// false the published table stays as it was; with true an unloaded current table replaces the
// published one by an empty one, which withdraws a stale table from the store.
void CacheManager::Publish(int32_t archive, bool withTable) {
  answersArrived_.fetch_add(1, std::memory_order_relaxed);
  const ArchiveInfo* info = archives_[archive].get();
  const ReferenceTable& current = current_[archive];
  // The vectors are copied before publishedMutex_ is taken and moved in afterwards, so a store
  // thread waits for a few moves and not for the copying of a large table.
  Published copy;
  if (withTable && current.IsLoaded()) {
    copy.table.descriptor = current.IsDescriptor != 0;
    copy.table.decoded = true;
    copy.table.crc = current.Crc;
    copy.table.version = current.Version;
    copy.table.maxGroupId = current.MaxGroupId;
    copy.table.groupIds.assign(current.GroupIds.begin(), current.GroupIds.end());
    copy.table.crcs = current.Crcs;
    copy.table.versions = current.Versions;
    copy.fileCounts = current.FileCounts;
  }
  std::lock_guard<std::mutex> guard(publishedMutex_);
  Published& p = published_[archive];
  p.declared = info != nullptr;
  if (info != nullptr) {
    // The master index's Extra is the archive's highest group id: the store
    // keeps a state for that group too, beside groups 0 to Extra - 1.
    p.archive.groupSlots = info->MasterExtra + 1;
    p.archive.auxNumber = info->AuxNumber;
    p.archive.storeMode = info->StoreMode;
    // Kind is dereferenced here, so a declaration must have set it before the archive is
    // published. The DeclareArchive forms fill the fields first and call FinishDeclaration last.
    p.kind = info->Kind->value;
  }
  // Both parts are needed: without a master index there is nothing to say that the table is the
  // right one.
  p.ready = masterArrived_ && current.IsLoaded();
  p.localLoaded = local_[archive].IsLoaded();
  if (withTable) {
    p.table = std::move(copy.table);
    p.fileCounts = std::move(copy.fileCounts);
  }
  // This bound only grows: declaring archive 5 after archive 40 leaves it at 40.
  if (p.declared && archive > publishedHighest_) publishedHighest_ = archive;
}

CacheManager::~CacheManager() {
  // The link first: once it is gone no answer can arrive.
  link_.reset();
  master_.clear();
  cache_.reset();
  // host_ is a member and outlives this body, so a store that still asks it something while
  // closing finds it alive.
  store_.reset();
  for (int32_t a = kArchiveSlots - 1; a >= 0; --a) {
    expected_[a].Clear();
    local_[a].Clear();
    current_[a].Clear();
  }
  for (auto& pending : pendingReads_) pending.Clear();
}

// ---- Declarations ----

ArchiveInfo* CacheManager::Declare(uint32_t id) {
  // Taken as unsigned, so this one test covers the whole range. The null result travels through
  // FinishDeclaration to the caller of DeclareArchive.
  if (id >= static_cast<uint32_t>(kArchiveSlots)) return nullptr;
  std::lock_guard<std::mutex> guard(mutex_);
  // Declaring an id again destroys its earlier ArchiveInfo, so pointers from the first declaration
  // must not be used after that.
  archives_[id] = std::make_unique<ArchiveInfo>();
  archives_[id]->Id = id;
  if (static_cast<int32_t>(id) > highestArchive_) highestArchive_ = static_cast<int32_t>(id);
  return archives_[id].get();
}

// Makes the filled-in fields visible to the store. Declare has released mutex_ by now, so it is
// taken again here; null is accepted so that the DeclareArchive forms need no second check.
void CacheManager::FinishDeclaration(ArchiveInfo* info) {
  if (info == nullptr) return;
  std::lock_guard<std::mutex> guard(mutex_);
  Publish(static_cast<int32_t>(info->Id), false);
}

// Short form: everything but priority and kind is fixed. Note the aux flag, which is 1 here and 0
// in the form that takes http and storeMode.
ArchiveInfo* CacheManager::DeclareArchive(uint32_t id, const PriorityLevel& level, const ArchiveKind& kind) {
  ArchiveInfo* info = Declare(id);
  if (info != nullptr) {
    info->Priority = &level;
    info->Kind = &kind;
    info->AuxNumber = 99;
    info->AuxFlag = 1;
    info->Http = 0;
    info->StoreMode = 1;
  }
  FinishDeclaration(info);
  return info;
}

ArchiveInfo* CacheManager::DeclareArchive(uint32_t id, const PriorityLevel& level, const ArchiveKind& kind, bool http,
                                          uint8_t storeMode) {
  ArchiveInfo* info = Declare(id);
  if (info != nullptr) {
    info->Priority = &level;
    info->Kind = &kind;
    info->AuxNumber = 99;
    info->AuxFlag = 0;
    info->Http = http ? 1 : 0;
    info->StoreMode = storeMode;
  }
  FinishDeclaration(info);
  return info;
}

// The form for archives with an aux number of their own. HTTP is always off here; an archive
// served that way needs the form with the http argument.
ArchiveInfo* CacheManager::DeclareArchive(uint32_t id, const PriorityLevel& level, uint32_t auxNumber,
                                          uint8_t auxFlag, const ArchiveKind& kind, uint8_t storeMode) {
  ArchiveInfo* info = Declare(id);
  if (info != nullptr) {
    info->Priority = &level;
    info->Kind = &kind;
    info->AuxNumber = auxNumber;
    info->AuxFlag = auxFlag;
    info->Http = 0;
    info->StoreMode = storeMode;
  }
  FinishDeclaration(info);
  return info;
}

// Declares the rows that the filter lets through, or all of them when filter is null. Ids past the
// filter's end count as not wanted: a filter of 10 entries, all true, declares 1, 2, 3, 5 and 8.
void CacheManager::DeclareArchiveTable(const std::vector<bool>* filter, bool s3tcTextures, bool etc2Textures) {
  auto wanted = [filter](uint32_t id) { return filter == nullptr || (id < filter->size() && (*filter)[id]); };
  auto level = [](int32_t value) -> const PriorityLevel& { return kPriorityLevels[value]; };
  auto kind = [](int32_t value) -> const ArchiveKind& { return kArchiveKinds[value]; };
  enum Form { kShort, kLong, kNumbered };
  // Which columns count depends on the form: kShort uses level and kind, kLong adds http and
  // storeMode, and kNumbered uses aux, auxFlag and storeMode. The other columns repeat what the
  // chosen overload sets itself, so changing them in a row has no effect.
  struct Row {
    uint32_t id;
    Form form;
    int32_t level;
    uint32_t aux;
    uint8_t auxFlag;
    int32_t kind;
    bool http;
    uint8_t storeMode;
  };
  // A texture archive whose flag is set uses entry 2 of the priority table, otherwise entry 3.
  // This one goes to archive 52 and the next to archive 55.
  const int32_t s3tcLevel = s3tcTextures ? 2 : 3;
  const int32_t etc2Level = etc2Textures ? 2 : 3;
  const Row rows[] = {
      {1, kLong, 0, 99, 0, 0, false, 1},       {2, kNumbered, 0, 16, 1, 0, false, 1},
      {3, kNumbered, 0, 11, 1, 0, false, 1},   {5, kLong, 0, 99, 0, 0, false, 1},
      {8, kNumbered, 2, 15, 0, 0, false, 2},   {10, kLong, 0, 99, 0, 0, false, 1},
      {12, kNumbered, 0, 10, 1, 0, false, 1},  {13, kNumbered, 0, 13, 0, 0, false, 1},
      {14, kLong, 3, 99, 0, 0, false, 1},      {16, kShort, 0, 99, 1, 0, false, 1},
      {17, kShort, 0, 99, 1, 0, false, 1},     {18, kShort, 0, 99, 1, 0, false, 1},
      {19, kShort, 0, 99, 1, 0, false, 1},     {20, kShort, 0, 99, 1, 0, false, 1},
      {21, kShort, 0, 99, 1, 0, false, 1},     {22, kShort, 0, 99, 1, 0, false, 1},
      {23, kShort, 2, 99, 1, 0, false, 1},     {24, kShort, 0, 99, 1, 0, false, 1},
      {25, kShort, 0, 99, 1, 0, false, 1},     {26, kLong, 0, 99, 0, 0, false, 1},
      {27, kLong, 0, 99, 0, 0, false, 1},      {28, kNumbered, 0, 14, 0, 0, false, 1},
      {29, kLong, 0, 99, 0, 0, false, 1},      {40, kLong, 3, 99, 0, 0, true, 1},
      {41, kShort, 1, 99, 1, 0, false, 1},     {42, kShort, 0, 99, 1, 0, false, 1},
      {47, kLong, 1, 99, 0, 0, false, 2},      {48, kLong, 1, 99, 0, 0, false, 1},
      {49, kShort, 0, 99, 1, 0, false, 1},     {52, kLong, s3tcLevel, 99, 0, 2, false, 1},
      {54, kLong, 2, 99, 0, 3, false, 1},      {55, kLong, etc2Level, 99, 0, 4, false, 1},
      {56, kLong, 1, 99, 0, 0, false, 1},      {57, kShort, 0, 99, 1, 0, false, 1},
  };
  for (const Row& row : rows) {
    if (!wanted(row.id)) continue;
    switch (row.form) {
      case kShort:
        DeclareArchive(row.id, level(row.level), kind(row.kind));
        break;
      case kLong:
        DeclareArchive(row.id, level(row.level), kind(row.kind), row.http, row.storeMode);
        break;
      case kNumbered:
        DeclareArchive(row.id, level(row.level), row.aux, row.auxFlag, kind(row.kind), row.storeMode);
        break;
    }
  }
}

ArchiveInfo* CacheManager::Archive(int32_t id) const { return ValidArchive(id) ? archives_[id].get() : nullptr; }

// ---- Helpers ----

const MasterIndexEntry* CacheManager::MasterEntry(int32_t archive) const {
  // The master index may be shorter than the number of slots, and archives past its end have no
  // entry. The pointer lies inside master_, which OnMasterIndex replaces, so it must not be kept
  // beyond the current lock.
  if (archive < 0 || static_cast<size_t>(archive) >= master_.size()) return nullptr;
  return &master_[archive];
}

// Equal CRC and version mean that both tables describe the same content, which is what allows a
// group to be read from the core database in place of the store's own files.
bool CacheManager::GroupsEqual(const ReferenceTable& a, const ReferenceTable& b, int32_t group) {
  return a.GroupCrc(group) == b.GroupCrc(group) && a.GroupVersion(group) == b.GroupVersion(group);
}

// Ends one read, found or not, and balances the count that QueueStoreReadLocked added. The count
// stops at zero because DeleteCaches resets it, and an answer closed after that must not push it
// below.
void CacheManager::CloseRead(int32_t archive, int32_t group, int32_t level) {
  answersArrived_.fetch_add(1, std::memory_order_relaxed);
  int32_t& count = outstanding_[level & 3];
  if (count > 0) --count;
  if (ValidArchive(archive)) pendingReads_[archive].Remove(group);
}

// ---- Readiness and requests ----

const AssetStatus& CacheManager::IsArchiveReady(const ArchiveInfo& archive) {
  std::lock_guard<std::mutex> guard(mutex_);
  return IsArchiveReadyLocked(archive);
}

// Returns 0 for an archive without a loaded table, so 0 has to be read as not known.
uint32_t CacheManager::IndexChecksum(const ArchiveInfo& archive) {
  std::lock_guard<std::mutex> guard(mutex_);
  const int32_t a = static_cast<int32_t>(archive.Id);
  if (!ValidArchive(a) || !current_[a].IsLoaded()) return 0;
  return static_cast<uint32_t>(current_[a].Crc);
}

// Asking is also what starts the loading: an index still absent is requested here. Kept to Pending
// or Done, so an archive the master index does not list stays Pending; ArchiveListed tells that
// case apart. Expects mutex_ held and an id within the slots.
const AssetStatus& CacheManager::IsArchiveReadyLocked(const ArchiveInfo& archive) {
  if (!masterArrived_) return kAssetPending;
  const int32_t a = static_cast<int32_t>(archive.Id);
  if (!current_[a].IsLoaded()) {
    RequestArchiveIndex(archive);
    return kAssetPending;
  }
  // With a core database, its own table is needed as well, since comparing the two tables decides
  // which groups it can serve. Reporting Done earlier would send groups elsewhere that are already
  // on disk.
  if (store_ && store_->HasCoreDatabase(a) && !local_[a].IsLoaded()) {
    RequestArchiveIndex(archive);
    return kAssetPending;
  }
  return kAssetDone;
}

const AssetStatus& CacheManager::RequestArchiveIndex(const ArchiveInfo& archive) {
  const int32_t a = static_cast<int32_t>(archive.Id);
  // An index whose disk read is still running passes this test; QueueStoreReadLocked then has to
  // find that read and not queue a second one.
  if (indexStates_[a] > kIndexDiskRead) return kAssetPending;
  // The store_ test matters: without a store QueueStoreReadLocked returns true, and the index
  // would never be asked for over the link.
  if (store_ && QueueStoreReadLocked(archive, kIndexGroup, kPriorityLevels[0], true)) return kAssetPending;
  PostIndexRequest(archive);
  return kAssetPending;
}

// A clock set in retryClock takes the place of the real one. The fallback is the steady clock, so
// changes of the system time neither shorten nor stretch a back-off.
int64_t CacheManager::RetryNowMs() const {
  if (retryClock) return retryClock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Returns true just for the first failure since the state was reset, which callers use to report
// once. The delay doubles with each failure up to kMaxRetryMs, whatever the status. The count of
// equal failures restarts when the status changes: statuses 5, 5, 7 give counts 1, 2, 1.
bool CacheManager::NoteFailure(RetryState& state, int32_t status) {
  const bool first = state.delayMs == 0;
  state.sameFailures = !first && status == state.status ? state.sameFailures + 1 : 1;
  state.status = status;
  state.delayMs = first ? kFirstRetryMs : std::min(state.delayMs * 2, kMaxRetryMs);
  state.nextMs = RetryNowMs() + state.delayMs;
  return first;
}

// A group is given up after kGroupAttempts failures in a row with the same status; a different
// status in between restarts the count. It stays so until a download of it succeeds or
// OnMasterIndex drops the archive's table.
bool CacheManager::GivenUp(int32_t archive, int32_t group) const {
  const auto retry = groupRetry_.find(GroupRetryKey(archive, group));
  return retry != groupRetry_.end() && retry->second.sameFailures >= kGroupAttempts;
}

// Each group with failures counts once, as given up or as retrying. The archive and status are
// those of the latest failure and stay set after that group has recovered.
CacheManager::GroupFailureFigures CacheManager::GroupFailures() {
  std::lock_guard<std::mutex> guard(mutex_);
  GroupFailureFigures figures;
  for (const auto& [key, state] : groupRetry_) {
    if (state.sameFailures >= kGroupAttempts) {
      ++figures.givenUp;
    } else if (state.delayMs != 0) {
      ++figures.retrying;
    }
  }
  figures.archive = lastFailedArchive_;
  figures.status = lastFailedStatus_;
  return figures;
}

void CacheManager::PostIndexRequest(const ArchiveInfo& archive) {
  const int32_t a = static_cast<int32_t>(archive.Id);
  const MasterIndexEntry* entry = MasterEntry(a);
  if (entry == nullptr) return;  // the master index does not list the archive
  // Leaving without a request is enough here: TakeAnswers starts again once the back-off has run
  // out.
  if (BackingOff(indexRetry_[a])) return;
  if (link_) link_->RequestIndex(a, entry->Crc, entry->Digest);
  // Stands until OnIndexDownloaded moves it to kIndexLoaded or, after a failure, back to
  // kIndexNone, from where TakeAnswers retries.
  indexStates_[a] = kIndexRequested;
}

const AssetStatus& CacheManager::RequestFile(SharedByteArray& output, const ArchiveInfo& archive, int32_t group,
                                             uint32_t file, const PriorityLevel& level, bool urgent,
                                             bool releaseAfter, bool wait) {
  // The wait below releases and retakes the mutex, so this has to be a lock that can be unlocked,
  // not a lock_guard.
  Lock lock(mutex_);
  return RequestFileLocked(lock, output, archive, group, file, level, urgent, releaseAfter, wait);
}

// Tries memory, then disk, then the network. The wait flag applies to the disk read alone; a
// download is left Pending. Unlike HasFile it does not check that the archive is ready, which is
// left to the caller.
const AssetStatus& CacheManager::RequestFileLocked(Lock& lock, SharedByteArray& output, const ArchiveInfo& archive,
                                                   int32_t group, uint32_t file, const PriorityLevel& level,
                                                   bool urgent, bool releaseAfter, bool wait) {
  const int32_t a = static_cast<int32_t>(archive.Id);
  // The sign is tested before the cast, which would turn -1 into 4294967295.
  if (group < 0 || !current_[a].FindGroup(static_cast<uint32_t>(group), file)) return kAssetFailed;
  if (GivenUp(a, group)) return kAssetFailed;
  if (cache_) {
    const AssetStatus& status = cache_->ExtractFile(output, a, group, file, current_[a], releaseAfter);
    // Pending means that the cache does not hold the group. Any other status, a failure included,
    // is final and ends the search here.
    if (!IsPending(status)) return status;
  }
  if (QueueStoreReadLocked(archive, group, level, true)) {
    // True from QueueStoreReadLocked does not promise a read to wait for: the read may have been
    // held back by the limit, or queued at level 3, which is not recorded as pending.
    if (!wait || pendingReads_[a].Find(group) == nullptr) return kAssetPending;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitLimitMs);
    for (;;) {
      // The result reaches the cache through this drain, so the extraction is tried again right
      // after it. Waiting without draining would never see the answer.
      DrainStoreResultsLocked();
      if (cache_) {
        const AssetStatus& status = cache_->ExtractFile(output, a, group, file, current_[a], releaseAfter);
        if (!IsPending(status)) return status;
      }
      // The store has found out that it does not hold the group, so waiting longer is pointless
      // and the network is asked below.
      if (!store_ || store_->GroupState(a, group) == kStoreGroupNotStored) break;
      // Bounded: a store that does not answer leaves the request Pending.
      if (std::chrono::steady_clock::now() >= deadline) return kAssetPending;
      // Other threads need mutex_ to get on while this one waits. They may also change tables,
      // cache or store meanwhile, which is why each round tests them again.
      lock.unlock();
      std::this_thread::yield();
      lock.lock();
    }
  }
  RequestGroupFromNetwork(archive, group, level, urgent);
  return kAssetPending;
}

// Like RequestFile, but leaves the group in the cache and extracts nothing. A Done answer holds
// for this moment; the group can leave the cache before the file is requested.
const AssetStatus& CacheManager::HasFile(const ArchiveInfo& archive, int32_t group, uint32_t file,
                                         const PriorityLevel& level, bool urgent) {
  std::lock_guard<std::mutex> guard(mutex_);
  const AssetStatus& ready = IsArchiveReadyLocked(archive);
  if (!IsDone(ready)) return ready;
  const int32_t a = static_cast<int32_t>(archive.Id);
  if (group < 0 || !current_[a].FindGroup(static_cast<uint32_t>(group), file)) return kAssetFailed;
  if (GivenUp(a, group)) return kAssetFailed;
  if (!cache_ || !cache_->Lookup(a, group, current_[a])) {
    if (!QueueStoreReadLocked(archive, group, level, true)) RequestGroupFromNetwork(archive, group, level, urgent);
    return kAssetPending;
  }
  return kAssetDone;
}

// Looks neither in the memory cache nor in the table, so it answers Pending or Failed and never
// Done. Its use is to get a group on its way.
const AssetStatus& CacheManager::QueueGroupFetch(const ArchiveInfo& archive, int32_t group,
                                                 const PriorityLevel& level, bool urgent) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (GivenUp(static_cast<int32_t>(archive.Id), group)) return kAssetFailed;
  if (!QueueStoreReadLocked(archive, group, level, true)) RequestGroupFromNetwork(archive, group, level, urgent);
  return kAssetPending;
}

// Asks whether a group is on disk, for callers that fill the store; the memory cache plays no
// part. downloadStarted is set when the group is passed to the network step, even if a back-off
// holds the request there.
const AssetStatus& CacheManager::CheckGroup(const ArchiveInfo& archive, int32_t group, bool& downloadStarted) {
  std::lock_guard<std::mutex> guard(mutex_);
  downloadStarted = false;
  if (!IsDone(IsArchiveReadyLocked(archive))) return kAssetPending;
  const int32_t a = static_cast<int32_t>(archive.Id);
  const ReferenceTable& current = current_[a];
  // The range is checked before the version is looked up, and a version of -1 is taken as a group
  // that the table does not list.
  if (group < 0 || static_cast<uint32_t>(group) > current.MaxGroupId || current.Versions.empty() ||
      current.GroupVersion(group) == -1) {
    return kAssetFailed;
  }
  if (!store_) return kAssetPending;
  const uint8_t state = store_->GroupState(a, group);
  if (state == kStoreGroupBusy) return kAssetPending;
  if (state == kStoreGroupStored) return kAssetDone;
  // A group that the core database holds in the same version counts as stored, so it is not
  // downloaded a second time.
  if (store_->HasCoreDatabase(a) && !local_[a].Versions.empty() && GroupsEqual(local_[a], current, group)) {
    return kAssetDone;
  }
  if (GivenUp(a, group)) return kAssetFailed;
  // What cannot be stored is not downloaded again and again for the store.
  if (!store_->CanStore(a)) {
    if (!storeFailureReported_[a]) {
      storeFailureReported_[a] = true;
      Log(LogLevel::kError, log_tag::kCache,
          "cache: archive %d cannot be stored on disk; its groups are no longer downloaded for it", a);
      ReportUpdateFailure(kUpdateFailureStore);
    }
    return kAssetFailed;
  }
  // Not urgent, so if this read finds nothing, the drain does not go on to the network by itself.
  // The next CheckGroup call does so, once the store reports the group as not stored.
  if (!QueueStoreReadLocked(archive, group, kPriorityLevels[2], false)) {
    RequestGroupFromNetwork(archive, group, kPriorityLevels[2], false);
    downloadStarted = true;
  }
  return kAssetPending;
}

// Loads all stored groups of an archive through a scan. The first call on a ready archive sets
// kStoreScanDeliver, later calls return false, and the call that finds kStoreScanDelivered
// finishes the scan and returns true, as do calls after it.
bool CacheManager::IsArchiveLoaded(const ArchiveInfo& archive) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Without a disk store there is nothing to scan yet.
  if (!store_) return false;
  const int32_t a = static_cast<int32_t>(archive.Id);
  const int32_t status = store_->ScanStatus(a);
  if (status == kStoreScanDelivered) {
    // The scan's groups may still wait in the result list. They are taken before true is returned,
    // so the caller can rely on them having been handled.
    DrainStoreResultsLocked();
    store_->SetScanStatus(a, kStoreScanDone);
    // Balances the 1 that was added when the scan was started.
    store_->AddPendingScans(-1);
    return true;
  }
  if (status != kStoreScanNone) return status == kStoreScanDone;
  if (!IsDone(IsArchiveReadyLocked(archive))) return false;
  store_->SetScanStatus(a, kStoreScanDeliver);
  store_->AddPendingScans(1);
  return false;
}

// Hands out a whole group and removes it from the memory cache, so asking for the same group again
// leads to a new read. Reads and downloads made here are always urgent, since a non-urgent
// download would not reach the cache.
const AssetStatus& CacheManager::RequestGroupBytes(SharedByteArray& output, const ArchiveInfo& archive,
                                                   uint32_t group, const PriorityLevel& level) {
  std::lock_guard<std::mutex> guard(mutex_);
  const AssetStatus& ready = IsArchiveReadyLocked(archive);
  if (!IsDone(ready)) return ready;
  const int32_t a = static_cast<int32_t>(archive.Id);
  const ReferenceTable& current = current_[a];
  if (group > current.MaxGroupId || current.Versions.empty() || current.GroupVersion(static_cast<int32_t>(group)) == -1) {
    return kAssetFailed;
  }
  const int32_t g = static_cast<int32_t>(group);
  // Comes before the test for given-up groups, so data already decoded is still handed out.
  if (TakeDecodedLocked(output, a, g)) return kAssetDone;
  if (GivenUp(a, g)) return kAssetFailed;
  if (!QueueStoreReadLocked(archive, g, level, true)) RequestGroupFromNetwork(archive, g, level, true);
  return kAssetPending;
}

// Takes what is in memory and starts nothing: false can mean not listed, not ready or just not
// arrived yet.
bool CacheManager::TakeDecodedGroup(SharedByteArray& output, const ArchiveInfo& archive, uint32_t group) {
  std::lock_guard<std::mutex> guard(mutex_);
  const int32_t a = static_cast<int32_t>(archive.Id);
  if (!ValidArchive(a) || !masterArrived_) return false;
  const ReferenceTable& current = current_[a];
  if (!current.IsLoaded() || group > current.MaxGroupId || current.Versions.empty() ||
      current.GroupVersion(static_cast<int32_t>(group)) == -1) {
    return false;
  }
  return TakeDecodedLocked(output, a, static_cast<int32_t>(group));
}

// The local reference keeps the entry alive while it is erased from the cache. The position is set
// to 0 so that the caller reads from the start. An entry without data counts as missing and stays
// where it is.
bool CacheManager::TakeDecodedLocked(SharedByteArray& output, int32_t archive, int32_t group) {
  if (!cache_) return false;
  SharedRef<DecodedGroup> entry = cache_->Lookup(archive, group, current_[archive]);
  if (!entry || !entry->data) return false;
  output = entry->data;
  output->SetPosition(0);
  cache_->Erase(GroupKey(archive, group));
  return true;
}

// The pointer leads to the live table, not a copy, so it is good only while mutex_ is held.
const ReferenceTable* CacheManager::CurrentTableLocked(const ArchiveInfo& archive) const {
  const int32_t a = static_cast<int32_t>(archive.Id);
  if (!ValidArchive(a) || !current_[a].IsLoaded()) return nullptr;
  return &current_[a];
}

bool CacheManager::QueueStoreRead(const ArchiveInfo& archive, int32_t group, const PriorityLevel& level,
                                  bool urgent) {
  std::lock_guard<std::mutex> guard(mutex_);
  return QueueStoreReadLocked(archive, group, level, urgent);
}

// The result answers whether the caller should leave the network alone for now. True covers a read
// just queued, one already running, a full queue and no store at all; false means that the disk
// cannot help and the group has to be downloaded.
bool CacheManager::QueueStoreReadLocked(const ArchiveInfo& archive, int32_t group, const PriorityLevel& level,
                                        bool urgent) {
  if (!store_) return true;
  const int32_t a = static_cast<int32_t>(archive.Id);
  const ReferenceTable* table = &current_[a];
  bool fromCore = false;
  // An index has no table of its own to be checked against, so a descriptor is built from the
  // master entry's CRC and version. It is rebuilt only when that entry has changed.
  if (group == kIndexGroup) {
    const MasterIndexEntry* entry = MasterEntry(a);
    if (entry == nullptr) return false;  // nothing the store could verify against
    ReferenceTable& expected = expected_[a];
    if (!expected.IsDescriptor || expected.Crc != entry->Crc || expected.Version != entry->Version) {
      expected.MakeDescriptor(entry->Crc, entry->Version, nullptr);
    }
    table = &expected;
  } else if (store_->HasCoreDatabase(a) && !local_[a].Versions.empty() && GroupsEqual(local_[a], current_[a], group)) {
    table = &local_[a];
    fromCore = true;
  }
  const uint8_t state = store_->GroupState(a, group);
  if (state == kStoreGroupNotStored) return false;
  if (state == kStoreGroupBusy) return true;
  // Counts the reads of this level and of the lower-numbered ones, so less important reads cannot
  // hold up important ones. With 3, 5, 0 and 9 reads outstanding, level 1 sees 8 and level 3 sees
  // 17.
  int32_t queued = 0;
  for (int32_t l = 0; l <= level.value; ++l) queued += outstanding_[l];
  // Nothing is queued, yet the answer is true: the caller stays Pending and its next request tries
  // again.
  if (queued > kMaxOutstandingReads) return true;
  QueuedReads& pending = pendingReads_[a];
  if (pending.Find(group) != nullptr) return true;
  // Level 3 reads are counted as outstanding but not noted as pending, so a waiting
  // RequestFileLocked does not wait for them.
  if (level.value != 3) pending.Add(group, level.value);
  ++outstanding_[level.value];
  if (group != kIndexGroup) {
    store_->EnqueueRead(a, group, table->GroupCrc(group), table->GroupVersion(group), archive.StoreMode,
                        level.value, urgent, fromCore);
    return true;
  }
  indexStates_[a] = kIndexDiskRead;
  // Indexes are kept unpacked and compressed by the store whatever the archive's mode.
  store_->EnqueueRead(a, kIndexGroup, table->Crc, table->Version, 1, level.value, urgent, false);
  // The index is read from both places, as the core copy fills local_ and the other one current_.
  // Both reads are counted because each answer closes one.
  if (store_->HasCoreDatabase(a)) {
    store_->EnqueueRead(a, kIndexGroup, table->Crc, table->Version, 1, level.value, urgent, true);
    ++outstanding_[level.value];
  }
  return true;
}

void CacheManager::DrainStoreResults() {
  std::lock_guard<std::mutex> guard(mutex_);
  DrainStoreResultsLocked();
}

// Works off the store's finished reads with mutex_ held. Found data goes to OnStoreResult; a miss
// is turned into a network request where one is due, and its read is closed.
void CacheManager::DrainStoreResultsLocked() {
  if (!store_) return;
  // The list's room is kept from drain to drain; a drain inside this one
  // (an answer's handling asking for the store's results) makes its own.
  std::vector<StoreReadResult> results;
  results.swap(drained_);
  store_->TakeReadResults(results);
  for (const StoreReadResult& result : results) {
    // Results of writes have no read to close, and an id outside the slots must not index the
    // arrays below.
    if (!result.isRead || !ValidArchive(result.archive)) continue;
    if (result.state == kStoreResultFound) {
      OnStoreResult(result);
      continue;
    }
    // A preloaded miss belongs to no read that was counted, so closing it would lower the count of
    // some other read.
    if (result.preloaded) continue;
    ArchiveInfo* archive = archives_[result.archive].get();
    if (result.group == kIndexGroup) {
      // An index is needed before anything else in its archive can be served, so it goes to the
      // network whether or not the read was urgent.
      if (archive != nullptr) PostIndexRequest(*archive);
    } else if (result.urgent && archive != nullptr) {
      RequestGroupFromNetwork(*archive, result.group, PriorityLevelOf(result.priority), true);
    }
    CloseRead(result.archive, result.group, result.priority);
  }
  results.clear();
  // Clearing keeps a vector's capacity, and the larger of the two buffers is the one put back for
  // the next drain.
  if (drained_.capacity() < results.capacity()) drained_.swap(results);
}

void CacheManager::OnStoreResult(const StoreReadResult& result) {
  const int32_t a = result.archive;
  if (result.group == kIndexGroup) {
    const MasterIndexEntry* entry = MasterEntry(a);
    if (entry != nullptr && result.data) {
      ReferenceTable table;
      const uint8_t* digest = entry->Digest.empty() ? nullptr : entry->Digest.data();
      // A table from the core database goes to local_ and tells just what that database holds;
      // current_ is not touched. Publishing without the table is enough, since only the loaded
      // flag that RequestCoreIndex reads has changed.
      if (result.fromCore) {
        table.Load(*result.data, entry->Crc, digest, nullptr);
        local_[a].MoveAssign(table);
        // A disk answer that comes after the index was loaded is ignored, so it cannot replace a
        // table that is already in use.
        Publish(a, false);
      } else if (indexStates_[a] != kIndexLoaded) {
        table.Load(*result.data, entry->Crc, digest, &entry->Version);
        // OnMasterIndex compares this version with the next master entry, and a difference there
        // would throw the table away and load it again.
        table.Version = entry->Version;
        current_[a].MoveAssign(table);
        indexStates_[a] = kIndexLoaded;
        Publish(a, true);
      }
    }
  } else if (cache_ && result.data) {
    // Unlike a download, a group read from disk goes into the cache whether or not it was urgent.
    cache_->Insert(a, result.group, result.version, result.crc, result.data);
  }
  if (!result.preloaded) {
    CloseRead(a, result.group, result.priority);
  } else {
    // No read of its own was waiting, but a loader taking the groups of an
    // archive's read as they come is.
    answersArrived_.fetch_add(1, std::memory_order_relaxed);
  }
}

// Describes the group from the current table and passes it to the link. A group that backs off or
// was given up is dropped without a word: callers still answer Pending, and GivenUp gives them
// Failed on a later request.
void CacheManager::RequestGroupFromNetwork(const ArchiveInfo& archive, int32_t group, const PriorityLevel& level,
                                           bool urgent) {
  const int32_t a = static_cast<int32_t>(archive.Id);
  const auto retry = groupRetry_.find(GroupRetryKey(a, group));
  if (retry != groupRetry_.end() && (BackingOff(retry->second) || retry->second.sameFailures >= kGroupAttempts)) {
    return;
  }
  const ReferenceTable& table = current_[a];
  GroupFetch fetch;
  fetch.archive = a;
  fetch.group = group;
  fetch.fileCount = table.GroupFileCount(group);
  fetch.crc = table.GroupCrc(group);
  fetch.version = table.GroupVersion(group);
  fetch.kind = archive.Kind->value;
  fetch.http = archive.Http != 0;
  fetch.storeMode = archive.StoreMode;
  fetch.urgent = urgent;
  fetch.priority = level.value;
  // Not each table has digests. For a descriptor, or a group past the end of the list, the fetch
  // goes out with its digest unset.
  if (!table.IsDescriptor && group >= 0 && static_cast<size_t>(group) < table.Digests.size()) {
    fetch.digest = table.Digests[group];
  }
  // The link files the request (duplicates, urgency, limits, archives
  // served over HTTP that are not confirmed yet), remembers it until it is
  // answered and asks again for what it could not send.
  if (link_) link_->RequestGroup(fetch);
}

void CacheManager::SetHttpValidated(int32_t archive, bool validated) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (ValidArchive(archive) && archives_[archive]) archives_[archive]->HttpValidated = validated ? 1 : 0;
}

// Looks up the hash of the name in the current table. The id is used as an index unchecked, so the
// archive must be a declared one.
const AssetStatus& CacheManager::FindGroupByName(const ArchiveInfo& archive, const char* name, uint32_t& group) {
  std::lock_guard<std::mutex> guard(mutex_);
  return current_[archive.Id].FindGroupByNameHash(GroupNameHash(name), group);
}

// ---- Tick and answers of the update side ----

void CacheManager::Tick() {
  // Locks mutex_ itself, so it has to finish before the guard below is taken.
  TakeAnswers();
  // Ageing counts ticks: only the tick does it.
  std::lock_guard<std::mutex> guard(mutex_);
  if (cache_) cache_->Age();
}

// Can also be called between ticks by whoever waits for data, as it does everything but the ageing
// of the cache.
void CacheManager::TakeAnswers() {
  // The link's duties first and outside the lock: its answers come back
  // into this object.
  if (link_) link_->Pump();
  std::lock_guard<std::mutex> guard(mutex_);
  // Asked for once, on the first call with a link. Requests are made with mutex_ held, so the link
  // must not answer from inside them: the answer methods take the same mutex. Answers belong in
  // Pump, called above without it.
  if (!masterRequested_ && link_) {
    masterRequested_ = true;
    link_->RequestMasterIndex();
  }
  for (int32_t a = 0; a < kArchiveSlots; ++a) {
    // The call is made for its side effect of requesting an absent index. The exchange clears the
    // flag even for an undeclared archive, and a wish raised during this loop is kept for the next
    // round.
    if (coreIndexWanted_[a].exchange(false) && archives_[a]) IsArchiveReadyLocked(*archives_[a]);
    // A failed index goes out again when its back-off ends: a retry must not
    // wait for its requester to ask once more.
    if (archives_[a] && masterArrived_ && indexStates_[a] == kIndexNone && indexRetry_[a].delayMs != 0 &&
        !BackingOff(indexRetry_[a]) && !current_[a].IsLoaded()) {
      RequestArchiveIndex(*archives_[a]);
    }
  }
  DrainStoreResultsLocked();
}

void CacheManager::OnUpdateStatus(int32_t level, int32_t code) {
  updateErrorLevel_ = level;
  updateErrorCode_ = code;
}

// Takes effect only while the level is 0, so the first failure stays visible and a status the link
// has already set is not overwritten. OnUpdateStatus, by contrast, always overwrites.
void CacheManager::ReportUpdateFailure(int32_t code) {
  int32_t none = 0;
  if (!updateErrorLevel_.compare_exchange_strong(none, 1)) return;
  updateErrorCode_ = code;
}

// The memory cache is emptied in any case; false says that there was no disk store to clear.
bool CacheManager::DeleteCaches() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (cache_) cache_->Clear();
  if (!store_) return false;
  // What the store finished before it stops is taken first, so that no
  // answer of the old files arrives after the reset.
  DrainStoreResultsLocked();
  store_->DeleteStoredGroups();
  for (auto& pending : pendingReads_) pending.Clear();
  // Reads dropped by the reset will not be closed one by one. Counts left standing would hold back
  // new reads for good once they passed the limit.
  outstanding_.fill(0);
  answersArrived_.fetch_add(1, std::memory_order_relaxed);
  return true;
}

// The wish is remembered because the store may not exist yet; OnMasterIndex applies it when it
// creates the store.
void CacheManager::SetStoreBackground(bool on) {
  std::lock_guard<std::mutex> guard(mutex_);
  storeBackground_ = on;
  if (store_) store_->SetBackgroundEnabled(on);
}

bool CacheManager::IsRelocating() {
  std::lock_guard<std::mutex> guard(mutex_);
  return store_ && store_->IsRelocating();
}

// May run again with a newer index. Tables that still match their entry are kept, the others are
// dropped and loaded anew when next asked for.
void CacheManager::OnMasterIndex(std::vector<MasterIndexEntry> entries) {
  std::lock_guard<std::mutex> guard(mutex_);
  master_ = std::move(entries);
  masterArrived_ = true;
  if (!cache_) cache_ = std::make_unique<DecodedGroupCache>();
  for (int32_t a = 0; a < kArchiveSlots; ++a) {
    const MasterIndexEntry* entry = MasterEntry(a);
    if (archives_[a]) {
      // An archive that is not listed gets 0, which Publish turns into a single group slot.
      archives_[a]->MasterExtra = entry != nullptr ? entry->Extra : 0;
      archives_[a]->MasterSize = entry != nullptr ? entry->Size : 0;
    }
    // A table that no longer matches is asked for again.
    ReferenceTable& current = current_[a];
    if (current.IsLoaded() && (entry == nullptr || current.Crc != entry->Crc || current.Version != entry->Version)) {
      current.Clear();
      indexStates_[a] = kIndexNone;
      // The groups of the new table are asked for afresh.
      std::erase_if(groupRetry_, [a](const auto& retry) { return (retry.first & 0xFF) == a; });
      // The logging limits start over too, so failures under the new table are reported again.
      groupFailureReported_[a] = false;
      groupGivenUpReported_[a] = false;
    }
    // Runs for each slot, because the ready flag depends on masterArrived_ and a table dropped
    // above must vanish from the store's view as well.
    Publish(a, true);
  }
  // The store reads the published declarations as it opens.
  if (!store_ && storeFactory_) {
    // The factory runs with mutex_ held, so a store being opened can reach back through StoreHost
    // but not through the manager's locking methods.
    store_ = storeFactory_();
    if (store_ && !storeBackground_) store_->SetBackgroundEnabled(false);
  }
}

void CacheManager::OnIndexDownloaded(int32_t archive, int32_t status, ByteBuffer& payload) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!ValidArchive(archive)) return;
  const MasterIndexEntry* entry = MasterEntry(archive);
  // An index that the master index no longer lists is handled as a failure even if the download
  // worked, since there is nothing to check it against.
  if (status != kLinkOk || entry == nullptr) {
    indexStates_[archive] = kIndexNone;
    if (NoteFailure(indexRetry_[archive], status)) {
      Log(LogLevel::kWarning, log_tag::kUpdate,
          "update: the index of archive %d failed (status %d); retrying with back-off", archive, status);
      ReportUpdateFailure(kUpdateFailureIndex);
    }
    return;
  }
  // A success wipes the history, so a later failure starts again with the shortest delay and is
  // reported as a first one.
  indexRetry_[archive] = RetryState();
  ReferenceTable table;
  table.Load(payload, entry->Crc, entry->Digest.empty() ? nullptr : entry->Digest.data(), nullptr);
  current_[archive].MoveAssign(table);
  Publish(archive, true);
  if (store_) {
    // The payload belongs to the caller while the write is merely queued, so the store gets its
    // own copy of all the bytes. The size test keeps memcpy away from an empty buffer.
    SharedByteArray copy = MakeSharedByteArray(static_cast<uint32_t>(payload.Capacity()));
    if (copy && payload.Capacity() != 0) std::memcpy(copy->Data(), payload.Data(), payload.Capacity());
    // Written with the CRC and version of the master entry, the same pair that
    // QueueStoreReadLocked presents when it reads the index back.
    store_->EnqueueWrite(archive, kIndexGroup, copy, entry->Crc, entry->Version, 1);
  }
  indexStates_[archive] = kIndexLoaded;
}

// Gets the group in two forms: storeCopy goes to the disk store and decoded to the memory cache. A
// failure updates the back-off and leaves both alone.
void CacheManager::OnGroupDownloaded(int32_t archive, int32_t group, int32_t status, bool urgent,
                                     const SharedByteArray& storeCopy, const SharedByteArray& decoded) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!ValidArchive(archive)) return;
  // The archive sits in the low byte of this key, and OnMasterIndex relies on that to drop the
  // entries of one archive.
  const int32_t key = GroupRetryKey(archive, group);
  if (status != kLinkOk) {
    // Missing, empty or damaged answers come back every time they are asked
    // for; asking on every tick would only load the server, and asking
    // forever would keep whoever waits for the group waiting. A cache whose
    // groups all fail would say so once per group: once per archive does.
    RetryState& retry = groupRetry_[key];
    NoteFailure(retry, status);
    lastFailedArchive_ = archive;
    lastFailedStatus_ = status;
    if (!groupFailureReported_[archive]) {
      groupFailureReported_[archive] = true;
      Log(LogLevel::kWarning, log_tag::kUpdate,
          "update: group %d of archive %d failed (status %d); retrying with back-off (the archive's other "
          "failing groups are not listed)",
          group, archive, status);
      ReportUpdateFailure(kUpdateFailureGroup);
    }
    if (retry.sameFailures >= kGroupAttempts && !groupGivenUpReported_[archive]) {
      groupGivenUpReported_[archive] = true;
      Log(LogLevel::kError, log_tag::kUpdate,
          "update: group %d of archive %d failed %d times in a row (status %d); it is no longer asked for "
          "and stays missing, as does any other group of the archive that fails so",
          group, archive, retry.sameFailures, status);
    }
    // Whoever waits for a group given up hears it at its next request.
    if (retry.sameFailures >= kGroupAttempts) answersArrived_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  groupRetry_.erase(key);
  answersArrived_.fetch_add(1, std::memory_order_relaxed);
  const ReferenceTable& table = current_[archive];
  const int32_t crc = table.GroupCrc(group);
  const int32_t version = table.GroupVersion(group);
  const ArchiveInfo* info = archives_[archive].get();
  if (store_ && storeCopy) store_->EnqueueWrite(archive, group, storeCopy, crc, version, info ? info->StoreMode : 1);
  // A group that nobody is waiting for stays out of memory and is read from disk when it is
  // needed.
  if (urgent && cache_ && decoded) cache_->Insert(archive, group, version, crc, decoded);
}

// ---- Figures ----

int32_t CacheManager::IndexState(int32_t archive) {
  std::lock_guard<std::mutex> guard(mutex_);
  return ValidArchive(archive) ? indexStates_[archive] : kIndexNone;
}

int32_t CacheManager::OutstandingReads(int32_t level) {
  std::lock_guard<std::mutex> guard(mutex_);
  return outstanding_[level & 3];
}

size_t CacheManager::PendingReads(int32_t archive) {
  std::lock_guard<std::mutex> guard(mutex_);
  return ValidArchive(archive) ? pendingReads_[archive].map.size() : 0;
}

size_t CacheManager::NetworkRequests(int32_t archive) {
  std::lock_guard<std::mutex> guard(mutex_);
  return ValidArchive(archive) && link_ ? link_->FiledGroups(archive) : 0;
}

bool CacheManager::HasMasterIndex() {
  std::lock_guard<std::mutex> guard(mutex_);
  return masterArrived_;
}

bool CacheManager::ArchiveListed(int32_t archive) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!masterArrived_) return true;  // not known yet
  const MasterIndexEntry* entry = MasterEntry(archive);
  // Entries are found by archive number, so the index can contain empty places; one with both CRC
  // and version 0 counts as not listed.
  return entry != nullptr && (entry->Crc != 0 || entry->Version != 0);
}

bool CacheManager::IsGroupCached(int32_t archive, int32_t group) {
  std::lock_guard<std::mutex> guard(mutex_);
  return cache_ && ValidArchive(archive) && cache_->Lookup(archive, group, current_[archive]);
}

// Both outputs are reset first, so after false they hold an empty list and 0, not values from an
// earlier call.
bool CacheManager::CurrentGroupIds(int32_t archive, std::vector<uint32_t>& ids, uint64_t& totalSize) {
  std::lock_guard<std::mutex> guard(mutex_);
  ids.clear();
  totalSize = 0;
  if (!ValidArchive(archive) || !current_[archive].IsLoaded()) return false;
  ids = current_[archive].GroupIds;
  totalSize = current_[archive].TotalSize;
  return true;
}

bool CacheManager::StoreFigures(int32_t archive, StoreArchiveFigures& figures) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!store_ || !ValidArchive(archive)) return false;
  // An archive nobody has scanned yet is counted now.
  if (store_->ScanStatus(archive) == kStoreScanNone) store_->SetScanStatus(archive, kStoreScanCount);
  figures = store_->ArchiveFigures(archive);
  return true;
}

bool CacheManager::DiskStoreFigures(uint64_t& bytes, uint32_t& queueLength) {
  std::lock_guard<std::mutex> guard(mutex_);
  // These figures exist for the SQL store alone. The cast gives null for another kind of store and
  // also when there is none, so one test covers both.
  const auto* store = dynamic_cast<const SqlCacheStore*>(store_.get());
  if (store == nullptr) return false;
  bytes = store->TotalBytes();
  queueLength = store->QueueLength();
  return true;
}

uint32_t CacheManager::TakeDiskStoreOperations() {
  std::lock_guard<std::mutex> guard(mutex_);
  auto* store = dynamic_cast<SqlCacheStore*>(store_.get());
  return store != nullptr ? store->TakeRequestsIssued() : 0;
}

uint64_t CacheManager::CachedGroupCount() {
  std::lock_guard<std::mutex> guard(mutex_);
  return cache_ ? cache_->Count() : 0;
}

}  // namespace hlx
