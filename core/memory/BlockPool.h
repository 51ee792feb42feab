// BlockPool: blocks of one size handed out from one region.
//
// An occupancy bitmap records which region blocks are out, a release list
// keeps recently released blocks for reuse before any scan, and once every
// region block is out further blocks come from the general allocator and are
// remembered in an overflow set, so the pool never fails while the general
// allocator does not. The pool owns its region, bitmap, release list, overflow
// set and overflow blocks; Destroy (or the destructor) frees them all, after
// which blocks still out are invalid.
//
// A pool without kShared is used by one thread only and takes no lock. With
// kShared it owns a mutex, taken by AllocateLocked, FreeBlock, ReleaseLocked
// and ContainsOverflow; Allocate and Release never lock.
#pragma once

#include "core/memory/BlockAllocate.h"
#include "core/memory/HeapAllocator.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_set>

namespace hlx {

class BlockPool {
 public:
  static constexpr uint32_t kRegistered = 1;         // carried, not interpreted
  static constexpr uint32_t kShared = 4;             // owns a mutex
  static constexpr uint32_t kCarried = 8;            // carried, not interpreted
  static constexpr uint32_t kUnalignedOverflow = 0x10;  // overflow through AllocateUnaligned

  BlockPool() = default;
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;
  ~BlockPool() { Destroy(); }

  // Prepares an empty pool of `blockCount` blocks of `blockSize` bytes. The
  // region's first block lies 1 to `alignment` bytes into its storage, on a
  // multiple of `alignment` (0: no alignment); overflow blocks get the same
  // alignment unless kUnalignedOverflow is set. Only for a pool without
  // overflow blocks.
  void Init(uint64_t blockCount, uint64_t blockSize, uint32_t flags, uint64_t alignment);

  BlockHandle Allocate();
  BlockHandle AllocateLocked();
  // Gives back a block of this pool.
  void Release(const BlockHandle& handle);
  void FreeBlock(const BlockHandle& handle);
  // Gives back a block of this pool known by its address only.
  void ReleaseLocked(void* address);
  void Destroy();

  bool ContainsOverflow(void* address);  // takes the mutex of a shared pool

  uint64_t inUse() const { return inUse_; }
  uint64_t blockCount() const { return blockCount_; }
  uint64_t blockSize() const { return blockSize_; }
  uint8_t* base() const { return base_; }
  uint32_t flags() const { return flags_; }
  uint64_t overflowCount() const { return overflow_.size(); }
  uint64_t releaseListCount() const { return releaseCount_; }

 private:
  using OverflowSet =
      std::unordered_set<void*, std::hash<void*>, std::equal_to<void*>, HeapAllocator<void*>>;

  bool UsesUnalignedOverflow() const { return overflowAlignment_ == 0 || (flags_ & kUnalignedOverflow); }
  void ReleaseUnlocked(const BlockHandle& handle);

  uint64_t inUse_ = 0;          // region blocks handed out
  uint64_t blockCount_ = 0;
  uint64_t blockSize_ = 0;
  uint64_t searchCursor_ = 0;   // bitmap word where the next scan starts
  uint8_t* base_ = nullptr;     // block 0
  uint64_t regionBytes_ = 0;    // blockCount_ x blockSize_
  uint64_t divideMagic_ = 0;    // ceil(2^64 / blockSize_) when exact for this region, else 0
  uint64_t bitmapWords_ = 0;
  uint32_t* bitmap_ = nullptr;  // bit i%32 of word i/32 set while block i is out
  uint8_t* storage_ = nullptr;  // the region as allocated
  BlockHandle* releaseList_ = nullptr;  // room for blockCount_ entries
  uint64_t releaseCount_ = 0;
  OverflowSet overflow_;        // addresses of overflow blocks
  std::mutex* lock_ = nullptr;  // kShared only
  uint32_t flags_ = 0;
  uint64_t overflowAlignment_ = 0;
};

}  // namespace hlx
