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
  std::vector<SharedByteArray> held;
  for (int32_t i = before; i < kLargeBlockPoolSlots; ++i) held.push_back(MakeSharedByteArray(4));
  ASSERT_EQ(GetLargeBlockPool().inUse(), kLargeBlockPoolSlots);

  SharedByteArray extra = MakeSharedByteArray(16);
  ASSERT_TRUE(extra);
  extra->WriteUInt32(0xA1B2C3D4u);
  extra->SetPosition(0);
  EXPECT_EQ(extra->ReadUInt32(), 0xA1B2C3D4u);
  extra.Reset();  // a heap array goes back to the heap
  EXPECT_EQ(GetLargeBlockPool().inUse(), kLargeBlockPoolSlots);

  held.clear();
  EXPECT_EQ(GetLargeBlockPool().inUse(), before);
}

}  // namespace
}  // namespace hlx
