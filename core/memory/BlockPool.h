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
//
// In AddressSanitizer builds the region's free blocks are poisoned: a block
// is readable and writable only while it is out, so a use after release, or
// an overrun into a free neighbour, is reported as it is for the general
// allocator's blocks.
#pragma once

#include "core/memory/BlockAllocate.h"
#include "core/memory/HeapAllocator.h"
#include "core/memory/SanitizerBuild.h"

// The sanitizer's functions, not its macros: the macros are empty in files
// built without instrumentation, and every file must see one definition of
// the inline release below.
#if HLX_ASAN
#include <sanitizer/asan_interface.h>
#endif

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

  // The fast paths of a pool without kShared, inline for the registries:
  // the same blocks, lists and counts as Allocate and ReleaseLocked.
  bool Unshared() const { return lock_ == nullptr; }
  // The release list's first block, as Allocate would hand it out; false
  // (nothing changed) while the list is empty.
  bool TakeReleased(BlockHandle& out) {
    uint64_t index;
    uint8_t* const block = TakeReleasedBlock(index);
    if (block == nullptr) return false;
    // Field by field: a handle built whole and copied costs a stalled reload.
    out.kind = BlockHandle::kRegion;
    out.address = block;
    out.index = index;
    out.pool = this;
    return true;
  }
  // The same block's address and number; null while the list is empty.
  uint8_t* TakeReleasedBlock(uint64_t& index) {
    if (releaseCount_ == 0) return nullptr;
    index = releaseList_[0];
    releaseList_[0] = releaseList_[--releaseCount_];
    bitmap_[index / 32] |= 1u << (index % 32);
    ++inUse_;
    MarkOut(base_ + index * blockSize_, blockSize_);
    return base_ + index * blockSize_;
  }
  uint8_t* TakeReleasedBlock() {
    uint64_t index;
    return TakeReleasedBlock(index);
  }
  // Gives back the region block holding the byte `offset` bytes into the
  // region; the caller has checked that offset < blockCount() x blockSize().
  void ReleaseRegionOffset(uint64_t offset) {
    const uint64_t index = BlockNumber(offset);
    MarkFree(base_ + index * blockSize_, blockSize_);
    if (releaseCount_ < blockCount_) releaseList_[releaseCount_++] = index;
    bitmap_[index / 32] &= ~(1u << (index % 32));
    --inUse_;
  }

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

  // A region offset's block number: a multiply by the exact reciprocal while
  // the region is below 4 GiB, else a division.
  uint64_t BlockNumber(uint64_t offset) const {
    return divideMagic_ != 0 ? static_cast<uint64_t>((static_cast<unsigned __int128>(offset) * divideMagic_) >> 64)
                             : offset / blockSize_;
  }
  // A region block going back to the pool, or out of it (sanitizer builds).
  static void MarkFree(const void* block, uint64_t size) {
#if HLX_ASAN
    __asan_poison_memory_region(block, size);
#else
    (void)block;
    (void)size;
#endif
  }
  static void MarkOut(const void* block, uint64_t size) {
#if HLX_ASAN
    __asan_unpoison_memory_region(block, size);
#else
    (void)block;
    (void)size;
#endif
  }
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
  uint64_t* releaseList_ = nullptr;  // numbers of released region blocks; room for blockCount_
  uint64_t releaseCount_ = 0;
  OverflowSet overflow_;        // addresses of overflow blocks
  std::mutex* lock_ = nullptr;  // kShared only
  uint32_t flags_ = 0;
  uint64_t overflowAlignment_ = 0;
};

}  // namespace hlx
