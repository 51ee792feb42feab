/*
 * Exercises the allocation entry points, the context that holds the stacks of current allocator,
 * tag and flags, and the teardown at process exit. Allocation calls go to the allocator on top of
 * the context's stack, and once the context is gone they fall back to the C heap. The tests share
 * the process's one context, so each pushes and pops in balance. Tests that abort or tear the
 * context down run in a child process and report through its exit code.
 */
#include "core/memory/Allocator.h"
#include "core/memory/AllocatorStack.h"
#include "core/memory/ProcessStart.h"
#include "tests/core/RecordingAllocator.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace hlx {
namespace {

TEST(Allocator, AlignmentOfEachEntryPoint) {
  void* a = Allocate(40);
  void* b = Allocate8(40);
  void* c = AllocateAligned(40, 64);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  // The plain entry point promises 16 bytes, Allocate8 only 8, and AllocateAligned what it is
  // asked for; Free takes blocks from all three and accepts null.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 64, 0u);
  Free(a);
  Free(b);
  Free(c);
  Free(nullptr);
}

TEST(Allocator, ContextExistsWithItsDefaultsWhileRunning) {
  AllocatorStack* context = AllocatorStack::Current();
  ASSERT_NE(context, nullptr);
  // Holds only while earlier tests have popped all they pushed: tag 0 and flags 1 are the values
  // beneath empty stacks.
  EXPECT_EQ(context->CurrentAllocator(), context->GetDefaultAllocator());
  EXPECT_EQ(context->CurrentTag(), 0u);
  EXPECT_EQ(context->CurrentFlags(), 1u);
}

TEST(Allocator, ZeroBytesArePassedOn) {
  // glibc answers a zero-byte memalign with a unique, freeable address.
  void* p = Allocate(0);
  EXPECT_NE(p, nullptr);
  Free(p);
}

TEST(Allocator, EntryPointsPassDefaultFlagsAndTagToTheCurrentAllocator) {
  AllocatorStack* context = AllocatorStack::Current();
  RecordingAllocator recorder;
  ASSERT_TRUE(context->PushAllocator(&recorder));
  void* a = Allocate(24);
  void* b = Allocate8(24);
  void* c = AllocateAligned(24, 64);
  Free(a);
  Free(b);
  Free(c);
  Free(nullptr);
  // Popped before the checks, so that what the checks allocate is not recorded, and before the
  // recorder on this stack frame goes away.
  ASSERT_TRUE(context->PopAllocator());
  struct Expected {
    char op;
    uint64_t alignment;
  };
  // Three allocations and three frees. Free(nullptr) is absent, so it must return before it
  // reaches the allocator.
  const Expected expected[] = {{'A', 16}, {'A', 8}, {'A', 64}, {'F', 0}, {'F', 0}, {'F', 0}};
  ASSERT_EQ(recorder.calls.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(recorder.calls[i].op, expected[i].op);
    EXPECT_EQ(recorder.calls[i].tag, 0u);
    if (expected[i].op == 'A') {
      EXPECT_EQ(recorder.calls[i].flags, 1u);
      EXPECT_EQ(recorder.calls[i].alignment, expected[i].alignment);
    }
  }
}

TEST(Allocator, StacksHoldSixteenEntries) {
  AllocatorStack* context = AllocatorStack::Current();
  for (uint32_t i = 0; i < AllocatorStack::kStackCapacity; ++i) ASSERT_TRUE(context->PushTag(100 + i));
  EXPECT_FALSE(context->PushTag(999));
  // The tags run from 100 to 115; the refused seventeenth push leaves the top as it was.
  EXPECT_EQ(context->CurrentTag(), 115u);
  for (uint32_t i = 0; i < AllocatorStack::kStackCapacity; ++i) ASSERT_TRUE(context->PopTag());
  // A pop from an empty stack is refused, and the default tag shows again.
  EXPECT_FALSE(context->PopTag());
  EXPECT_EQ(context->CurrentTag(), 0u);
  EXPECT_TRUE(context->PushFlags(7));
  EXPECT_EQ(context->CurrentFlags(), 7u);
  EXPECT_TRUE(context->PopFlags());
  EXPECT_EQ(context->CurrentFlags(), 1u);
}

TEST(Allocator, CaptureCallStackSkipsAndZeroFills) {
  DefaultAllocator* allocator = AllocatorStack::Current()->GetDefaultAllocator();
  EXPECT_EQ(allocator->CaptureCallStack(nullptr, 0), 0u);

  uint64_t all[DefaultAllocator::kCallStackDepth];
  const uint32_t found = allocator->CaptureCallStack(all, 0);
  ASSERT_GT(found, 2u);
  EXPECT_NE(all[0], 0u);

  uint64_t skipped[DefaultAllocator::kCallStackDepth];
  // The second argument is the number of innermost frames to leave out: one skipped frame gives
  // one fewer in the result, and the unused tail is set to 0.
  EXPECT_EQ(allocator->CaptureCallStack(skipped, 1), found - 1);
  EXPECT_NE(skipped[0], 0u);
  for (uint32_t i = found - 1; i < DefaultAllocator::kCallStackDepth; ++i) EXPECT_EQ(skipped[i], 0u);

  uint64_t none[DefaultAllocator::kCallStackDepth];
  // Skipping every frame finds nothing but still clears the whole array, which was uninitialised.
  EXPECT_EQ(allocator->CaptureCallStack(none, found), 0u);
  for (uint64_t frame : none) EXPECT_EQ(frame, 0u);

  allocator->captureCallStacks = false;
  EXPECT_EQ(allocator->CaptureCallStack(none, 0), 0u);
  // Turned back on because the default allocator is shared with the tests that follow.
  allocator->captureCallStacks = true;
  for (uint64_t frame : none) EXPECT_EQ(frame, 0u);
}

TEST(AllocatorDeathTest, OperatorNewOfTopBitSizeAborts) {
#if HLX_PROCESS_HOOKS
  // Volatile keeps the compiler from working with the constant size, which has only the top bit
  // set.
  volatile std::size_t huge = std::size_t{1} << 63;
  EXPECT_DEATH({ void* p = ::operator new(huge); Free(p); }, "");
  // One below the limit is only an impossible request: null comes back.
  // Called through pointers the optimiser cannot see through: it takes a
  // throwing operator new never to answer null, and would drop the checks.
  void* (*volatile scalarNew)(std::size_t) = &::operator new;
  void* (*volatile arrayNew)(std::size_t) = &::operator new[];
  // The largest size with the top bit clear, so it passes operator new's check and fails in the
  // allocator instead.
  volatile std::size_t large = (std::size_t{1} << 63) - 1;
  void* p = scalarNew(large);
  EXPECT_EQ(p, nullptr);
  // operator new[] does not test the size; the allocator answers null.
  void* q = arrayNew(huge);
  EXPECT_EQ(q, nullptr);
#else
  GTEST_SKIP() << "the C++ runtime's operator new is in use in this build";
#endif
}

// Exit-time behaviour runs in a child process, since it tears the context down.
TEST(AllocatorDeathTest, ExitHandlerLeavesTheCFallbacksWorking) {
  // The exit code names the failed step: 1 the context survived, 2 a bad block without it, 3 it
  // was not created again, 4 it was still there at the end. _Exit skips the registered exit
  // handlers, so ProcessExitHandler runs only where it is called here.
  auto child = [] {
    void* before = Allocate(64);
    ProcessExitHandler();
    if (AllocatorStack::Current() != nullptr) std::_Exit(1);
    // Blocks cross over in both directions, so the context's default allocator and the fallback
    // have to draw on the same heap.
    Free(before);   // allocated through the context, freed without it
    Free(nullptr);
    void* after = Allocate(64);
    if (after == nullptr || reinterpret_cast<uintptr_t>(after) % 16 != 0) std::_Exit(2);
    AllocatorStack::Create();
    if (AllocatorStack::Current() == nullptr) std::_Exit(3);
    Free(after);    // allocated without a context, freed through it
    ProcessExitHandler();
    ProcessExitHandler();  // a second run finds nothing to do
    std::_Exit(AllocatorStack::Current() == nullptr ? 0 : 4);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

// Counted in the child's own memory, so they start at 0 there and the parent's copies do not
// change.
int gFinalizeCalls;
int gRemoveCalls;
int gDestroyed;

class FinalizingAllocator : public RecordingAllocator {
 public:
  ~FinalizingAllocator() override { ++gDestroyed; }
  void OnRemove() override { ++gRemoveCalls; }
  // Answering true asks the exit handler to call Finalize.
  bool ShouldFinalize() override { return true; }
  void Finalize() override { ++gFinalizeCalls; }
};

TEST(AllocatorDeathTest, ExitHandlerFinalizesAndDeletesAPushedAllocator) {
  auto child = [] {
    // Ownership passes to the context: nothing here deletes the object, and gDestroyed must still
    // reach 1 by the handler's work. Such an allocator has to come from new, unlike the recorder
    // on the stack above, which is popped in time.
    AllocatorStack::Current()->PushAllocator(new FinalizingAllocator());
    ProcessExitHandler();
    const bool ok = gFinalizeCalls == 1 && gRemoveCalls == 1 && gDestroyed == 1 &&
                    AllocatorStack::Current() == nullptr;
    std::_Exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace hlx
