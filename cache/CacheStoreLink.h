// CacheStoreLink: what the cache manager asks of the disk store that keeps
// groups and indexes between sessions, and the read results it gets back.
//
// The store runs its own worker: EnqueueRead and EnqueueWrite return at
// once, read results gather in the store until the manager takes them all
// (TakeReadResults). The group-state bytes (0 unknown, 1 stored and valid,
// 2 not stored, 3 read queued or in progress) and the scan status are the
// store's, written by its worker under its own locks and read here. The
// manager owns the store it is given.
#pragma once

#include <cstdint>
#include <vector>

#include "cache/SharedByteArray.h"

namespace hlx {

enum StoreGroupState : uint8_t {
  kStoreGroupUnknown = 0,
  kStoreGroupStored = 1,
  kStoreGroupNotStored = 2,
  kStoreGroupBusy = 3,
};

// Scan status of an archive: 1 asks the store to deliver every valid group,
// 3 says it has, and the manager sets 4 once it has taken the results.
enum StoreScanStatus : int32_t {
  kStoreScanNone = 0,
  kStoreScanDeliver = 1,
  kStoreScanCount = 2,      // count the stored and the missing groups
  kStoreScanDelivered = 3,
  kStoreScanDone = 4,
};

enum StoreResultState : int32_t {
  kStoreResultFound = 1,
  kStoreResultMissing = 2,
  kStoreResultError = 3,
};

// What the store knows of one archive's groups, for progress figures.
struct StoreArchiveFigures {
  bool ready = false;   // a scan has settled every group's state (status 3 or 4)
  bool busy = false;    // a worker pass or a folder move is using its databases
  int32_t stored = 0;   // groups stored and valid
  int32_t missing = 0;  // groups known not to be stored
};

struct StoreReadResult {
  bool isRead = true;       // results of other requests are skipped
  int32_t archive = 0;
  int32_t group = 0;        // -1: the archive's index
  int32_t state = kStoreResultError;
  int32_t crc = 0;
  int32_t version = 0;
  int32_t priority = 0;     // level value of the read
  bool urgent = false;
  bool preloaded = false;   // delivered by an archive scan, not asked for
  bool fromCore = false;    // read from the read-only core database
  SharedByteArray data;     // the decoded group (or index payload) when found
};

class CacheStoreLink {
 public:
  virtual ~CacheStoreLink() = default;
  virtual void EnqueueRead(int32_t archive, int32_t group, int32_t expectedCrc, int32_t expectedVersion,
                           int32_t mode, int32_t priority, bool urgent, bool fromCore) = 0;
  virtual void EnqueueWrite(int32_t archive, int32_t group, const SharedByteArray& data, int32_t crc,
                            int32_t version, int32_t mode) = 0;
  // Moves every delivered result into `out`, in delivery order.
  virtual void TakeReadResults(std::vector<StoreReadResult>& out) = 0;
  virtual uint8_t GroupState(int32_t archive, int32_t group) = 0;
  virtual int32_t ScanStatus(int32_t archive) = 0;
  virtual void SetScanStatus(int32_t archive, int32_t status) = 0;
  virtual void AddPendingScans(int32_t delta) = 0;
  virtual bool HasCoreDatabase(int32_t archive) = 0;
  virtual StoreArchiveFigures ArchiveFigures(int32_t archive) = 0;
  // Deletes what the store has kept of downloads: its worker is stopped,
  // the writable files are removed (read-only core files stay) and the store
  // is opened again, empty. Main thread.
  virtual void DeleteStoredGroups() = 0;
  // The store's files are being moved to another folder.
  virtual bool IsRelocating() const = 0;
  // False once a write into the archive's database has failed (a file that
  // cannot be opened, another schema, a directory in its place), until a
  // write succeeds: what is downloaded for the archive cannot be kept.
  virtual bool CanStore(int32_t archive) = 0;
  // Lets the store do its own background work or not (any thread).
  virtual void SetBackgroundEnabled(bool on) = 0;
};

}  // namespace hlx
