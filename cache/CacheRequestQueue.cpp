/*
 * Keeps cache requests in a doubly linked list that can be sorted by class and priority, drawing
 * nodes from a fixed pool and from the heap once that is used up. Pushes at either end only note
 * whether the list is still in bucket order; the sort waits until an ordered insert or an explicit
 * call needs it. While the order holds, bucketTail_ gives the last node of each bucket, so an
 * ordered insert need not walk the list. Once it is lost those entries are stale until Order or
 * Clear rebuilds them. No lock is taken here.
 */
#include "cache/CacheRequestQueue.h"

#include <new>
#include <utility>

namespace hlx {

namespace {

// Five order keys per class: priority values 0 to 3, then the index row,
// which counts as the largest value.
constexpr int kKeysPerClass = 5;
static_assert(CacheRequestList::kBucketCount == 2 * kKeysPerClass);

// Commits fill buckets 0 to 4 and other kinds 5 to 9: a non-commit of priority 2 gets 1 * 5 + 2 =
// 7, a commit for group -1 gets 4. Priorities outside 0 to 3 are clamped, so the result always
// indexes bucketTail_.
int OrderBucket(const CacheRequest& request) {
  int key;
  if (request.group == -1) {
    key = kKeysPerClass - 1;
  } else {
    key = request.priority < 0 ? 0 : (request.priority > 3 ? 3 : request.priority);
  }
  int cls = request.kind == kCacheRequestCommit ? 0 : 1;
  return cls * kKeysPerClass + key;
}

}  // namespace

// The pool's storage is taken raw; a node is built the first time it is
// handed out, so an unused pool costs one allocation and nothing more.
CacheRequestList::CacheRequestList()
    : pool_(static_cast<Node*>(::operator new(sizeof(Node) * kCacheRequestPoolSize))) {}

CacheRequestList::~CacheRequestList() {
  // Must come first: it deletes the heap nodes and returns pooled ones, which stay constructed
  // until the loop below destroys them.
  Clear();
  for (int32_t i = 0; i < bumpNext_; ++i) {
    pool_[i].~Node();
  }
  ::operator delete(pool_);
}

CacheRequestList::Node* CacheRequestList::NewNode(CacheRequest&& request) {
  // Computed before the request is moved from.
  const int8_t bucket = static_cast<int8_t>(OrderBucket(request));
  Node* node;
  if (freeList_ != nullptr) {
    node = freeList_;
    freeList_ = node->next;
    --freeCount_;
  } else if (bumpNext_ < kCacheRequestPoolSize) {
    node = new (&pool_[bumpNext_++]) Node;
  } else {
    node = new Node;
    node->pooled = false;
    node->request = std::move(request);
    node->bucket = bucket;
    return node;
  }
  node->pooled = true;
  node->prev = node->next = nullptr;
  node->request = std::move(request);
  node->bucket = bucket;
  return node;
}

void CacheRequestList::FreeNode(Node* node) {
  // A pooled node is not destroyed here, so the reset drops what its old request held.
  node->request = CacheRequest{};
  if (!node->pooled) {
    delete node;
    return;
  }
  node->prev = nullptr;
  node->next = freeList_;
  freeList_ = node;
  ++freeCount_;
}

void CacheRequestList::LinkBack(Node* node) {
  node->next = nullptr;
  node->prev = tail_;
  if (tail_ != nullptr) {
    tail_->next = node;
  } else {
    head_ = node;
  }
  tail_ = node;
}

void CacheRequestList::PushBack(CacheRequest&& request) {
  Node* node = NewNode(std::move(request));
  if (ordered_) {
    // Equal buckets keep the order, so requests of one bucket stay first in, first out.
    if (tail_ == nullptr || tail_->bucket <= node->bucket) {
      bucketTail_[node->bucket] = node;
    } else {
      ordered_ = false;
    }
  }
  LinkBack(node);
  ++size_;
}

void CacheRequestList::InsertOrdered(CacheRequest&& request) {
  Order();
  Node* node = NewNode(std::move(request));
  // After the last node of this key or of the nearest key before it.
  Node* after = nullptr;
  // With buckets 0, 2 and 7 present, a request of bucket 5 lands after the last 2.
  for (int b = node->bucket; b >= 0 && after == nullptr; --b) after = bucketTail_[b];
  bucketTail_[node->bucket] = node;
  ++size_;
  if (after == nullptr) {
    node->prev = nullptr;
    node->next = head_;
    if (head_ != nullptr) {
      head_->prev = node;
    } else {
      tail_ = node;
    }
    head_ = node;
    return;
  }
  node->prev = after;
  node->next = after->next;
  if (after->next != nullptr) {
    after->next->prev = node;
  } else {
    tail_ = node;
  }
  after->next = node;
}

void CacheRequestList::PushFront(CacheRequest&& request) {
  Node* node = NewNode(std::move(request));
  if (ordered_) {
    if (head_ == nullptr || node->bucket <= head_->bucket) {
      // The new node precedes its bucket's others, so it is the tail only when the bucket was
      // empty.
      if (bucketTail_[node->bucket] == nullptr) bucketTail_[node->bucket] = node;
    } else {
      ordered_ = false;
    }
  }
  node->prev = nullptr;
  node->next = head_;
  if (head_ != nullptr) {
    head_->prev = node;
  } else {
    tail_ = node;
  }
  head_ = node;
  ++size_;
}

CacheRequest CacheRequestList::Take(Node* node) {
  // Runs before unlinking, while node->prev still shows whether the bucket has another member.
  if (ordered_ && bucketTail_[node->bucket] == node) {
    Node* before = node->prev;
    bucketTail_[node->bucket] = before != nullptr && before->bucket == node->bucket ? before : nullptr;
  }
  if (node->prev != nullptr) {
    node->prev->next = node->next;
  } else {
    head_ = node->next;
  }
  if (node->next != nullptr) {
    node->next->prev = node->prev;
  } else {
    tail_ = node->prev;
  }
  --size_;
  CacheRequest request = std::move(node->request);
  // The node may be deleted here, so callers must not use their pointer after Take.
  FreeNode(node);
  return request;
}

void CacheRequestList::Clear() {
  while (head_ != nullptr) {
    Take(head_);
  }
  // An empty list counts as ordered, even if the order was lost earlier.
  ordered_ = true;
  for (Node*& last : bucketTail_) last = nullptr;
}

// A stable one-pass bucket sort that relinks nodes without moving requests: buckets 7, 0, 7, 4
// become 0, 4, 7, 7, with the two 7s in their old order.
void CacheRequestList::Order() {
  if (ordered_) {
    return;
  }
  Node* bucketHead[kBucketCount] = {};
  Node* bucketTail[kBucketCount] = {};
  for (Node* node = head_; node != nullptr;) {
    Node* next = node->next;
    int b = node->bucket;
    node->next = nullptr;
    node->prev = bucketTail[b];
    if (bucketTail[b] != nullptr) {
      bucketTail[b]->next = node;
    } else {
      bucketHead[b] = node;
    }
    bucketTail[b] = node;
    node = next;
  }
  head_ = tail_ = nullptr;
  for (int b = 0; b < kBucketCount; ++b) {
    if (bucketHead[b] == nullptr) {
      continue;
    }
    if (tail_ == nullptr) {
      head_ = bucketHead[b];
    } else {
      tail_->next = bucketHead[b];
      bucketHead[b]->prev = tail_;
    }
    tail_ = bucketTail[b];
  }
  for (int b = 0; b < kBucketCount; ++b) bucketTail_[b] = bucketTail[b];
  ordered_ = true;
}

}  // namespace hlx
