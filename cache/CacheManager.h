// CacheManager: the one owner of the client's local game data. It declares
// the archives, keeps three reference tables per archive (Current, matching
// the latest master index; Local, from an archive's read-only core database;
// Expected, one-entry descriptors of each archive's index), the decoded-group
// cache, the disk store and the link to the update side, and the bookkeeping
// of every disk read and download still outstanding.
//
// Data is looked for in memory, then in the disk store, then on the update
// servers. Nothing blocks: a request that cannot be answered at once starts
// the fetch and answers Pending, and the caller asks again each tick or
// frame; Failed means the archive's table does not list the file, or that
// its group failed to download the same way too often. Only a
// file request that asks to wait drains the store's results until its group
// is read or known to be missing, for at most kWaitLimitMs.
//
// Ownership: the manager owns the archive records, the tables, the
// decoded-group cache (made with the first master index), the disk store
// (made by the store factory with the first master index) and the update
// link. Store and link outlive nothing of the manager: the destructor ends
// the link first, then the master index, the cache, the store and the rest.
//
// Threads: the manager is called from the main thread (game tick, worker
// answers, frame work) and from asset workers that load definitions and
// models. One mutex, mutex_, guards all of its state (tables, pending maps,
// counts, index states, network requests and the decoded-group cache);
// every public operation takes it. The disk store's worker asks the manager
// (StoreHost) only about values the manager publishes under
// publishedMutex_, which is taken last and never held while calling out, so
// the worker and the manager never wait for each other; beyond that the
// store shares only its own result list, group states and scan status, each
// under the store's locks. A waiting request lets go of mutex_ between its
// drains.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "cache/ArchiveInfo.h"
#include "cache/CacheStoreHost.h"
#include "cache/CacheStoreLink.h"
#include "cache/CacheTokens.h"
#include "cache/DecodedGroupCache.h"
#include "cache/ReferenceTable.h"
#include "cache/SharedByteArray.h"
#include "cache/UpdateLink.h"
#include "core/containers/ReusedNodeMap.h"

namespace hlx {

// Index state of an archive.
enum ArchiveIndexState : int32_t {
  kIndexNone = 0,
  kIndexDiskRead = 1,
  kIndexRequested = 2,
  kIndexLoaded = 3,
};

class CacheManager {
 public:
  static constexpr int32_t kMaxOutstandingReads = 9998;
  static constexpr int64_t kWaitLimitMs = 2000;
  static constexpr int32_t kIndexGroup = -1;

  using StoreFactory = std::function<std::unique_ptr<CacheStoreLink>()>;

  // The link is owned from here on; the store is made by `storeFactory`
  // when the first master index arrives (none: the disk store stays off).
  CacheManager(std::unique_ptr<UpdateLink> link, StoreFactory storeFactory);
  ~CacheManager();
  CacheManager(const CacheManager&) = delete;
  CacheManager& operator=(const CacheManager&) = delete;

  // Archive declarations (start-up, before any request).
  ArchiveInfo* DeclareArchive(uint32_t id, const PriorityLevel& level, const ArchiveKind& kind);  // short
  ArchiveInfo* DeclareArchive(uint32_t id, const PriorityLevel& level, const ArchiveKind& kind, bool http,
                              uint8_t storeMode);  // long
  ArchiveInfo* DeclareArchive(uint32_t id, const PriorityLevel& level, uint32_t auxNumber, uint8_t auxFlag,
                              const ArchiveKind& kind, uint8_t storeMode);  // numbered
  // The client's archive table. `filter` (by archive number; null declares
  // all) skips archives whose flag is clear. The texture archives take level
  // 2 when the render device can use their format, else 3.
  void DeclareArchiveTable(const std::vector<bool>* filter, bool s3tcTextures, bool etc2Textures);
  ArchiveInfo* Archive(int32_t id) const;
  int32_t HighestArchiveId() const { return highestArchive_; }

  // Requests.
  const AssetStatus& IsArchiveReady(const ArchiveInfo& archive);
  // The checksum word of the archive's current index (its reference table's
  // CRC); 0 while the index is not loaded. The login reports it to the server.
  uint32_t IndexChecksum(const ArchiveInfo& archive);
  const AssetStatus& RequestFile(SharedByteArray& output, const ArchiveInfo& archive, int32_t group, uint32_t file,
                                 const PriorityLevel& level, bool urgent, bool releaseAfter, bool wait);
  const AssetStatus& HasFile(const ArchiveInfo& archive, int32_t group, uint32_t file, const PriorityLevel& level,
                             bool urgent);
  const AssetStatus& QueueGroupFetch(const ArchiveInfo& archive, int32_t group, const PriorityLevel& level,
                                     bool urgent);
  const AssetStatus& CheckGroup(const ArchiveInfo& archive, int32_t group, bool& downloadStarted);
  bool IsArchiveLoaded(const ArchiveInfo& archive);
  // The decoded bytes of a whole group, handed over: Done takes the group out
  // of the decoded-group cache into `output` (position 0), so the caller
  // keeps the only copy; Pending after asking the disk store or the update
  // side for it; Failed when the archive's table lacks the group; the
  // archive's readiness while its table is not loaded.
  const AssetStatus& RequestGroupBytes(SharedByteArray& output, const ArchiveInfo& archive, uint32_t group,
                                       const PriorityLevel& level);
  // The same hand-over for a group that is already decoded in memory, and
  // nothing else: false, without asking the disk store or the update side,
  // when it is not there (yet). A loader takes the groups a read of the
  // whole archive has delivered so far while the rest are still being read.
  bool TakeDecodedGroup(SharedByteArray& output, const ArchiveInfo& archive, uint32_t group);
  // Runs `visit` on the archive's current table while the manager's lock is
  // held; false, without calling it, while no table is loaded. `visit` must
  // not call the manager.
  // A template, so that a visit capturing its caller's locals is called as
  // it is, with no heap block for a wrapped callable: definitions ask for an
  // id's file in the table at every lookup that misses.
  template <class Visit>
  bool VisitCurrentTable(const ArchiveInfo& archive, Visit&& visit) {
    std::lock_guard<std::mutex> guard(mutex_);
    const ReferenceTable* table = CurrentTableLocked(archive);
    if (table == nullptr) return false;
    visit(*table);
    return true;
  }
  bool QueueStoreRead(const ArchiveInfo& archive, int32_t group, const PriorityLevel& level, bool urgent);
  void DrainStoreResults();
  // Looks a group up by the hash of its name in the archive's current table.
  const AssetStatus& FindGroupByName(const ArchiveInfo& archive, const char* name, uint32_t& group);

  // Once per game tick on the main thread: asks for the master index once,
  // drains the disk store's results and ages the decoded-group cache.
  void Tick();
  // The game tick's update-connection step: the link's duties (start-up
  // command, master index, posting of queued group requests) and Tick.
  void UpdateConnection() { Tick(); }
  // Tick without the ageing of the decoded-group cache, for the main thread
  // between ticks once a worker has answered: the link's duties and the disk
  // store's results, so that a caller waiting on them can go on at once.
  void TakeAnswers();

  // The update server's last status message: the attempt count (the error
  // level) and the code it refused or failed with. Both 0 once a connection
  // is accepted. Main thread.
  void OnUpdateStatus(int32_t level, int32_t code);
  // A failure found by the client (kUpdateFailure...): shown as error level 1
  // with its code while the update status holds no other error.
  void ReportUpdateFailure(int32_t code);
  int32_t UpdateErrorLevel() const { return updateErrorLevel_; }
  int32_t UpdateErrorCode() const { return updateErrorCode_; }
  // The update connection: false without a link or while its socket is not
  // connected; `messagesArriving` as UpdateLink::Connected. Main thread.
  bool UpdateConnected(bool& messagesArriving) const {
    messagesArriving = false;
    return link_ != nullptr && link_->Connected(messagesArriving);
  }
  // Deletes the update caches: the decoded groups kept in memory go, and the
  // disk store (when there is one) deletes its files and opens again empty;
  // reads it had not answered are forgotten, so their groups are asked for
  // again. The reference tables stay: the client goes on with the same
  // archives. True when a disk store was emptied. Main thread.
  bool DeleteCaches();
  // The disk store is being moved to another folder (false without a store).
  bool IsRelocating();
  // Whether the disk store may do its background work; a store opened
  // later starts with the last value given. Main thread.
  void SetStoreBackground(bool on);

  // Answers of the update side (main thread).
  void OnMasterIndex(std::vector<MasterIndexEntry> entries);
  void OnIndexDownloaded(int32_t archive, int32_t status, ByteBuffer& payload);
  void OnGroupDownloaded(int32_t archive, int32_t group, int32_t status, bool urgent,
                         const SharedByteArray& storeCopy, const SharedByteArray& decoded);
  // A failed index or group is asked for again only after a spacing that
  // doubles with each failure in a row (from kFirstRetryMs up to
  // kMaxRetryMs). A failed index is asked for again by the tick once its
  // spacing has passed, whoever asked for it first (its requester may have
  // asked once and wait); its first failure is reported once on the console;
  // of the groups, the first failure in each archive. A group that fails
  // the same way kGroupAttempts times in a row is given up: it is not asked
  // for again in this session (until a new master index changes its
  // archive) and every request for it answers Failed, so that a loader
  // waiting for it goes on without it; the first group given up in each
  // archive is reported once. The clock is steady milliseconds; tests may
  // replace it before any request.
  static constexpr int64_t kFirstRetryMs = 1000;
  static constexpr int64_t kMaxRetryMs = 60000;
  static constexpr int32_t kGroupAttempts = 5;
  std::function<int64_t()> retryClock;
  // The groups whose downloads fail: those still asked for again after
  // their back-off, those given up, and the archive and status of the
  // latest failure (-1 and 0 before any).
  struct GroupFailureFigures {
    uint32_t retrying = 0;
    uint32_t givenUp = 0;
    int32_t archive = -1;
    int32_t status = 0;
  };
  GroupFailureFigures GroupFailures();
  // The second master index confirmed (or not) that the archive comes over HTTP.
  void SetHttpValidated(int32_t archive, bool validated);

  // What the disk store's worker asks of the manager (see the threads note).
  CacheStoreHost& StoreHost();

  // Figures for tests, overlays and the background download.
  int32_t IndexState(int32_t archive);
  int32_t OutstandingReads(int32_t level);
  size_t PendingReads(int32_t archive);
  size_t NetworkRequests(int32_t archive);
  bool HasMasterIndex();
  // Whether the master index, once here, lists the archive with a table: an
  // archive it lacks can never become ready in this session.
  bool ArchiveListed(int32_t archive);
  bool IsGroupCached(int32_t archive, int32_t group);
  uint64_t CachedGroupCount();
  // The group ids of the archive's current table (payload order) and the
  // sizes it lists; false while no table is loaded (background download).
  bool CurrentGroupIds(int32_t archive, std::vector<uint32_t>& ids, uint64_t& totalSize);
  // The disk store's figures of the archive's groups, asking the store to
  // count them when no scan has; false while there is no disk store
  // (background download).
  bool StoreFigures(int32_t archive, StoreArchiveFigures& figures);
  // The disk store's bytes and waiting operations, for the debug overlay;
  // false while there is no disk store.
  bool DiskStoreFigures(uint64_t& bytes, uint32_t& queueLength);
  // The operations the disk store issued since the last call (0 without a store).
  uint32_t TakeDiskStoreOperations();
  // Counts every answer that may turn a Pending into something else: a read
  // of the disk store settled, a group or index arrived, a table published.
  // Walkers that back off between questions (IdStateMap) ask again at once
  // when it moved instead of waiting out their countdown. Any thread.
  uint64_t AnswersArrived() const { return answersArrived_.load(std::memory_order_relaxed); }

 private:
  using Lock = std::unique_lock<std::mutex>;

  ArchiveInfo* Declare(uint32_t id);
  void FinishDeclaration(ArchiveInfo* info);
  const AssetStatus& IsArchiveReadyLocked(const ArchiveInfo& archive);
  const AssetStatus& RequestFileLocked(Lock& lock, SharedByteArray& output, const ArchiveInfo& archive,
                                       int32_t group, uint32_t file, const PriorityLevel& level, bool urgent,
                                       bool releaseAfter, bool wait);
  bool QueueStoreReadLocked(const ArchiveInfo& archive, int32_t group, const PriorityLevel& level, bool urgent);
  // Hands a decoded group over out of the decoded-group cache (mutex_ held).
  bool TakeDecodedLocked(SharedByteArray& output, int32_t archive, int32_t group);
  void DrainStoreResultsLocked();
  void OnStoreResult(const StoreReadResult& result);
  const AssetStatus& RequestArchiveIndex(const ArchiveInfo& archive);
  void RequestGroupFromNetwork(const ArchiveInfo& archive, int32_t group, const PriorityLevel& level, bool urgent);
  void PostIndexRequest(const ArchiveInfo& archive);
  void CloseRead(int32_t archive, int32_t group, int32_t level);
  const MasterIndexEntry* MasterEntry(int32_t archive) const;
  static bool GroupsEqual(const ReferenceTable& a, const ReferenceTable& b, int32_t group);
  static bool ValidArchive(int32_t archive) { return archive >= 0 && archive < kArchiveSlots; }
  // The archive's current table; null while none is loaded. Under mutex_.
  const ReferenceTable* CurrentTableLocked(const ArchiveInfo& archive) const;

  struct RetryState {
    int64_t nextMs = 0;        // no new request before this
    int64_t delayMs = 0;       // the last spacing; 0 before the first failure
    int32_t status = 0;        // of the last failure
    int32_t sameFailures = 0;  // in a row with that status
  };
  int64_t RetryNowMs() const;
  // Records a failure; true for the first of a run (the one to report).
  bool NoteFailure(RetryState& state, int32_t status);
  bool BackingOff(const RetryState& state) const { return state.delayMs != 0 && RetryNowMs() < state.nextMs; }
  // A group given up after kGroupAttempts failures alike (mutex_ held).
  bool GivenUp(int32_t archive, int32_t group) const;
  static int32_t GroupRetryKey(int32_t archive, int32_t group) {
    return static_cast<int32_t>((static_cast<uint32_t>(archive) & 0xFFu) | (static_cast<uint32_t>(group) << 8));
  }

  // What the store's worker may read, copied whenever it changes.
  struct Published {
    bool declared = false;
    CacheStoreArchive archive;
    int32_t kind = 0;
    bool ready = false;            // the current table is loaded
    bool localLoaded = false;      // the core database's table is loaded
    CacheTableView table;          // the current table's checksums and versions
    std::vector<uint16_t> fileCounts;
  };
  class Host;
  friend class Host;
  // Copies archive a's record and current table for the store (mutex_ held).
  void Publish(int32_t archive, bool withTable);

  std::mutex publishedMutex_;  // guards published_ and publishedHighest_; taken last
  std::array<Published, kArchiveSlots> published_;
  int32_t publishedHighest_ = -1;
  std::array<std::atomic<bool>, kArchiveSlots> coreIndexWanted_{};  // set by the store, served by Tick
  std::atomic<uint64_t> answersArrived_{0};
  std::unique_ptr<Host> host_;

  std::mutex mutex_;  // guards everything below
  std::unique_ptr<UpdateLink> link_;
  StoreFactory storeFactory_;
  std::array<std::unique_ptr<ArchiveInfo>, kArchiveSlots> archives_;
  int32_t highestArchive_ = -1;
  std::unique_ptr<DecodedGroupCache> cache_;   // from the first master index
  std::unique_ptr<CacheStoreLink> store_;      // from the first master index
  bool storeBackground_ = true;                // what SetStoreBackground last asked for
  // group -> level of its queued read; a read answered leaves its node to the next
  using QueuedReads = ReusedNodeMap<int32_t, int32_t>;
  std::array<QueuedReads, kArchiveSlots> pendingReads_;
  std::vector<StoreReadResult> drained_;  // the store's answers' list, its room kept between drains
  std::array<int32_t, kPriorityLevelCount> outstanding_{};             // disk reads queued and unanswered
  bool masterRequested_ = false;
  bool masterArrived_ = false;
  std::atomic<int32_t> updateErrorLevel_{0};  // set by the status messages (main thread) and failures
  std::atomic<int32_t> updateErrorCode_{0};
  std::vector<MasterIndexEntry> master_;
  std::array<int32_t, kArchiveSlots> indexStates_{};
  std::array<RetryState, kArchiveSlots> indexRetry_{};
  std::unordered_map<int32_t, RetryState> groupRetry_;  // by GroupRetryKey
  std::array<bool, kArchiveSlots> groupFailureReported_{};
  std::array<bool, kArchiveSlots> groupGivenUpReported_{};
  int32_t lastFailedArchive_ = -1;
  int32_t lastFailedStatus_ = 0;
  std::array<bool, kArchiveSlots> storeFailureReported_{};
  std::array<ReferenceTable, kArchiveSlots> current_;
  std::array<ReferenceTable, kArchiveSlots> local_;
  std::array<ReferenceTable, kArchiveSlots> expected_;
};

}  // namespace hlx
