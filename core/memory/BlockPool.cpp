/*
 * Hands out fixed-size blocks from one contiguous region and takes them back, falling back to the
 * general allocator when the region is full. A set bitmap bit means the block is out; freed block
 * numbers also go on a release list, which is tried before the bitmap is scanned. Blocks obtained
 * past the region are remembered in a set so that a bare address can be recognised later. Init
 * must run before blocks are served, and the locking entry points wrap unlocked ones that assume
 * the caller holds any needed lock.
 */
#include "core/memory/BlockPool.h"

#include "core/memory/Allocator.h"
#include "core/memory/AllocatorStack.h"

#include <cstring>

namespace hlx {

void BlockPool::Init(uint64_t blockCount, uint64_t blockSize, uint32_t flags, uint64_t alignment) {
  if (base_ != nullptr) MarkOut(base_, regionBytes_);  // the old region goes back whole
  blockSize_ = blockSize;
  blockCount_ = blockCount;
  inUse_ = 0;
  searchCursor_ = 0;
  flags_ = flags;
  overflowAlignment_ = alignment;
  overflow_.clear();

  delete[] storage_;
  storage_ = new uint8_t[alignment + blockCount * blockSize];
  const auto raw = reinterpret_cast<uintptr_t>(storage_);
  // Always moves up to the next multiple, even from an aligned start: with alignment 16, 0x1008
  // gives 0x1010 and 0x1010 gives 0x1020. The extra `alignment` bytes requested above cover that
  // shift.
  base_ = alignment == 0 ? storage_ : reinterpret_cast<uint8_t*>((raw / alignment + 1) * alignment);
  regionBytes_ = blockCount * blockSize;
  MarkFree(base_, regionBytes_);
  // A block's number without a division: the high half of offset x ceil(2^64 / size)
  // is exact while offsets and sizes stay below 2^32.
  divideMagic_ = blockSize > 1 && regionBytes_ < (uint64_t{1} << 32) ? UINT64_MAX / blockSize + 1 : 0;

  delete[] bitmap_;
  bitmapWords_ = (blockCount + 31) / 32;
  bitmap_ = new uint32_t[bitmapWords_];
  std::memset(bitmap_, 0, bitmapWords_ * sizeof(uint32_t));

  Free(releaseList_);
  // Qualified because the member Allocate hides the namespace function. One slot per block.
  releaseList_ = static_cast<uint64_t*>(hlx::Allocate(blockCount * sizeof(uint64_t)));
  releaseCount_ = 0;

  if (flags & kShared) {
    delete lock_;
    lock_ = new std::mutex();
  }
}

BlockHandle BlockPool::Allocate() {
  if (releaseCount_ != 0) {
    const uint64_t index = releaseList_[0];
    // The last entry fills the hole, so removal needs no shifting: {5, 9, 7} yields 5 and leaves
    // {7, 9}.
    releaseList_[0] = releaseList_[releaseCount_ - 1];
    --releaseCount_;
    bitmap_[index / 32] |= 1u << (index % 32);
    ++inUse_;
    MarkOut(base_ + index * blockSize_, blockSize_);
    return BlockHandle{BlockHandle::kRegion, base_ + index * blockSize_, index, nullptr};
  }

  // A count below blockCount_ means some bit is still clear, so the scan ends by finding it.
  while (inUse_ < blockCount_) {
    const uint64_t fullWords = blockCount_ / 32;
    for (uint64_t w = searchCursor_; w < fullWords; ++w) {
      const uint32_t word = bitmap_[w];
      if (word != 0xffffffffu) {
        // The lowest clear bit: word 0x7 gives bit 3, hence block 32 * w + 3.
        const uint32_t bit = static_cast<uint32_t>(__builtin_ctz(~word));
        bitmap_[w] = word | (1u << bit);
        ++inUse_;
        const uint64_t index = 32 * w + bit;
        MarkOut(base_ + index * blockSize_, blockSize_);
    return BlockHandle{BlockHandle::kRegion, base_ + index * blockSize_, index, nullptr};
      }
      searchCursor_ = w + 1;
    }
    const uint32_t validBits = static_cast<uint32_t>(blockCount_ % 32);
    if (validBits != 0) {
      // Masks off bits with no block behind them: 40 blocks leave 8 valid bits in the second word,
      // mask 0xff.
      const uint32_t free = ~bitmap_[fullWords] & ((1u << validBits) - 1);
      if (free != 0) {
        const uint32_t bit = static_cast<uint32_t>(__builtin_ctz(free));
        bitmap_[fullWords] |= 1u << bit;
        ++inUse_;
        const uint64_t index = 32 * fullWords + bit;
        MarkOut(base_ + index * blockSize_, blockSize_);
    return BlockHandle{BlockHandle::kRegion, base_ + index * blockSize_, index, nullptr};
      }
    }
    // Releasing a block does not move the cursor back, so a clear bit may lie below it; the next
    // pass starts from word 0.
    searchCursor_ = 0;
  }

  void* block = UsesUnalignedOverflow() ? AllocateUnaligned(blockSize_) : AllocateAligned(blockSize_, overflowAlignment_);
  const uint64_t index = blockCount_ + overflow_.size();
  // A failed request is not recorded; the caller gets a kHeap handle with a null address.
  if (block != nullptr) overflow_.insert(block);
  return BlockHandle{BlockHandle::kHeap, block, index, nullptr};
}

BlockHandle BlockPool::AllocateLocked() {
  // Both tests matter: re-initialising without kShared leaves an earlier mutex in place, unused.
  if (lock_ == nullptr || !(flags_ & kShared)) return Allocate();
  std::lock_guard<std::mutex> guard(*lock_);
  return Allocate();
}

void BlockPool::Release(const BlockHandle& handle) { ReleaseUnlocked(handle); }

void BlockPool::ReleaseUnlocked(const BlockHandle& handle) {
  if (handle.kind == BlockHandle::kHeap) {
    // Must make the same choice as Allocate did, since each kind of memory has its own matching
    // free function.
    if (UsesUnalignedOverflow()) {
      FreeUnaligned(handle.address);
    } else {
      Free(handle.address);
    }
    overflow_.erase(handle.address);
    return;
  }
  MarkFree(base_ + handle.index * blockSize_, blockSize_);
  // The bound keeps writes inside the list; a block left off it is still found through its cleared
  // bit.
  if (releaseCount_ < blockCount_) releaseList_[releaseCount_++] = handle.index;
  bitmap_[handle.index / 32] &= ~(1u << (handle.index % 32));
  --inUse_;
}

void BlockPool::FreeBlock(const BlockHandle& handle) {
  if (lock_ == nullptr || !(flags_ & kShared)) return ReleaseUnlocked(handle);
  std::lock_guard<std::mutex> guard(*lock_);
  ReleaseUnlocked(handle);
}

void BlockPool::ReleaseLocked(void* address) {
  std::unique_lock<std::mutex> guard;
  if (lock_ != nullptr && (flags_ & kShared)) guard = std::unique_lock<std::mutex>(*lock_);
  // An address below base_ wraps to a huge offset, so the single compare that follows rejects both
  // sides of the region.
  const uint64_t offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(base_);
  if (offset < regionBytes_) {
    const uint64_t index = BlockNumber(offset);
    // The block's own start goes on the release list: an address inside the
    // block must not come back out as a block that overlaps the next one.
    ReleaseUnlocked(BlockHandle{BlockHandle::kRegion, base_ + index * blockSize_, index, nullptr});
  } else if (overflow_.count(address) != 0) {
    // The index is only a filler: the heap path reads nothing but the address.
    ReleaseUnlocked(BlockHandle{BlockHandle::kHeap, address, blockCount_, nullptr});
  }
  // An address the pool does not own is left alone rather than freed blindly.
}

// Takes the lock because another thread may be changing the set of a shared pool.
bool BlockPool::ContainsOverflow(void* address) {
  std::unique_lock<std::mutex> guard;
  if (lock_ != nullptr && (flags_ & kShared)) guard = std::unique_lock<std::mutex>(*lock_);
  return overflow_.count(address) != 0;
}

void BlockPool::Destroy() {
  for (void* block : overflow_) {
    if (UsesUnalignedOverflow()) {
      FreeUnaligned(block);
    } else {
      Free(block);
    }
  }
  delete lock_;
  lock_ = nullptr;
  OverflowSet().swap(overflow_);
  Free(releaseList_);
  releaseList_ = nullptr;
  releaseCount_ = 0;
  if (base_ != nullptr) MarkOut(base_, regionBytes_);
  delete[] storage_;
  storage_ = nullptr;
  delete[] bitmap_;
  bitmap_ = nullptr;
  base_ = nullptr;
  // With zero sizes no address counts as a region block.
  regionBytes_ = 0;
  divideMagic_ = 0;
  inUse_ = 0;
  blockCount_ = 0;
  bitmapWords_ = 0;
  searchCursor_ = 0;
}

}  // namespace hlx
