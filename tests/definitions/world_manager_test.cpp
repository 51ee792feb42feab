// The world kinds inside a running definition manager, over a real cache
// (tools/defgen --manager, served by the local update server into a cache
// manager with its SQLite store): items completed from their template files
// (divisors 4, 0xFFFF and 0, a template cycle, a missing template), the
// content flag (a change clears kinds 6, 9 and 10 and the next lookups
// decode afresh under the new flag), and goal lists over a kind split by
// 7 bits whose id bound lies beyond its id count.
#include <gtest/gtest.h>

#include <vector>

#include "definitions/DefinitionManager.h"
#include "definitions/types/ContentProviders.h"
#include "definitions/types/GoalLists.h"
#include "tests/definitions/DefinitionsFixture.h"

namespace hlx {
namespace {

// Both statics are built on the first call and shared by the tests of one process, so tools/defgen
// runs once. root is declared first because the folder's path is made from it, and so it is also
// destroyed last.
const test::DefinitionCacheFolder& WorldCache() {
  static test::ScratchFolder root;
  static test::DefinitionCacheFolder folder = test::MakeDefinitionsCache(root.Path() + "/defs", "--manager --seed 5");
  return folder;
}

// Each test gets its own server, session and manager over the shared cache, so a content flag set
// in one test does not carry over into another.
class WorldManagerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body but still call TearDown, so TearDown
    // has to cope with pointers that are still null.
    ASSERT_FALSE(WorldCache().dir.empty()) << "tools/defgen failed";
    ASSERT_TRUE(server.Start(WorldCache().dir));
    session = std::make_unique<test::DefinitionSession>(server, "", true);
    manager = std::make_unique<DefinitionManager>(*session->manager);
    // The second lambda drives the manager while the first is checked. The loading list must be
    // empty too, because the tests look definitions up without calling Update again.
    ASSERT_TRUE(session->RunUntil([&] { return manager->State() == 4 && manager->LoadingListSize() == 0; },
                                  [&] { manager->Update(); }));
  }
  void TearDown() override {
    // The manager was built on a reference into the session, so it has to go first; the server, a
    // plain member, outlives both.
    manager.reset();
    session.reset();
  }
  const Json::Value& world() const { return WorldCache().expected["world"]; }
  template <typename T>
  DefinitionRef<T> Find(uint32_t kind, int32_t id, const AssetStatus** status = nullptr) {
    return manager->LookupAs<T>(kind, id, status);
  }

  test::UpdateServer server;
  std::unique_ptr<test::DefinitionSession> session;
  std::unique_ptr<DefinitionManager> manager;
};

TEST_F(WorldManagerRun, ItemsAreCompletedFromTheirTemplateFiles) {
  ASSERT_NE(dynamic_cast<ItemDefinitionProvider*>(manager->Provider(10)), nullptr);
  const Json::Value& items = world()["items"];
  for (const char* name : {"link4_divisor4", "link4_divisor_ffff", "link4_divisor_0", "link2", "link1"}) {
    const Json::Value& want = items[name];
    const AssetStatus* status = nullptr;
    DefinitionRef<ItemDefinition> item = Find<ItemDefinition>(10, want["id"].asInt(), &status);
    ASSERT_TRUE(item) << name;
    EXPECT_TRUE(IsDone(*status)) << name;
    EXPECT_EQ(item->value, want["value"].asInt()) << name;
    // Not every case lists every field. Without the isMember guard an absent key would read as
    // JSON null, which asInt turns into 0, and the test would demand a 0 nobody specified.
    if (want.isMember("name")) {
      EXPECT_EQ(item->name.View(), want["name"].asString()) << name;
    }
    if (want.isMember("modelReference")) {
      EXPECT_EQ(item->modelReference, want["modelReference"].asInt()) << name;
    }
    if (want.isMember("iconZoom")) {
      EXPECT_EQ(item->iconZoom, want["iconZoom"].asInt()) << name;
    }
    if (want.isMember("value94")) {
      EXPECT_EQ(item->value94, want["value94"].asInt()) << name;
    }
    if (want.isMember("modeByte")) {
      EXPECT_EQ(item->modeByte, want["modeByte"].asInt()) << name;
    }
    // The expected file numbers options from 1 and the array from 0, so option 7 is index 6 and
    // option 11 is index 10.
    if (want.isMember("option7")) {
      EXPECT_EQ(item->optionTexts[6].View(), want["option7"].asString()) << name;
    }
    if (want.isMember("option11")) {
      EXPECT_EQ(item->optionTexts[10].View(), want["option11"].asString()) << name;
    }
    if (want.isMember("idListA")) {
      ASSERT_EQ(item->idListA.size(), want["idListA"].size()) << name;
      for (Json::ArrayIndex i = 0; i < want["idListA"].size(); ++i) {
        EXPECT_EQ(item->idListA[i], want["idListA"][i].asInt()) << name;
      }
    }
  }
  // Link 2 shares the source's parameter map; the source is item 2.
  DefinitionRef<ItemDefinition> linked = Find<ItemDefinition>(10, items["link2"]["id"].asInt());
  DefinitionRef<ItemDefinition> source = Find<ItemDefinition>(10, 2);
  ASSERT_TRUE(linked && source);
  // This compares addresses, not contents: an equal copy of the map would fail, since the linked
  // item must hold the very same object.
  EXPECT_EQ(linked->Params().get(), source->Params().get());
  EXPECT_EQ(linked->flag654, 0);

  // Count variants: the later entry wins whatever its count.
  for (const Json::Value& row : items["count_variants"]) {
    // A row is the stack's item id, the count asked for, and the id of the item that should be
    // shown for that count.
    DefinitionRef<ItemDefinition> stack = Find<ItemDefinition>(10, row[0].asInt());
    ASSERT_TRUE(stack);
    DefinitionRef<ItemDefinition> shown = stack->GetCountVariant(row[1].asInt());
    ASSERT_TRUE(shown) << row.toStyledString();
    EXPECT_EQ(shown->Id(), row[2].asInt()) << row.toStyledString();
  }

  // Items naming each other, and a link to an absent template: Pending at
  // every lookup, nothing published, no runaway recursion.
  for (int round = 0; round < 3; ++round) {
    for (const Json::Value& id : items["cycle"]) {
      // Reset for each lookup so that the check below reads this lookup's status and not one left
      // from an earlier id or round.
      const AssetStatus* status = nullptr;
      EXPECT_FALSE(Find<ItemDefinition>(10, id.asInt(), &status));
      EXPECT_TRUE(IsPending(*status));
    }
    const AssetStatus* status = nullptr;
    EXPECT_FALSE(Find<ItemDefinition>(10, items["missing_template"].asInt(), &status));
    EXPECT_TRUE(IsPending(*status));
  }
}

TEST_F(WorldManagerRun, AContentFlagChangeClearsTheThreeKindsAndTheyDecodeAfresh) {
  const int32_t characterId = world()["content"]["character"]["id"].asInt();
  const int32_t locationId = world()["content"]["location"]["id"].asInt();
  const int32_t restrictedId = world()["items"]["restricted"]["id"].asInt();
  DefinitionRef<CharacterDefinition> character = Find<CharacterDefinition>(9, characterId);
  DefinitionRef<LocationDefinition> location = Find<LocationDefinition>(6, locationId);
  DefinitionRef<ItemDefinition> item = Find<ItemDefinition>(10, restrictedId);
  DefinitionRef<GraphicEffectDefinition> effect = Find<GraphicEffectDefinition>(13, 1);
  ASSERT_TRUE(character && location && item && effect);
  EXPECT_EQ(character->optionTexts[0].View(), world()["content"]["character"]["text"].asString());
  EXPECT_EQ(location->optionTexts[0].View(), world()["content"]["location"]["text"].asString());
  EXPECT_EQ(location->valueList160, (std::vector<int32_t>{9}));
  EXPECT_EQ(item->valueList, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(item->optionTexts[0].View(), "Use");

  manager->SetContentFlag(false);
  DefinitionRef<CharacterDefinition> character2 = Find<CharacterDefinition>(9, characterId);
  DefinitionRef<LocationDefinition> location2 = Find<LocationDefinition>(6, locationId);
  DefinitionRef<ItemDefinition> item2 = Find<ItemDefinition>(10, restrictedId);
  ASSERT_TRUE(character2 && location2 && item2);
  // The first references are still held, so their memory cannot have been reused. A different
  // address therefore proves that a new object was decoded.
  EXPECT_NE(character2.get(), character.get());
  EXPECT_NE(location2.get(), location.get());
  EXPECT_NE(item2.get(), item.get());
  EXPECT_TRUE(character2->optionTexts[0].IsEmpty());
  EXPECT_EQ(character2->name.View(), "Merchant");
  for (const String& text : location2->optionTexts) EXPECT_TRUE(text.IsEmpty());
  EXPECT_TRUE(location2->valueList160.empty());
  EXPECT_FALSE(location2->examineOnly);
  EXPECT_TRUE(item2->valueList.empty());
  EXPECT_TRUE(item2->optionTexts[0].IsEmpty());
  // The restriction is selective: index 0 loses "Use" while index 2 keeps "Take", just as the
  // character above loses its option text but keeps its name.
  EXPECT_EQ(item2->optionTexts[2].View(), "Take");
  EXPECT_EQ(item2->flag641, 0);
  // The earlier definitions are unchanged for whoever holds them.
  EXPECT_EQ(character->optionTexts[0].View(), world()["content"]["character"]["text"].asString());
  // Other kinds keep theirs.
  EXPECT_EQ(Find<GraphicEffectDefinition>(13, 1).get(), effect.get());

  // Switching back must bring the texts back, so definitions decoded while the flag was false may
  // not be served again.
  manager->SetContentFlag(true);
  DefinitionRef<CharacterDefinition> character3 = Find<CharacterDefinition>(9, characterId);
  ASSERT_TRUE(character3);
  EXPECT_EQ(character3->optionTexts[0].View(), world()["content"]["character"]["text"].asString());
}

TEST_F(WorldManagerRun, GoalListsWalkTheIdBound) {
  auto* goals = dynamic_cast<GoalDefinitionProvider*>(manager->Provider(85));
  ASSERT_NE(goals, nullptr);
  // A walk that stopped at the id count would miss the highest ids, because the gap in group 0
  // makes the count smaller than the bound.
  EXPECT_EQ(goals->IdBound(), world()["goals"]["id_bound"].asUInt());
  EXPECT_LT(goals->IdCount(), goals->IdBound());  // group 0 is short
  GoalLists lists;
  std::vector<int32_t> upcoming;
  // The vectors are compared element by element, so the lists must agree in order as well as in
  // content.
  for (const Json::Value& id : world()["goals"]["upcoming_ids"]) upcoming.push_back(id.asInt());
  // A goal is upcoming when its first day lies after the given day: first day 9000 counts on day
  // 8999 but no longer on day 9000.
  EXPECT_EQ(lists.Upcoming(8999, *goals), upcoming);
  std::vector<int32_t> category;
  for (const Json::Value& id : world()["goals"]["category_7"]) category.push_back(id.asInt());
  EXPECT_EQ(lists.GoalIdsByCategory(7, *goals), category);
}

}  // namespace
}  // namespace hlx
