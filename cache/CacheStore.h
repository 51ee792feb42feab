// SqlCacheStore: the disk store of all 58 archives of the cache.
//
// The store owns two CacheDatabase records per archive id (the writable one
// and the read-only core one), a state byte per group, the incoming and the
// worker request lists, the result list and one worker thread, "SQLCache-1",
// which does every database operation: reads verified against the expected
// checksum and version (and, for compressed rows, their content against the
// seal written with them: see RowSeal), writes batched into transactions, deletes, commits,
// archive scans, verification against new reference tables, vacuuming and
// the closing of idle databases. The cache manager owns the store and is its
// CacheStoreHost; it queues reads, the update side queues writes, and the
// main thread takes the read results.
//
// Locks, always taken in this order: workerMutex_ (worker list, its counters,
// wakeUp_), incomingMutex_ (incoming list, its counters), archiveMutex_[a]
// (group states and missing count of archive a; nothing is taken while it is
// held). resultMutex_ guards the result list (every publication
// notifies MainThreadWake, which a waiting caller sleeps on), pathMutex_ the folder paths,
// vacuumMutex_ is only ever tried. Flags and counters read without a lock are
// atomics. busyMark_[a] reserves archive a's databases for the worker or for
// the cache-move thread; it is tested and set under workerMutex_.
//
// Rows of mode 1 are compressed, which costs far more than their inserts.
// With a row packer (a thread pool in the options), EnqueueWrite hands each
// such row's compression to the pool at once, so that rows are compressed
// on several threads while the worker inserts the ones before them; the
// worker takes a row the pool has not started yet and compresses it itself,
// and waits for one the pool is compressing. The bytes stored are the same
// either way. A packing task holds only its row, never the store.
//
// The cache-move thread (started when the launcher moves the cache folder)
// is owned by the store and joined before the store goes; it reports each
// file to the launcher through the installed FileMoveReporter.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cache/CacheDatabase.h"
#include "cache/CacheRequestQueue.h"
#include "cache/CacheStoreHost.h"
#include "cache/CacheStoreLink.h"
#include "cache/FolderListener.h"

namespace hlx {

class ThreadPool;

inline constexpr int32_t kCacheArchiveCount = 58;

// Scan status of an archive.
enum CacheScanStatus : int32_t {
  kScanNone = 0,
  kScanDeliver = 1,  // scan the writable database and deliver every valid row
  kScanCount = 2,    // scan and count the missing groups
  kScanDelivered = 3,
  kScanDone = 4,
};

struct CacheStoreOptions {
  std::string cacheFolder;  // the user folders' cache folder
  std::string subFolder;    // the cache's sub-folder inside it
  bool firstInstance = true;  // no other client was running at start
  // Milliseconds of the frame clock; the steady clock when empty.
  std::function<int64_t()> frameClock;
  // Compresses mode-1 rows ahead of the worker; it must outlive the store's
  // writes (a task it drops unrun is done by the worker). Null: the worker
  // compresses every row itself.
  ThreadPool* rowPacker = nullptr;
};

class CacheStoreWorker;

class SqlCacheStore : public FolderListener, public CacheStoreLink {
 public:
  SqlCacheStore(CacheStoreHost& host, CacheStoreOptions options);
  ~SqlCacheStore() override;
  SqlCacheStore(const SqlCacheStore&) = delete;
  SqlCacheStore& operator=(const SqlCacheStore&) = delete;

  // Sets every declared archive's databases up and starts the worker; does
  // nothing while the worker runs.
  void Open();
  // Sets stopping, wakes the worker and joins it; it closes every database.
  void Stop();
  // The store's part of deleting the update caches: stop, remove every
  // writable file (core files stay), open again.
  void ResetWritableDatabases();
  void DeleteStoredGroups() override { ResetWritableDatabases(); }

  void EnqueueRead(int32_t archive, int32_t group, int32_t expectedCrc, int32_t expectedVersion,
                   int32_t mode, int32_t priority, bool urgent, bool fromCore) override;
  void EnqueueRead(int32_t archive, int32_t group, const CacheTableView& table, int32_t mode,
                   int32_t priority, bool urgent, bool fromCore);
  void EnqueueWrite(int32_t archive, int32_t group, const SharedByteArray& data, int32_t crc,
                    int32_t version, int32_t mode) override;
  // Moves the incoming list into the worker list and orders it.
  void DrainIncoming();
  void WakeWorker();  // notifies wakeUp_ without racing the worker's idle test
  // Takes every published read result, in publishing order: the whole
  // records, or in the form the cache manager reads.
  void TakeResults(std::vector<CacheResult>& out);
  void TakeReadResults(std::vector<StoreReadResult>& out) override;

  uint8_t GroupState(int32_t archive, int32_t group) override;
  int32_t MissingCount(int32_t archive);
  int32_t ScanStatus(int32_t archive) override;
  void SetScanStatus(int32_t archive, int32_t status) override;
  void AddPendingScans(int32_t delta) override;
  bool HasCoreDatabase(int32_t archive) override;
  StoreArchiveFigures ArchiveFigures(int32_t archive) override;
  bool IsRelocating() const override { return moving_.load(); }
  bool CanStore(int32_t archive) override { return !ValidArchive(archive) || !unwritable_[archive].load(); }
  // The background work (verification passes, idle maintenance) runs only
  // while this flag is on; the client state switches it. Any thread. A store
  // that shares its folder with another client keeps it off.
  void SetBackgroundEnabled(bool on) override;
  bool BackgroundEnabled() const { return backgroundEnabled_.load(); }
  void MarkNeedsVerification(int32_t archive);
  bool NeedsVerification(int32_t archive) const;
  bool IsWritableOpen(int32_t archive) const;

  std::string DatabasePath(int32_t archive, bool core);
  std::string CurrentDirectory();

  // Folder listener operations; the store joins the listener set for its
  // whole life.
  void OnCacheFolderChanged(const std::string& oldFolder, const std::string& newFolder) override;
  void OnUserFolderChanged(const std::string& oldFolder, const std::string& newFolder) override {}
  // Waits for a running cache move to end.
  void JoinMove();

  // Figures for the debug overlay and the launcher.
  uint64_t TotalBytes() const { return totalBytes_.load(std::memory_order_relaxed); }
  uint32_t QueueLength() const { return workerCount_.load() + incomingCount_.load(); }
  uint32_t TakeRequestsIssued() { return requestsIssued_.exchange(0); }
  // How many operations met a busy or locked database and were queued again.
  uint64_t BusyRequeues() const { return busyRequeues_.load(); }
  // How many read transactions the worker has opened for runs of reads.
  uint64_t ReadTransactions() const { return readTransactions_.load(); }

  // Decodes a stored DATA blob into the file's bytes: true only when they
  // are those of the group the request's checksum and version describe.
  bool DecodeRow(const uint8_t* blob, size_t length, const CacheRequest& request, ByteBuffer& out);

  // A compressed row (store mode 1) is the "ZLB" 1 header, the file's
  // length, the zlib stream and then a 4-byte seal: the CRC-32 of the
  // stream's Adler-32, the group's checksum and its version (each 32-bit
  // big-endian), itself big-endian. The checksum and version columns stay
  // where they are when rows' data are moved or exchanged; the seal goes
  // with the bytes, and the check value it covers is the one zlib compares
  // the inflated bytes with, so a read checks them without a second pass.
  static uint32_t RowSeal(uint32_t check, int32_t crc, int32_t version);
  // Whether a stored row holds, in every byte, the group the request's
  // checksum and version describe, as DecodeRow would find it, without
  // keeping what it decodes to: a compressed row is inflated through a small
  // window and its seal compared; a raw container (mode 2) must carry the
  // reference table's CRC-32 over its checked bytes. A count of the stored
  // rows calls only such rows stored.
  static bool RowIntact(const uint8_t* blob, size_t length, const CacheRequest& request);

  // Vacuum choice: the archive of the open, not yet vacuumed writable
  // database with the largest share of free pages above 4 percent, or -1.
  struct VacuumFigures {
    int32_t archive;
    bool open;
    bool vacuumed;
    uint32_t pageCount;
    uint32_t freelistCount;
  };
  static int32_t ChooseVacuum(const std::vector<VacuumFigures>& databases);

  static constexpr int32_t kWorkerId = 1;
  static constexpr int32_t kReadRunLimit = 256;
  // A run also ends once its answers hold this many bytes: they wait for the
  // run's end, and a caller that takes and drops them sooner lets the next
  // answers reuse memory that is still in the processor's caches. Half of a
  // core's second-level cache: with 4 MiB, a run of large groups inflated
  // each into memory that had already left it.
  static constexpr uint64_t kReadRunByteLimit = uint64_t{512} << 10;
  static constexpr int32_t kMoveMark = 255;

 private:
  friend class CacheDatabase;
  friend class CacheStoreWorker;

  struct ArchiveCounters {
    int32_t reads = 0;
    int32_t writes = 0;  // writes and commits
    int32_t deletes = 0;
  };
  struct GroupRecord {
    int32_t missingCount = 0;
    std::vector<uint8_t> groupStates;  // position group + 1; 0 is the index row
  };

  int64_t Now() const;
  static int64_t SteadyMs();
  bool ValidArchive(int32_t archive) const { return archive >= 0 && archive < kCacheArchiveCount; }
  void SetGroupState(int32_t archive, int32_t group, uint8_t state);
  static void Count(ArchiveCounters& counters, int32_t kind, int32_t delta);
  void CountRequest(const CacheRequest& request);

  // Queues a request through the incoming list; workerLockHeld tells that
  // the caller (an archive scan) holds workerMutex_ already.
  void QueueIncoming(CacheRequest&& request, bool workerLockHeld);
  void DrainIncomingLocked();
  void Requeue(CacheRequest request, bool lockWorker);
  void PushCommit(int32_t archive);
  void Publish(CacheResult&& result);
  // A read's answer: held while its read run's transaction is open, since
  // whoever takes it may write to the file at once.
  void PublishRead(CacheResult&& result);
  // Hands the run's answers (runResults_) to the result list at once, in order.
  void PublishRun();

  // Databases.
  void OpenDatabase(CacheDatabase& database);
  void DiscardDatabase(CacheDatabase& database);
  bool WriteRow(CacheDatabase& database, const CacheRequest& request, bool lockWorker);
  // Starts compressing a mode-1 write's row on the row packer; the request
  // then carries the row instead of its data.
  void PackAhead(CacheRequest& request);
  bool DeleteRow(CacheDatabase& database, const CacheRequest& request, bool lockWorker);
  void RemoveRegularFile(const std::string& path);
  void RefreshPageStatistic(CacheDatabase& database);
  void RecomputeTotalBytes();

  // Worker.
  bool ShouldStop() const;
  void WorkerMain();
  void WorkerLoop();
  void WorkerPass();
  void TakeAndExecute(std::unique_lock<std::mutex>& workerLock);
  void ExecuteRead(CacheRequest& request);
  // Executes `first` and the reads of the same database queued right behind
  // it inside one read transaction (at most kReadRunLimit of them, and no
  // more once their answers hold kReadRunByteLimit bytes), so the
  // file is locked and checked once for the run instead of once per read.
  void ExecuteReadRun(CacheRequest& first, std::unique_lock<std::mutex>& workerLock);
  // Ends the open read transaction of a run (worker thread).
  void EndReadRun(CacheDatabase& database);
  void ExecuteWriteBatch(CacheRequest& request);
  void CloseAll();
  void CloseIdleDatabases();

  // Maintenance.
  bool ScanArchive(int32_t archive);  // false when the archive must wait
  // Hands the rows a delivering scan has found so far to the results and
  // empties `found`.
  void PublishScanPart(std::vector<CacheResult>& found);
  void BackgroundWork();
  void VerifyDatabase(int32_t archive);
  void VacuumStep();

  // Cache move.
  void MoveDatabases(std::string oldFolder, std::string newFolder);

  CacheStoreHost& host_;
  CacheStoreOptions options_;

  std::array<CacheDatabase, kCacheArchiveCount> writable_;
  std::array<CacheDatabase, kCacheArchiveCount> core_;
  std::array<std::mutex, kCacheArchiveCount> archiveMutex_;
  std::array<GroupRecord, kCacheArchiveCount> groupRecord_;
  std::array<std::atomic<uint8_t>, kCacheArchiveCount> busyMark_{};
  bool readRunOpen_ = false;  // a run's read transaction is open; worker thread only
  std::vector<CacheResult> runResults_;  // the open run's answers, published as it ends; worker thread only
  uint64_t runResultBytes_ = 0;          // the bytes those answers hold; worker thread only
  std::array<uint8_t, kCacheArchiveCount> storeMode_{};
  std::array<std::atomic<int32_t>, kCacheArchiveCount> scanStatus_{};
  std::array<bool, kCacheArchiveCount> scanWaiting_{};  // worker only: the last scan try had to wait
  std::array<std::atomic<bool>, kCacheArchiveCount> coreInstalled_{};
  std::array<std::atomic<bool>, kCacheArchiveCount> unwritable_{};  // set by the worker, read by the manager

  std::atomic<bool> stopping_{false};
  int32_t setUpCount_ = 0;
  std::atomic<int32_t> openCount_{0};
  bool firstInstance_ = true;
  std::atomic<int32_t> runningWorkers_{0};
  std::atomic<int32_t> currentDatabase_{-1};  // archive the worker works on, for a crash report
  std::atomic<uint64_t> totalBytes_{0};
  std::atomic<bool> statsChanged_{true};
  int64_t statsTime_ = 0;
  std::shared_ptr<CacheStoreWorker> worker_;
  std::mutex endMutex_;             // guards workerEnded_
  std::condition_variable ended_;   // signalled when the worker loop has ended
  bool workerEnded_ = true;

  CacheRequestList incoming_;
  CacheRequestList workerList_;
  std::atomic<uint32_t> incomingCount_{0};
  std::atomic<uint32_t> workerCount_{0};
  std::array<std::atomic<int32_t>, 4> waitingByPriority_{};
  std::array<ArchiveCounters, kCacheArchiveCount> workerCounters_{};
  std::array<ArchiveCounters, kCacheArchiveCount> incomingCounters_{};
  std::mutex incomingMutex_;
  std::mutex workerMutex_;
  std::condition_variable wakeUp_;
  std::atomic<bool> workerIdle_{false};  // set under workerMutex_ while the worker waits for work

  std::atomic<int32_t> pendingScans_{0};
  std::atomic<int64_t> idleDeadline_{0};
  std::atomic<int64_t> closeDeadline_{0};
  bool verificationEnabled_ = true;
  int64_t nextVacuumTime_ = 0;
  bool vacuumDone_ = false;
  std::mutex resultMutex_;
  std::vector<CacheResult> results_;
  std::vector<CacheResult> takenRoom_;  // the room of the last take's list, for the next (under resultMutex_)
  std::mutex vacuumMutex_;

  std::mutex pathMutex_;
  std::string cacheFolder_;       // the cache folder the databases belong in
  std::string currentDirectory_;  // the cache directory in use
  std::atomic<bool> moving_{false};
  std::atomic<bool> backgroundEnabled_{true};  // any thread sets it; the worker reads it
  std::atomic<uint32_t> requestsIssued_{0};
  std::atomic<uint64_t> busyRequeues_{0};
  std::atomic<uint64_t> readTransactions_{0};

  std::mutex moveThreadMutex_;  // guards moveThread_
  std::thread moveThread_;
};

}  // namespace hlx
