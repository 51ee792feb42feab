// CacheRequest, CacheResult and CacheRequestList: what travels between the
// callers of the disk cache store and its worker.
//
// A CacheRequest is one read, write, delete or commit of one group (or of an
// archive's index row, group -1). A CacheResult is the answer to a read: the
// request's fields, a state and the decoded bytes, which the result owns.
//
// CacheRequestList is a doubly linked list whose nodes come from a fixed pool
// of kCacheRequestPoolSize nodes owned by the list; when the pool is used up a
// node comes from the heap, so a push never fails. The list owns its nodes and
// the payloads in them; a payload's data reference is shared with the caller
// that queued the write. The list has no lock of its own: the store guards
// each list with its mutex.
//
// The list remembers whether it is in the order Order() gives and, while it
// is, the last node of each order key: InsertOrdered then places a request
// in constant time, exactly where a PushBack followed by Order() would, so a
// long worker list is never sorted again for each new request.
#pragma once

#include <cstdint>
#include <memory>

#include "cache/CacheStoreLink.h"
#include "cache/SharedByteArray.h"

namespace hlx {

inline constexpr int32_t kCacheRequestPoolSize = 9999;

enum CacheRequestKind : int32_t {
  kCacheRequestEmpty = 0,
  kCacheRequestRead = 1,
  kCacheRequestWrite = 2,
  kCacheRequestDelete = 3,
  kCacheRequestCommit = 4,
};

using CacheBytes = SharedByteArray;

// A compressed row being made ahead of the store's worker (CacheStore.cpp).
struct PackedRow;

struct CacheRequest {
  int32_t kind = kCacheRequestEmpty;
  int32_t archive = 0;
  int32_t group = 0;     // -1 is the archive's index row
  int32_t version = 0;   // read: expected; write: to store
  int32_t crc = 0;       // read: expected checksum; write: checksum to store
  int32_t priority = 0;  // level value, 0 most urgent to 3
  bool urgent = false;
  bool preloaded = false;  // only on results delivered by an archive scan
  bool fromCore = false;   // read the core database instead of the writable one
  int32_t mode = 0;        // storage mode: 1 compressed by the store, 2 raw container
  CacheBytes data;         // write: the bytes to store
  // Write in mode 1 with a row packer: the row compressed off the worker,
  // which then holds the bytes to store instead of `data`.
  std::shared_ptr<PackedRow> packed;
};

struct CacheResult {
  CacheRequest request;  // data is always empty here
  int32_t state = kStoreResultError;  // found, missing (not stored, stale, undecodable) or error
  SharedByteArray bytes;              // the file when state is kStoreResultFound
};

class CacheRequestList {
 public:
  struct Node {
    CacheRequest request;
    Node* prev = nullptr;
    Node* next = nullptr;
    bool pooled = false;
    int8_t bucket = 0;  // order key, fixed while the node is linked
  };

  CacheRequestList();
  ~CacheRequestList();
  CacheRequestList(const CacheRequestList&) = delete;
  CacheRequestList& operator=(const CacheRequestList&) = delete;

  bool Empty() const { return head_ == nullptr; }
  uint32_t Size() const { return size_; }
  Node* Head() const { return head_; }
  Node* Tail() const { return tail_; }
  bool PoolHasFreeNode() const { return freeList_ != nullptr || bumpNext_ < kCacheRequestPoolSize; }
  int32_t FreePoolNodes() const { return freeCount_ + (kCacheRequestPoolSize - bumpNext_); }

  void PushBack(CacheRequest&& request);
  void PushFront(CacheRequest&& request);
  // Same result as PushBack then Order(); constant time on an ordered list.
  void InsertOrdered(CacheRequest&& request);
  bool Ordered() const { return ordered_; }
  // Unlinks the node, hands its payload back and returns the node to the pool.
  CacheRequest Take(Node* node);
  void Clear();

  // Orders the whole list so that commits come first (by priority value,
  // the index row's commit last among them), then every other request by
  // priority value; index-row requests count as the largest value, and
  // requests with equal keys keep their order. This is the result of the
  // insertion pass that moves each node toward the head past predecessors
  // it outranks, done in one linear bucket pass instead of quadratic steps,
  // and nothing at all when the list is already in order.
  void Order();

  static constexpr int kBucketCount = 10;

 private:
  Node* NewNode(CacheRequest&& request);
  void FreeNode(Node* node);
  void LinkBack(Node* node);

  Node* pool_;                 // kCacheRequestPoolSize nodes of raw storage
  int32_t bumpNext_ = 0;       // pool nodes never handed out start here
  Node* freeList_ = nullptr;   // returned pool nodes, linked through next
  int32_t freeCount_ = 0;      // nodes on freeList_
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  uint32_t size_ = 0;
  bool ordered_ = true;                    // the nodes are in Order()'s order
  Node* bucketTail_[kBucketCount] = {};    // while ordered_: last node of each key
};

}  // namespace hlx
