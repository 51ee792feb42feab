// NPC head icons: the list sized from the definition's icon lists and the
// server's override record, the record settled against the definition, a
// definition change that drops the record, and the icons drawn from their
// sprite sets.
#include <gtest/gtest.h>

#include <memory>

#include "model/node/TransformNode.h"
#include "scene/actors/Actor.h"
#include "scene/misc/SharedSceneValues.h"
#include "tests/scene/FlatSceneOwner.h"

namespace hlx {
namespace {

using HeadIconWorld = test::FlatSceneOwner;

// Sprite set 40 is loaded with five images; every other set is not.
class HeadIconSet40 final : public HeadIconSprites {
 public:
  bool GetEntry(int32_t setId, int32_t index, HeadIcon& out) override {
    if (setId != 40 || index < 0 || index >= 5) return false;
    out.a = setId;
    out.b = index;
    out.sprite = std::make_shared<int>(index);
    return true;
  }
};

// The server's override slots as the update decoders leave them.
void SetServerOverride(NpcActor& npc, const int32_t (&indexes)[8], const int32_t (&sets)[8]) {
  npc.updates.hasOverride = true;
  for (int i = 0; i < 8; ++i) {
    npc.updates.headIconOverride.first[i] = indexes[i];
    npc.updates.headIconOverride.second[i] = sets[i];
  }
  npc.ReleaseModels();  // the decoders refresh the NPC's models after the slots
}

struct HeadIconNpc {
  SharedRef<HeadIconWorld> world = MakeShared<HeadIconWorld>();
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(world), 7);
};

TEST(NpcHeadIcons, DefinitionListsGiveEightEntriesElseNone) {
  HeadIconNpc f;
  NpcDefinitionView view;
  f.npc->ApplyDefinition(view);
  EXPECT_TRUE(f.npc->headIcons.empty());

  // Three icons (mask 0x07): indexes 0, 2, 4 of set 40, the second of set 9
  // (not loaded).
  view.headIconIndexes = {0, 2, 4};
  view.headIconSets = {40, 9, 40};
  f.npc->ApplyDefinition(view);
  HeadIconSet40 sprites;
  const std::vector<HeadIcon>& icons = f.npc->GetHeadIcons(&sprites);
  ASSERT_EQ(icons.size(), 8u);
  EXPECT_EQ(icons[0].b, 0);
  EXPECT_FALSE(icons[0].Empty());
  EXPECT_TRUE(icons[1].Empty());  // its set is not loaded
  EXPECT_EQ(icons[2].b, 4);
  for (size_t i = 3; i < 8; ++i) EXPECT_TRUE(icons[i].Empty()) << i;

  // A definition without icons: none.
  f.npc->ApplyDefinition(NpcDefinitionView{});
  EXPECT_TRUE(f.npc->headIcons.empty());
}

TEST(NpcHeadIcons, OverrideSettledAgainstTheDefinition) {
  struct Case {
    const char* what;
    std::vector<int32_t> definitionIndexes, definitionSets;
    int32_t indexes[8], sets[8];
    size_t listBefore;
    size_t listAfter;
    int32_t index0, set0, index2, set2;
  };
  const Case cases[] = {
      // The server sets icon 2 only: icons 0 and 1 come from the definition.
      {"merge", {1, 3}, {40, 40}, {-1, -1, 4, -1, -1, -1, -1, -1}, {-1, -1, 40, -1, -1, -1, -1, -1}, 8, 8, 1, 40, 4, 40},
      // Without definition icons the server's icon 2 alone shows.
      {"alone", {}, {}, {-1, -1, 4, -1, -1, -1, -1, -1}, {-1, -1, 40, -1, -1, -1, -1, -1}, 0, 8, -1, -1, 4, 40},
      // A record of nothing but -1 leaves the list as it was.
      {"all none", {}, {}, {-1, -1, -1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1, -1, -1}, 0, 0, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    HeadIconNpc f;
    NpcDefinitionView view;
    view.headIconIndexes = c.definitionIndexes;
    view.headIconSets = c.definitionSets;
    f.npc->ApplyDefinition(view);
    EXPECT_EQ(f.npc->headIcons.size(), c.listBefore) << c.what;
    SetServerOverride(*f.npc, c.indexes, c.sets);
    EXPECT_EQ(f.npc->headIcons.size(), c.listAfter) << c.what;
    int32_t index = 0, set = 0;
    f.npc->HeadIconAt(0, index, set);
    EXPECT_EQ(index, c.index0) << c.what;
    EXPECT_EQ(set, c.set0) << c.what;
    f.npc->HeadIconAt(2, index, set);
    EXPECT_EQ(index, c.index2) << c.what;
    EXPECT_EQ(set, c.set2) << c.what;
  }
}

TEST(NpcHeadIcons, ChangedFlagWithoutDefinitionIconsClearsTheUnsetSets) {
  HeadIconNpc f;
  f.npc->ApplyDefinition(NpcDefinitionView{});
  f.npc->updates.hasOverride = true;
  HeadIconOverride& record = f.npc->updates.headIconOverride;
  record.changed = true;
  record.first[0] = -1;
  record.second[0] = 40;  // a set id without an index
  record.first[1] = 2;
  record.second[1] = 40;
  f.npc->ReconcileHeadIcons();
  EXPECT_FALSE(record.changed);
  EXPECT_EQ(record.second[0], -1);
  EXPECT_EQ(record.second[1], 40);
  EXPECT_EQ(f.npc->headIcons.size(), 8u);
}

TEST(NpcHeadIcons, SetDefinitionIdDropsTheOverrideEvenForTheSameId) {
  HeadIconNpc f;
  f.npc->SetDefinitionId(12);
  NpcDefinitionView view;
  view.headIconIndexes = {1};
  view.headIconSets = {40};
  f.npc->ApplyDefinition(view);
  f.npc->model.model = MakePooledModel();
  SetServerOverride(*f.npc, {3, -1, -1, -1, -1, -1, -1, -1}, {40, -1, -1, -1, -1, -1, -1, -1});
  f.npc->model.model = MakePooledModel();
  int32_t index = 0, set = 0;
  f.npc->HeadIconAt(0, index, set);
  EXPECT_EQ(index, 3);

  // The same id: the model stays, the override goes, the definition's icon shows again.
  f.npc->SetDefinitionId(12);
  EXPECT_TRUE(f.npc->model.model);
  EXPECT_FALSE(f.npc->updates.hasOverride);
  EXPECT_EQ(f.npc->headIcons.size(), 8u);
  f.npc->HeadIconAt(0, index, set);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(set, 40);

  // Another id: the definition goes with its icons.
  f.npc->SetDefinitionId(13);
  EXPECT_TRUE(f.npc->headIcons.empty());
}

TEST(NpcHeadIcons, OverrideRecordInitFromADefinitionOfThreeIcons) {
  // The record made from a definition with three head icons keeps entries
  // 3 to 7 of both arrays at -1; longer lists are cut at eight.
  HeadIconOverride record;
  record.changed = true;
  record.Init({5, 6, 7}, {40, 41, 42});
  EXPECT_FALSE(record.changed);
  EXPECT_EQ(record.first[2], 7);
  EXPECT_EQ(record.second[2], 42);
  for (size_t i = 3; i < 8; ++i) {
    EXPECT_EQ(record.first[i], -1);
    EXPECT_EQ(record.second[i], -1);
  }
  record.Init({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {});
  EXPECT_EQ(record.first[7], 7);
  EXPECT_EQ(record.second[0], -1);
}

}  // namespace
}  // namespace hlx
