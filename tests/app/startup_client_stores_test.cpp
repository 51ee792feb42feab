/*
 * Checks the client's variable stores and item containers by their values, and for persisted
 * variables also by the rows written to disk. A persisted store is opened, becomes ready later and
 * writes later still, so these tests poll both for readiness and for the rows. The other tests
 * never open a store and work on memory alone. Scheduled variables add a list of timed changes on
 * top of the values, and item containers are kept sorted by a key made of id and flag.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/client/ClientVariableStore.h"
#include "app/client/ItemContainerStore.h"
#include "app/client/ScheduledVariables.h"
#include "tests/support/StoreTestSupport.h"

namespace hlx {
namespace {

constexpr const char* kGameFolder = "Tamberlot";

ClientVariableDefinition Define(int32_t id, VariableValue defaultValue, VariableLifetime lifetime) {
  ClientVariableDefinition definition;
  definition.id = id;
  definition.defaultValue = std::move(defaultValue);
  definition.lifetime = lifetime;
  return definition;
}

class ClientVariableStoreTest : public ::testing::Test {
 protected:
  // Reads the database file directly and not through a store, so it shows what was really written.
  // Coalesce is needed because joining text with NULL in SQL gives NULL and would lose the key as
  // well. The ordering makes the result comparable as one string.
  std::string Rows() {
    return test::RawQueryText(home.Base() + "/" + kGameFolder + "/Settings.vcache",
                              "SELECT KEY||'='||coalesce(DATA,'NULL') FROM \"vt-varc\" ORDER BY KEY");
  }
  // Open returns before the store is ready, and until then Get answers with defaults or values set
  // in this session.
  static void OpenAndWait(ClientVariableStore& store) {
    store.Open(kGameFolder);
    ASSERT_TRUE(test::PumpUntil([&] { return store.Enabled(); }));
  }
  test::TempHome home;
};

// The first store is destroyed at the end of the inner block and a second one reads the same
// folder, which plays the part of a restart. The long value, 2 to the power 40, does not fit in 32
// bits, so a narrowed column or field would show.
TEST_F(ClientVariableStoreTest, PersistedValuesSurviveARestart) {
  const ClientVariableDefinition number = Define(5, VariableValue::Int(-1), VariableLifetime::Persisted);
  const ClientVariableDefinition wide = Define(6, VariableValue::Long(0), VariableLifetime::Persisted);
  const ClientVariableDefinition text = Define(7, VariableValue::Text("none"), VariableLifetime::Persisted);
  const ClientVariableDefinition fresh = Define(8, VariableValue::Int(3), VariableLifetime::Persisted);
  {
    ClientVariableStore store;
    OpenAndWait(store);
    store.Set(number, VariableValue::Int(42));
    store.Set(wide, VariableValue::Long(int64_t{1} << 40));
    store.Set(text, VariableValue::Text("kept"));
  }
  // The rows may reach the file after the store is gone, so the second store is opened only once
  // they are all there.
  EXPECT_TRUE(test::PumpUntil([&] { return Rows() == "5=42|6=1099511627776|7=kept"; })) << Rows();
  ClientVariableStore store;
  // The file already holds 42, but a store that has not been opened does not know it.
  EXPECT_EQ(store.Get(number).intValue, -1) << "before the node is ready: the default";
  OpenAndWait(store);
  EXPECT_EQ(store.Get(number).intValue, 42);
  EXPECT_EQ(store.Get(wide).longValue, int64_t{1} << 40);
  EXPECT_EQ(store.Get(text).text, "kept");
  EXPECT_EQ(store.Get(fresh).intValue, 3) << "missing from the node: the default";
}

TEST_F(ClientVariableStoreTest, ValueSetBeforeReadyIsWrittenWhenReady) {
  const ClientVariableDefinition number = Define(9, VariableValue::Int(0), VariableLifetime::Persisted);
  {
    ClientVariableStore store;
    // Set works before Open: the value is held in memory, answers Get at once, and is written when
    // the store becomes ready.
    store.Set(number, VariableValue::Int(77));
    EXPECT_EQ(store.Get(number).intValue, 77);
    OpenAndWait(store);
    EXPECT_EQ(store.Get(number).intValue, 77) << "the session's value is not replaced by the stored one";
  }
  EXPECT_TRUE(test::PumpUntil([&] { return Rows() == "9=77"; })) << Rows();
}

TEST_F(ClientVariableStoreTest, TransmittedChangesAndTextLimit) {
  const ClientVariableDefinition number = Define(1, VariableValue::Int(4), VariableLifetime::Transmitted);
  const ClientVariableDefinition text = Define(2, VariableValue::Text(""), VariableLifetime::Transmitted);
  const ClientVariableDefinition local = Define(3, VariableValue::Text(""), VariableLifetime::Transient);
  ClientVariableStore store;
  // Nothing was set before, so the current value is the default 4. Setting 4 again is no change,
  // while 5 records the id.
  store.Set(number, VariableValue::Int(4));
  EXPECT_TRUE(store.ChangedIds().empty()) << "set to its current value";
  store.Set(number, VariableValue::Int(5));
  EXPECT_EQ(store.ChangedIds().count(1), 1u);

  std::string eighty;
  // Two-byte and one-byte characters alternate, giving 80 code points in 120 bytes. A limit
  // counted in bytes would cut this text; the real one cuts only the 81st character, and only for
  // the transmitted variable.
  for (int i = 0; i < 80; ++i) eighty += (i % 2) ? "a" : "\xC3\xA9";  // code points, not bytes
  struct Case {
    const ClientVariableDefinition* definition;
    std::string in;
    std::string out;
  } cases[] = {{&text, eighty, eighty}, {&text, eighty + "z", eighty}, {&local, eighty + "z", eighty + "z"}};
  for (const Case& c : cases) {
    EXPECT_EQ(store.Set(*c.definition, VariableValue::Text(c.in)).text, c.out);
    EXPECT_EQ(store.Get(*c.definition).text, c.out);
  }
}

// The rows share one variable, so each result builds on the one before. Bits 4 to 7 hold at most
// 15: writing 15 turns 0x0F0F into 0x0FFF, and writing 0 turns it back. A refused value, such as
// 16, -1 or one for a reversed range, leaves the variable as it was.
TEST_F(ClientVariableStoreTest, BitRanges) {
  const ClientVariableDefinition base = Define(11, VariableValue::Int(0), VariableLifetime::Transient);
  ClientVariableStore store;
  store.Set(base, VariableValue::Int(0x0F0F));
  struct Case {
    int32_t lowest, highest, value;
    bool accepted;
    uint32_t after;
  } cases[] = {
      {4, 7, 16, false, 0x0F0F}, {4, 7, 15, true, 0x0FFF}, {4, 7, 0, true, 0x0F0F}, {4, 7, -1, false, 0x0F0F},
      {0, 31, -1, false, 0x0F0F}, {0, 31, 0x7FFFFFFF, true, 0x7FFFFFFF}, {7, 4, 0, false, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    // Holds a pointer to the base definition, which must outlive it.
    const VariableBitDefinition bits{&base, c.lowest, c.highest};
    // Starts as the opposite of the expected answer, so the check fails if SetBits never writes
    // it.
    bool accepted = !c.accepted;
    store.SetBits(bits, c.value, accepted);
    EXPECT_EQ(accepted, c.accepted) << c.lowest << "-" << c.highest << " " << c.value;
    EXPECT_EQ(static_cast<uint32_t>(store.Get(base).intValue), c.after) << c.lowest << "-" << c.highest;
  }
  EXPECT_EQ(store.GetBits({&base, 0, 31}), 0x7FFFFFFF);
  // The top four bits of 0x7FFFFFFF are 0111, which reads as 7. A reversed range reads as 0.
  EXPECT_EQ(store.GetBits({&base, 28, 31}), 7);
  EXPECT_EQ(store.GetBits({&base, 7, 4}), 0);
}

// The types must match before the values count, so int 1 and long 1 differ. Coordinates compare as
// floats, and since NaN equals nothing, a value holding one is not even equal to itself.
TEST(VariableValueTest, Equals) {
  VariableValue coordinate;
  coordinate.type = VariableType::Coordinate;
  VariableValue nan = coordinate;
  nan.coordinate[1] = std::nanf("");
  EXPECT_TRUE(VariableValue::Equals(VariableValue::Int(1), VariableValue::Int(1)));
  EXPECT_FALSE(VariableValue::Equals(VariableValue::Int(1), VariableValue::Long(1)));
  EXPECT_TRUE(VariableValue::Equals(VariableValue::Text("a"), VariableValue::Text("a")));
  EXPECT_TRUE(VariableValue::Equals(coordinate, coordinate));
  EXPECT_FALSE(VariableValue::Equals(nan, nan));
}

// Lists the keys in stored order, without sorting, and leaves a space after each, which is why the
// expected strings end in one.
std::string Keys(const ItemContainerStore& store) {
  std::string keys;
  for (const ItemContainer& c : store.Containers()) keys += std::to_string(c.key) + " ";
  return keys;
}

// The key is twice the id plus the low bit of the flag: id 5 with flag 1 gives 11, and so does
// flag 3, while id -1 gives -2. Entries are added out of order to show that the store sorts them.
TEST(ItemContainerStoreTest, KeysSortedAndFound) {
  ItemContainerStore store;
  store.Reset(5, 1);
  store.Reset(5, 0);
  EXPECT_EQ(Keys(store), "10 11 ");
  ASSERT_NE(store.Find(5, 1), nullptr);
  EXPECT_EQ(store.Find(5, 1)->key, 11);
  EXPECT_EQ(store.Find(5, 3)->key, 11) << "only the flag's low bit counts";
  EXPECT_EQ(store.Find(6, 0), nullptr);
  store.Reset(-1, 0);
  store.Reset(0, 0);
  store.Reset(100, 1);
  store.Reset(2, 0);
  EXPECT_EQ(Keys(store), "-2 0 4 10 11 201 ");
}

TEST(ItemContainerStoreTest, ResetEmptiesInPlaceAndClearDropsAll) {
  ItemContainerStore store;
  store.Reset(1, 0);
  ItemContainer& bank = store.Reset(3, 0);
  bank.slots.assign(4, ItemSlot{995, 10});
  bank.slotVariables.resize(4);
  EXPECT_EQ(store.ReadSlot(3, 0, 2).objectId, 995);
  // Four slots make 3 the last valid index. An index past the end, a negative one or an unknown
  // container gives an empty slot, with object -1 or count 0, and no failure.
  EXPECT_EQ(store.ReadSlot(3, 0, 4).objectId, -1);
  EXPECT_EQ(store.ReadSlot(3, 0, -1).count, 0);
  EXPECT_EQ(store.ReadSlot(9, 0, 0).objectId, -1);
  ItemContainer& again = store.Reset(3, 0);
  EXPECT_EQ(Keys(store), "2 6 ");
  EXPECT_TRUE(again.slots.empty());
  EXPECT_TRUE(again.slotVariables.empty());
  EXPECT_EQ(again.id, 3);
  store.Clear();
  EXPECT_EQ(store.Find(1, 0), nullptr);
  EXPECT_EQ(store.Find(3, 0), nullptr);
}

// The hint is where the caller believes the key belongs. Key 15 with hint 1 fits between 10 and 20
// and is used as given. Key 30 with hint 0 would break the order and lands at 2, and hint 5 in a
// store of one entry is past the end and becomes 1.
TEST(ItemContainerStoreTest, InsertAtHonoursOrFixesTheHint) {
  ItemContainerStore store;
  struct Case {
    size_t hint;
    int32_t key;
    size_t at;
  } cases[] = {{0, 10, 0}, {5, 20, 1}, {0, 30, 2}, {1, 15, 1}, {0, 5, 0}, {2, 40, 5}};
  for (const Case& c : cases) {
    ItemContainer record;
    record.key = c.key;
    EXPECT_EQ(store.InsertAt(c.hint, std::move(record)), c.at) << c.key;
  }
  EXPECT_EQ(Keys(store), "5 10 15 20 30 40 ");
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// At time 200 the pass removes entry 1, which is due but not flagged, then applies entry 2 and
// returns its id. Entry 3 is due only at 500, and entry 4 is due but its definition is not loaded,
// so both stay.
TEST(ScheduledVariablesTest, NextDueChangeAppliesTheFirstFlaggedEntry) {
  ScheduledVariables store;
  store.Schedule(1, VariableValue::Int(10), 100, false);
  store.Schedule(2, VariableValue::Int(20), 150, true);
  store.Schedule(3, VariableValue::Int(30), 500, true);   // not due yet
  store.Schedule(4, VariableValue::Int(40), 120, true);   // definition not loaded
  auto loaded = [](int32_t id) { return id != 4; };
  ClientVariableDefinition one;
  one.id = 1;
  one.defaultValue = VariableValue::Int(-1);
  ClientVariableDefinition two;
  two.id = 2;
  EXPECT_EQ(store.NextDueChange(200, loaded), 2);
  EXPECT_EQ(store.Get(two).intValue, 20) << "in the player's value table";
  EXPECT_EQ(store.Get(one).intValue, -1) << "an entry without the apply flag only goes";
  EXPECT_TRUE(store.ChangedIds().empty()) << "not recorded for the server";
  EXPECT_EQ(store.lastApplied, -1);
  ASSERT_EQ(store.schedule.size(), 2u) << "the noted entries went, the others stay";
  EXPECT_EQ(store.schedule[0].id, 3);
  EXPECT_EQ(store.schedule[1].id, 4);
  // The same time again finds nothing to apply and returns -1. At 600 entry 3 has come due, while
  // entry 4 still waits for its definition.
  EXPECT_EQ(store.NextDueChange(200, loaded), -1);
  EXPECT_EQ(store.NextDueChange(600, loaded), 3);
  store.Schedule(5, VariableValue::Int(50), 900, true);
  // Drops the pending entries together with the values already applied, so variable 2 falls from
  // 20 back to its default.
  store.ClearValues();
  EXPECT_TRUE(store.schedule.empty());
  EXPECT_TRUE(store.scheduledValues.empty());
  EXPECT_EQ(store.Get(two).intValue, 0);
}

}  // namespace
}  // namespace hlx
