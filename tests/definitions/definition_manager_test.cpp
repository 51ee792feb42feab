// The definition manager over a real cache of every archive it needs
// (tools/defgen --manager, served by the local update server into a cache
// manager with its SQLite store): states 0 to 4, providers by the kind
// table, the loaders run to their end, fonts, scripts, interfaces and the
// coordinate-map key index as the generator wrote them, progress reaching
// its total, and a reset while definitions are held.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "definitions/CachedDefinition.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/CoordinateMapDefinition.h"
#include "definitions/types/AnimationDefinition.h"
#include "definitions/types/MessageTemplateDefinition.h"
#include "definitions/types/TaskDefinition.h"
#include "definitions/types/VariableDefinitions.h"
#include "tests/definitions/DefinitionsFixture.h"

namespace hlx {
namespace {

const test::DefinitionCacheFolder& ManagerCache() {
  static test::ScratchFolder root;
  static test::DefinitionCacheFolder folder = test::MakeDefinitionsCache(root.Path() + "/defs", "--manager --seed 7");
  return folder;
}

class DefinitionManagerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(ManagerCache().dir.empty()) << "tools/defgen failed";
    ASSERT_TRUE(server.Start(ManagerCache().dir));
    session = std::make_unique<test::DefinitionSession>(server, "", true);
  }
  void TearDown() override { session.reset(); }

  // Updates until every store is ready; the states passed through.
  bool RunToReady(DefinitionManager& manager, std::vector<uint32_t>& states) {
    return session->RunUntil([&] { return manager.State() == 4 && manager.LoadingListSize() == 0; },
                             [&] {
                               manager.Update();
                               if (states.empty() || states.back() != manager.State()) states.push_back(manager.State());
                             });
  }

  const Json::Value& expected() const { return ManagerCache().expected; }
  test::UpdateServer server;
  std::unique_ptr<test::DefinitionSession> session;
};

TEST_F(DefinitionManagerRun, WalksItsStatesOnRealArchives) {
  DefinitionManager manager(*session->manager);
  std::vector<uint32_t> states;
  ASSERT_TRUE(RunToReady(manager, states));
  EXPECT_EQ(states, (std::vector<uint32_t>{1, 2, 3, 4}));

  // Providers by the kind table; the kinds without a built type are named.
  EXPECT_EQ(manager.ProviderCount(), manager.ExpectedProviderCount());
  EXPECT_EQ(manager.ProviderCount() + static_cast<int32_t>(manager.MissingKinds().size()), 37);
  ASSERT_NE(manager.Provider(83), nullptr);
  EXPECT_EQ(manager.Provider(83)->Store()->Policy(), CachePolicy::kPreloaded);
  ASSERT_NE(manager.Provider(76), nullptr);
  EXPECT_EQ(manager.Provider(76)->Store()->Policy(), CachePolicy::kPaged);
  ASSERT_NE(manager.Provider(26), nullptr);
  EXPECT_EQ(manager.Provider(26)->Key().shift, 5u);

  // Progress reaches its total, the loaders their end.
  EXPECT_GT(manager.ProgressTotal(), 0);
  EXPECT_EQ(manager.ProgressDone(), manager.ProgressTotal());
  EXPECT_EQ(manager.LoaderCount(), 0u);
  EXPECT_EQ(manager.Loaders().stepsDone, manager.Loaders().stepsTotal);
  EXPECT_EQ(manager.Loaders().waiting, 0);

  // Fonts: decoded, empty, or (divisor 0) left out.
  for (const std::string& id : expected()["fonts"].getMemberNames()) {
    const Json::Value& want = expected()["fonts"][id];
    SharedRef<Font> font = manager.FindFont(std::stoi(id));
    if (want["malformed"].asBool()) {
      EXPECT_FALSE(font) << id;
      continue;
    }
    ASSERT_TRUE(font) << id;
    if (want["empty"].asBool()) {
      EXPECT_EQ(font->advance[65], 0) << id;
      continue;
    }
    EXPECT_EQ(font->advance[65], want["advance_65"].asInt()) << id;
    EXPECT_EQ(font->ascent, want["ascent"].asInt()) << id;
    EXPECT_EQ(font->lineHeight, want["line_height"].asInt()) << id;
    if (want.isMember("kerning_1_2")) {
      EXPECT_EQ(font->Kerning(1, 2), want["kerning_1_2"].asInt()) << id;
      EXPECT_EQ(font->Kerning(3, 4), want["kerning_3_4"].asInt()) << id;
      EXPECT_EQ(font->Kerning(32, 4), 0) << id;
    }
  }
  // Scripts (first files) and interfaces (every file).
  for (const std::string& group : expected()["scripts"].getMemberNames()) {
    const Json::Value& want = expected()["scripts"][group];
    const size_t g = std::stoul(group);
    ASSERT_LT(g, manager.ScriptTable().size());
    EXPECT_EQ(manager.ScriptTable()[g].size(), want["malformed"].asBool() ? 0u : want["length"].asUInt()) << group;
  }
  for (const std::string& group : expected()["interfaces"].getMemberNames()) {
    const Json::Value& want = expected()["interfaces"][group];
    const size_t g = std::stoul(group);
    ASSERT_LT(g, manager.InterfaceTable().size());
    ASSERT_EQ(manager.InterfaceTable()[g].size(), want.size()) << group;
    for (Json::ArrayIndex i = 0; i < want.size(); ++i) {
      EXPECT_EQ(manager.InterfaceTable()[g][i].size(), want[i].asUInt()) << group << "/" << i;
    }
  }
  // The key index maps a shared key to the lowest id.
  auto* maps = static_cast<CoordinateMapDefinitionProvider*>(manager.Provider(83));
  const Json::Value& keys = expected()["coordinate_maps"]["key_index"];
  EXPECT_EQ(maps->KeyCount(), keys.size());
  for (const std::string& key : keys.getMemberNames()) EXPECT_EQ(maps->FindByKey(std::stoi(key)), keys[key].asInt()) << key;
  const AssetStatus* status = nullptr;
  DefinitionRef<CoordinateMapDefinition> map = manager.LookupAs<CoordinateMapDefinition>(83, 4, &status);
  ASSERT_TRUE(map);
  EXPECT_TRUE(IsDone(*status));
  EXPECT_EQ(map->key, 0x123456);
  EXPECT_EQ(map->touchedSquares.size(), 2u);  // (1, 0) of the pair, (0, 0) of the value
  EXPECT_EQ(map->valueTable.begin()->second, 12);

  // The message-template index: archive 24's templates, then archive 25's from 32768.
  MessageTemplateDefinitionProvider* templates = manager.MessageTemplates();
  ASSERT_NE(templates, nullptr);
  EXPECT_EQ(static_cast<DefinitionProvider*>(templates), manager.Provider(27));
  EXPECT_EQ(templates->FirstCount(), 3u);
  EXPECT_EQ(templates->SecondCount(), 2u);
  ASSERT_TRUE(session->RunUntil([&] { return templates->IndexFilled() == 5; }, [&] { manager.Update(); }));
  const Json::Value& index = expected()["message_index"];
  ASSERT_EQ(templates->Index().size(), index.size());
  for (Json::ArrayIndex i = 0; i < index.size(); ++i) {
    EXPECT_EQ(templates->Index()[i].id, index[i]["id"].asInt()) << i;
    EXPECT_EQ(templates->Index()[i].text, index[i]["text"].asString()) << i;
    EXPECT_EQ(templates->Index()[i].flag, index[i]["flag"].asBool()) << i;
  }
  DefinitionRef<MessageTemplateDefinition> shifted = manager.LookupAs<MessageTemplateDefinition>(27, 32769);
  ASSERT_TRUE(shifted);
  EXPECT_EQ(shifted->references, (std::vector<int32_t>{32773}));
  DefinitionRef<MessageTemplateDefinition> first = manager.LookupAs<MessageTemplateDefinition>(27, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->references, (std::vector<int32_t>{5}));
  EXPECT_EQ(first->paramExtras, (std::vector<std::vector<int32_t>>{{100, 101}, {}}));
  DefinitionRef<PairListDefinition> pairs;
  ASSERT_TRUE(session->RunUntil([&] { return bool(pairs = manager.LookupAs<PairListDefinition>(28, 32768)); }));
  EXPECT_EQ(pairs->name, "list25");
  ASSERT_EQ(pairs->firstList.size(), 2u);
  EXPECT_EQ(pairs->firstList[1].id, 9);  // its own id is 32768: not shifted
  EXPECT_EQ(pairs->firstList[1].code, 2);

  // The settings records of archive 28; the cut file of group 4 left empty.
  const Json::Value& settings = expected()["settings"];
  const SettingsRecords& records = manager.Settings();
  ASSERT_TRUE(records.group1 && records.group3 && records.group6 && records.group7 && records.group9 &&
              records.group10 && records.group12);
  EXPECT_FALSE(records.group4);
  EXPECT_EQ(records.group1->firstValue, settings["group1"][0].asInt());
  EXPECT_EQ(records.group1->secondValue, settings["group1"][1].asInt());
  EXPECT_EQ(records.group3->slotCount, 4);
  for (Json::ArrayIndex i = 0; i < 4; ++i) {
    EXPECT_EQ(records.group3->offsetsX[i], 0);
    EXPECT_EQ(records.group3->offsetsY[i], settings["group3_offsets_y"][i].asInt());
  }
  // The graphics defaults: the style ids of group 3 in slot order.
  std::array<int32_t, DefinitionManager::kGraphicsDefaultCount> graphics{};
  ASSERT_TRUE(manager.GraphicsDefaults(graphics));
  ASSERT_EQ(settings["graphics_defaults"].size(), graphics.size());
  for (Json::ArrayIndex i = 0; i < graphics.size(); ++i) {
    EXPECT_EQ(graphics[i], settings["graphics_defaults"][i].asInt()) << i;
  }
  EXPECT_EQ(records.group6->zeros, settings["group6"]["zeros"].asInt());
  EXPECT_EQ(records.group6->twos, settings["group6"]["twos"].asInt());
  ASSERT_EQ(records.group6->listB.size(), settings["group6"]["listB"].size());
  for (Json::ArrayIndex i = 0; i < settings["group6"]["listB"].size(); ++i) {
    EXPECT_EQ(records.group6->listB[i], settings["group6"]["listB"][i].asInt());
  }
  EXPECT_EQ(records.group7->firstValue, settings["group7"][0].asInt());
  EXPECT_EQ(records.group7->flag, settings["group7"][2].asInt());
  ASSERT_EQ(records.group9->records.size(), 1u);
  EXPECT_EQ(records.group9->records[0].capThreshold, settings["group9_cap_threshold"].asInt());
  EXPECT_EQ(manager.GetSettingsGroup9(), records.group9.get());
  EXPECT_EQ(records.group10->colourT, settings["group10"]["colourT"].asUInt());
  EXPECT_EQ(records.group10->cells[1], settings["group10"]["cell1"].asInt());
  EXPECT_EQ(records.group12->firstValue, settings["group12"][0].asInt());
  EXPECT_EQ(records.group12->secondValue, settings["group12"][1].asInt());

  // A kind without a provider answers Failed.
  EXPECT_FALSE(manager.Lookup(29, 1, &status));
  EXPECT_TRUE(IsFailed(*status));
}

TEST_F(DefinitionManagerRun, ResetWhileDefinitionsAreHeldRetiresTheProviders) {
  DefinitionManager manager(*session->manager);
  std::vector<uint32_t> states;
  ASSERT_TRUE(RunToReady(manager, states));
  const AssetStatus* status = nullptr;
  DefinitionRef<EnvironmentDefinition> held = manager.LookupAs<EnvironmentDefinition>(76, 0, &status);
  ASSERT_TRUE(held);
  DefinitionProvider* old = held->Provider();
  DefinitionProvider* oldTemplates = manager.MessageTemplates();
  ASSERT_NE(oldTemplates, nullptr);
  manager.Reset();
  EXPECT_EQ(manager.State(), 0u);
  EXPECT_EQ(manager.Provider(76), nullptr);
  EXPECT_EQ(manager.MessageTemplates(), nullptr);
  EXPECT_FALSE(manager.Lookup(76, 0, &status));
  EXPECT_TRUE(IsFailed(*status));
  // The held definition's provider is still a live object (ASan would say otherwise).
  EXPECT_EQ(old->Key().index, 76u);
  states.clear();
  ASSERT_TRUE(RunToReady(manager, states));
  EXPECT_EQ(manager.RetiredProviderCount(), static_cast<size_t>(manager.ProviderCount()));
  DefinitionRef<EnvironmentDefinition> again = manager.LookupAs<EnvironmentDefinition>(76, 0, &status);
  ASSERT_TRUE(again);
  EXPECT_TRUE(IsDone(*status));
  EXPECT_NE(again->Provider(), old);
  EXPECT_EQ(static_cast<DefinitionProvider*>(manager.MessageTemplates()), manager.Provider(27));
  EXPECT_NE(static_cast<DefinitionProvider*>(manager.MessageTemplates()), oldTemplates);
  EXPECT_EQ(again->word12, held->word12);
  EXPECT_EQ(manager.ProgressDone(), manager.ProgressTotal());
  // A content-flag change clears the kinds that read it and nothing else.
  manager.SetContentFlag(false);
  EXPECT_FALSE(manager.ContentFlag());
  held.Reset();
}

// Resets over and over: a retired set whose definitions nobody holds goes at
// once, so the retired providers do not pile up; one held across a reset
// stays (its definition still reaches its provider) until it is let go.
TEST_F(DefinitionManagerRun, RetiredProvidersGoOnceNoDefinitionOfThemIsHeld) {
  DefinitionManager manager(*session->manager);
  std::vector<uint32_t> states;
  const AssetStatus* status = nullptr;
  for (int cycle = 0; cycle < 3; ++cycle) {
    ASSERT_TRUE(RunToReady(manager, states));
    ASSERT_TRUE(manager.LookupAs<EnvironmentDefinition>(76, 0, &status)) << cycle;
    ASSERT_NE(manager.Provider(83), nullptr);
    ASSERT_TRUE(manager.Lookup(83, 0, &status)) << "a preloaded kind: its table holds every definition";
    manager.Reset();
    EXPECT_EQ(manager.RetiredProviderCount(), 0u) << cycle;
  }
  ASSERT_TRUE(RunToReady(manager, states));
  const size_t providers = static_cast<size_t>(manager.ProviderCount());
  DefinitionRef<EnvironmentDefinition> held = manager.LookupAs<EnvironmentDefinition>(76, 0, &status);
  ASSERT_TRUE(held);
  manager.Reset();
  manager.Update();
  EXPECT_EQ(manager.RetiredProviderCount(), providers);
  EXPECT_EQ(held->Provider()->Key().index, 76u);
  held.Reset();
  manager.Update();
  EXPECT_EQ(manager.RetiredProviderCount(), 0u);
}

// A holder's cached definition: empty (and asked again) until the manager is
// ready, then found and kept without asking the manager again.
TEST_F(DefinitionManagerRun, CachedDefinitionIsLookedUpOnceTheManagerIsReady) {
  DefinitionManager manager(*session->manager);
  CachedDefinition<EnvironmentDefinition, 76> cached;
  cached.SetId(0);
  CachedDefinition<EnvironmentDefinition, 76> unknown;
  unknown.SetId(1 << 30);
  EXPECT_EQ(manager.State(), 0u);
  for (int i = 0; i < 2; ++i) {
    const DefinitionRef<EnvironmentDefinition>* answer = cached.Get(&manager);
    ASSERT_NE(answer, nullptr);
    EXPECT_FALSE(*answer) << "nothing before the manager is ready, call " << i;
  }
  EXPECT_FALSE(*cached.Get(nullptr));
  // Part of the way: the kind may have its provider, but the manager is not ready.
  ASSERT_TRUE(session->RunUntil([&] { return manager.State() >= 1; }, [&] { manager.Update(); }));
  if (manager.State() != 4) { EXPECT_FALSE(*cached.Get(&manager)); }
  std::vector<uint32_t> states;
  ASSERT_TRUE(RunToReady(manager, states));
  const DefinitionRef<EnvironmentDefinition>& found = *cached.Get(&manager);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Id(), 0);
  EXPECT_EQ(&found, &cached.definition);
  EXPECT_FALSE(*unknown.Get(&manager));
  // Kept: a manager that is not ready any more still gives the cached one.
  EnvironmentDefinition* kept = found.get();
  manager.Reset();
  EXPECT_EQ(cached.Get(&manager)->get(), kept);
  // Another id drops it; the new id waits for the manager again.
  cached.SetId(1);
  EXPECT_FALSE(*cached.Get(&manager));
}

// Kinds that reach other kinds while decoding or answering: bit fields find
// their variable, tasks test thresholds through the manager, animations link
// their flag sets.
TEST_F(DefinitionManagerRun, LinkedKindsResolveThroughTheManager) {
  DefinitionManager manager(*session->manager);
  std::vector<uint32_t> states;
  ASSERT_TRUE(RunToReady(manager, states));
  const Json::Value& want = expected()["linked_kinds"];

  const AssetStatus* status = nullptr;
  EXPECT_EQ(manager.GetVarBitProvider(), manager.Provider(69));
  EXPECT_NE(manager.GetDomain0Provider(), nullptr);
  DefinitionRef<VarBitDefinition> bits = manager.LookupAs<VarBitDefinition>(69, 0, &status);
  ASSERT_TRUE(bits);
  ASSERT_TRUE(bits->variable);
  EXPECT_EQ(bits->variable->Id(), want["varbit"]["variable"].asInt());
  EXPECT_EQ(bits->variable->domain, FindVariableDomainType(0));
  EXPECT_EQ(bits->lowBit, want["varbit"]["low"].asInt());
  EXPECT_EQ(bits->highBit, want["varbit"]["high"].asInt());
  EXPECT_EQ(manager.FindVariable(FindVariableDomainType(2), 9), DefinitionRef<VariableDefinition>())
      << "domain 2's kind has no variable 9";

  DefinitionRef<TaskDefinition> byVariables = manager.LookupKind35(0);
  DefinitionRef<TaskDefinition> byBits = manager.LookupKind35(1);
  ASSERT_TRUE(byVariables);
  ASSERT_TRUE(byBits);
  ASSERT_EQ(byVariables->variableThresholds.size(), want["task_variable_thresholds"].size());
  DomainVariableStore store;
  store.Set(9, 1);
  store.Set(7, 3);
  EXPECT_TRUE(byVariables->IsComplete(store)) << "variable 9 reaches its threshold 1";
  store.Set(9, 0);
  EXPECT_FALSE(byVariables->IsComplete(store));
  store.Set(7, 10);
  EXPECT_TRUE(byVariables->IsComplete(store));
  store.Set(9, 0x20);  // bits 4-5 hold 2
  EXPECT_TRUE(byBits->IsComplete(store));
  store.Set(9, 0x10);  // bits 4-5 hold 1
  EXPECT_FALSE(byBits->IsComplete(store));
  DefinitionRef<TaskDefinition> none = manager.LookupKind35(5);
  EXPECT_FALSE(none);

  for (const std::string& id : want["animation_modes"].getMemberNames()) {
    DefinitionRef<AnimationDefinition> animation = manager.LookupKind12(std::stoi(id));
    ASSERT_TRUE(animation) << id;
    EXPECT_EQ(animation->mode9, want["animation_modes"][id].asInt()) << id;
    EXPECT_EQ(animation->mode10, want["animation_modes"][id].asInt()) << id;
    EXPECT_EQ(static_cast<bool>(animation->flagSet), want["animation_modes"][id].asInt() == 2) << id;
  }
}

// The archives arrive in a scripted order (everything about archive 25 after
// archive 24, everything about archive 2 after archive 20): the manager still
// walks its states to 4 and the client leaves its first state.
TEST(DefinitionManagerOrder, ArchivesReleasedInAScriptedOrder) {
  ASSERT_FALSE(ManagerCache().dir.empty()) << "tools/defgen failed";
  test::UpdateServer server;
  ASSERT_TRUE(server.Start(ManagerCache().dir, {"--order", "24:25", "--order", "20:2"}));
  auto session = std::make_unique<test::DefinitionSession>(server, "", true);
  DefinitionManager manager(*session->manager);
  std::vector<uint32_t> states;
  ASSERT_TRUE(session->RunUntil([&] { return manager.State() == 4 && manager.LoadingListSize() == 0; },
                                [&] {
                                  manager.Update();
                                  if (states.empty() || states.back() != manager.State()) states.push_back(manager.State());
                                }));
  EXPECT_EQ(states, (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(manager.ProgressDone(), manager.ProgressTotal());
  EXPECT_TRUE(manager.Lookup(76, 0));
  EXPECT_TRUE(session->RunUntil([&] { return bool(manager.Lookup(27, 32768)); }, [&] { manager.Update(); }));

  // The order the server sent them in.
  auto firstAbout = [&](int32_t archive) {
    int32_t position = 0;
    for (const Json::Value& response : server.Events("response")) {
      ++position;
      const int32_t a = response["archive"].asInt();
      if (a == archive || (a == 255 && response["group"].asInt() == archive)) return position;
    }
    return -1;
  };
  ASSERT_GT(firstAbout(24), 0);
  ASSERT_GT(firstAbout(20), 0);
  EXPECT_GT(firstAbout(25), firstAbout(24));
  EXPECT_GT(firstAbout(2), firstAbout(20));
  session.reset();
}

// A cache whose master index lacks archives the manager waits for (the
// definitions-only cache has none of the fonts, settings or other required
// archives): the manager names them instead of waiting without a word.
TEST(DefinitionManagerMissing, ArchivesTheMasterIndexLacksAreNamed) {
  ASSERT_FALSE(test::DefinitionsCache().dir.empty()) << "tools/defgen failed";
  test::UpdateServer server;
  ASSERT_TRUE(server.Start(test::DefinitionsCache().dir));
  test::DefinitionSession session(server, "", true);
  DefinitionManager manager(*session.manager);
  EXPECT_TRUE(manager.MissingArchives().empty()) << "nothing is known before the master index";
  std::vector<uint32_t> missing;
  ASSERT_TRUE(session.RunUntil([&] { return !(missing = manager.MissingArchives()).empty(); },
                               [&] { manager.Update(); }));
  for (uint32_t archive : missing) {
    EXPECT_FALSE(session.manager->ArchiveListed(static_cast<int32_t>(archive))) << archive;
  }
  EXPECT_NE(std::find(missing.begin(), missing.end(), 13u), missing.end()) << "the font archive";
  for (int i = 0; i < 50; ++i) manager.Update();
  EXPECT_NE(manager.State(), 4u);
  EXPECT_FALSE(session.manager->ArchiveListed(13));
  EXPECT_TRUE(session.manager->ArchiveListed(2));
}

}  // namespace
}  // namespace hlx
