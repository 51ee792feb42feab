// Player appearances as the client's interface model components get them,
// over one test-world cache (tools/defgen --manager with the models of
// tools/defgen/modelgen.py in archive 47, body kits in group 3 of the
// definitions archive and a worn item): the parts of a look, its model
// built on the real asset workers from every part, a part model of selected
// body slots, and the model component's kinds 3, 5 and 7 reading the
// players' table (hash check, model keys) through the client's sources.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include "app/init/models/AppearanceModelWiring.h"
#include "app/init/models/CharacterModelWiring.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/models/ModelSpriteRuntime.h"
#include "app/init/models/PlayerModelWiring.h"
#include "app/init/world/WorldLocationWiring.h"
#include "assets/pool/AssetWorkerPool.h"
#include "definitions/DefinitionManager.h"
#include "interface/ComponentClasses.h"
#include "protocol/EntityBlocks.h"
#include "render/gl/RenderContext.h"
#include "scene/actors/Actor.h"
#include "tests/definitions/DefinitionsFixture.h"
#include "tests/core/ThreadAllocationWatch.h"
#include "tests/render/GlTestSupport.h"

namespace hlx {
namespace {

// Body kits 5 (model 1) and 6 (model 2, one recolour) and item 50 worn with
// body model 3 join the manager's archives; kit 7 names no model; kit 8 shows
// model 1 again with its colour 0x2A5F replaced by 0x1234.
constexpr const char* kAppearanceCacheScript = R"PY(

put(2, 3, {5: bytes([2, 1]) + smart32(1) + b"\x00",
           6: bytes([2, 1]) + smart32(2) + bytes([40, 1]) + struct.pack(">HH", 100, 200) + b"\x00",
           7: bytes([2, 0, 0]),
           8: bytes([2, 1]) + smart32(1) + bytes([40, 1]) + struct.pack(">HH", 0x2A5F, 0x1234) + b"\x00"})
put(19, 0, {50: worldkinds.stream("item", [fixed(23, smart32(3)), fixed(2, text("Hat"))])[0]})
)PY";

std::string MakeAppearanceCache(const std::string& root) {
  return test::MakeWorldCacheWithFiles(root, "appearance", kAppearanceCacheScript);
}

// An appearance record as the game protocol sends it: flags 0, value 0,
// twelve body slots (a body slot value below 2048 is a kit + 256, from 2048
// an item + 2048, 0 an empty slot), no customisation, twenty colour bytes,
// animation set 16, the name, values 3 and 4, no sounds.
std::vector<uint8_t> AppearanceRecord(const std::vector<uint16_t>& slots) {
  std::vector<uint8_t> r = {0, 0};
  for (size_t i = 0; i < 12; ++i) {
    const uint16_t v = i < slots.size() ? slots[i] : 0;
    if (v == 0) {
      r.push_back(0);
    } else {
      r.push_back(static_cast<uint8_t>(v >> 8));
      r.push_back(static_cast<uint8_t>(v & 0xFF));
    }
  }
  r.insert(r.end(), {0, 0});
  r.insert(r.end(), 20, 0);
  r.insert(r.end(), {0, 16, 'B', 'o', 'b', 0, 3, 4, 0xFF, 0});
  return r;
}

class AppearanceModelWiringTest : public test::GlTest {
 protected:
  // The appearance test world served by a local update server, a definition
  // session over it, and the main context made current.
  void StartWorld() {
    const std::string dir = MakeAppearanceCache(root_.Path());
    ASSERT_FALSE(dir.empty()) << "the test-world cache could not be written";
    ASSERT_TRUE(server_.Start(dir));
    session = std::make_unique<test::DefinitionSession>(server_, "", true);
    ReadyMainContext();
  }
  void TearDown() override {
    session.reset();
    test::GlTest::TearDown();
  }

  std::unique_ptr<test::DefinitionSession> session;

 private:
  test::ScratchFolder root_;
  test::UpdateServer server_;
};

// The client's appearance models (and the character models they build
// with) bound to the session's definitions, its cache and two real asset
// workers, once the main context is ready.
struct BoundAppearances {
  explicit BoundAppearances(test::DefinitionSession& session)
      : definitions(*session.manager),
        cache(*session.manager),
        pool(&cache, nullptr, 2),
        modelArchive(session.manager->Archive(kWorldModelArchiveId)),
        appearances(&characters) {
    characters.Bind(&definitions, &cache, modelArchive, &pool);
    appearances.Bind(&definitions, &cache, modelArchive, &pool);
  }
  // Runs the definitions and the workers until `done` answers true.
  bool RunUntil(test::DefinitionSession& session, const std::function<bool()>& done) {
    return session.RunUntil(done, [&] {
      definitions.Update();
      pool.Update();
    });
  }

  // A player of the world wearing `slots` (as AppearanceRecord takes
  // them); empty when its look does not decode.
  SharedRef<PlayerActor> PlayerWearing(int32_t index, const std::vector<uint16_t>& slots) {
    SharedRef<PlayerActor> player = PlayerActor::Create(entities.world, index);
    if (!player || !ApplyAppearanceBytes(*player, AppearanceRecord(slots), nullptr)) return {};
    return player;
  }

  DefinitionManager definitions;
  ArchiveSet cache;
  AssetWorkerPool pool;
  const ArchiveInfo* modelArchive;
  ClientCharacterModels characters;
  ClientAppearanceModels appearances;
  ClientEntities entities;
};

TEST_F(AppearanceModelWiringTest, LooksArePartsBuiltIntoOneModelAndShownByModelComponents) {
  ASSERT_NO_FATAL_FAILURE(StartWorld());
  {
    DefinitionManager definitions(*session->manager);
    ArchiveSet cache(*session->manager);
    AssetWorkerPool pool(&cache, nullptr, 2);
    const ArchiveInfo* modelArchive = session->manager->Archive(kWorldModelArchiveId);
    ASSERT_NE(modelArchive, nullptr);
    const auto Until = [&](const std::function<bool()>& done) {
      return session->RunUntil(done, [&] {
        definitions.Update();
        pool.Update();
      });
    };

    // Slot 0 kit 5, slot 1 item 50, slot 2 kit 6, slot 3 kit 7 (no models).
    const std::vector<uint8_t> bytes = AppearanceRecord({256 + 5, 2048 + 50, 256 + 6, 256 + 7});
    ClientEntities entities;
    SharedRef<PlayerActor> other = PlayerActor::Create(entities.world, 17);
    SharedRef<PlayerActor> self = PlayerActor::Create(entities.world, 3);
    ASSERT_TRUE(other && self);
    ASSERT_TRUE(ApplyAppearanceBytes(*other, bytes, nullptr));
    entities.players.EnsureRecord(17)->actor = other;
    entities.players.EnsureRecord(3)->actor = self;  // no appearance yet
    const PlayerLook& look = other->updates.look;
    ASSERT_EQ(look.kitIds[0], 5);
    ASSERT_EQ(look.itemIds[1], 50);

    ClientCharacterModels characters;
    ClientAppearanceModels appearances(&characters);
    SharedRef<RenderModel> model;
    int32_t serial = -1;
    EXPECT_EQ(&appearances.Model(look, AppearanceSelection{}, model, serial), &kAssetPending)
        << "nothing bound yet";
    characters.Bind(&definitions, &cache, modelArchive, &pool);
    appearances.Bind(&definitions, &cache, modelArchive, &pool);

    // The full model: every part's files built into one model on the workers.
    ASSERT_TRUE(Until([&] { return IsDone(appearances.Model(look, AppearanceSelection{}, model, serial)); }));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->buildStage, 4);
    EXPECT_EQ(model->modelIds, std::vector<uint32_t>({1, 3, 2}));
    EXPECT_FALSE(model->meshes.empty());
    EXPECT_NE(serial, -1);
    SharedRef<RenderModel> again;
    int32_t againSerial = -1;
    ASSERT_TRUE(IsDone(appearances.Model(look, AppearanceSelection{}, again, againSerial)));
    EXPECT_EQ(again.get(), model.get()) << "one build per look";
    EXPECT_EQ(againSerial, serial);
    // A part model of the selected body slot alone is an appearance of its own.
    const int32_t selectors[3] = {-1, 2, 99};
    const AppearanceSelection slot2 = AppearanceSelection::OfSelectors(selectors, 3, 12);
    SharedRef<RenderModel> partModel;
    int32_t partSerial = -1;
    ASSERT_TRUE(Until([&] { return IsDone(appearances.Model(look, slot2, partModel, partSerial)); }));
    EXPECT_EQ(partModel->modelIds, std::vector<uint32_t>({2}));
    EXPECT_NE(partSerial, serial);
    ASSERT_TRUE(IsDone(appearances.Model(look, AppearanceSelection{}, again, againSerial)));
    EXPECT_EQ(again.get(), model.get()) << "the part model left the full one alone";
    const AppearanceComponent* whole = appearances.Appearance(AppearanceSelection{});
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->primaryCache.Used(), 1u);

    // The world's players in view take the model of their look, each an
    // instance of its own over the look's geometry; one without an
    // appearance keeps none, and a look still building keeps the old model.
    const auto instanceOf = [](const PlayerActor& player) {
      return player.model.model ? player.model.model->instanceOf.get() : nullptr;
    };
    entities.players.inView = {17, 3};
    ClientPlayerModels playerModels;
    playerModels.Update(entities.players, &appearances);
    EXPECT_EQ(instanceOf(*other), model.get());
    EXPECT_FALSE(self->model.model);
    // Another player with an equal appearance (its own bytes and records)
    // shares the look: no second build, an instance of the same model.
    SharedRef<PlayerActor> twin = PlayerActor::Create(entities.world, 21);
    ASSERT_TRUE(twin);
    ASSERT_TRUE(ApplyAppearanceBytes(*twin, bytes, nullptr));
    entities.players.EnsureRecord(21)->actor = twin;
    entities.players.inView = {17, 3, 21};
    playerModels.Update(entities.players, &appearances);
    EXPECT_EQ(instanceOf(*twin), model.get());
    EXPECT_NE(twin->model.model.get(), other->model.model.get()) << "each player draws an instance of its own";
    EXPECT_EQ(whole->primaryCache.Used(), 1u) << "one cache entry for both players";
    entities.players.inView = {17, 3};
    entities.players.RemoveRecord(21);
    const std::vector<uint8_t> changedBytes = AppearanceRecord({256 + 6});
    ASSERT_TRUE(ApplyAppearanceBytes(*other, changedBytes, nullptr));
    playerModels.Update(entities.players, &appearances);
    EXPECT_EQ(instanceOf(*other), model.get()) << "the old look shows while the new one builds";
    const float carried[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    std::copy(std::begin(carried), std::end(carried), std::begin(other->model.model->carryOver.vector));
    other->model.model->carryOver.value = 5.0f;
    ASSERT_TRUE(Until([&] {
      playerModels.Update(entities.players, &appearances);
      return instanceOf(*other) != model.get();
    }));
    ASSERT_TRUE(other->model.model);
    EXPECT_EQ(other->model.model->modelIds, std::vector<uint32_t>({2}));
    EXPECT_EQ(whole->primaryCache.Used(), 2u) << "the changed look was built anew";
    // The new look took over the old model's carry-over state.
    EXPECT_TRUE(std::equal(std::begin(carried), std::end(carried), std::begin(other->model.model->carryOver.vector)));
    EXPECT_EQ(other->model.model->carryOver.value, 5.0f);
    EXPECT_FALSE(other->model.model->derived);
    EXPECT_FALSE(other->model.request);
    ASSERT_TRUE(ApplyAppearanceBytes(*other, bytes, nullptr));  // back to the first look

    // A look naming a kit that is not there waits.
    const std::vector<uint8_t> unknownBytes = AppearanceRecord({256 + 999});
    PlayerLook unknown = look;
    unknown.kitIds.assign(12, -1);
    unknown.itemIds.assign(12, -1);
    unknown.kitIds[0] = 999;
    for (int i = 0; i < 50; ++i) {
      ASSERT_TRUE(IsPending(appearances.Model(unknown, AppearanceSelection{}, again, againSerial)));
      definitions.Update();
      pool.Update();
    }

    // The model component through the client's sources.
    CacheManager* noFiles = nullptr;  // kind 1 is not asked here
    ClientModelSources sources(noFiles, nullptr, &characters, &appearances);
    sources.players = &entities.players;
    sources.localPlayerIndex = 3;
    ModelComponentServices services;
    services.sources = &sources;
    EXPECT_FALSE(sources.FindEntity(-1).exists) << "the local player has no appearance yet";
    EXPECT_FALSE(sources.FindEntity(18).exists);
    EXPECT_FALSE(sources.FindEntity(-5).exists);
    const ModelComponentEntity entity = sources.FindEntity(17);
    ASSERT_TRUE(entity.exists);
    EXPECT_FALSE(entity.localPlayer);
    EXPECT_EQ(entity.appearance, bytes);
    EXPECT_EQ(entity.baseSerial, serial);

    // Kind 3 of player 17 with its hash: the full model; its key the serial.
    ModelComponent component(nullptr, 0);
    component.modelKind = 3;
    component.modelId = 17;
    component.sourceParameter = ModelAppearanceHash(bytes);
    ASSERT_TRUE(component.UpdateModel(services));
    EXPECT_EQ(component.modelKey, serial);
    ASSERT_TRUE(component.drawnModel);
    EXPECT_EQ(component.drawnSource->modelIds, std::vector<uint32_t>({1, 3, 2}));
    // Another look of player 17 than the component was made for: nothing at all is drawn.
    component.sourceParameter = ModelAppearanceHash(bytes) + 1;
    EXPECT_FALSE(component.UpdateModel(services)) << "not even the old model";
    component.sourceParameter = ModelAppearanceHash(bytes);

    // Kind 7: the parts of the body slots its selectors name; key serial | parameter << 16.
    ModelComponent part(nullptr, 0);
    part.modelKind = 7;
    part.modelId = 17;
    part.sourceParameter = ModelAppearanceHash(bytes);
    ASSERT_TRUE(part.UpdateModel(services));
    EXPECT_EQ(part.modelKey, static_cast<int32_t>(static_cast<uint32_t>(serial) |
                                                  static_cast<uint32_t>(part.sourceParameter) << 16));
    ASSERT_TRUE(Until([&] {
      part.UpdateModel(services);
      return part.drawnModel && !part.modelDirty;
    }));
    // Selectors 17 >> 16, 17 & 0xffff and the hash: only body slot 0 is a slot of the look.
    EXPECT_EQ(part.drawnSource->modelIds, std::vector<uint32_t>({1}));

    // Kind 5 of the local player (-1) once it has an appearance: shown
    // whatever its hash, rebuilt by a newer appearance.
    ASSERT_TRUE(ApplyAppearanceBytes(*self, AppearanceRecord({256 + 6}), nullptr));
    ModelComponent posed(nullptr, 0);
    posed.modelKind = 5;
    posed.modelId = -1;
    posed.sourceParameter = 12345;
    ASSERT_TRUE(Until([&] {
      posed.UpdateModel(services);
      return posed.drawnModel && !posed.modelDirty;
    }));
    EXPECT_EQ(posed.drawnSource->modelIds, std::vector<uint32_t>({2}));
    const int32_t firstKey = posed.modelKey;
    ASSERT_TRUE(ApplyAppearanceBytes(*self, AppearanceRecord({256 + 5, 256 + 6}), nullptr));
    ASSERT_TRUE(Until([&] {
      posed.UpdateModel(services);
      return posed.drawnModel && !posed.modelDirty && posed.modelKey != firstKey;
    }));
    EXPECT_EQ(posed.drawnSource->modelIds, std::vector<uint32_t>({1, 2}));
  }
}

// A look of two parts built from the same model file: each part takes only
// its own recipe edits (kit 8 recolours its copy, kit 5 keeps its colours),
// composed into one model on the real asset workers.
TEST_F(AppearanceModelWiringTest, EveryPartOfALookTakesItsOwnRecipeEdits) {
  ASSERT_NO_FATAL_FAILURE(StartWorld());
  {
    BoundAppearances bound(*session);
    ASSERT_NE(bound.modelArchive, nullptr);
    ClientAppearanceModels& appearances = bound.appearances;

    SharedRef<PlayerActor> player = bound.PlayerWearing(21, {256 + 5, 256 + 8});
    ASSERT_TRUE(player);
    SharedRef<RenderModel> model;
    int32_t serial = -1;
    ASSERT_TRUE(bound.RunUntil(
        *session, [&] { return IsDone(appearances.Model(player->updates.look, AppearanceSelection{}, model, serial)); }));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->modelIds, std::vector<uint32_t>({1, 1}));
    size_t kept = 0, replaced = 0, other = 0;
    for (const MeshHandle& mesh : model->meshes) {
      for (uint16_t c : mesh->geometry->faceColours) {
        (c == 0x2A5F ? kept : c == 0x1234 ? replaced : other)++;
      }
    }
    EXPECT_EQ(kept, 12u) << "kit 5's cube keeps its colour";
    EXPECT_EQ(replaced, 12u) << "kit 8's cube takes its recolour";
    EXPECT_EQ(other, 0u);
  }
}

// A look the component's cache let go of is composed again when its player
// comes back, and a look whose build cannot start yet is composed again
// every frame until it can: the composition and the build's file list are
// put together in lists kept from look to look, so that asking again takes
// nothing from the heap before the build itself.
TEST_F(AppearanceModelWiringTest, ALookComposedAgainTakesNothingFromTheHeapBeforeItsBuild) {
  ASSERT_NO_FATAL_FAILURE(StartWorld());
  {
    BoundAppearances bound(*session);
    ASSERT_NE(bound.modelArchive, nullptr);
    ClientAppearanceModels& appearances = bound.appearances;
    SharedRef<PlayerActor> player = bound.PlayerWearing(21, {256 + 5, 2048 + 50, 256 + 6});
    ASSERT_TRUE(player);
    SharedRef<RenderModel> model;
    int32_t serial = -1;
    const auto ask = [&]() -> const AssetStatus& {
      return appearances.Model(player->updates.look, AppearanceSelection{}, model, serial);
    };
    ASSERT_TRUE(bound.RunUntil(*session, [&] { return IsDone(ask()); }));
    const std::vector<uint32_t> files = model->modelIds;
    EXPECT_EQ(files, std::vector<uint32_t>({1, 3, 2}));
    // Every look built so far goes; the builds wait.
    appearances.ClearModels();
    appearances.buildAllowed = false;
    EXPECT_TRUE(IsPending(ask())) << "composed, its build not started";
    const bool counted = test::ThreadAllocationWatch::Supported();
    test::ThreadAllocationWatch watch;
    if (counted) watch.Start();
    const AssetStatus& again = ask();
    const uint64_t allocations = counted ? watch.Stop() : 0;
    EXPECT_TRUE(IsPending(again));
    EXPECT_EQ(allocations, 0u) << "heap allocations of a look composed again";
    appearances.buildAllowed = true;
    model.Reset();
    ASSERT_TRUE(bound.RunUntil(*session, [&] { return IsDone(ask()); }));
    EXPECT_EQ(model->modelIds, files) << "built again from the same parts";
  }
}

// A look built again once its build has ended starts the new build in the
// lists the finished builds left: the files are fetched into their room,
// the parts' replacement pairs copied into theirs, and the model is named
// after the files by its worker.
TEST_F(AppearanceModelWiringTest, ALookBuiltAgainStartsItsBuildWithoutTheHeap) {
  ASSERT_NO_FATAL_FAILURE(StartWorld());
  {
    BoundAppearances bound(*session);
    ASSERT_NE(bound.modelArchive, nullptr);
    ClientAppearanceModels& appearances = bound.appearances;
    // Kit 5, the hat and kit 6, whose model takes a recolour: the recipe's pair lists too.
    SharedRef<PlayerActor> player = bound.PlayerWearing(21, {256 + 5, 2048 + 50, 256 + 6});
    ASSERT_TRUE(player);
    SharedRef<RenderModel> model;
    int32_t serial = -1;
    const auto ask = [&]() -> const AssetStatus& {
      return appearances.Model(player->updates.look, AppearanceSelection{}, model, serial);
    };
    const bool counted = test::ThreadAllocationWatch::Supported();
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      appearances.ClearModels();
      model.Reset();
      test::ThreadAllocationWatch watch;
      if (counted) watch.Start();
      const AssetStatus& started = ask();
      const uint64_t allocations = counted ? watch.Stop() : 0;
      EXPECT_FALSE(IsFailed(started));
      // The first build finds no finished build's lists; the later ones do.
      if (round > 0) {
        EXPECT_EQ(allocations, 0u) << "heap allocations of a build started again";
      }
      ASSERT_TRUE(bound.RunUntil(*session, [&] { return IsDone(ask()); }));
      EXPECT_EQ(model->modelIds, std::vector<uint32_t>({1, 3, 2}));
      EXPECT_FALSE(model->meshes.empty());
      EXPECT_EQ(model->buildStage, 4);
    }
  }
}

}  // namespace
}  // namespace hlx
