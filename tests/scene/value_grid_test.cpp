// The server's value grids, model part lists and definition variants.
#include <gtest/gtest.h>

#include <map>

#include "scene/misc/DefinitionVariants.h"
#include "scene/misc/ModelPartList.h"
#include "scene/misc/ValueGrid.h"

namespace hlx {
namespace {

// Insert returns the index the grid landed on, or -1 when it refuses.
TEST(ValueGridTest, SetHoldsFiveDistinctGridsInOrder) {
  ValueGridSet set;
  ValueGrid a(10), b(20);
  // An index of -1 appends.
  EXPECT_EQ(set.Insert(a, -1), 0);
  EXPECT_EQ(set.Insert(b, -1), 1);
  ValueGrid first(30);
  // Inserting at 0 shifts the others, so the order is now 30, 10, 20.
  EXPECT_EQ(set.Insert(first, 0), 0);
  EXPECT_EQ(set.grids[0].id, 30);
  // Distinct means distinct by id: another grid object with id 20 is refused.
  ValueGrid duplicate(20);
  EXPECT_EQ(set.Insert(duplicate, -1), -1);
  ValueGrid d(40), e(50), sixth(60), far(70);
  EXPECT_EQ(set.Insert(far, 9), -1);  // past the end: refused
  // Landing on 3 also shows that the two refused inserts took no place.
  EXPECT_EQ(set.Insert(d, -1), 3);
  EXPECT_EQ(set.Insert(e, -1), 4);
  EXPECT_EQ(set.Insert(sixth, -1), -1);
  EXPECT_EQ(set.Count(), 5);
}

// Row ids, row slots and cells are separate lists, so each row or column operation has to change
// them in step.
TEST(ValueGridTest, RowsAndColumnsKeepTheirListsParallel) {
  ValueGrid g(1);
  EXPECT_EQ(g.RowCount(), 0);
  EXPECT_EQ(g.ColumnCount(), 0);
  EXPECT_TRUE(g.AddColumn(7, 0));
  for (int32_t id : {100, 101, 102, 103}) EXPECT_TRUE(g.AddRow(id, ValueGrid::kAppendRow));
  EXPECT_FALSE(g.AddRow(101, 0));
  EXPECT_EQ(g.Cell(0, 0), ValueGrid::kNoValue);
  for (int32_t r = 0; r < 4; ++r) {
    // Slot and cell are both derived from the row's starting index, so after a move each value
    // still tells which row it came from.
    g.rowSlots[static_cast<size_t>(r)] = r;
    g.SetCell(r, 0, r * 10);
  }
  // The target is the row's final index: 100 ends at 2, while 101 and 102 move up one. Slot 0 and
  // cell 0 travel with it, and row 0 now reads 10 from row 101.
  EXPECT_TRUE(g.MoveRow(0, 2));
  EXPECT_EQ(g.rowIds, (std::vector<int32_t>{101, 102, 100, 103}));
  EXPECT_EQ(g.rowSlots, (std::vector<int32_t>{1, 2, 0, 3}));
  EXPECT_EQ(g.Cell(2, 0), 0);
  EXPECT_EQ(g.Cell(0, 0), 10);
  // Four rows end at index 3, so 4 is refused.
  EXPECT_FALSE(g.MoveRow(0, 4));
  // A column inserted at 0 pushes the old one to column 1. Row 1 is now id 102, so its 20 is found
  // at (1, 1) and the new cell is empty.
  EXPECT_TRUE(g.AddColumn(8, 0));
  EXPECT_EQ(g.Cell(1, 0), ValueGrid::kNoValue);
  EXPECT_EQ(g.Cell(1, 1), 20);
  // Two columns exist already, so ten more would make twelve; those beyond kMaxColumns are
  // refused.
  for (int32_t i = 0; i < 10; ++i) g.AddColumn(200 + i, g.ColumnCount());
  EXPECT_EQ(g.ColumnCount(), ValueGrid::kMaxColumns);
}

TEST(ModelPartListTest, SetPartGrowsAndRenewCountsPerForm) {
  ModelPartList full(true), shortForm(false);
  // Setting part 1 of an empty list grows it to two, with part 0 as a placeholder until the next
  // call fills it.
  full.SetPart(1, 11, 2.0f, {1, 2, 3}, {4, 5, 6});
  full.SetPart(0, 10, 3.0f, {}, {});
  // Skipped parts 2 to 4 get model id -1 and scale 1.
  full.SetPart(5, 99, 0.5f, {0, 0, 1}, {});
  EXPECT_EQ(full.modelIds, (std::vector<int32_t>{10, 11, -1, -1, -1, 99}));
  EXPECT_EQ(full.scales, (std::vector<float>{3.0f, 2.0f, 1.0f, 1.0f, 1.0f, 0.5f}));
  EXPECT_EQ(full.firstVectors[1][2], 3.0f);
  // The short form stores no scales, so the 9 is dropped.
  shortForm.SetPart(2, 5, 9.0f, {1, 1, 1}, {});
  EXPECT_TRUE(shortForm.scales.empty());
  EXPECT_EQ(shortForm.modelIds, (std::vector<int32_t>{-1, -1, 5}));
  EXPECT_FALSE(shortForm.SetPart(-1, 1, 1, {}, {}));
  // An index this large is refused instead of growing the list to reach it.
  EXPECT_FALSE(shortForm.SetPart(1 << 20, 1, 1, {}, {}));
  // The upper 32 bits hold a running count, the lower 32 are all ones. Creating other takes one
  // count and renewing it a second, hence the difference of 2.
  const uint64_t a = full.compositionId;
  full.Renew();
  ModelPartList other(true);
  other.Renew();
  EXPECT_EQ(a & 0xffffffffull, 0xffffffffull);
  EXPECT_EQ((full.compositionId >> 32) - (a >> 32), 1u);
  EXPECT_EQ((other.compositionId >> 32) - (full.compositionId >> 32), 2u);
  // The renewals of the full form above did not move this count, so each form has its own counter.
  const uint64_t s = shortForm.compositionId;
  shortForm.Renew();
  EXPECT_EQ((shortForm.compositionId >> 32) - (s >> 32), 1u);
}

// Reading an id that was never set yields 0, because the map's operator[] inserts a zero value.
class MapValues : public VariantValueSource {
 public:
  int32_t VariableValue(int32_t id) override { return variables[id]; }
  int32_t VarBitValue(int32_t id) override { return bits[id]; }
  std::map<int32_t, int32_t> variables, bits;
};

TEST(DefinitionVariantTest, NpcVariantsByValue) {
  // The fields are the bit id, the variable id and the choices by value; -1 means no id.
  VariantTable t{5, -1, {100, 200, -1, 400}};
  MapValues v;
  struct Case {
    int32_t value;
    VariantChoice::Kind kind;
    int32_t id;
    bool hidden;
  };
  // Values outside the list, such as 7 and -1, take the last entry, 400. Value 2 picks the -1
  // entry, which means no npc and sets hidden.
  const Case cases[] = {{1, VariantChoice::Kind::Chosen, 200, false}, {2, VariantChoice::Kind::None, -1, true},
                        {3, VariantChoice::Kind::Chosen, 400, false}, {7, VariantChoice::Kind::Chosen, 400, false},
                        {-1, VariantChoice::Kind::Chosen, 400, false}};
  for (const Case& c : cases) {
    v.bits[5] = c.value;
    bool hidden = false;
    const VariantChoice r = ResolveNpcVariant(&t, &v, hidden);
    EXPECT_EQ(r.kind, c.kind) << c.value;
    EXPECT_EQ(r.id, c.id) << c.value;
    EXPECT_EQ(hidden, c.hidden) << c.value;
  }
  // Starts as true to show that the call clears it even when there is no value source.
  bool hidden = true;
  EXPECT_EQ(ResolveNpcVariant(&t, nullptr, hidden).kind, VariantChoice::Kind::Self);
  EXPECT_FALSE(hidden);
}

TEST(DefinitionVariantTest, LocationChoiceFollowsTheVariableOrFallsBackToTheLastEntry) {
  using K = VariantChoice::Kind;
  const VariantTable empty{-1, 5, {}};
  const VariantTable three{-1, 3, {100, 200, 300}};
  // The last entry is -1, so with values an index past the end fails, while without values the
  // search steps back to 22.
  const VariantTable gaps{-1, 5, {20, -1, 22, -1}};
  const VariantTable byBit{7, 5, {40, 41, 42}};
  const VariantTable unread{-1, -1, {100, -1}};
  struct Case {
    const char* what;
    const VariantTable* table;
    int32_t fixedIndex;
    bool withValues;
    int32_t value;  // of variable 5 and 3, bit 7 reads 1
    SceneStatus status;
    K kind;
    int32_t id;
  };
  // A fixedIndex of -1 means none is given. With fixed index 0 the result is 100, although value 2
  // would pick 300.
  const Case cases[] = {
      {"no list: the location itself", &empty, -1, true, 0, SceneStatus::Done, K::Self, -1},
      {"fixed index", &three, 0, true, 2, SceneStatus::Done, K::Chosen, 100},
      {"the value picks its entry", &gaps, -1, true, 0, SceneStatus::Done, K::Chosen, 20},
      {"the last index", &three, -1, true, 2, SceneStatus::Done, K::Chosen, 300},
      {"past the end: the last entry", &three, -1, true, 9, SceneStatus::Done, K::Chosen, 300},
      {"negative: the last entry", &three, -1, true, -4, SceneStatus::Done, K::Chosen, 300},
      {"the picked entry is -1", &gaps, -1, true, 1, SceneStatus::Failed, K::None, -1},
      {"last entry -1 with values", &gaps, -1, true, 9, SceneStatus::Failed, K::None, -1},
      {"no values: the last entry before it not -1", &gaps, -1, false, 0, SceneStatus::Done, K::Chosen, 22},
      {"the bit id is read before the variable", &byBit, -1, true, 0, SceneStatus::Done, K::Chosen, 41},
      {"no ids to read, no values", &unread, -1, false, 0, SceneStatus::Done, K::Chosen, 100},
      {"no ids to read, with values", &unread, -1, true, 0, SceneStatus::Failed, K::None, -1},
  };
  for (const Case& c : cases) {
    MapValues v;
    // Both variables get the value because the tables read different ids. In the bit case variable
    // 5 is 0 and would pick 40, so 41 proves that bit 7 was read.
    v.variables[5] = c.value;
    v.variables[3] = c.value;
    v.bits[7] = 1;
    VariantChoice out;
    EXPECT_EQ(ResolveLocationVariant(c.table, c.fixedIndex, c.withValues ? &v : nullptr, out), c.status) << c.what;
    EXPECT_EQ(out.kind, c.kind) << c.what;
    EXPECT_EQ(out.id, c.id) << c.what;
  }
}

TEST(DefinitionVariantTest, MapElementConditionsAndRules) {
  MapValues v;
  // Value 5 is past the end and the last entries are -1, yet 100 is chosen: map elements skip them
  // where a location with values would fail.
  v.variables[3] = 5;
  VariantTable m{-1, 3, {100, -1, -1}};
  EXPECT_EQ(ResolveMapElementVariant(&m, &v).id, 100);
  VariantTable none{-1, 3, {-1, -1, -1}};
  EXPECT_EQ(ResolveMapElementVariant(&none, &v).kind, VariantChoice::Kind::None);

  v.variables[3] = 2;  // inside the condition's range
  bool met = false;
  // With no ids set there is nothing to read, so the condition holds even without a value source.
  MapElementCondition unset;
  EXPECT_EQ(EvaluateMapElementCondition(unset, nullptr, nullptr, met), SceneStatus::Done);
  EXPECT_TRUE(met);
  MapElementCondition withVar;
  withVar.firstVariableId = 3;
  withVar.firstMin = 0;
  withVar.firstMax = 4;
  // Once an id is set, a missing source is a failure, not an unmet condition.
  EXPECT_EQ(EvaluateMapElementCondition(withVar, nullptr, nullptr, met), SceneStatus::Failed);
  EXPECT_EQ(EvaluateMapElementCondition(withVar, nullptr, &v, met), SceneStatus::Done);
  EXPECT_TRUE(met);
  // Variable 3 is still in its range, but bit 9 reads 21, above 20: both ranges must hold.
  withVar.secondVarBitId = 9;
  withVar.secondMin = 10;
  withVar.secondMax = 20;
  v.bits[9] = 21;
  EvaluateMapElementCondition(withVar, nullptr, &v, met);
  EXPECT_FALSE(met);

  // A rule without requirements is not met, since any-of needs at least one match.
  RuleRequirements rule;
  EXPECT_FALSE(RuleAnyMet(rule, v));
  // Variable 77 was never set and so reads 0, which matches.
  rule.variables.push_back({77, 0});
  EXPECT_TRUE(RuleAnyMet(rule, v));
  RuleRequirements bitRule;
  // Bit 9 still reads 21, so the requirement of 22 is not met.
  bitRule.varBits.push_back({9, 22});
  EXPECT_FALSE(RuleAnyMet(bitRule, v));
}

}  // namespace
}  // namespace hlx
