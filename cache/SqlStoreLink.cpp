/*
 * Carries cache traffic between the manager's shared buffers and the store's own byte arrays,
 * copying payloads in both directions. Requests go in through the enqueue calls, and finished ones
 * are drained from the store in one batch. The store is opened during construction, so requests
 * can be queued as soon as the object exists.
 */
#include "cache/SqlStoreLink.h"

#include <cstring>

namespace hlx {

SqlStoreLink::SqlStoreLink(CacheStoreHost& host, CacheStoreOptions options)
    : store_(std::make_unique<SqlCacheStore>(host, std::move(options))) {
  store_->Open();
}

SqlStoreLink::~SqlStoreLink() { store_.reset(); }

void SqlStoreLink::EnqueueRead(int32_t archive, int32_t group, int32_t expectedCrc, int32_t expectedVersion,
                               int32_t mode, int32_t priority, bool urgent, bool fromCore) {
  store_->EnqueueRead(archive, group, expectedCrc, expectedVersion, mode, priority, urgent, fromCore);
}

void SqlStoreLink::EnqueueWrite(int32_t archive, int32_t group, const SharedByteArray& data, int32_t crc,
                                int32_t version, int32_t mode) {
  CacheBytes bytes = MakeShared<ByteArray>();
  if (!bytes) return;
  // A null buffer becomes a zero-length write instead of being skipped. Otherwise the whole
  // capacity is stored, whatever the buffer's current position.
  const uint64_t length = data ? data->Capacity() : 0;
  bytes->AllocateUninitialised(length);
  if (length != 0) std::memcpy(bytes->data(), data->Data(), length);
  store_->EnqueueWrite(archive, group, std::move(bytes), crc, version, mode);
}

void SqlStoreLink::TakeReadResults(std::vector<StoreReadResult>& out) {
  std::vector<CacheResult> results;
  store_->TakeResults(results);
  // Earlier contents of out are discarded, so the caller must have handled the previous batch.
  out.clear();
  out.reserve(results.size());
  for (CacheResult& result : results) {
    StoreReadResult read;
    const CacheRequest& request = result.request;
    read.isRead = request.kind == kCacheRequestRead;
    read.archive = request.archive;
    read.group = request.group;
    read.state = result.state;
    read.crc = request.crc;
    read.version = request.version;
    read.priority = request.priority;
    read.urgent = request.urgent;
    read.preloaded = request.preloaded;
    read.fromCore = request.fromCore;
    // Only a found result gets bytes, so callers must check state before data. A found group of
    // zero bytes still asks for a buffer; just the copy is skipped.
    if (result.state == kCacheResultFound) {
      read.data = MakeSharedByteArray(static_cast<uint32_t>(result.bytes.count()));
      if (read.data && result.bytes.count() != 0) {
        std::memcpy(read.data->Data(), result.bytes.data(), result.bytes.count());
      }
    }
    out.push_back(std::move(read));
  }
}

}  // namespace hlx
