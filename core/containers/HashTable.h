// HashTable: the client's separate-chaining hash table, and its key hashes.
//
// Bucket counts come from the prime table of RehashPolicy; the bucket array
// has one more slot than buckets holding all ones, the end marker, so
// iteration stops without a bound check. Nodes hold key, value and the next
// node of their bucket; no hash is stored, it is recomputed from the key.
// A table that never held a node (or was cleared) points at one shared
// static two-slot array {null, end marker} that is never written or freed.
//
// The table owns its nodes (and their keys and values) and its bucket array.
// Nodes and bucket arrays come from the `Alloc` policy object held in the
// table; tables with an inline bucket buffer (kInlineBuckets > 0) keep bucket
// arrays up to that many buckets inside the object and cannot be moved.
// Tables are not locked: their owners guard shared ones.
#pragma once

#include <cstdint>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/containers/RehashPolicy.h"
#include "core/hash/HashFnv1.h"
#include "core/memory/Allocator.h"
#include "core/memory/NodePool.h"
#include "core/text/String.h"

namespace hlx {

// An integer key is its own hash, sign-extended for signed keys.
struct IntegerKeyHash {
  template <class T>
  uint64_t operator()(T key) const {
    static_assert(std::is_integral_v<T>);
    if constexpr (std::is_signed_v<T>) {
      return static_cast<uint64_t>(static_cast<int64_t>(key));
    } else {
      return static_cast<uint64_t>(key);
    }
  }
};

// An address key is the address value.
struct AddressKeyHash {
  uint64_t operator()(const void* key) const { return reinterpret_cast<uintptr_t>(key); }
};

// A text key is HashFnv1 of its characters up to the first zero byte; equality
// still compares the whole length.
struct TextKeyHash {
  uint64_t operator()(std::string_view key) const {
    uint32_t hash = kFnv1OffsetBasis;
    for (char c : key) {
      if (c == 0) break;
      hash *= kFnv1Prime;
      hash ^= static_cast<uint8_t>(c);
    }
    return hash;
  }
  uint64_t operator()(const StringBase& key) const { return (*this)(key.View()); }
};

struct KeyEqual {
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    if constexpr (std::is_base_of_v<StringBase, A> && std::is_base_of_v<StringBase, B>) {
      return a.View() == b.View();
    } else if constexpr (std::is_base_of_v<StringBase, A>) {
      return a.View() == std::string_view(b);
    } else {
      return a == b;
    }
  }
};

template <class Key, class Value>
struct HashNode {
  Key key;
  Value value;
  HashNode* next;  // next node of the same bucket, null at the end
};

// Shared two-slot bucket array of every empty table.
void** SharedEmptyBuckets();
inline void* HashEndMarker() { return reinterpret_cast<void*>(~uintptr_t{0}); }

// Nodes and bucket arrays from the general allocator.
struct HeapHashAlloc {
  void* AllocateNode(uint64_t size) { return Allocate(size); }
  void ReleaseNode(void* node) { Free(node); }
  void* AllocateArray(uint64_t size) { return Allocate8(size); }
  void ReleaseArray(void* array) { Free(array); }
};

// Nodes and bucket arrays from the general allocator, but a released node is
// kept for the next insertion, up to kKept of them: for tables whose keys
// come and go all the time (the actors entering and leaving the view), so
// that a key that comes back once the table has held its largest count
// takes nothing from the heap. Every node of one table has one size; a kept
// node holds only the link to the next kept one (its key and value were
// destroyed by the table). The kept nodes go back to the heap with the
// allocator; a move hands them on, a copy starts with none.
template <uint32_t kKept>
class KeptNodeHashAlloc {
 public:
  KeptNodeHashAlloc() = default;
  KeptNodeHashAlloc(const KeptNodeHashAlloc&) {}
  KeptNodeHashAlloc(KeptNodeHashAlloc&& other) noexcept { Take(other); }
  KeptNodeHashAlloc& operator=(KeptNodeHashAlloc&& other) noexcept {
    if (this != &other) {
      FreeKept();
      Take(other);
    }
    return *this;
  }
  KeptNodeHashAlloc& operator=(const KeptNodeHashAlloc&) = delete;
  ~KeptNodeHashAlloc() { FreeKept(); }

  void* AllocateNode(uint64_t size) {
    if (kept_ != nullptr && size == nodeSize_) {
      KeptNode* node = kept_;
      kept_ = node->next;
      --keptCount_;
      node->~KeptNode();
      return node;
    }
    nodeSize_ = size;
    return Allocate(size);
  }
  void ReleaseNode(void* node) {
    if (keptCount_ >= kKept || nodeSize_ < sizeof(KeptNode)) {
      Free(node);
      return;
    }
    kept_ = new (node) KeptNode{kept_};
    ++keptCount_;
  }
  void* AllocateArray(uint64_t size) { return Allocate8(size); }
  void ReleaseArray(void* array) { Free(array); }
  uint32_t KeptCount() const { return keptCount_; }

 private:
  struct KeptNode {
    KeptNode* next;
  };
  void Take(KeptNodeHashAlloc& other) {
    kept_ = other.kept_;
    keptCount_ = other.keptCount_;
    nodeSize_ = other.nodeSize_;
    other.kept_ = nullptr;
    other.keptCount_ = 0;
  }
  void FreeKept() {
    while (kept_ != nullptr) {
      KeptNode* node = kept_;
      kept_ = node->next;
      Free(node);
    }
    keptCount_ = 0;
  }
  KeptNode* kept_ = nullptr;
  uint32_t keptCount_ = 0;
  uint64_t nodeSize_ = 0;
};

// Nodes and bucket arrays from the shared block pools: these maps (the
// settings store among them) may be filled and emptied on different threads,
// and a block of a thread's own pools may only be freed on that thread.
struct BlockHashAlloc {
  static void* AllocateBlockStorage(uint64_t size);
  static void FreeBlockStorage(void* address);
  void* AllocateNode(uint64_t size) { return AllocateBlockStorage(size); }
  void ReleaseNode(void* node) { FreeBlockStorage(node); }
  void* AllocateArray(uint64_t size) { return AllocateBlockStorage(size); }
  void ReleaseArray(void* array) { FreeBlockStorage(array); }
};

// Nodes from a NodePool over a node buffer inside the allocator (and so inside
// the table), further nodes from the general allocator once the buffer is used
// up; bucket arrays beyond the table's inline buffer from Allocate8. The pool
// points into the object, which therefore never moves.
template <class Node, uint64_t kNodeCount>
class PoolHashAlloc {
 public:
  PoolHashAlloc() { pool_.Init(buffer_, sizeof buffer_, sizeof(Node)); }
  PoolHashAlloc(const PoolHashAlloc&) = delete;
  PoolHashAlloc& operator=(const PoolHashAlloc&) = delete;

  void* AllocateNode(uint64_t) { return pool_.Allocate(); }
  void ReleaseNode(void* node) { pool_.Release(node); }
  void* AllocateArray(uint64_t size) { return Allocate8(size); }
  void ReleaseArray(void* array) { Free(array); }
  const NodePool& Pool() const { return pool_; }

 private:
  NodePool pool_;
  alignas(Node) uint8_t buffer_[sizeof(Node) * kNodeCount];
};

// Storage a caller lends a table (InitWithBuffers): a region for its nodes
// and a bucket buffer of `bucketSlots` slots (the buckets and the end
// marker). Both must outlive the table's use of them.
struct HashTableBuffers {
  void* nodes = nullptr;
  uint64_t nodeBytes = 0;
  void** buckets = nullptr;
  uint64_t bucketSlots = 0;
};

// Nodes from a NodePool over the caller's node region (the general allocator
// once it is used up, or before any region is lent); bucket arrays in the
// caller's bucket buffer while they fit, else from Allocate8.
class BufferHashAlloc {
 public:
  void Attach(const HashTableBuffers& buffers, uint64_t nodeSize, uint64_t maxNodes) {
    pool_ = NodePool();
    pooled_ = buffers.nodes != nullptr && buffers.nodeBytes >= nodeSize + 8;
    if (pooled_) {
      const uint64_t bytes = buffers.nodeBytes < nodeSize * maxNodes + 8 ? buffers.nodeBytes : nodeSize * maxNodes + 8;
      pool_.Init(buffers.nodes, bytes, nodeSize);
    }
    buckets_ = buffers.buckets;
    bucketBytes_ = buffers.buckets != nullptr ? buffers.bucketSlots * sizeof(void*) : 0;
  }
  void* AllocateNode(uint64_t size) { return pooled_ ? pool_.Allocate() : Allocate(size); }
  void ReleaseNode(void* node) { pool_.Release(node); }
  void* AllocateArray(uint64_t size) { return size <= bucketBytes_ ? static_cast<void*>(buckets_) : Allocate8(size); }
  void ReleaseArray(void* array) {
    if (array != static_cast<void*>(buckets_)) Free(array);
  }
  const NodePool& Pool() const { return pool_; }

 private:
  NodePool pool_;
  bool pooled_ = false;
  void** buckets_ = nullptr;
  uint64_t bucketBytes_ = 0;
};

template <class Key, class Value, class Hash, class Alloc, uint64_t kInlineBuckets = 0>
class HashTable {
 public:
  using Node = HashNode<Key, Value>;

  class Iterator {
   public:
    Iterator() = default;
    Node& operator*() const { return *node_; }
    Node* operator->() const { return node_; }
    Node* GetNode() const { return node_; }
    Iterator& operator++() {
      Advance();
      return *this;
    }
    bool operator==(const Iterator& other) const { return node_ == other.node_; }

   private:
    friend class HashTable;
    Iterator(void** slot, Node* node) : slot_(slot), node_(node) {}
    // Next node of the chain, else the first node of a later bucket, else the
    // end marker (the scan stops on it without knowing the bucket count).
    void Advance() {
      if (node_->next != nullptr) {
        node_ = node_->next;
        return;
      }
      ++slot_;
      while (*slot_ == nullptr) ++slot_;
      node_ = static_cast<Node*>(*slot_);
    }
    void** slot_ = nullptr;  // bucket slot the node hangs from
    Node* node_ = nullptr;   // the node, or the end marker
  };

  struct InsertResult {
    Node* node;
    void** slot;  // bucket slot the node hangs from
    bool inserted;
  };

  HashTable() : buckets_(SharedEmptyBuckets()) {}
  explicit HashTable(const Alloc& alloc) : buckets_(SharedEmptyBuckets()), alloc_(alloc) {}
  HashTable(const HashTable&) = delete;
  HashTable& operator=(const HashTable&) = delete;
  HashTable(HashTable&& other) noexcept
    requires(kInlineBuckets == 0)
      : buckets_(SharedEmptyBuckets()) {
    Swap(other);
  }
  HashTable& operator=(HashTable&& other) noexcept
    requires(kInlineBuckets == 0)
  {
    if (this != &other) {
      Clear();
      Swap(other);
    }
    return *this;
  }
  ~HashTable() { Clear(); }

  uint64_t Size() const { return elementCount_; }
  bool IsEmpty() const { return elementCount_ == 0; }
  uint64_t BucketCount() const { return bucketCount_; }
  void* const* Buckets() const { return buckets_; }
  const RehashPolicy& GetRehashPolicy() const { return policy_; }
  Alloc& GetAllocator() { return alloc_; }
  bool UsesInlineBuckets() const { return IsInline(buckets_); }
  uint64_t BucketOf(uint64_t hash) const { return hash % bucketCount_; }

  Iterator begin() {
    void** slot = buckets_;
    while (*slot == nullptr) ++slot;
    return Iterator(slot, static_cast<Node*>(*slot));
  }
  Iterator end() { return Iterator(buckets_ + bucketCount_, static_cast<Node*>(HashEndMarker())); }

  template <class K>
  Iterator Find(const K& key) {
    void** slot = buckets_ + BucketOf(Hash()(key));
    for (Node* node = static_cast<Node*>(*slot); node != nullptr; node = node->next) {
      if (KeyEqual()(node->key, key)) return Iterator(slot, node);
    }
    return end();
  }
  template <class K>
  bool Contains(const K& key) {
    return Find(key) != end();
  }
  // The node of the key, null when there is none; reads only.
  template <class K>
  const Node* FindNode(const K& key) const {
    for (const Node* node = static_cast<const Node*>(buckets_[BucketOf(Hash()(key))]); node != nullptr;
         node = node->next) {
      if (KeyEqual()(node->key, key)) return node;
    }
    return nullptr;
  }
  // Calls visit(key, value) for every node, bucket by bucket; reads only.
  template <class F>
  void ForEach(F&& visit) const {
    for (uint64_t b = 0; b < bucketCount_; ++b) {
      for (const Node* node = static_cast<const Node*>(buckets_[b]); node != nullptr; node = node->next) {
        visit(node->key, node->value);
      }
    }
  }

  // The node of the key; when absent a new node with the key and an empty
  // value is linked at the head of its bucket, after growing the table when
  // the policy asks for it.
  template <class K>
  InsertResult FindOrInsert(const K& key) {
    const uint64_t hash = Hash()(key);
    void** slot = buckets_ + BucketOf(hash);
    for (Node* node = static_cast<Node*>(*slot); node != nullptr; node = node->next) {
      if (KeyEqual()(node->key, key)) return {node, slot, false};
    }
    const RehashPolicy::Decision decision = policy_.GetRehashRequired(bucketCount_, elementCount_, 1);
    Node* node = static_cast<Node*>(alloc_.AllocateNode(sizeof(Node)));
    new (node) Node{Key(key), Value(), nullptr};
    if (decision.rehash) {
      Rehash(decision.bucketCount);
      slot = buckets_ + BucketOf(hash);
    }
    node->next = static_cast<Node*>(*slot);
    *slot = node;
    ++elementCount_;
    return {node, slot, true};
  }

  // Unlinks and releases the node; answers the node that follows it.
  Iterator Erase(Iterator it) {
    Iterator next = it;
    next.Advance();
    Unlink(it.slot_, it.node_);
    ReleaseNode(it.node_);
    return next;
  }
  template <class K>
  bool Erase(const K& key) {
    Iterator it = Find(key);
    if (it == end()) return false;
    Erase(it);
    return true;
  }

  // Moves every node into a new bucket array of `count` buckets.
  void Rehash(uint64_t count) {
    // Gather the chains first, in bucket order: the new array may be the
    // inline buffer the old one also lives in.
    Node* list = nullptr;
    Node** tail = &list;
    for (uint64_t i = 0; i < bucketCount_; ++i) {
      for (Node* node = static_cast<Node*>(buckets_[i]); node != nullptr; node = node->next) {
        *tail = node;
        tail = &node->next;
      }
    }
    *tail = nullptr;
    void** old = buckets_;
    const uint64_t oldCount = bucketCount_;
    void** fresh = AllocateBuckets(count);
    while (list != nullptr) {
      Node* node = list;
      list = list->next;
      void** slot = fresh + Hash()(node->key) % count;
      node->next = static_cast<Node*>(*slot);
      *slot = node;
    }
    if (oldCount != 1 && !IsInline(old) && old != fresh) alloc_.ReleaseArray(old);
    buckets_ = fresh;
    bucketCount_ = count;
  }

  // Stores the policy, then grows to the bucket count the current elements
  // need under it. The stored nextResize is the caller's.
  void SetRehashPolicy(const RehashPolicy& policy) {
    policy_ = policy;
    RehashPolicy probe = policy;
    const uint64_t need =
        probe.GetBucketCount(static_cast<uint64_t>(static_cast<float>(elementCount_) / policy.maxLoadFactor));
    if (need > bucketCount_) Rehash(need);
  }

  // The most nodes a table started over caller storage takes from it.
  static constexpr uint64_t kBufferNodes = 7271;

  // Starts empty over the caller's storage (tables of a BufferHashAlloc):
  // up to kBufferNodes nodes from its node region, maximum load factor 1.0,
  // growth factor 2.0. A hint below 2 keeps the shared empty bucket and
  // leaves the bucket buffer alone; otherwise the table starts on the
  // smallest table prime not below the hint, in the bucket buffer when it
  // fits (zeroed, ending with the end marker).
  void InitWithBuffers(uint64_t hint, const HashTableBuffers& buffers) {
    Clear();
    alloc_.Attach(buffers, sizeof(Node), kBufferNodes);
    policy_ = RehashPolicy();
    policy_.maxLoadFactor = 1.0f;
    policy_.growthFactor = 2.0f;
    if (hint < 2) return;
    const uint64_t count = policy_.GetBucketCount(hint);
    buckets_ = AllocateBuckets(count);
    bucketCount_ = count;
  }

  // Starts on `count` buckets (inline when they fit) without elements.
  void InitBuckets(uint64_t count) {
    Clear();
    if (count < 2) return;
    buckets_ = AllocateBuckets(count);
    bucketCount_ = count;
  }

  // Releases every node (and its value) but keeps the bucket array.
  void ClearBuckets() {
    for (uint64_t i = 0; i < bucketCount_; ++i) {
      Node* node = static_cast<Node*>(buckets_[i]);
      if (node == nullptr) continue;
      while (node != nullptr) {
        Node* next = node->next;
        ReleaseNode(node);
        node = next;
      }
      buckets_[i] = nullptr;
    }
    elementCount_ = 0;
  }

  // Releases every node and the bucket array; the table is empty again.
  void Clear() {
    ClearBuckets();
    if (bucketCount_ != 1 && !IsInline(buckets_)) alloc_.ReleaseArray(buckets_);
    buckets_ = SharedEmptyBuckets();
    bucketCount_ = 1;
    policy_.nextResize = 0;
  }

  // A bucket array of `count` null slots and the end marker: the inline
  // buffer when it fits, else from the allocator.
  void** AllocateBuckets(uint64_t count) {
    void** array;
    if constexpr (kInlineBuckets > 0) {
      if (count <= kInlineBuckets) {
        array = inline_.slots;
      } else {
        array = static_cast<void**>(alloc_.AllocateArray((count + 1) * sizeof(void*)));
      }
    } else {
      array = static_cast<void**>(alloc_.AllocateArray((count + 1) * sizeof(void*)));
    }
    for (uint64_t i = 0; i < count; ++i) array[i] = nullptr;
    array[count] = HashEndMarker();
    return array;
  }

 protected:
  void Swap(HashTable& other) {
    std::swap(buckets_, other.buckets_);
    std::swap(bucketCount_, other.bucketCount_);
    std::swap(elementCount_, other.elementCount_);
    std::swap(policy_, other.policy_);
    std::swap(alloc_, other.alloc_);
  }
  bool IsInline(void* const* array) const {
    if constexpr (kInlineBuckets > 0) {
      return array == inline_.slots;
    } else {
      return false;
    }
  }
  void Unlink(void** slot, Node* node) {
    if (*slot == node) {
      *slot = node->next;
    } else {
      Node* prev = static_cast<Node*>(*slot);
      while (prev->next != node) prev = prev->next;
      prev->next = node->next;
    }
    --elementCount_;
  }
  void ReleaseNode(Node* node) {
    node->~Node();
    alloc_.ReleaseNode(node);
  }

  struct NoInline {};
  struct InlineSlots {
    void* slots[kInlineBuckets + 1];
  };

  void** buckets_;              // bucketCount_ + 1 slots, the last the end marker
  uint64_t bucketCount_ = 1;
  uint64_t elementCount_ = 0;
  RehashPolicy policy_;
  Alloc alloc_;
  [[no_unique_address]] std::conditional_t<(kInlineBuckets > 0), InlineSlots, NoInline> inline_;
};

// A map whose nodes come from a node buffer of kNodeCount nodes inside it and
// whose buckets stay in an inline buffer of kBucketHint + 1 slots: it starts
// on the largest prime not above the hint and its policy (max load factor
// 10000) keeps it there, so typical use never allocates.
template <class Key, class Value, uint64_t kNodeCount, uint64_t kBucketHint, class Hash = IntegerKeyHash>
class PooledHashMap
    : public HashTable<Key, Value, Hash, PoolHashAlloc<HashNode<Key, Value>, kNodeCount>, kBucketHint> {
  using Base = HashTable<Key, Value, Hash, PoolHashAlloc<HashNode<Key, Value>, kNodeCount>, kBucketHint>;

 public:
  static constexpr float kMaxLoadFactor = 10000.0f;

  PooledHashMap() {
    this->InitBuckets(RehashPolicy::GetPrevBucketCount(kBucketHint));
    RehashPolicy policy;
    policy.maxLoadFactor = kMaxLoadFactor;
    policy.growthFactor = 2.0f;
    policy.nextResize = 0;
    this->SetRehashPolicy(policy);
  }
  // Releases every node's value, returns the nodes to the pool and any heap
  // bucket array.
  void Destroy() { this->Clear(); }
};

}  // namespace hlx
