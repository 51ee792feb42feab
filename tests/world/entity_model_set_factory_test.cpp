// Entity model sets made by their factory: the values a set starts with, a
// set made before the definitions are ready, and a set from the heap once
// every pool slot holds a live set.
#include <gtest/gtest.h>

#include <vector>

#include "tests/world/SequenceTestData.h"
#include "world/mapsquare/EntityModelSet.h"

namespace hlx {
namespace {

using test::PumpUntil;
using test::TestSequenceSource;

// Goes by the set's address, which is how the tests tell a pooled set from one on the heap.
bool InEntityModelSetPool(const EntityModelSet* set) {
  return EntityModelSetPool::Get().Holds(set);
}

TEST(MakeEntityModelSet, StartsWithTheGivenValues) {
  TestSequenceSource source;
  AssetWorkerPool pool(nullptr, nullptr, 2);
  SharedRef<EntityModelSet> set;
  MakeEntityModelSet(set, &pool, &source, 1, 2, 3, 1, 1);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->workers, &pool);
  EXPECT_EQ(set->definitions, &source);
  EXPECT_EQ(set->sequenceId, 1);
  ASSERT_TRUE(set->definition) << "the definitions are ready: looked up at once";
  EXPECT_EQ(set->definition->sequenceId, 1);
  EXPECT_TRUE(set->hasSequence);
  EXPECT_EQ(set->sequenceValueA, 2);
  EXPECT_EQ(set->sequenceValueB, 3);
  EXPECT_EQ(set->sequenceByteA, 1);
  EXPECT_EQ(set->sequenceByteB, 1);
  // Creation stops at the definition. The sequence and its state are left to Update, so both are
  // still null here.
  EXPECT_FALSE(set->state);
  EXPECT_FALSE(set->sequence);
  EXPECT_EQ(set->lastPlayedFrame, -1);
  // The sequence the set plays starts with the given values.
  set->Update(&source, 0, nullptr, 0, 0);
  // A single Update is enough to make the sequence. Its result is not checked, because the data
  // may still be loading on the workers.
  ASSERT_TRUE(set->sequence);
  EXPECT_EQ(set->sequence->startA, 2);
  EXPECT_EQ(set->sequence->startB, 3);
  EXPECT_EQ(set->sequence->startByteA, 1);
  EXPECT_EQ(set->sequence->startByteB, 1);
  // The set holds a plain pointer to the pool, so it is released while the pool still exists.
  set.Reset();
  pool.Stop();
}

TEST(MakeEntityModelSet, BeforeTheDefinitionsAreReadyTheSetStartsEmptyAndLooksUpLater) {
  TestSequenceSource source;
  source.ready = false;
  AssetWorkerPool pool(nullptr, nullptr, 2);
  SharedRef<EntityModelSet> set;
  MakeEntityModelSet(set, &pool, &source, 2, 0, 0, 0, 0);
  ASSERT_TRUE(set);
  EXPECT_FALSE(set->definition);
  EXPECT_FALSE(set->hasSequence);
  EXPECT_FALSE(set->Update(&source, 0, nullptr, 0, 0));
  EXPECT_FALSE(set->definition) << "still not ready: still empty";
  source.ready = true;
  // Update repeats the definition lookup by itself, so nothing has to notify the set once the
  // source turns ready. It answers true only after the sequence has loaded too.
  ASSERT_TRUE(PumpUntil(pool, [&] { return set->Update(&source, 0, nullptr, 0, 0); }));
  ASSERT_TRUE(set->definition);
  EXPECT_EQ(set->definition->sequenceId, 2);
  EXPECT_TRUE(set->state);
  set.Reset();
  pool.Stop();
}

TEST(MakeEntityModelSet, ASetBeyondThePoolComesFromTheHeapAndPlaysTheSame) {
  TestSequenceSource source;
  AssetWorkerPool pool(nullptr, nullptr, 2);
  // The pool is shared by the whole process, so sets alive elsewhere are subtracted: the loop can
  // only get the slots that are free at this point.
  const int32_t before = EntityModelSetPool::Get().inUse();
  std::vector<SharedRef<EntityModelSet>> live;
  SharedRef<EntityModelSet> beyond;
  // The `<=` asks for one set more than there are slots, so a heap set must turn up even if the
  // pool was empty at the start.
  for (int32_t i = 0; i <= kEntityModelSetSlots; ++i) {
    SharedRef<EntityModelSet> set;
    MakeEntityModelSet(set, &pool, &source, 1, 0, 0, 0, 0);
    ASSERT_TRUE(set);
    if (!InEntityModelSetPool(set.get())) {
      // The heap set is kept apart and ends the loop, so `live` holds pooled sets only and its
      // size can be compared with the free slots.
      beyond = set;
      break;
    }
    live.push_back(set);
  }
  ASSERT_TRUE(beyond) << "every set came from the pool";
  EXPECT_EQ(static_cast<int32_t>(live.size()), kEntityModelSetSlots - before);
  ASSERT_TRUE(beyond->definition);
  EXPECT_EQ(beyond->sequenceId, 1);
  ASSERT_TRUE(PumpUntil(pool, [&] { return beyond->Update(&source, 0, nullptr, 0, 0); }));
  ASSERT_TRUE(PumpUntil(pool, [&] { return live.front()->Update(&source, 0, nullptr, 0, 0); }));
  // Both sets load the same sequence and then advance by the same 4 ticks, so any difference in
  // frame would come from where the set was allocated.
  EXPECT_EQ(beyond->state->FrameCount(), live.front()->state->FrameCount());
  beyond->Advance(4, 0, 0);
  live.front()->Advance(4, 0, 0);
  EXPECT_EQ(beyond->CurrentFrame(), live.front()->CurrentFrame());
  // A set given back frees its slot for the next one.
  live.pop_back();
  // pop_back dropped the last reference, as the loop's local `set` ended with its pass. With
  // another copy alive the slot would still be taken and this set would come from the heap.
  SharedRef<EntityModelSet> again;
  MakeEntityModelSet(again, &pool, &source, 1, 0, 0, 0, 0);
  EXPECT_TRUE(InEntityModelSetPool(again.get()));
  beyond.Reset();
  again.Reset();
  live.clear();
  pool.Stop();
}

}  // namespace
}  // namespace hlx
