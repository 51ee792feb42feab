// SortedBlocks: a set of small trivially copyable records in a strict order,
// kept in blocks of up to kBlock consecutive records, with the first record
// of every block copied into one contiguous list.
//
// A search is a binary search of that list, then of one block: two short
// searches over contiguous memory instead of a tree's pointer walk, whose
// every step is a cache miss once the set outgrows the cache. An insertion
// or a removal moves at most one block's records; a full block splits in
// two, and a block that a removal leaves small joins its neighbour. Blocks a
// join frees are kept for the next split (a few of them), so a set that
// holds about the same number of records takes nothing from the heap.
//
// Iterators are positions; any insertion or removal invalidates them all.
// Records must be distinct under Less. Not locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

namespace hlx {

template <typename T, typename Less, uint32_t kBlock = 48>
class SortedBlocks {
  static_assert(std::is_trivially_copyable_v<T>);
  static_assert(kBlock >= 8);

  struct Block {
    uint32_t size = 0;
    T items[kBlock];
  };

 public:
  class const_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    reference operator*() const { return owner_->blocks_[block_]->items[pos_]; }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      if (++pos_ == owner_->blocks_[block_]->size) {
        ++block_;
        pos_ = 0;
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++*this;
      return was;
    }
    const_iterator& operator--() {
      if (pos_ == 0) {
        --block_;
        pos_ = owner_->blocks_[block_]->size - 1;
      } else {
        --pos_;
      }
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator was = *this;
      --*this;
      return was;
    }
    bool operator==(const const_iterator& o) const { return block_ == o.block_ && pos_ == o.pos_; }
    bool operator!=(const const_iterator& o) const { return !(*this == o); }

   private:
    friend class SortedBlocks;
    const_iterator(const SortedBlocks* owner, size_t block, uint32_t pos) : owner_(owner), block_(block), pos_(pos) {}
    const SortedBlocks* owner_ = nullptr;
    size_t block_ = 0;
    uint32_t pos_ = 0;
  };
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  SortedBlocks() = default;
  SortedBlocks(const SortedBlocks&) = delete;
  SortedBlocks& operator=(const SortedBlocks&) = delete;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const_iterator begin() const { return const_iterator(this, 0, 0); }
  const_iterator end() const { return const_iterator(this, blocks_.size(), 0); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  const T& front() const { return blocks_.front()->items[0]; }
  const T& back() const { return blocks_.back()->items[blocks_.back()->size - 1]; }

  // The first record not ordered before `key`.
  const_iterator lower_bound(const T& key) const {
    if (blocks_.empty()) return end();
    const size_t b = BlockFor(key);
    const Block& block = *blocks_[b];
    const uint32_t pos = LowerIn(block, key);
    if (pos == block.size) return const_iterator(this, b + 1, 0);
    return const_iterator(this, b, pos);
  }
  const_iterator find(const T& key) const {
    const const_iterator at = lower_bound(key);
    if (at == end() || less_(key, *at)) return end();
    return at;
  }

  // Inserts a record not yet held; answers its place.
  const_iterator insert(const T& value) {
    if (blocks_.empty()) {
      blocks_.push_back(TakeBlock());
      firsts_.push_back(value);
    }
    size_t b = BlockFor(value);
    Block* block = blocks_[b].get();
    uint32_t pos = LowerIn(*block, value);
    if (block->size == kBlock) {
      Split(b);
      if (pos > block->size) {
        pos -= block->size;
        ++b;
        block = blocks_[b].get();
      }
    }
    std::memmove(&block->items[pos + 1], &block->items[pos], (block->size - pos) * sizeof(T));
    block->items[pos] = value;
    ++block->size;
    if (pos == 0) firsts_[b] = value;
    ++size_;
    return const_iterator(this, b, pos);
  }

  // Puts `value` in the place of the record equal to `key`: where the value
  // falls between the same neighbours, in that place without moving a record
  // (one search), else by a removal and an insertion. False when no record
  // equals `key` (nothing changes then).
  bool replace(const T& key, const T& value) {
    const const_iterator at = find(key);
    if (at == end()) return false;
    if (TakePlace(at, value)) return true;
    erase(at);
    insert(value);
    return true;
  }
  // The same where the value falls between the same neighbours (one search,
  // no record moves); false, and nothing changes, where it does not or no
  // record equals `key`.
  bool replace_in_place(const T& key, const T& value) {
    const const_iterator at = find(key);
    return at != end() && TakePlace(at, value);
  }

  // Removes the record equal to `key`; false when none is held.
  bool erase(const T& key) {
    const const_iterator at = find(key);
    if (at == end()) return false;
    erase(at);
    return true;
  }
  // Removes the record at a valid position.
  void erase(const_iterator at) {
    const size_t b = at.block_;
    const uint32_t pos = at.pos_;
    Block& block = *blocks_[b];
    std::memmove(&block.items[pos], &block.items[pos + 1], (block.size - pos - 1) * sizeof(T));
    --block.size;
    --size_;
    if (block.size == 0) {
      DropBlock(b);
      return;
    }
    if (pos == 0) firsts_[b] = block.items[0];
    if (block.size < kBlock / 4) JoinSmall(b);
  }

  void clear() {
    for (auto& block : blocks_) Keep(std::move(block));
    blocks_.clear();
    firsts_.clear();
    size_ = 0;
  }

 private:
  const T& back(size_t b) const { return blocks_[b]->items[blocks_[b]->size - 1]; }
  // Writes `value` over the record at a valid position where it falls
  // between that record's neighbours; false (nothing written) elsewhere.
  bool TakePlace(const_iterator at, const T& value) {
    const size_t b = at.block_;
    const uint32_t pos = at.pos_;
    Block& block = *blocks_[b];
    const bool afterPrevious =
        pos > 0 ? less_(block.items[pos - 1], value) : (b == 0 || less_(back(b - 1), value));
    const bool beforeNext = pos + 1 < block.size ? less_(value, block.items[pos + 1])
                                                 : (b + 1 == blocks_.size() || less_(value, blocks_[b + 1]->items[0]));
    if (!afterPrevious || !beforeNext) return false;
    block.items[pos] = value;
    if (pos == 0) firsts_[b] = value;
    return true;
  }
  // The block whose range holds `key`: the last whose first record is not after it (block 0 before every first).
  size_t BlockFor(const T& key) const {
    size_t lo = 0, n = firsts_.size();
    while (n > 1) {
      const size_t half = n / 2;
      lo = less_(key, firsts_[lo + half]) ? lo : lo + half;
      n -= half;
    }
    return lo;
  }
  // The first record of the block not before `key` (its size when none):
  // a search whose steps choose without a branch, so that records in no
  // predictable order cost no mispredicted jumps.
  uint32_t LowerIn(const Block& block, const T& key) const {
    uint32_t n = block.size;
    if (n == 0) return 0;
    uint32_t base = 0;
    while (n > 1) {
      const uint32_t half = n / 2;
      base = less_(block.items[base + half - 1], key) ? base + half : base;
      n -= half;
    }
    return base + (less_(block.items[base], key) ? 1u : 0u);
  }
  void Split(size_t b) {
    std::unique_ptr<Block> upper = TakeBlock();
    Block& lower = *blocks_[b];
    const uint32_t keep = lower.size / 2;
    upper->size = lower.size - keep;
    std::memcpy(upper->items, &lower.items[keep], upper->size * sizeof(T));
    lower.size = keep;
    firsts_.insert(firsts_.begin() + static_cast<std::ptrdiff_t>(b + 1), upper->items[0]);
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b + 1), std::move(upper));
  }
  // A small block joins a neighbour that has room for it.
  void JoinSmall(size_t b) {
    const auto fits = [&](size_t left) { return blocks_[left]->size + blocks_[left + 1]->size <= kBlock / 2; };
    size_t left;
    if (b + 1 < blocks_.size() && fits(b)) {
      left = b;
    } else if (b > 0 && fits(b - 1)) {
      left = b - 1;
    } else {
      return;
    }
    Block& into = *blocks_[left];
    const Block& from = *blocks_[left + 1];
    std::memcpy(&into.items[into.size], from.items, from.size * sizeof(T));
    into.size += from.size;
    DropBlock(left + 1);
  }
  void DropBlock(size_t b) {
    Keep(std::move(blocks_[b]));
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
    firsts_.erase(firsts_.begin() + static_cast<std::ptrdiff_t>(b));
  }
  std::unique_ptr<Block> TakeBlock() {
    if (spare_.empty()) return std::make_unique<Block>();
    std::unique_ptr<Block> block = std::move(spare_.back());
    spare_.pop_back();
    block->size = 0;
    return block;
  }
  void Keep(std::unique_ptr<Block> block) {
    if (spare_.size() < kSpareBlocks) spare_.push_back(std::move(block));
  }

  static constexpr size_t kSpareBlocks = 4;
  Less less_{};
  std::vector<std::unique_ptr<Block>> blocks_;  // never an empty block
  std::vector<T> firsts_;                       // each block's first record
  std::vector<std::unique_ptr<Block>> spare_;
  size_t size_ = 0;
};

}  // namespace hlx
