// Ground-item piles, square heights, contouring, roof levels, decoration
// offsets, cell tables and the entity utilities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <ostream>
#include <tuple>

#include "core/math/InterfaceScale.h"
#include "scene/ground/Contour.h"
#include "scene/ground/EntityUtilities.h"
#include "scene/ground/MultiModelNode.h"
#include "scene/ground/SquareHeights.h"
#include "scene/locations/LocationPlacementMath.h"
#include "scene/node/ModelHandle.h"
#include "tests/scene/TiledSceneOwner.h"

namespace hlx {
namespace {

class GroundTestItems : public ItemWorthLookup {
 public:
  bool Lookup(int32_t id, bool& stackable, int32_t& value) override {
    auto it = items.find(id);
    if (it == items.end()) return false;
    stackable = it->second.first;
    value = it->second.second;
    return true;
  }
  std::map<int32_t, std::pair<bool, int32_t>> items;
};

using GroundTestTiles = test::TiledSceneOwner;

std::vector<int32_t> GroundTestDrawnIds(const MultiModelNode& n) {
  std::vector<int32_t> ids;
  for (const auto& e : n.drawnEntries) ids.push_back(e.definitionId);
  return ids;
}

TEST(GroundItemsTest, MostValuableFirstAndThreeDrawnKinds) {
  GroundTestItems defs;
  defs.items = {{1, {false, 100}}, {2, {true, 30}}, {3, {false, 50}}, {4, {false, 10}}, {5, {false, 5}},
                {6, {false, 1}}};
  SharedRef<SceneOwner> world = MakeShared<GroundTestTiles>();
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> items;  // id, count
    std::vector<int32_t> drawn;
  };
  const Case cases[] = {
      {{{1, 1}, {2, 3}, {3, 1}}, {2, 1, 3}},                        // worths 100, 120, 50
      {{{3, 1}, {3, 1}, {3, 1}, {3, 1}, {3, 1}}, {3}},                // one kind
      {{{3, 1}, {3, 1}, {4, 1}, {4, 1}, {5, 1}, {6, 1}}, {3, 4, 6}},  // A A B B C D: the last of a third kind
  };
  for (const Case& c : cases) {
    MultiModelNode node(world, 0, 10, 10, &defs);
    for (auto [id, count] : c.items) node.AddItem(id, count);
    EXPECT_EQ(GroundTestDrawnIds(node), c.drawn);
    EXPECT_EQ(node.entriesChanged, 1);
    EXPECT_FLOAT_EQ(node.groundHeight, -1.0f);
  }
}

TEST(GroundItemsTest, UnknownItemsFirstAndDetachedNodesKeepTheirList) {
  GroundTestItems defs;
  defs.items = {{1, {false, 100}}};
  SharedRef<SceneOwner> world = MakeShared<GroundTestTiles>();
  MultiModelNode node(world, 0, 1, 1, &defs);
  node.AddItem(99, 1);
  EXPECT_EQ(node.entriesChanged, 0);  // no entry has a definition yet
  node.AddItem(1, 1);
  EXPECT_EQ(node.entries.front().definitionId, 99);
  EXPECT_EQ(node.entriesChanged, 1);
  node.owner.Reset();
  node.RemoveItem(99);
  EXPECT_EQ(GroundTestDrawnIds(node), (std::vector<int32_t>{99, 1}));
}

// The pile as the value rule gives it, built the plain way: the records in
// arrival order, each comparison asking the definitions, sorted stably (items
// of equal worth keep their arrival order); a removal takes the first item of
// the id in that order; a count change reaches every item of the id and count.
class ReferencePile {
 public:
  explicit ReferencePile(GroundTestItems& defs) : defs_(defs) {}
  struct Record {
    int32_t id, count;
    bool operator==(const Record&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Record& r) { return out << r.id << "x" << r.count; }
  };
  void Add(int32_t id, int32_t count) { records_.push_back({id, count}); }
  // The id's first record in the stable order: none of the id goes before
  // it, and it came before any that ties with it.
  void Remove(int32_t id) {
    size_t best = records_.size();
    for (size_t i = 0; i < records_.size(); ++i) {
      if (records_[i].id != id) continue;
      if (best == records_.size() || Before(records_[i], records_[best])) best = i;
    }
    if (best < records_.size()) records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(best));
  }
  void Change(int32_t id, int32_t from, int32_t to) {
    for (Record& r : records_) {
      if (r.id == id && r.count == from) r.count = to;
    }
  }
  std::vector<Record> Sorted() const {
    std::vector<Record> out;
    for (size_t i : Order()) out.push_back(records_[i]);
    return out;
  }
  // The top item, the first of another id, the last of a third id.
  std::vector<int32_t> Drawn() const {
    std::vector<int32_t> drawn;
    int32_t candidate = 0;
    bool haveCandidate = false;
    for (const Record& r : Sorted()) {
      if (drawn.empty()) {
        drawn.push_back(r.id);
      } else if (drawn.size() == 1) {
        if (r.id != drawn[0]) drawn.push_back(r.id);
      } else if (r.id != drawn[0] && r.id != drawn[1]) {
        candidate = r.id;
        haveCandidate = true;
      }
    }
    if (haveCandidate) drawn.push_back(candidate);
    return drawn;
  }

 private:
  bool Before(const Record& a, const Record& b) const {
    bool sa = false, sb = false;
    int32_t va = 0, vb = 0;
    const bool ha = defs_.GroundTestItems::Lookup(a.id, sa, va);
    const bool hb = defs_.GroundTestItems::Lookup(b.id, sb, vb);
    if (!ha) return hb;
    if (!hb) return false;
    auto worth = [](bool stackable, int32_t value, int32_t count) {
      return stackable ? static_cast<int32_t>(static_cast<uint32_t>(value) * (static_cast<uint32_t>(count) + 1u))
                       : value;
    };
    return worth(sb, vb, b.count) < worth(sa, va, a.count);
  }
  std::vector<size_t> Order() const {
    std::vector<size_t> order(records_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return Before(records_[a], records_[b]); });
    return order;
  }
  GroundTestItems& defs_;
  std::vector<Record> records_;
};

std::vector<ReferencePile::Record> GroundTestEntries(const MultiModelNode& n) {
  std::vector<ReferencePile::Record> out;
  for (const PileItem& e : n.entries) out.push_back({e.definitionId, e.count});
  return out;
}

struct PileOp {
  char kind;  // 'a' add (id, count), 'r' remove (id), 'c' count change (id, from, to)
  int32_t id, a, b;
};

void ApplyPileOp(const PileOp& op, MultiModelNode& node, ReferencePile& reference) {
  switch (op.kind) {
    case 'a':
      node.AddItem(op.id, op.a);
      reference.Add(op.id, op.a);
      break;
    case 'r':
      node.RemoveItem(op.id);
      reference.Remove(op.id);
      break;
    default:
      node.ChangeCount(op.id, op.a, op.b);
      reference.Change(op.id, op.a, op.b);
      break;
  }
}

GroundTestItems PileTestDefinitions() {
  GroundTestItems defs;
  // id: stackable, value. 3 and 7 tie; 8's worth wraps (x 4 is 0, x 2 is
  // the lowest 32-bit value); 10 is worth 0, like every count of 11; 99
  // has no definition.
  defs.items = {{1, {false, 100}}, {2, {true, 30}},  {3, {false, 50}},          {4, {false, 10}},
                {5, {false, 5}},   {6, {false, 1}},  {7, {false, 50}},          {8, {true, 0x40000000}},
                {9, {true, -20}},  {10, {false, 0}}, {11, {true, 0}}};
  return defs;
}

TEST(GroundItemsTest, OrderAfterAddsRemovesAndCountChangesIsTheValueRule) {
  GroundTestItems defs = PileTestDefinitions();
  SharedRef<SceneOwner> world = MakeShared<GroundTestTiles>();
  struct Case {
    const char* what;
    std::vector<PileOp> ops;
    std::vector<ReferencePile::Record> order;
    std::vector<int32_t> drawn;
  };
  const Case cases[] = {
      {"worths 100, 120, 50, then the top one goes",
       {{'a', 1, 1, 0}, {'a', 2, 3, 0}, {'a', 3, 1, 0}, {'r', 2, 0, 0}},
       {{1, 1}, {3, 1}},
       {1, 3}},
      {"equal worth keeps the arrival order", {{'a', 7, 1, 0}, {'a', 3, 1, 0}, {'a', 7, 2, 0}}, {{7, 1}, {3, 1}, {7, 2}},
       {7, 3}},
      {"a count change moves a stack",
       {{'a', 2, 1, 0}, {'a', 1, 1, 0}, {'a', 2, 5, 0}, {'c', 2, 1, 9}},
       {{2, 9}, {2, 5}, {1, 1}},
       {2, 1}},
      {"a removal takes the id's first in order", {{'a', 2, 1, 0}, {'a', 2, 5, 0}, {'r', 2, 0, 0}}, {{2, 1}}, {2}},
      {"items without a definition first, in arrival order",
       {{'a', 99, 1, 0}, {'a', 1, 1, 0}, {'a', 99, 2, 0}},
       {{99, 1}, {99, 2}, {1, 1}},
       {99, 1}},
      {"32-bit wrapping worths", {{'a', 8, 3, 0}, {'a', 1, 1, 0}, {'a', 8, 1, 0}}, {{1, 1}, {8, 3}, {8, 1}}, {1, 8}},
      {"A A B B C D, then D goes: the last of a third id is C",
       {{'a', 3, 1, 0}, {'a', 3, 1, 0}, {'a', 4, 1, 0}, {'a', 4, 1, 0}, {'a', 5, 1, 0}, {'a', 6, 1, 0}, {'r', 6, 0, 0}},
       {{3, 1}, {3, 1}, {4, 1}, {4, 1}, {5, 1}},
       {3, 4, 5}},
      {"a change of a count nobody holds changes nothing", {{'a', 2, 1, 0}, {'c', 2, 4, 1}}, {{2, 1}}, {2}},
      {"stacks whose counts keep their place among their id's entries: the first stays, the last passes another id",
       {{'a', 2, 1, 0}, {'a', 4, 1, 0}, {'a', 2, 5, 0}, {'a', 1, 1, 0}, {'c', 2, 5, 6}, {'c', 2, 1, 3}},
       {{2, 6}, {2, 3}, {1, 1}, {4, 1}},
       {2, 1, 4}},
      {"an id's only stack passes every other id, up and back down",
       {{'a', 1, 1, 0}, {'a', 8, 1, 0}, {'a', 4, 1, 0}, {'c', 8, 1, 0}, {'c', 8, 0, 1}},
       {{1, 1}, {4, 1}, {8, 1}},
       {1, 4, 8}},
      {"an id's only stack passes every other id up", {{'a', 1, 1, 0}, {'a', 8, 1, 0}, {'a', 4, 1, 0}, {'c', 8, 1, 0}},
       {{8, 0}, {1, 1}, {4, 1}},
       {8, 1, 4}},
  };
  for (const Case& c : cases) {
    MultiModelNode node(world, 0, 1, 1, &defs);
    ReferencePile reference(defs);
    for (const PileOp& op : c.ops) ApplyPileOp(op, node, reference);
    EXPECT_EQ(GroundTestEntries(node), c.order) << c.what;
    EXPECT_EQ(GroundTestEntries(node), reference.Sorted()) << c.what;
    EXPECT_EQ(GroundTestDrawnIds(node), c.drawn) << c.what;
    EXPECT_EQ(GroundTestDrawnIds(node), reference.Drawn()) << c.what;
  }

  // A long run of mixed changes on one tile, ties, wraps and unknown ids
  // included; the pile after each is the rule's. The same items given whole
  // make the same pile.
  MultiModelNode node(world, 0, 2, 2, &defs);
  ReferencePile reference(defs);
  const int32_t ids[] = {1, 2, 3, 4, 7, 8, 9, 10, 11, 99};
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int32_t step = 0; step < 1500; ++step) {
    const int32_t id = ids[next(10)];
    const uint32_t kind = next(20);
    PileOp op{kind < 12 ? 'a' : (kind < 17 ? 'r' : 'c'), id, static_cast<int32_t>(1 + next(4)),
              static_cast<int32_t>(1 + next(4))};
    ApplyPileOp(op, node, reference);
    if (step >= 300 && step % 25 != 0) continue;  // every step while small, then every 25th
    ASSERT_EQ(GroundTestEntries(node), reference.Sorted()) << "step " << step;
    ASSERT_EQ(GroundTestDrawnIds(node), reference.Drawn()) << "step " << step;
  }
  std::vector<std::pair<int32_t, int32_t>> whole;
  for (const PileItem& e : node.entries) whole.emplace_back(e.definitionId, e.count);
  ASSERT_GT(whole.size(), 100u);
  MultiModelNode given(world, 0, 3, 3, &defs);
  given.SetItems(whole);
  EXPECT_EQ(GroundTestEntries(given), GroundTestEntries(node));
  EXPECT_EQ(GroundTestDrawnIds(given), GroundTestDrawnIds(node));
  EXPECT_EQ(given.entriesChanged, 1);
}

// Piles of thousands of entries, as the value rule orders them, after each
// stretch of mixed changes: the order and its indexes span many blocks of
// records there, which split and join as the pile grows and shrinks. Cases:
// many ids of few entries, few ids of many, and stackable ids whose counts
// change their worth (their first and last entries move among the others).
TEST(GroundItemsTest, LargePilesKeepTheValueRuleThroughGrowthAndShrinking) {
  GroundTestItems defs = PileTestDefinitions();
  for (int32_t id = 100; id < 400; ++id) defs.items[id] = {id % 4 == 0, (id * 7919) % 300};
  SharedRef<SceneOwner> world = MakeShared<GroundTestTiles>();
  struct Case {
    const char* what;
    std::vector<int32_t> ids;
    int32_t counts;  // counts are drawn from 1 .. counts
  };
  std::vector<int32_t> many;
  for (int32_t id = 100; id < 400; ++id) many.push_back(id);
  many.push_back(99);  // no definition
  const Case cases[] = {
      {"300 ids, a quarter stackable", many, 6},
      {"a few ids, ties, wraps and an unknown id", {1, 2, 3, 7, 8, 9, 11, 99}, 3},
      {"two stackable ids of many counts", {2, 9}, 400},
  };
  for (const Case& c : cases) {
    MultiModelNode node(world, 0, 4, 4, &defs);
    ReferencePile reference(defs);
    uint32_t seed = 777;
    auto next = [&seed](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % n;
    };
    const uint32_t counts = static_cast<uint32_t>(c.counts);
    for (int32_t step = 0; step < 9000; ++step) {
      const int32_t id = c.ids[next(static_cast<uint32_t>(c.ids.size()))];
      // Growth to about 3,000 entries, then shrinking.
      const uint32_t kind = next(20);
      const bool growing = step < 6000;
      const char op = growing ? (kind < 15 ? 'a' : (kind < 17 ? 'r' : 'c')) : (kind < 5 ? 'a' : (kind < 17 ? 'r' : 'c'));
      ApplyPileOp(PileOp{op, id, static_cast<int32_t>(1 + next(counts)), static_cast<int32_t>(1 + next(counts))}, node,
                  reference);
      if (step % 750 != 749) continue;
      ASSERT_EQ(GroundTestEntries(node), reference.Sorted()) << c.what << ", step " << step;
      ASSERT_EQ(GroundTestDrawnIds(node), reference.Drawn()) << c.what << ", step " << step;
      // Backwards, the menu's order, is the same list reversed.
      std::vector<ReferencePile::Record> backwards;
      for (auto it = node.entries.rbegin(); it != node.entries.rend(); ++it) backwards.push_back({it->definitionId, it->count});
      std::vector<ReferencePile::Record> forwards = GroundTestEntries(node);
      ASSERT_EQ(backwards, std::vector<ReferencePile::Record>(forwards.rbegin(), forwards.rend())) << c.what;
    }
    EXPECT_GT(node.entries.size(), 0u) << c.what;
  }
}

// Arrivals numbered again (as a pile does once it has counted
// PileEntries::kArrivalLimit of them) keep the order, ties among equal worths
// and items without a definition included, and the changes after it go
// where the value rule puts them.
TEST(GroundItemsTest, ArrivalsNumberedAgainKeepTheOrder) {
  GroundTestItems defs = PileTestDefinitions();
  SharedRef<SceneOwner> world = MakeShared<GroundTestTiles>();
  const int32_t ids[] = {1, 2, 3, 7, 8, 9, 10, 11, 99};
  MultiModelNode node(world, 0, 5, 5, &defs);
  ReferencePile reference(defs);
  uint32_t seed = 4242;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int32_t step = 0; step < 2400; ++step) {
    const uint32_t kind = next(20);
    ApplyPileOp(PileOp{kind < 12 ? 'a' : (kind < 17 ? 'r' : 'c'), ids[next(9)], static_cast<int32_t>(1 + next(4)),
                       static_cast<int32_t>(1 + next(4))},
                node, reference);
    if (step % 400 != 399) continue;
    const std::vector<ReferencePile::Record> before = GroundTestEntries(node);
    const std::vector<int32_t> drawnBefore = GroundTestDrawnIds(node);
    node.RenumberArrivals();
    ASSERT_EQ(GroundTestEntries(node), before) << "step " << step;
    ASSERT_EQ(GroundTestEntries(node), reference.Sorted()) << "step " << step;
    node.RebuildModels();
    ASSERT_EQ(GroundTestDrawnIds(node), drawnBefore) << "step " << step;
    size_t arrivals = 0;
    for (const PileItem& e : node.entries) arrivals = std::max<size_t>(arrivals, e.arrival + 1);
    EXPECT_EQ(arrivals, node.entries.size()) << "step " << step << ": arrivals 0 to the size less one";
  }
  ASSERT_EQ(GroundTestEntries(node), reference.Sorted());
  ASSERT_EQ(GroundTestDrawnIds(node), reference.Drawn());
}

// The test definitions, counting the questions put to them.
class CountingItems : public GroundTestItems {
 public:
  bool Lookup(int32_t id, bool& stackable, int32_t& value) override {
    ++lookups;
    return GroundTestItems::Lookup(id, stackable, value);
  }
  int32_t lookups = 0;
};

// The definitions answer once per entry when it comes (an entry of an id
// already answered borrows that answer), never per comparison; only an entry
// without an answer is asked again when the pile sorts.
TEST(GroundItemsTest, EachEntryAsksTheDefinitionsOnceNotPerComparison) {
  CountingItems defs;
  constexpr int32_t kIds = 300;
  for (int32_t id = 1; id <= kIds; ++id) defs.items[id] = {id % 3 == 0, (id * 7919) % 1000};
  SharedRef<SceneOwner> world = MakeShared<GroundTestTiles>();
  MultiModelNode node(world, 0, 1, 1, &defs);
  for (int32_t id = 1; id <= kIds; ++id) node.AddItem(id, id % 5 + 1);
  EXPECT_EQ(defs.lookups, kIds);
  for (int32_t i = 0; i < 50; ++i) node.AddItem(3, 2);  // the same id again
  EXPECT_EQ(defs.lookups, kIds);
  node.ChangeCount(3, 2, 40);
  node.RemoveItem(17);
  node.SortEntries();
  EXPECT_EQ(defs.lookups, kIds) << "changes and sorts of answered entries ask nothing";
  EXPECT_EQ(node.entries.front().definitionId, 3);  // 50 x 41 x its value now leads
  node.AddItem(5000, 1);  // no definition
  EXPECT_EQ(defs.lookups, kIds + 1);
  node.SortEntries();
  EXPECT_EQ(defs.lookups, kIds + 2) << "an id without an answer is asked again in its turn";
  EXPECT_EQ(node.entries.front().definitionId, 5000);
}

// A pile of items whose definitions do not answer: each change and each
// idle sort asks a bounded number of ids, never the whole pile, and every id
// is still asked again in turn, so an answer that comes later is taken.
TEST(GroundItemsTest, UnansweredItemsCostBoundedAsksPerChangeAndPerSort) {
  constexpr int32_t kBound = MultiModelNode::kAsksPerSort + 1;  // the new item's own ask, then the turn's
  struct Case {
    const char* name;
    int32_t items;
    int32_t distinctIds;
  };
  const Case cases[] = {{"10,000 ids", 10000, 10000}, {"10,000 of one id", 10000, 1}, {"10,000 of 50 ids", 10000, 50}};
  SharedRef<SceneOwner> world = MakeShared<GroundTestTiles>();
  for (const Case& c : cases) {
    CountingItems defs;
    MultiModelNode node(world, 0, 1, 1, &defs);
    int32_t worstAdd = 0;
    for (int32_t i = 0; i < c.items; ++i) {
      const int32_t before = defs.lookups;
      node.AddItem(1000 + i % c.distinctIds, 1);
      worstAdd = std::max(worstAdd, defs.lookups - before);
    }
    EXPECT_LE(worstAdd, kBound) << c.name;
    int32_t worstSort = 0;
    for (int32_t tick = 0; tick < 100; ++tick) {
      const int32_t before = defs.lookups;
      node.SortEntries();
      worstSort = std::max(worstSort, defs.lookups - before);
    }
    EXPECT_LE(worstSort, MultiModelNode::kAsksPerSort) << c.name;
    EXPECT_GE(worstSort, 1) << c.name << ": the unanswered ids are still asked";
    EXPECT_EQ(node.entriesChanged, 0) << c.name;
    // The definitions arrive: within one turn over the ids every entry has its answer.
    for (int32_t id = 1000; id < 1000 + c.distinctIds; ++id) defs.items[id] = {false, id};
    const int32_t turns = (c.distinctIds + MultiModelNode::kAsksPerSort - 1) / MultiModelNode::kAsksPerSort;
    for (int32_t t = 0; t < turns; ++t) node.SortEntries();
    EXPECT_EQ(node.entriesChanged, 1) << c.name;
    ASSERT_EQ(node.entries.size(), static_cast<size_t>(c.items)) << c.name;
    EXPECT_TRUE(node.entries.front().worthKnown) << c.name;
    EXPECT_EQ(node.entries.front().definitionId, 1000 + c.distinctIds - 1) << c.name << ": the most valuable first";
    const int32_t answered = defs.lookups;
    node.SortEntries();
    EXPECT_EQ(defs.lookups, answered) << c.name << ": nothing left to ask";
  }
}

TEST(GroundItemsTest, DrawingNeedsPlacementAndRespectsUpperLevels) {
  SharedRef<SceneOwner> world = MakeShared<GroundTestTiles>();
  MultiModelNode node(world, 1, 1, 1, nullptr);
  node.AddItem(5, 1);
  node.placed = 1;
  EXPECT_FALSE(node.IsDrawable());
  EXPECT_FALSE(node.HasModelFlag());
  node.SetModelFlag(true);
  EXPECT_FALSE(node.HasModelFlag());  // no models, no flag
  node.drawnEntries[0].model = MakePooledModel();
  LevelVisibility view;
  EXPECT_TRUE(node.EntriesToDraw(0, view).empty());  // built but not placed
  node.drawnEntries[0].placement[12] = 768.0f;
  node.drawnEntries[0].placement[14] = 768.0f;
  EXPECT_EQ(node.EntriesToDraw(0, view).size(), 1u);
  EXPECT_TRUE(node.EntriesToDraw(2, view).empty());
  node.roofLevel = 1;
  view.visibleLevel = 0;
  EXPECT_TRUE(node.EntriesToDraw(0, view).empty());
  // Highlight: frame + 2 keeps the cycle, the value is still stored.
  node.UpdateHighlight(1, false, 0.5f, 2, 0);
  EXPECT_EQ(node.lastHighlightCycle, 1);
  node.UpdateHighlight(3, false, 0.7f, 2, 0);
  EXPECT_EQ(node.lastHighlightCycle, 1);
  EXPECT_FLOAT_EQ(node.highlightIntensity, 0.7f);
}

std::shared_ptr<HeightSet> GroundTestHeightSet() {
  auto set = std::make_shared<HeightSet>();
  auto table = std::make_shared<HeightSet::CornerTable>(66, std::vector<int32_t>(66, 0));
  // Corner of tile (tx, tz) at [tx + 1][tz + 1]: 100 per tile in x, 200 per tile in z.
  for (int32_t i = 0; i < 66; ++i)
    for (int32_t j = 0; j < 66; ++j) (*table)[i][j] = (i - 1) * 100 + (j - 1) * 200;
  set->corners = {table};
  set->tileHeight.assign(1, std::vector<int16_t>(64 * 64, 0));
  set->tileOffset.assign(1, std::vector<int16_t>(64 * 64, 0));
  set->tileHeight[0][3 * 64 + 4] = -10;
  set->tileOffset[0][3 * 64 + 4] = 120;
  return set;
}

TEST(SquareHeightsTest, BilinearLookupWithMarginsAndGroundValues) {
  SquareHeights q;
  q.primary = GroundTestHeightSet();
  struct Case {
    int32_t x, z, kind, expected;
  };
  const Case cases[] = {
      {1024, 512, 0, 400},       // corner of tile (2, 1)
      {256, 0, 0, 50},           // half-way between 0 and 100
      {256, 256, 0, 150},        // the average of 0, 100, 200, 300
      {-1, 0, 0, 0},             // tile -1 at fraction 511: (-100 + 511 * 0) / 512 truncates to 0
      {32768, 32768, 0, 19200},  // the far corner without reading past the table
      {3 * 512, 4 * 512, 2, 300 + 800 + 120},
      {3 * 512, 4 * 512, 1, 300 + 800 - 10},
  };
  for (const Case& c : cases) {
    int32_t h = 0;
    EXPECT_EQ(q.SampleHeight(h, 0, c.x, c.z, false, c.kind), SceneStatus::Done) << c.x;
    EXPECT_EQ(h, c.expected) << c.x << "," << c.z;
  }
  int32_t h = 0;
  EXPECT_EQ(q.SampleHeight(h, 2, 0, 0, false, 0), SceneStatus::Failed);
  EXPECT_EQ(q.primary->GetTileGroundValue(5, 0, 0, 1), 0);
  // While rebuilding, a fallback whose height is exactly -1 is still pending.
  q.BeginRebuild();
  (*q.fallback->corners[0])[1][1] = -1;
  EXPECT_EQ(q.SampleHeight(h, 0, 0, 0, false, 0), SceneStatus::Pending);
  EXPECT_EQ(q.SampleHeight(h, 0, 512, 0, false, 0), SceneStatus::Done);
  q.fallback.reset();
  EXPECT_EQ(q.SampleHeight(h, 0, 0, 0, false, 0), SceneStatus::Pending);
  EXPECT_EQ(h, -1);
}

// A world map of squares (0, 0) and (1, 0): square 0 holds the test height
// set (tile corner (tx, tz) at tx x 100 + tz x 200), square 1 is given the
// status of each case (still loading, or without ground).
struct ContourTestMap {
  explicit ContourTestMap(SceneStatus second, std::shared_ptr<HeightSet> set = GroundTestHeightSet()) {
    map.SetRange(0, 1, 0, 0);
    auto first = std::make_shared<SquareHeights>();
    first->primary = std::move(set);
    map.At(0, 0)->data = first;
    map.At(0, 0)->status = SceneStatus::Done;
    map.At(1, 0)->status = second;
  }
  WorldMap map;
};

std::shared_ptr<HeightSet> ContourFlatHeightSet(int32_t height) {
  auto set = GroundTestHeightSet();
  set->corners = {std::make_shared<HeightSet::CornerTable>(66, std::vector<int32_t>(66, height))};
  return set;
}

TEST(ContourTest, CornerAverageFlatnessAndGrids) {
  ContourTestMap world(SceneStatus::Pending);
  const ContourFootprint one{1, 1, 1};
  // Tile (10, 20): the corners (5120, 10240), (5632, 10240), (5632, 10752), (5120, 10752).
  EXPECT_EQ(AverageCornerHeight(one, world.map, 0, 10, 20, 0, false), (5000 + 5100 + 5300 + 5200) / 4);
  // A 2 x 3 at rotation 1 spans 3 along x and 2 along z: centre (11.5, 21).
  const ContourFootprint wide{2, 3, 5};
  EXPECT_EQ(AverageCornerHeight(wide, world.map, 0, 10, 20, 1, false), (5300 + 5400 + 5400 + 5300) / 4);
  EXPECT_EQ(AverageCornerHeight(wide, world.map, 0, 10, 20, 0, false), (5300 + 5300 + 5500 + 5500) / 4);
  // Tile 64 lies in square 1: its near corners answer from square 0's margin,
  // its far ones wait for square 1 (-1) or are left out when it has no ground.
  EXPECT_EQ(AverageCornerHeight(one, world.map, 0, 64, 20, 0, false), -1);
  ContourTestMap sea(SceneStatus::Failed);
  EXPECT_EQ(AverageCornerHeight(one, sea.map, 0, 64, 20, 0, false), (10400 + 10600) / 2);
  EXPECT_EQ(AverageCornerHeight(one, sea.map, 0, 70, 20, 0, false), 0);  // every corner failed

  // Flatness: every ready sample equal to the height, or at or below 0.
  ContourTestMap level(SceneStatus::Failed, ContourFlatHeightSet(50));
  EXPECT_TRUE(IsGroundFlat(one, 50, level.map, 0, 10, 20, 0, false));
  EXPECT_FALSE(IsGroundFlat(one, 60, level.map, 0, 10, 20, 0, false));
  ContourTestMap low(SceneStatus::Failed, ContourFlatHeightSet(-30));
  EXPECT_TRUE(IsGroundFlat(one, 60, low.map, 0, 10, 20, 0, false));
  EXPECT_FALSE(IsGroundFlat(one, 5000, world.map, 0, 10, 20, 0, false));

  // Grids: (extent + 3) rows of (extent + 3) heights from tile - 1.
  ContourGrid ground, upper;
  ASSERT_TRUE(SampleContourGrids(wide, ground, upper, world.map, 0, 10, 20, 1, false));
  ASSERT_EQ(ground.rows.size(), 6u);
  EXPECT_EQ(ground.rows[0].size(), 5u);
  EXPECT_EQ(ground.rows[0][0], 900 + 3800);
  EXPECT_EQ(ground.rows[5][4], 1400 + 4600);
  EXPECT_FALSE(upper.Empty());
  ContourGrid g3, u3;
  EXPECT_TRUE(SampleContourGrids(wide, g3, u3, world.map, 3, 10, 20, 1, true));
  EXPECT_TRUE(u3.Empty());  // no upper grid on level 3
  ContourGrid plainGround, noUpper;
  EXPECT_TRUE(SampleContourGrids(one, plainGround, noUpper, world.map, 0, 10, 20, 0, false));
  EXPECT_FALSE(plainGround.Empty());
  EXPECT_TRUE(noUpper.Empty());  // type 1 follows the ground only
  // A footprint reaching into the loading square: nothing is kept.
  ContourGrid waiting = ground, waitingUpper;
  EXPECT_FALSE(SampleContourGrids(wide, waiting, waitingUpper, world.map, 0, 62, 20, 1, true));
  EXPECT_TRUE(waiting.Empty());
  EXPECT_TRUE(waitingUpper.Empty());
}

TEST(LocationPlacementTest, RoofLevelsAndDecorationOffsets) {
  GroundTestTiles tiles;
  EXPECT_EQ(FindRoofLevel(1, 1, tiles, 0, 10, 10, 0), kNoRoofLevel);
  tiles.flags[{0, 11, 12}] = kLocationRoofFlag;  // inside the 3 x 4 block of a 2 x 1 at rotation 1
  EXPECT_EQ(FindRoofLevel(2, 1, tiles, 2, 10, 10, 1), 0);
  EXPECT_EQ(FindRoofLevel(2, 1, tiles, 2, 10, 10, 0), kNoRoofLevel);
  tiles.flags[{1, 11, 12}] = kLocationBridgeFlag;
  EXPECT_EQ(FindRoofLevel(2, 1, tiles, 2, 10, 10, 1), 1);
  struct Case {
    uint8_t shape, rotation;
    float angle;
    int32_t x, z;
  };
  const float pi = 3.1415927f;
  const Case cases[] = {{5, 0, 0.0f, 65, 0},
                        {5, 1, pi / 2, 0, -65},
                        {6, 0, pi / 4, 213, -213},
                        {11, 2, pi + pi / 4, 0, 0},
                        {4, 0, 0.0f, 0, 0}};
  for (const Case& c : cases) {
    const DecorationPlacement p = ComputeDecorationPlacement(c.shape, c.rotation, 0, false, 1.0f, 1.0f);
    EXPECT_NEAR(p.angle, c.angle, 1e-5) << int(c.shape);
    EXPECT_EQ(p.offsetX, c.x) << int(c.shape);
    EXPECT_EQ(p.offsetZ, c.z) << int(c.shape);
  }
}

TEST(LocationPlacementTest, CellTableEntries) {
  CellTable x, y;
  x.levels.resize(1);
  y.levels.resize(1);
  x.levels[0].resize(2);
  y.levels[0].resize(3);
  x.levels[0][1] = {CellTableEntry{-1, 1, 2, 3, 0}, CellTableEntry{5, 1, 2, 3, 9}};
  y.levels[0][1] = {CellTableEntry{-1, 7, 7, 7, 0}, CellTableEntry{5, 1, 2, 3, 4}};
  EXPECT_TRUE(CellTable::EntriesEqual(x, y, 0, 1, 0));   // both none
  EXPECT_TRUE(CellTable::EntriesEqual(x, y, 0, 1, 1));   // spare ignored
  EXPECT_FALSE(CellTable::EntriesEqual(x, y, 0, 2, 0));  // row only in y
  EXPECT_TRUE(CellTable::EntriesEqual(x, y, 0, 5, 0));   // missing in both
  EXPECT_TRUE(CellTable::EntriesEqual(x, y, 3, 1, 0));
}

TEST(EntityUtilitiesTest, ScaleBasisAndListDecoder) {
  EXPECT_EQ(ScaleToInterface(2.0f, 5), 3);
  EXPECT_EQ(ScaleToInterface(2.0f, -5), -3);
  EXPECT_EQ(ScaleToInterface(2.0f, 4), 2);
  EXPECT_EQ(ScaleToInterface(0.0f, 5), 5) << "an unknown scale stands for 1";
  EXPECT_EQ(ScaleToInterface(1e-6f, 2000000000), INT32_MAX) << "saturates";
  Matrix a, b, out;
  b.At(3, 0) = 7.0f;
  a.At(0, 3) = 2.0f;
  MultiplyBasis(out, a, b);
  EXPECT_FLOAT_EQ(out.At(3, 0), 7.0f);
  EXPECT_FLOAT_EQ(out.At(0, 0), 1.0f);
  const uint8_t data[] = {2, 0, 1, 0, 9, 2, 200};
  ByteBuffer buffer;
  buffer.Resize(sizeof(data));
  std::memcpy(buffer.Data(), data, sizeof(data));
  ListDefinition d;
  EXPECT_TRUE(DecodeListDefinition(d, buffer, 2));
  EXPECT_EQ(d.list, (std::vector<uint16_t>{1, 9}));
  EXPECT_FALSE(DecodeListDefinition(d, buffer, 2));  // two values announced, one byte left
}

}  // namespace
}  // namespace hlx
