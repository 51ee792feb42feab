// What the configuration kinds compute beyond their fields: the weighted
// choice of animation sets, palette colours, bit fields of variables, the
// value index and lookups of key/value tables, component hooks and the
// providers' front caches.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "core/random/Random30.h"
#include "definitions/bulk/DefinitionPool.h"
#include "definitions/providers/ProviderFrontCache.h"
#include "definitions/types/AnimationSetDefinition.h"
#include "definitions/types/BodyKitDefinition.h"
#include "definitions/types/GroundDefinitions.h"
#include "definitions/types/KeyValueTableDefinition.h"
#include "definitions/types/MapElementDefinition.h"
#include "definitions/types/SmallDefinitions.h"
#include "definitions/types/VariableDefinitions.h"
#include "tests/support/CacheGen.h"

namespace hlx {
namespace {

DefinitionRef<AnimationSetDefinition> IdleSet(std::vector<int32_t> ids, std::vector<int32_t> weights,
                                              std::vector<std::vector<int32_t>> successors) {
  DefinitionRef<AnimationSetDefinition> set = MakePooledDefinition<AnimationSetDefinition>(nullptr, 1);
  set->idleAnimations = std::move(ids);
  set->idleWeights = std::move(weights);
  set->idleExtras = std::move(successors);
  for (int32_t w : set->idleWeights) set->idleWeightTotal += w;
  return set;
}

TEST(AnimationSetPickNext, WeightsOneToThreeFromTheSeededGenerator) {
  const auto set = IdleSet({7, 8}, {1, 3}, {{}, {}});
  gRandomState30.state = 20260;
  RandomState30 shadow = gRandomState30;
  int32_t sevens = 0;
  constexpr int32_t kDraws = 4000;
  for (int32_t i = 0; i < kDraws; ++i) {
    // The same draw on a copy of the state: 0 picks 7, 1 to 3 pick 8.
    const int32_t r = static_cast<int32_t>((4 * static_cast<int64_t>(shadow.Step() >> 15)) >> 15);
    const int32_t picked = set->PickNext(-1);
    ASSERT_EQ(picked, r < 1 ? 7 : 8) << i;
    sevens += picked == 7 ? 1 : 0;
  }
  EXPECT_GT(sevens, kDraws / 4 - kDraws / 20);
  EXPECT_LT(sevens, kDraws / 4 + kDraws / 20);
}

TEST(AnimationSetPickNext, SuccessorsAndBounds) {
  // A single successor always answers its id.
  const auto single = IdleSet({7, 8, 9}, {1, 1, 1}, {{2}, {}, {}});
  for (int i = 0; i < 20; ++i) EXPECT_EQ(single->PickNext(7), 9);
  // Several successors: only the listed entries, by their weights; index 200 names none.
  const auto several = IdleSet({7, 8, 9}, {5, 0, 5}, {{200, 1, 2}, {}, {}});
  for (int i = 0; i < 50; ++i) EXPECT_EQ(several->PickNext(7), 9);
  // An empty set, all weights 0, a lone successor outside the list.
  EXPECT_EQ(IdleSet({}, {}, {})->PickNext(-1), -1);
  EXPECT_EQ(IdleSet({7, 8}, {0, 0}, {{}, {}})->PickNext(-1), -1);
  EXPECT_EQ(IdleSet({7, 8}, {0, 0}, {{0, 1}, {}})->PickNext(7), -1);
  EXPECT_EQ(IdleSet({7}, {1}, {{5}})->PickNext(7), -1);
  // A current id that is no entry takes the general walk, which never passes the last entry.
  auto inflated = IdleSet({7, 8}, {1, 1}, {{}, {}});
  inflated->idleWeightTotal = 50;  // a second idle list added its weights
  for (int i = 0; i < 50; ++i) {
    const int32_t picked = inflated->PickNext(99);
    EXPECT_TRUE(picked == 7 || picked == 8);
  }
}

TEST(GroundPalette, ColoursAndIndices) {
  EXPECT_EQ(PaletteIndexOf(0xFFFFFF), 74u);
  EXPECT_EQ(PaletteIndexOf(0x000000), 0u);
  const int32_t* palette = BuildHslPalette();
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette, BuildHslPalette()) << "built once";
  EXPECT_EQ(ToPaletteColour(0xFFFFFF), (static_cast<uint32_t>(palette[74]) << 8) | 0xFF);
  EXPECT_EQ(ToPaletteColour(0), (static_cast<uint32_t>(palette[0]) << 8) | 0xFF);
  // Lightness grows along an index's low bits.
  EXPECT_LT(palette[10] & 0xFF, palette[100] & 0xFF);
  GroundOverlayDefinition overlay(nullptr, 1);
  ByteBuffer buffer = test::ToBuffer({1, 0xFF, 0x00, 0xFF, 7, 0xFF, 0xFF, 0xFF, 0});
  ASSERT_TRUE(IsDone(overlay.Decode(buffer)));
  EXPECT_EQ(overlay.colour, 0u);
  EXPECT_EQ(overlay.secondaryColour, ToPaletteColour(0xFFFFFF));
}

TEST(BodyKitSlotMap, Masks) {
  EXPECT_EQ(SlotMapOfMask(0x0016), (std::vector<int32_t>{-1, 0, 1, -1, 2}));
  EXPECT_TRUE(SlotMapOfMask(0).empty());
  EXPECT_EQ(SlotMapOfMask(0xFFFF).back(), 15);
}

TEST(VariableBits, MaskAndDomainStore) {
  EXPECT_EQ(BitFieldMask(0, 31), 0xFFFFFFFFu);
  EXPECT_EQ(BitFieldMask(3, 5), 7u);
  EXPECT_EQ(BitFieldMask(5, 3), 0u);
  EXPECT_EQ(BitFieldMask(0, 32), 0u);
  EXPECT_EQ(BitFieldMask(-1, 4), 0u);

  DefinitionRef<VariableDefinition> variable = MakePooledDefinition<VariableDefinition>(nullptr, 9);
  ASSERT_TRUE(variable);
  DomainVariableStore store;
  EXPECT_EQ(store.GetVariable(*variable), 0) << "the default record";
  store.Set(9, static_cast<int32_t>(0xF0000035u));
  VarBitDefinition bits(nullptr, 1);
  bits.variable = variable;
  bits.lowBit = 4;
  bits.highBit = 5;
  EXPECT_EQ(store.GetVarBit(bits), 3);
  bits.lowBit = 0;
  bits.highBit = 31;
  EXPECT_EQ(store.GetVarBit(bits), static_cast<int32_t>(0xF0000035u));
  bits.lowBit = 5;
  bits.highBit = 3;
  EXPECT_EQ(store.GetVarBit(bits), 0);
  bits.variable.Reset();
  EXPECT_EQ(store.GetVarBit(bits), 0) << "no base variable";
  // A bit field whose variable cannot be found (no manager) waits.
  VarBitDefinition waiting(nullptr, 2);
  ByteBuffer buffer = test::ToBuffer({1, 0, 0x00, 0x09, 0});
  EXPECT_TRUE(IsPending(waiting.Decode(buffer)));
  EXPECT_EQ(FindVariableDomainType(9)->kindSlot, 80u);
  EXPECT_EQ(FindVariableDomainType(3), nullptr);
}

TEST(KeyValueTable, ValueIndexAndLookups) {
  KeyValueTableDefinition table(nullptr, 1);
  // Index entries 5, 7, 5 at 0, 1, 2 and a hole at 3.
  ByteBuffer buffer = test::ToBuffer({8, 0, 4, 0, 3, 0, 0, 0, 0, 0, 5, 0, 1, 0, 0, 0, 7, 0, 2, 0, 0, 0, 5, 0});
  ASSERT_TRUE(IsDone(table.Decode(buffer)));
  // Keyed entries as well: the index is built from the indexed ones only.
  table.entriesByKey[40].SetInt(5);
  table.BuildValueIndex();
  TypedValue five;
  five.SetInt(5);
  const ValueIndex::Node* node = table.valueIndex.Find(five);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->keys.size(), 2u);
  EXPECT_EQ(*node->keys[0].Get<int32_t>(), 0);
  EXPECT_EQ(*node->keys[1].Get<int32_t>(), 2);
  TypedValue absent;
  absent.SetInt(6);
  EXPECT_EQ(table.valueIndex.Find(absent), nullptr);
  EXPECT_EQ(table.valueIndex.Size(), 2u) << "a lookup adds nothing";
  bool found = true;
  table.Find(4, found);
  EXPECT_FALSE(found);
  table.Find(-1, found);
  EXPECT_FALSE(found);
  table.Find(40, found);
  EXPECT_FALSE(found) << "keyed entries are not consulted while index entries exist";
  table.Find(3, found);
  EXPECT_FALSE(found) << "an entry without a type is absent";
  EXPECT_EQ(*table.Default().Get<int32_t>(), 0);

  // Texts are the same entry exactly when their bytes are.
  KeyValueTableDefinition texts(nullptr, 2);
  texts.valueType = ValueTypeById(36);
  EXPECT_NE(texts.Default().GetString(), nullptr);
  texts.entriesByKey[1].SetString(String("ab"));
  texts.entriesByKey[2].SetString(String("ab"));
  texts.entriesByKey[3].SetString(String("aB"));
  texts.BuildValueIndex();
  EXPECT_EQ(texts.valueIndex.Size(), 2u);
}

// The size operand of the indexed opcodes makes or empties a whole table for
// five bytes of file. Sizing keeps its meaning for files that size a table a
// few times; one that drops a full table and makes it again over and over
// fails to decode instead of costing a full table each time.
TEST(KeyValueTable, SizeOperandsMakeOrEmptyABoundedNumberOfCells) {
  using Bytes = std::vector<uint8_t>;
  auto indexed = [](uint32_t size, std::vector<std::pair<uint16_t, int32_t>> entries) {
    Bytes op = {8, uint8_t(size >> 8), uint8_t(size), 0, uint8_t(entries.size())};
    for (auto [index, value] : entries) {
      op.insert(op.end(), {uint8_t(index >> 8), uint8_t(index), 0, 0, uint8_t(value >> 8), uint8_t(value)});
    }
    return op;
  };
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  Bytes churn;
  for (int i = 0; i < 200; ++i) churn = join({churn, indexed(65535, {}), indexed(0, {})});
  struct Case {
    const char* name;
    Bytes file;
    bool decodes;
    size_t size;
    std::map<int32_t, int32_t> entries;
  } cases[] = {
      {"refilled at its size", join({indexed(10, {{1, 5}}), indexed(10, {{7, 9}})}), true, 10, {{7, 9}}},
      {"another size keeps the table", join({indexed(10, {{1, 5}}), indexed(4, {{2, 3}})}), true, 10, {{1, 5}, {2, 3}}},
      {"size 0, then made again", join({indexed(4, {{1, 5}}), indexed(0, {}), indexed(6, {{5, 2}})}), true, 6, {{5, 2}}},
      {"a full table refilled once", join({indexed(65535, {{65534, 1}}), indexed(65535, {{3, 4}})}), true, 65535,
       {{3, 4}}},
      {"a full table dropped and made again and again", churn, false, 0, {}},
  };
  for (Case& c : cases) {
    c.file.push_back(0);
    KeyValueTableDefinition table(nullptr, 1);
    ByteBuffer buffer = test::ToBuffer(c.file);
    EXPECT_EQ(IsDone(table.Decode(buffer)), c.decodes) << c.name;
    if (!c.decodes) continue;
    EXPECT_EQ(table.entriesByIndex.size(), c.size) << c.name;
    std::map<int32_t, int32_t> entries;
    for (size_t i = 0; i < table.entriesByIndex.size(); ++i) {
      if (const int32_t* value = table.entriesByIndex[i].Get<int32_t>()) entries[int32_t(i)] = *value;
    }
    EXPECT_EQ(entries, c.entries) << c.name;
  }
}

TEST(ItemContainer, ValueOfAKey) {
  ItemContainerDefinition container(nullptr, 1);
  ByteBuffer buffer = test::ToBuffer({4, 2, 0, 7, 0, 1, 0, 7, 0, 2, 0});
  ASSERT_TRUE(IsDone(container.Decode(buffer)));
  EXPECT_EQ(container.ValueOf(7), 2);
  EXPECT_EQ(container.ValueOf(8), 0);
  EXPECT_EQ(container.ValueOf(-1), 0);
}

struct Built final : BuiltObject {};

TEST(ProviderFrontCache, SweepDropsOnlyOldUnheldEntries) {
  LruIdHashMap<BuiltObject, 2> cache(2);
  SharedRef<BuiltObject> held(MakeShared<Built>());
  cache.Insert(held, 1);
  cache.Insert(SharedRef<BuiltObject>(MakeShared<Built>()), 2);
  cache.Insert(SharedRef<BuiltObject>(MakeShared<Built>()), 3);  // over budget: 1 goes
  EXPECT_EQ(cache.Size(), 2u);
  EXPECT_FALSE(cache.Get(1).ref);
  cache.Insert(held, 1);  // 2 goes
  cache.Sweep(5);         // tick 1: nothing is old yet
  EXPECT_EQ(cache.Size(), 2u);
  for (int i = 0; i < 5; ++i) cache.Sweep(5);
  EXPECT_EQ(cache.Size(), 1u) << "the unheld entry went, the held one stays";
  EXPECT_TRUE(cache.Get(1).ref);
  cache.Clear();
  EXPECT_EQ(cache.Size(), 0u);
  EXPECT_EQ(held.UseCount(), 1);
}

// Kind 36's provider answers the render device: level 0 (and the release of
// the device's objects) empties its front cache, another level leaves it.
TEST(ProviderFrontCache, MapElementProviderAnswersTheDevice) {
  const DefinitionKindKey key{36, 0};
  DeviceFrontCachedDefinitionProvider<MapElementDefinition> provider(CachePolicy::kNone, nullptr, nullptr, &key, 0);
  EXPECT_EQ(provider.Category(), 1);
  provider.frontCache.Insert(SharedRef<BuiltObject>(MakeShared<Built>()), 5);
  DeviceResource& resource = provider;
  resource.OnDeviceReset(1);
  EXPECT_EQ(provider.frontCache.Size(), 1u);
  resource.OnDeviceReset(0);
  EXPECT_EQ(provider.frontCache.Size(), 0u);
  provider.frontCache.Insert(SharedRef<BuiltObject>(MakeShared<Built>()), 6);
  resource.ReleaseGpuObjects();
  EXPECT_EQ(provider.frontCache.Size(), 0u);
  provider.frontCache.Insert(SharedRef<BuiltObject>(MakeShared<Built>()), 7);
  provider.Clear();
  EXPECT_EQ(provider.frontCache.Size(), 0u);
}

}  // namespace
}  // namespace hlx
