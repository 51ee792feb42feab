// NodePool and BumpArena: equal-sized nodes carved from a buffer that the
// owning container provides (usually an array inside the container object).
//
// The pool hands out nodes by bumping a cursor through the buffer, keeps
// released buffer nodes on a free list (linked through each node's first word)
// and, once the buffer is used up, takes further nodes from Allocate. Release
// sends a node back to the free list when it lies in the buffer and to Free
// otherwise, so a container that stays small never touches the heap. The
// buffer stays owned by the container; heap nodes must be released before the
// container goes. A pool follows its container's locking and is never shared.
#pragma once

#include <cstdint>

namespace hlx {

class NodePool {
 public:
  // Lays the pool over [buffer, buffer + length): the start is the buffer
  // raised to a multiple of 8 and only whole nodes are used. A null buffer
  // leaves the pool unchanged. The buffer must hold at least one node past
  // the alignment step. Answers the start, which the pool also keeps.
  uint8_t* Init(void* buffer, uint64_t length, uint64_t nodeSize) { return InitAligned(buffer, length, nodeSize, 8); }

  void* Allocate();
  // Puts a buffer node on the free list (the next Allocate returns it); gives
  // any other node to Free.
  void Release(void* node);
  // Releases every node of a binary tree whose nodes hold their two child
  // links as their first two words. A null root does nothing.
  void FreeNodeTree(void* root);

  bool Owns(const void* node) const {
    auto* p = static_cast<const uint8_t*>(node);
    return p >= start_ && p < end_;
  }

  void* freeList() const { return freeList_; }
  uint8_t* cursor() const { return cursor_; }
  uint8_t* start() const { return start_; }
  uint8_t* end() const { return end_; }
  uint64_t nodeSize() const { return nodeSize_; }

 protected:
  uint8_t* InitAligned(void* buffer, uint64_t length, uint64_t nodeSize, uintptr_t alignment);

 private:
  void* freeList_ = nullptr;  // first released node; each holds the next in its first word
  uint8_t* cursor_ = nullptr; // next buffer node never handed out
  uint8_t* end_ = nullptr;    // end of the whole nodes of the buffer
  uint64_t nodeSize_ = 0;
  uint8_t* start_ = nullptr;  // aligned start of the buffer's nodes
};

// The same pool over a buffer aligned to 4 bytes only.
class BumpArena : public NodePool {
 public:
  uint8_t* Init(void* buffer, uint64_t length, uint64_t nodeSize) { return InitAligned(buffer, length, nodeSize, 4); }
};

}  // namespace hlx
