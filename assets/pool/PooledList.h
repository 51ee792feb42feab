// PooledList: a doubly linked list with a sentinel whose nodes come from a
// NodePool laid over room for N nodes inside the list object itself.
//
// Nodes beyond the N inline ones come from the general allocator and go back
// to it, so a list that stays within N never touches the heap. The list owns
// its values (destroyed when their node is erased or the list is cleared).
// Not locked: the owner names the lock that guards each list. The object is
// large (N nodes); owners live on the heap.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "core/memory/NodePool.h"

namespace hlx {

template <typename T, int32_t N>
class PooledList {
 public:
  struct Link {
    Link* prev;
    Link* next;
  };
  struct Node : Link {
    template <typename... Args>
    explicit Node(Args&&... args) : Link{nullptr, nullptr}, value(std::forward<Args>(args)...) {}
    T value;
  };

  PooledList() {
    sentinel_.prev = &sentinel_;
    sentinel_.next = &sentinel_;
    pool_.Init(storage_, sizeof(storage_), kNodeSize);
  }
  ~PooledList() { Clear(); }
  PooledList(const PooledList&) = delete;
  PooledList& operator=(const PooledList&) = delete;

  bool Empty() const { return sentinel_.next == &sentinel_; }
  uint64_t Size() const { return size_; }
  Link* First() { return sentinel_.next; }
  Link* Last() { return sentinel_.prev; }
  Link* End() { return &sentinel_; }
  const Link* Last() const { return sentinel_.prev; }
  static T& ValueOf(Link* link) { return static_cast<Node*>(link)->value; }
  static const T& ValueOf(const Link* link) { return static_cast<const Node*>(link)->value; }

  // Both answer the new node, or null (nothing inserted) when memory ran out.
  template <typename... Args>
  Link* InsertBefore(Link* position, Args&&... args) {
    void* memory = pool_.Allocate();
    if (memory == nullptr) return nullptr;
    Node* node = new (memory) Node(std::forward<Args>(args)...);
    node->next = position;
    node->prev = position->prev;
    position->prev->next = node;
    position->prev = node;
    ++size_;
    return node;
  }
  template <typename... Args>
  Link* PushBack(Args&&... args) {
    return InsertBefore(&sentinel_, std::forward<Args>(args)...);
  }

  // Unlinks and destroys the node; answers the one after it.
  Link* Erase(Link* link) {
    Link* next = link->next;
    link->prev->next = next;
    next->prev = link->prev;
    Node* node = static_cast<Node*>(link);
    node->~Node();
    pool_.Release(node);
    --size_;
    return next;
  }

  void Clear() {
    while (!Empty()) Erase(First());
  }

  bool OwnsNode(const Link* link) const { return pool_.Owns(link); }

 private:
  static constexpr uint64_t kNodeSize = (sizeof(Node) + 7) & ~uint64_t{7};

  Link sentinel_;
  uint64_t size_ = 0;
  NodePool pool_;
  alignas(8) unsigned char storage_[N * kNodeSize];
};

}  // namespace hlx
