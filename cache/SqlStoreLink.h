// SqlStoreLink: the cache manager's disk store over the SQLite cache store.
// It owns the SqlCacheStore, opens it on construction (the store then reads
// the archive declarations from its host, the manager's StoreHost) and
// passes reads, writes, results, group states and scan status through,
// copying bytes between the manager's shared buffers and the store's arrays.
// Used from the threads the manager serves, under the manager's lock; the
// store locks itself.
#pragma once

#include <memory>

#include "cache/CacheStore.h"
#include "cache/CacheStoreLink.h"

namespace hlx {

class SqlStoreLink : public CacheStoreLink {
 public:
  SqlStoreLink(CacheStoreHost& host, CacheStoreOptions options);
  ~SqlStoreLink() override;

  void EnqueueRead(int32_t archive, int32_t group, int32_t expectedCrc, int32_t expectedVersion, int32_t mode,
                   int32_t priority, bool urgent, bool fromCore) override;
  void EnqueueWrite(int32_t archive, int32_t group, const SharedByteArray& data, int32_t crc, int32_t version,
                    int32_t mode) override;
  void TakeReadResults(std::vector<StoreReadResult>& out) override;
  uint8_t GroupState(int32_t archive, int32_t group) override { return store_->GroupState(archive, group); }
  int32_t ScanStatus(int32_t archive) override { return store_->ScanStatus(archive); }
  void SetScanStatus(int32_t archive, int32_t status) override { store_->SetScanStatus(archive, status); }
  void AddPendingScans(int32_t delta) override { store_->AddPendingScans(delta); }
  bool HasCoreDatabase(int32_t archive) override { return store_->HasCoreDatabase(archive); }

  SqlCacheStore& Store() { return *store_; }

 private:
  std::unique_ptr<SqlCacheStore> store_;
};

}  // namespace hlx
