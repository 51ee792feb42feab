// SortedBlocks against std::set: the same insertions, removals and
// replacements leave the same records in the same order, read forwards and
// backwards, and the same searches find the same records, across block
// splits and joins.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <set>
#include <vector>

#include "core/containers/SortedBlocks.h"

namespace hlx {
namespace {

struct Record {
  uint32_t key = 0;
  uint32_t payload = 0;  // carried, never compared
};
struct RecordLess {
  bool operator()(const Record& a, const Record& b) const { return a.key < b.key; }
};
using Blocks = SortedBlocks<Record, RecordLess, 8>;

std::vector<uint32_t> Forwards(const Blocks& blocks) {
  std::vector<uint32_t> out;
  for (const Record& r : blocks) out.push_back(r.key);
  return out;
}

std::vector<uint32_t> Backwards(const Blocks& blocks) {
  std::vector<uint32_t> out;
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) out.push_back(it->key);
  return out;
}

void ExpectSame(const Blocks& blocks, const std::set<uint32_t>& reference, const char* what) {
  const std::vector<uint32_t> expected(reference.begin(), reference.end());
  ASSERT_EQ(blocks.size(), reference.size()) << what;
  ASSERT_EQ(blocks.empty(), reference.empty()) << what;
  ASSERT_EQ(Forwards(blocks), expected) << what;
  ASSERT_EQ(Backwards(blocks), std::vector<uint32_t>(expected.rbegin(), expected.rend())) << what;
  if (!reference.empty()) {
    EXPECT_EQ(blocks.front().key, *reference.begin()) << what;
    EXPECT_EQ(blocks.back().key, *reference.rbegin()) << what;
  }
}

TEST(SortedBlocks, ChangesLeaveTheOrderOfASortedSet) {
  struct Case {
    const char* name;
    uint32_t keys;   // keys are drawn from 0 .. keys - 1
    int32_t steps;
    uint32_t insertShare, eraseShare;  // of 10; the rest are replacements
  };
  const Case cases[] = {
      {"a few records, one block", 6, 200, 5, 4},
      {"growing past many splits", 2000, 3000, 8, 1},
      {"shrinking after growth: joins", 500, 4000, 4, 5},
      {"replacements mostly", 300, 3000, 3, 2},
      {"ascending keys crowd the last block", 0, 600, 10, 0},
  };
  for (const Case& c : cases) {
    Blocks blocks;
    std::set<uint32_t> reference;
    uint32_t seed = 99991;
    auto next = [&seed](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % n;
    };
    for (int32_t step = 0; step < c.steps; ++step) {
      const uint32_t key = c.keys == 0 ? static_cast<uint32_t>(step) : next(c.keys);
      const uint32_t kind = next(10);
      if (kind < c.insertShare) {
        if (reference.insert(key).second) {
          const auto at = blocks.insert(Record{key, key * 3});
          ASSERT_EQ(at->key, key) << c.name << " step " << step;
          ASSERT_EQ(at->payload, key * 3) << c.name << " step " << step;
        }
      } else if (kind < c.insertShare + c.eraseShare) {
        ASSERT_EQ(blocks.erase(Record{key, 0}), reference.erase(key) == 1) << c.name << " step " << step;
      } else {
        const uint32_t to = next(c.keys == 0 ? 1000 : c.keys);
        const bool held = reference.count(key) == 1;
        if (held && reference.count(to) == 0) {
          ASSERT_TRUE(blocks.replace(Record{key, 0}, Record{to, to * 3})) << c.name << " step " << step;
          reference.erase(key);
          reference.insert(to);
        } else if (!held) {
          ASSERT_FALSE(blocks.replace(Record{key, 0}, Record{to, 0})) << c.name << " step " << step;
        }
      }
      if (step < 100 || step % 50 == 0) ExpectSame(blocks, reference, c.name);
    }
    ExpectSame(blocks, reference, c.name);
    // Searches: every key, held or not, and one past the largest.
    const uint32_t top = c.keys == 0 ? static_cast<uint32_t>(c.steps) + 1 : c.keys + 1;
    for (uint32_t key = 0; key <= top; ++key) {
      const auto expected = reference.lower_bound(key);
      const auto at = blocks.lower_bound(Record{key, 0});
      if (expected == reference.end()) {
        EXPECT_TRUE(at == blocks.end()) << c.name << " key " << key;
      } else {
        ASSERT_TRUE(at != blocks.end()) << c.name << " key " << key;
        EXPECT_EQ(at->key, *expected) << c.name << " key " << key;
        EXPECT_EQ(at->payload, *expected * 3) << c.name << " key " << key;
      }
      EXPECT_EQ(blocks.find(Record{key, 0}) != blocks.end(), reference.count(key) == 1) << c.name << " key " << key;
    }
    // Removal at a position, front to back, empties it.
    while (!blocks.empty()) {
      const uint32_t first = blocks.front().key;
      blocks.erase(blocks.begin());
      reference.erase(first);
      ASSERT_EQ(blocks.size(), reference.size()) << c.name;
    }
    EXPECT_TRUE(blocks.begin() == blocks.end()) << c.name;
    // Cleared and filled again, it orders as before.
    for (uint32_t key : {5u, 1u, 9u}) blocks.insert(Record{key, 0});
    blocks.clear();
    EXPECT_TRUE(blocks.empty()) << c.name;
    for (uint32_t key : {7u, 3u, 11u}) blocks.insert(Record{key, 0});
    EXPECT_EQ(Forwards(blocks), (std::vector<uint32_t>{3, 7, 11})) << c.name;
  }
}

// A replacement that keeps its neighbours stays in its place; one that does
// not moves to where its key belongs.
TEST(SortedBlocks, AReplacementTakesThePlaceItsKeyBelongsIn) {
  struct Case {
    uint32_t from, to;
    std::vector<uint32_t> order;
  };
  const Case cases[] = {
      {20, 21, {10, 21, 30, 40}},  // between the same neighbours
      {20, 35, {10, 30, 35, 40}},  // past its next
      {40, 5, {5, 10, 20, 30}},    // the last becomes the first
      {10, 50, {20, 30, 40, 50}},  // the first becomes the last
  };
  for (const Case& c : cases) {
    Blocks blocks;
    for (uint32_t key : {10u, 20u, 30u, 40u}) blocks.insert(Record{key, 0});
    ASSERT_TRUE(blocks.replace(Record{c.from, 0}, Record{c.to, 1})) << c.from << " to " << c.to;
    EXPECT_EQ(Forwards(blocks), c.order) << c.from << " to " << c.to;
    EXPECT_EQ(blocks.find(Record{c.to, 0})->payload, 1u) << c.from << " to " << c.to;
  }
}

// In place or not at all: a value between the same neighbours takes the
// old record's place; any other value, or a key not held, changes nothing.
TEST(SortedBlocks, AReplacementInPlaceOnlyWhereTheNeighboursStay) {
  struct Case {
    uint32_t from, to;
    bool taken;
    std::vector<uint32_t> order;
  };
  const Case cases[] = {
      {20, 21, true, {10, 21, 30, 40}},   // between the same neighbours
      {20, 29, true, {10, 29, 30, 40}},   // up to its next
      {20, 35, false, {10, 20, 30, 40}},  // past its next: nothing moves
      {40, 99, true, {10, 20, 30, 99}},   // the last stays the last
      {10, 0, true, {0, 20, 30, 40}},     // the first stays the first
      {10, 25, false, {10, 20, 30, 40}},  // the first past its next
      {15, 16, false, {10, 20, 30, 40}},  // no such record
  };
  for (const Case& c : cases) {
    Blocks blocks;
    for (uint32_t key : {10u, 20u, 30u, 40u}) blocks.insert(Record{key, 0});
    EXPECT_EQ(blocks.replace_in_place(Record{c.from, 0}, Record{c.to, 1}), c.taken) << c.from << " to " << c.to;
    EXPECT_EQ(Forwards(blocks), c.order) << c.from << " to " << c.to;
    if (c.taken) {
      EXPECT_EQ(blocks.find(Record{c.to, 0})->payload, 1u) << c.from << " to " << c.to;
    }
  }
  // Across blocks of eight: a block's first and last records, whose
  // neighbours lie in the blocks beside it, against the same set.
  Blocks blocks;
  std::set<uint32_t> reference;
  for (uint32_t key = 0; key < 400; key += 4) {
    blocks.insert(Record{key, 0});
    reference.insert(key);
  }
  for (uint32_t key = 0; key < 400; key += 4) {
    const uint32_t to = key + 1 + key % 7;  // up to 7 more: past the next record when above 3
    const bool fits = to < key + 4 || key + 4 >= 400;
    ASSERT_EQ(blocks.replace_in_place(Record{key, 0}, Record{to, 0}), fits) << key;
    if (fits) {
      reference.erase(key);
      reference.insert(to);
    }
    ExpectSame(blocks, reference, "in place");
    // Back again, for the next key's neighbours.
    if (fits) {
      ASSERT_TRUE(blocks.replace_in_place(Record{to, 0}, Record{key, 0}));
      reference.erase(to);
      reference.insert(key);
    }
  }
}

}  // namespace
}  // namespace hlx
