/*
 * Nodes come from the free list first, then the untouched buffer, then the heap, and Release tells
 * buffer from heap by address alone.
 */
#include "core/memory/NodePool.h"

#include "core/memory/Allocator.h"

namespace hlx {

uint8_t* NodePool::InitAligned(void* buffer, uint64_t length, uint64_t nodeSize, uintptr_t alignment) {
  if (buffer == nullptr) return nullptr;
  freeList_ = nullptr;
  nodeSize_ = nodeSize;
  const auto raw = reinterpret_cast<uintptr_t>(buffer);
  const uintptr_t aligned = (raw + alignment - 1) & ~(alignment - 1);
  start_ = reinterpret_cast<uint8_t*>(aligned);
  cursor_ = start_;
  const uint64_t usable = raw + length - aligned;
  // Rounding down to whole nodes makes the cursor land exactly on end_, which Allocate tests with
  // !=: 100 usable bytes of 24-byte nodes give 96.
  end_ = start_ + nodeSize * (usable / nodeSize);
  return start_;
}

void* NodePool::Allocate() {
  if (freeList_ != nullptr) {
    void* node = freeList_;
    freeList_ = *static_cast<void**>(node);
    return node;
  }
  if (cursor_ != end_) {
    void* node = cursor_;
    cursor_ += nodeSize_;
    return node;
  }
  return hlx::Allocate(nodeSize_);
}

void NodePool::Release(void* node) {
  if (Owns(node)) {
    *static_cast<void**>(node) = freeList_;
    freeList_ = node;
  } else {
    Free(node);
  }
}

void NodePool::FreeNodeTree(void* root) {
  void* node = root;
  while (node != nullptr) {
    void** links = static_cast<void**>(node);
    // Read before Release, which overwrites or frees the node; only left links deepen the
    // recursion.
    void* next = links[1];
    FreeNodeTree(links[0]);
    Release(node);
    node = next;
  }
}

}  // namespace hlx
