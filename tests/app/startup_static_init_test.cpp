/*
 * Checks what start-up sets up before the rest of the client runs: exit operations and the
 * singleton holders that register with them, the denormal mode of the processor, the pooled tables
 * and small containers, a bit-field write and the value type table. The exit and container tests
 * build their own local objects. The denormal test reads a mode that must already be set when the
 * test body begins, and the value type test reads one table built on the first call and shared
 * after that.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "definitions/ValueTypeTable.h"
#include "app/startup/ExitOperations.h"
#include "app/startup/FloatingPointMode.h"
#include "app/startup/PooledTables.h"
#include "core/containers/PointerHashSet.h"

namespace hlx {
namespace {

TEST(StartupStaticInit, ExitOperationsRunInReverseOrder) {
  ExitOperations exits;
  std::string order;
  // The lambda copies c but refers to order, because c is gone after each pass of the loop while
  // order lives until the operations have run.
  for (char c : std::string("abc")) exits.Register([&order, c] { order += c; });
  exits.RunAll();
  EXPECT_EQ(order, "cba");
  EXPECT_EQ(exits.Count(), 0u);
  exits.RunAll();
  EXPECT_EQ(order, "cba") << "each operation runs once";
}

// Writes to the log from its destructor, so a test can tell when a holder lets go of its object.
// It keeps only a reference, so the string must outlive every Tracked.
struct Tracked {
  explicit Tracked(std::string& log) : log(log) {}
  ~Tracked() { log += "destroyed;"; }
  std::string& log;
};

TEST(StartupStaticInit, SingletonHolderRegistersOnceWhenFilled) {
  ExitOperations exits;
  std::string log;
  // The holders are declared after exits and log and so are destroyed before them, which keeps
  // both references valid for the holders' whole life.
  SingletonHolder<Tracked> empty(exits);
  SingletonHolder<Tracked> held(exits);
  EXPECT_EQ(exits.Count(), 0u) << "a holder never filled registers nothing";
  held.Set(std::make_unique<Tracked>(log));
  held.Set(std::make_unique<Tracked>(log));
  EXPECT_EQ(log, "destroyed;") << "replacing destroys the previous object";
  // Two calls of Set leave one registration: the exit operation belongs to the holder and not to
  // the object it holds at the time.
  EXPECT_EQ(exits.Count(), 1u);
  exits.RunAll();
  EXPECT_EQ(log, "destroyed;destroyed;");
  EXPECT_EQ(held.Get(), nullptr);
  EXPECT_EQ(empty.Get(), nullptr);
}

TEST(StartupStaticInit, DenormalBitsSetBeforeMainAndInherited) {
  EXPECT_EQ(ReadFloatingPointControl() & kDenormalsToZeroBits, kDenormalsToZeroBits);
  uint32_t inThread = 0;
  // The join comes before the read, so the thread's write to inThread is finished and visible.
  std::thread([&] { inThread = ReadFloatingPointControl(); }).join();
  EXPECT_EQ(inThread & kDenormalsToZeroBits, kDenormalsToZeroBits);
  // The volatile read keeps the division at run time, where the mode applies. The quotient of
  // about 1e-41 still fits in a denormal float, so without the mode it would not compare equal to
  // zero.
  volatile float tiny = 1e-38f;
  EXPECT_EQ(tiny / 1000.0f, 0.0f) << "a denormal result is flushed to zero";
}

TEST(StartupPooledTables, BucketHintsAndInlineArrays) {
  struct Case {
    // A hint is not simply the next lower prime: 1021 is prime and below 1025, yet 1025 gives 953.
    // Asking for 0 still gives 1, so a hint is never zero here.
    uint64_t asked, hint;
  } hints[] = {{101, 97}, {1025, 953}, {65, 61}, {33, 31}, {11, 11}, {1, 1}, {0, 1}};
  for (const Case& c : hints) EXPECT_EQ(PooledTableHint(c.asked), c.hint) << c.asked;

  OverlayTable<uint32_t, int> overlay(PooledTableHint(101));
  EXPECT_EQ(overlay.BucketCount(), 97u);
  EXPECT_TRUE(overlay.UsesInlineBuckets());
  OverlayTable<uint32_t, int> wide(103);
  EXPECT_EQ(wide.BucketCount(), 103u);
  EXPECT_FALSE(wide.UsesInlineBuckets());
  // Hints 0 and 1 both end at one bucket that is not the table's own inline storage.
  for (uint64_t hint : {0u, 1u}) {
    SmallPooledTable<uint32_t, int> none(hint);
    EXPECT_EQ(none.BucketCount(), 1u);
    EXPECT_FALSE(none.UsesInlineBuckets()) << "the shared empty bucket";
  }
  ScriptCacheMap<uint32_t, int> cache(PooledTableHint(1025), true);
  // 5000 entries in 953 buckets make chains of about five, and the bucket count must stay put,
  // unlike the overlay table below, which has to grow when 98 entries meet 97 buckets.
  for (uint32_t i = 0; i < 5000; ++i) cache.FindOrInsert(i).node->value = static_cast<int>(i);
  EXPECT_EQ(cache.BucketCount(), 953u);
  EXPECT_EQ(cache.Size(), 5000u);
  EXPECT_EQ(cache.Find(4999u)->value, 4999);
  OverlayTable<uint32_t, int> growing(PooledTableHint(101));
  for (uint32_t i = 0; i < 98; ++i) growing.FindOrInsert(i);
  EXPECT_GT(growing.BucketCount(), 97u) << "an ordinary table grows past its load";
}

TEST(StartupPooledTables, PointerSetAndSlotList) {
  PointerHashSet set;
  int a = 0, b = 0;
  EXPECT_TRUE(set.Insert(&a));
  EXPECT_FALSE(set.Insert(&a));
  EXPECT_TRUE(set.Insert(&b));
  EXPECT_EQ(set.Size(), 2u);
  set.Erase(&a);
  EXPECT_FALSE(set.Contains(&a));
  set.Erase(&a);
  EXPECT_EQ(set.Size(), 1u) << "erasing an absent pointer changes nothing";

  SlotList<int, 13> slots;
  int values[14] = {};
  // Thirteen pointers fill the inline room exactly. The fourteenth moves the list out and doubles
  // the capacity to 26, with the earlier entries kept in order.
  for (int i = 0; i < 13; ++i) slots.Append(&values[i]);
  EXPECT_TRUE(slots.Inline());
  slots.Append(&values[13]);
  EXPECT_FALSE(slots.Inline());
  EXPECT_EQ(slots.Capacity(), 26u);
  EXPECT_EQ(slots[0], &values[0]);
  EXPECT_EQ(slots[13], &values[13]);
}

TEST(StartupPooledTables, VariableBitWrite) {
  struct Case {
    uint32_t word;
    int32_t low, high, value;
    uint32_t want;
    bool accepted;
  } cases[] = {
      {0x0F0F, 4, 7, 15, 0x0FFF, true},   {0x0F0F, 4, 7, 16, 0x0F0F, false}, {0xFFFFFFFF, 0, 31, 5, 5, true},
      {0x1234, 8, 8, 1, 0x1334, true},    {0x1234, 9, 8, 0, 0x1234, false},  {0, 0, 3, -1, 0, false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected answer, so a call that leaves the flag unwritten
    // fails. In the first case bits 4 to 7 of 0x0F0F become 15, giving 0x0FFF; 16 needs a fifth
    // bit, so the word stays as it was.
    bool accepted = !c.accepted;
    EXPECT_EQ(ReplaceVariableBits(c.word, c.low, c.high, c.value, accepted), c.want) << c.low << "-" << c.high;
    EXPECT_EQ(accepted, c.accepted);
  }
}

TEST(StartupValueTypes, Table) {
  ValueTypeTable& table = RegisterValueTypes();
  EXPECT_EQ(&table, &RegisterValueTypes()) << "built once";
  EXPECT_EQ(table.Count(), 101u);
  // Codes are not unique: ids 126 and 127 both carry 63, and the lookup by code answers 126.
  const ValueType* shared = table.FindByCode(63);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->Id, 126u);
  ASSERT_NE(table.FindById(127), nullptr);
  EXPECT_EQ(table.FindById(127)->Code, 63);

  const ValueType* text = table.FindById(36);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Base, &TextBaseType());
  ASSERT_NE(text->Default.GetString(), nullptr);
  EXPECT_EQ(text->Default.GetString()->Length(), 0u);

  struct Case {
    uint32_t id;
    const BaseValueType* base;
    int64_t def;
  } cases[] = {{0, &IntBaseType(), 0},   {1, &IntBaseType(), 0},      {126, &IntBaseType(), 0},
               {3, &IntBaseType(), -1},  {49, &LongBaseType(), -1},   {110, &LongBaseType(), 0},
               {118, &LongBaseType(), -1}, {131, &IntBaseType(), -1}};
  for (const Case& c : cases) {
    const ValueType* type = table.FindById(c.id);
    ASSERT_NE(type, nullptr) << c.id;
    EXPECT_EQ(type->Base, c.base) << c.id;
    // The default's stored width follows the base type, so it must be read as int32_t for int
    // types and as int64_t for long ones.
    if (c.base == &IntBaseType()) {
      ASSERT_NE(type->Default.Get<int32_t>(), nullptr) << c.id;
      EXPECT_EQ(*type->Default.Get<int32_t>(), c.def) << c.id;
    } else {
      ASSERT_NE(type->Default.Get<int64_t>(), nullptr) << c.id;
      EXPECT_EQ(*type->Default.Get<int64_t>(), c.def) << c.id;
    }
  }
  const ValueType* coordinate = table.FindById(50);
  ASSERT_NE(coordinate, nullptr);
  EXPECT_EQ(coordinate->Base, &CoordinateBaseType());
  ASSERT_NE(coordinate->Default.Get<ValuePoint>(), nullptr);
  EXPECT_EQ(coordinate->Default.Get<ValuePoint>()->w, -1);
  // Ids have gaps, and both a gap and an id past the end answer null, so callers have to check the
  // result.
  for (uint32_t missing : {2u, 13u, 15u, 27u, 35u, 45u, 52u, 54u, 65u, 75u, 88u, 90u, 93u, 115u, 116u, 128u, 130u,
                           132u, 500u}) {
    EXPECT_EQ(table.FindById(missing), nullptr) << missing;
  }
}

}  // namespace
}  // namespace hlx
