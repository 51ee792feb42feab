/*
 * Exercises resizable arrays over two allocation policies, vectors that start on storage lent by
 * their caller, and comparison of request lists. The table of resize calls ties each one to three
 * outcomes: whether storage is reused, how many elements survive and whether the rest are reset.
 * Later tests read reference counts and pool usage to show that elements and blocks are really
 * released. The pool test runs on a thread of its own, since the pools it sets up belong to the
 * thread.
 */
#include "core/containers/ByteArray.h"
#include "core/containers/RequestList.h"
#include "core/containers/UIntVector.h"
#include "core/memory/BlockAllocator.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace hlx {
namespace {

// Turns each call into data so that one table can cover them all. kResizeFlags0 and
// kAllocateFlagged pass the second argument explicitly, while the plain forms omit it.
enum class Op { kResize, kAllocate, kResizeKeep, kAllocateUninitialised, kReplace, kInitZeroed, kResizeFlags0, kAllocateFlagged };

void Apply(ByteArray& array, Op op, uint64_t n) {
  switch (op) {
    case Op::kResize: array.Resize(n); break;
    case Op::kAllocate: array.Allocate(n); break;
    case Op::kResizeKeep: array.ResizeKeep(n); break;
    case Op::kAllocateUninitialised: array.AllocateUninitialised(n); break;
    case Op::kReplace: array.Replace(n); break;
    case Op::kInitZeroed: array.InitZeroed(n); break;
    case Op::kResizeFlags0: array.Resize(n, 0); break;
    case Op::kAllocateFlagged: array.Allocate(n, 1); break;
  }
}

TEST(Array, ResizeOperations) {
  struct Case {
    const char* name;
    uint64_t before;   // elements before, filled with 1, 2, 3, ...
    Op op;
    uint64_t n;
    uint64_t after;    // count after
    int storage;       // 1: same storage, 0: new storage, -1: none (null)
    uint64_t kept;     // leading elements that keep their old values
    // When false, the elements past the kept ones are not checked at all.
    bool zeroRest;     // elements past `kept` are zero
  };
  // For Resize and Allocate an unchanged, nonzero size clears in place, even when Allocate is
  // given the uninitialised argument. ResizeKeep from 4 to 10 leaves 1, 2, 3, 4 and then six
  // zeros. InitZeroed of 0 does not empty the array: all five elements stay.
  const Case cases[] = {
      {"Resize to the same size clears in place", 8, Op::kResize, 8, 8, 1, 0, true},
      {"Resize to another size gives new storage", 8, Op::kResize, 12, 12, 0, 0, false},
      {"Resize to 0 frees", 8, Op::kResize, 0, 0, -1, 0, false},
      {"Resize of an empty array to 0 does nothing", 0, Op::kResize, 0, 0, -1, 0, false},
      {"Allocate on an empty array is zeroed", 0, Op::kAllocate, 6, 6, 0, 0, true},
      {"Allocate to another size reallocates zeroed", 4, Op::kAllocate, 9, 9, 0, 0, true},
      {"Allocate to a smaller size reallocates zeroed", 9, Op::kAllocate, 4, 4, 0, 0, true},
      {"Allocate to the same size clears in place", 5, Op::kAllocate, 5, 5, 1, 0, true},
      {"ResizeKeep shrinking keeps the prefix", 10, Op::kResizeKeep, 4, 4, 0, 4, true},
      {"ResizeKeep growing keeps and zeroes the rest", 4, Op::kResizeKeep, 10, 10, 0, 4, true},
      {"flags 0 to another size reallocates zeroed", 3, Op::kResizeFlags0, 7, 7, 0, 0, true},
      {"AllocateUninitialised to another size", 3, Op::kAllocateUninitialised, 7, 7, 0, 0, false},
      {"Allocate with the uninitialised argument", 3, Op::kAllocateFlagged, 7, 7, 0, 0, false},
      {"Allocate with the uninitialised argument, same size", 7, Op::kAllocateFlagged, 7, 7, 1, 0, true},
      {"Replace always takes new storage", 5, Op::kReplace, 5, 5, 0, 0, false},
      {"InitZeroed of 0 changes nothing", 5, Op::kInitZeroed, 0, 5, 1, 5, false},
      {"InitZeroed replaces with zeroed storage", 5, Op::kInitZeroed, 5, 5, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteArray array;
    array.Allocate(c.before);
    // Filling from 1 makes every old byte differ from 0, so a kept element cannot be mistaken for
    // a cleared one.
    for (uint64_t i = 0; i < c.before; ++i) array[i] = static_cast<uint8_t>(i + 1);
    const uint8_t* oldData = array.data();
    Apply(array, c.op, c.n);
    ASSERT_EQ(array.count(), c.after);
    if (c.storage == -1) {
      EXPECT_EQ(array.data(), nullptr);
    } else {
      ASSERT_NE(array.data(), nullptr);
      // An array that began empty has no earlier storage to compare with.
      if (oldData != nullptr) {
        EXPECT_EQ(array.data() == oldData, c.storage == 1);
      }
    }
    for (uint64_t i = 0; i < c.kept; ++i) EXPECT_EQ(array[i], i + 1) << i;
    if (c.zeroRest) {
      for (uint64_t i = c.kept; i < c.after; ++i) EXPECT_EQ(array[i], 0) << i;
    }
  }
}

// The defaults are not all zero (first is -1, b and c are 1), so a reset has to restore default
// values and not just clear memory.
TEST(Array, RecordsResetToTheirDefaults) {
  SlotRecordArray slots;
  slots.Allocate(3);
  EXPECT_EQ(slots[2].first, -1);
  slots[1] = SlotRecord{7, 8, true};
  slots.Resize(3, 0);
  EXPECT_EQ(slots[1].first, -1);
  EXPECT_EQ(slots[1].second, 0);
  EXPECT_FALSE(slots[1].flag);

  LinkRecordArray links;
  links.Allocate(1);
  EXPECT_EQ(links[0].target, nullptr);
  EXPECT_EQ(links[0].b, 1);
  EXPECT_EQ(links[0].c, 1);

  SharedRef<int> texture = MakeShared<int>(5);
  ReferenceRecordArray<int> images;
  images.Allocate(2);
  images[0].ref = texture;
  images[1].ref = texture;
  images[1].width = 16;
  // One count is for the texture variable and one for each element. A reset or Clear that dropped
  // an element without releasing it would leave the count above 1.
  EXPECT_EQ(texture.UseCount(), 3);
  images.Resize(2, 0);  // same size: every held reference is released
  EXPECT_EQ(texture.UseCount(), 1);
  EXPECT_EQ(images[1].width, 0);
  images.Allocate(1);
  images[0].ref = texture;
  images.Clear();
  EXPECT_EQ(texture.UseCount(), 1);
}

TEST(Array, CopyMoveAndCrossPolicyAssignment) {
  ByteArray a;
  a.Allocate(4);
  for (int i = 0; i < 4; ++i) a[i] = static_cast<uint8_t>(10 + i);
  ByteArray b;
  b.Allocate(2);
  b = a;
  ASSERT_EQ(b.count(), 4u);
  EXPECT_NE(b.data(), a.data());
  EXPECT_EQ(b[3], 13);
  ByteArray& same = b;
  b = same;  // self-assignment changes nothing
  EXPECT_EQ(b[3], 13);

  ByteArray c;
  // The pointer is noted before the move, because c must take over that very block and b must end
  // empty.
  uint8_t* moved = b.data();
  c = std::move(b);
  EXPECT_EQ(c.data(), moved);
  EXPECT_EQ(b.count(), 0u);
  EXPECT_EQ(b.data(), nullptr);

  BlockByteArray block;
  block.Allocate(3);
  block[0] = 42;
  // AssignFrom copies between arrays of different allocation policies, here replacing four
  // elements with three. An empty source, further down, leaves c without storage.
  c.AssignFrom(block);
  ASSERT_EQ(c.count(), 3u);
  EXPECT_EQ(c[0], 42);
  block.Clear();
  c.AssignFrom(block);
  EXPECT_EQ(c.count(), 0u);
  EXPECT_EQ(c.data(), nullptr);

  UShortArrayArray lists;
  lists.Allocate(2);
  lists[1].Allocate(3);
  lists[1][2] = 700;
  UShortArrayArray copy;
  // Copying an array of arrays copies the inner arrays as well, so the two share no storage. The
  // first inner array was never allocated and stays empty in the copy.
  copy = lists;
  ASSERT_EQ(copy.count(), 2u);
  EXPECT_EQ(copy[0].count(), 0u);
  ASSERT_EQ(copy[1].count(), 3u);
  EXPECT_EQ(copy[1][2], 700);
  EXPECT_NE(copy[1].data(), lists[1].data());
}

TEST(Array, BlockArraysUseTheThreadsPools) {
  std::thread worker([] {
    InitThreadBlockPools(4, 0);
    const uint64_t pool = AddThreadBlockPool(64, 4);
    BlockByteArrayArray buffers;
    buffers.Allocate(2);
    buffers[0].Allocate(40);
    buffers[1].Allocate(50);
    EXPECT_EQ(FindBlockPool(ThreadBlockPoolEntry(pool), 1, buffers[0].data()), ThreadBlockPoolEntry(pool));
    // The outer array needs 2 * 16 = 32 bytes and the inner ones 40 and 50, which makes three
    // blocks from the same pool.
    EXPECT_EQ(ThreadBlockPoolEntry(pool)->pool.inUse(), 3u);  // the outer array of two 16-byte arrays too
    // Clearing the outer array has to destroy its elements too, so that their two blocks go back
    // along with its own.
    buffers.Clear();
    EXPECT_EQ(ThreadBlockPoolEntry(pool)->pool.inUse(), 0u);
    EXPECT_EQ(ThreadBlockPoolEntry(0)->pool.inUse(), 0u);
  });
  worker.join();
}

TEST(UIntVector, AssignKeepsOrReplacesStorage) {
  uint32_t preset[4] = {0, 0, 0, 0};
  // The vector writes straight into the lent array, so that array must outlive it.
  UIntVector vector(preset, 4);
  const uint32_t three[] = {1, 2, 3};
  vector.Assign(three, three + 3);
  EXPECT_TRUE(vector.UsesPreset());
  EXPECT_EQ(vector.size(), 3u);
  EXPECT_EQ(preset[2], 3u);

  const uint32_t six[] = {6, 5, 4, 3, 2, 1};
  vector.Assign(six, six + 6);  // more than the preset holds: heap storage, preset untouched
  EXPECT_FALSE(vector.UsesPreset());
  EXPECT_EQ(vector.capacity(), 6u);
  EXPECT_EQ(vector[5], 1u);
  EXPECT_EQ(preset[0], 1u);
  EXPECT_EQ(preset[3], 0u);

  uint32_t* storage = vector.begin();
  // The values 4, 3, 2, 1 move from positions 2 to 5 down to 0 to 3. An in-place copy must start
  // at the front: from the back, position 3 would be overwritten before it was read.
  vector.Assign(vector.begin() + 2, vector.end());  // overlapping range
  EXPECT_EQ(vector.begin(), storage);
  ASSERT_EQ(vector.size(), 4u);
  EXPECT_EQ(vector[0], 4u);
  EXPECT_EQ(vector[3], 1u);

  vector.Assign(nullptr, nullptr);  // nothing: storage kept, vector empty
  EXPECT_EQ(vector.begin(), storage);
  EXPECT_EQ(vector.size(), 0u);
}

TEST(SharedPtrVector, ClearReleasesEveryReference) {
  SharedRef<int> value = MakeShared<int>(3);
  alignas(SharedRef<int>) unsigned char preset[2 * sizeof(SharedRef<int>)];
  // The preset is raw aligned bytes with no SharedRef objects in it, so elements have to be
  // constructed there, not assigned. Five pushes outgrow its two places, and a count of 6 shows
  // that the move to the heap left no extra reference behind.
  SharedPtrVector<int> vector(reinterpret_cast<SharedRef<int>*>(preset), 2);
  for (int i = 0; i < 5; ++i) vector.PushBack(value);
  EXPECT_EQ(value.UseCount(), 6);
  EXPECT_FALSE(vector.UsesPreset());
  vector.Clear();
  EXPECT_EQ(value.UseCount(), 1);
  EXPECT_EQ(vector.size(), 0u);
}

// Request lists are equal by their records' values, position by position,
// with empty references equal only to empty references.
TEST(RequestList, EqualsComparesRecordsByValue) {
  struct Record {
    int32_t values[5] = {};
    float scales[3] = {};
    std::vector<uint16_t> first, second;
    bool operator==(const Record&) const = default;
  };
  using List = std::vector<std::shared_ptr<const Record>>;
  // Each call makes a separate object, so the records in a and same can match only by value, not
  // by pointer.
  auto make = [](std::vector<uint16_t> second) {
    auto r = std::make_shared<Record>();
    r->values[4] = 9;
    r->first = {1, 2};
    r->second = std::move(second);
    return std::shared_ptr<const Record>(r);
  };
  const List empty;
  const List a = {make({3, 4, 5}), nullptr};
  const List same = {make({3, 4, 5}), nullptr};
  const List lastDiffers = {make({3, 4, 6}), nullptr};
  const List holeElsewhere = {nullptr, make({3, 4, 5})};
  const List shorter = {make({3, 4, 5})};
  struct Case {
    const List& x;
    const List& y;
    bool equal;
  };
  for (const Case& c : {Case{empty, empty, true}, Case{a, same, true}, Case{a, a, true}, Case{a, lastDiffers, false},
                        Case{a, holeElsewhere, false}, Case{a, shorter, false}, Case{empty, shorter, false}}) {
    EXPECT_EQ(RequestList::Equals(c.x, c.y), c.equal);
    EXPECT_EQ(RequestList::Equals(c.y, c.x), c.equal);
  }
}

}  // namespace
}  // namespace hlx
