/*
 * Checks the address alignment of three allocation entry points, whose blocks all go back through
 * one Free.
 */
#include "core/memory/Allocator.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace hlx {
namespace {

TEST(Allocator, AlignmentOfEachEntryPoint) {
  void* a = Allocate(40);
  void* b = Allocate8(40);
  void* c = AllocateAligned(40, 64);
  // A null address would pass the modulo checks below, as 0 % 64 is 0.
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 64, 0u);
  Free(a);
  Free(b);
  Free(c);
  // Freeing null only has to return.
  Free(nullptr);
}

}  // namespace
}  // namespace hlx
