#include <gtest/gtest.h>

#include <vector>

#include "cache/SharedByteArray.h"

namespace hlx {
namespace {

TEST(CachedataSharedArray, ZeroedBytesAtPositionZero) {
  for (uint32_t size : {0u, 1u, 70u, 100000u}) {
    SharedByteArray array = MakeSharedByteArray(size);
    ASSERT_TRUE(array);
    EXPECT_EQ(array->Capacity(), size);
    EXPECT_EQ(array->Position(), 0u);
    uint64_t sum = 0;
    for (uint32_t i = 0; i < size; ++i) sum += array->Data()[i];
    EXPECT_EQ(sum, 0u);
  }
}

TEST(CachedataSharedArray, EmptyArrayHoldsASlotUntilItsLastReference) {
  const int32_t before = GetLargeBlockPool().inUse();
  SharedByteArray array = MakeSharedByteArray(0);
  SharedByteArray second = array;
  EXPECT_EQ(GetLargeBlockPool().inUse(), before + 1);
  array.Reset();
  EXPECT_EQ(GetLargeBlockPool().inUse(), before + 1);
  second.Reset();
  EXPECT_EQ(GetLargeBlockPool().inUse(), before);
}

TEST(CachedataSharedArray, FullPoolStillGivesWorkingArrays) {
  const int32_t before = GetLargeBlockPool().inUse();
  // Arrays are taken until one leaves the pool's count as it was: the pool
  // has no slot left for this thread. A thread that an earlier test left
  // running may still keep a few free slots of its own (at most 32 each),
  // which count as neither in use nor free here, so the pool may be full a
  // few threads' slots short of its capacity.
  std::vector<SharedByteArray> held;
  SharedByteArray extra;
  for (int32_t i = before; i <= kLargeBlockPoolSlots; ++i) {
    const int32_t used = GetLargeBlockPool().inUse();
    SharedByteArray array = MakeSharedByteArray(16);
    ASSERT_TRUE(array);
    if (GetLargeBlockPool().inUse() == used) {
      extra = std::move(array);
      break;
    }
    held.push_back(std::move(array));
  }
  ASSERT_TRUE(extra) << "every array came from the pool";
  const int32_t full = GetLargeBlockPool().inUse();
  EXPECT_GE(full, kLargeBlockPoolSlots - 8 * 32);
  EXPECT_LE(full, kLargeBlockPoolSlots);

  extra->WriteUInt32(0xA1B2C3D4u);
  extra->SetPosition(0);
  EXPECT_EQ(extra->ReadUInt32(), 0xA1B2C3D4u);
  extra.Reset();  // a heap array goes back to the heap
  EXPECT_EQ(GetLargeBlockPool().inUse(), full);

  held.clear();
  EXPECT_EQ(GetLargeBlockPool().inUse(), before);
}

}  // namespace
}  // namespace hlx
