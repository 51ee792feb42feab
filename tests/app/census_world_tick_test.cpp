// The census of the game tick's world: the tick's world slot is the client's
// own ClientTickWorld, its entity step runs the world's objects every tick,
// and a target area set on it loads around its point until the world
// reports it complete; the local player's look is a model composed from its
// parts.
#include "script/vm/ScriptState.h"
#include "app/init/models/AppearanceModelWiring.h"
#include "app/init/ClientInit.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/renderer/LoadingOverlayWiring.h"
#include "app/tick/LoadingOverlay.h"
#include "app/init/world/WorldTickWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/world/WorldWiring.h"
#include "renderer/core/SceneRenderer.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

TEST_F(HostCensus, WorldTickIsTheClientsOwnAndRunsTheWorldsObjects) {
  ASSERT_NE(Inside(App()).subsystems.world, nullptr);
  auto* world = Inside(App()).subsystems.world.get();
  ASSERT_NE(world, nullptr) << "the tick's world is the client's";
  ASSERT_NE(Members().entities, nullptr);
  const int32_t before = Members().entities->lastTick;
  ASSERT_TRUE(Client().RunUntil([&] { return Members().entities->lastTick > before; }, 30))
      << "the world's objects step with the game tick";
  EXPECT_FALSE(world->PreparingTargetArea());

  // A target area around the local player's tile: prepared by the tick until complete.
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  const int32_t local = Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex;
  const SharedRef<PlayerActor> player = Members().entities->players.Find(local);
  ASSERT_TRUE(player);
  const int32_t x = static_cast<int32_t>(player->tickPosition[0]) / 512;
  const int32_t y = static_cast<int32_t>(player->tickPosition[2]) / 512;
  world->SetTargetArea(0, x, y);
  EXPECT_TRUE(world->PreparingTargetArea());
  ASSERT_TRUE(Client().RunUntil([&] { return !world->Target().pending; }, 120));
  EXPECT_GE(world->Target().progress, 100);
  EXPECT_EQ(world->Target().level, -1);
  EXPECT_FALSE(world->PreparingTargetArea());
}

// The look's model comes from the whole-body appearance's model cache; the
// script operation that sets one of its colour choices draws it anew as a
// look of its own, and setting the value back takes the first model from
// the cache.
TEST_F(HostCensus, LocalPlayersLookIsComposedFromItsParts) {
  const int32_t local = Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex;
  const SharedRef<PlayerActor> player = Members().entities->players.Find(local);
  ASSERT_TRUE(player);
  ASSERT_TRUE(Client().RunUntil([&] { return static_cast<bool>(player->model.model); }, 60));
  EXPECT_FALSE(player->model.model->modelIds.empty()) << "built from the look's part files";
  const SharedRef<RenderModel> first = player->model.model;
  // The player draws an instance of its own of the look's model.
  const RenderModel* firstLook = first->instanceOf.get();
  ASSERT_NE(firstLook, nullptr) << "the player draws the look's own model object";

  ASSERT_TRUE(Members().entities->appearances);
  ClientAppearanceModels* appearances = Members().entities->appearances();
  ASSERT_NE(appearances, nullptr);
  const AppearanceComponent* whole = appearances->Appearance(AppearanceSelection{});
  ASSERT_NE(whole, nullptr) << "the players' appearance";
  EXPECT_EQ(whole->slots, ClientAppearanceModels::SlotsOf(player->updates.look, AppearanceSelection{}));
  const size_t looks = whole->primaryCache.Used();
  EXPECT_GE(looks, 1u);

  const ScriptOperation setColour =
      Members().opcodeTable.Get(static_cast<uint16_t>(ScriptOp::SetLocalPlayerAppearanceByteA));
  ASSERT_NE(setColour, nullptr);
  const uint8_t original = player->updates.look.colours[0][0];
  const auto SetColour = [&](int32_t value) {
    ScriptState state;
    state.PushInt(0);
    state.PushInt(value);
    EXPECT_EQ(setColour(Members().scriptContext, state), ScriptStatus::Continue);
  };
  const int32_t refreshes = player->updates.modelRefreshes;
  SetColour(original);
  EXPECT_EQ(player->updates.modelRefreshes, refreshes) << "an equal value changes nothing";
  EXPECT_EQ(player->model.model.get(), first.get());

  SetColour((original + 1) & 0xFF);
  ASSERT_TRUE(Client().RunUntil([&] { return player->model.model && player->model.model.get() != first.get(); }, 60))
      << "the changed look is built anew";
  EXPECT_EQ(player->model.model->modelIds, first->modelIds);
  EXPECT_EQ(whole->primaryCache.Used(), std::min<size_t>(looks + 1, AppearanceModelCache::kEntries));

  SetColour(original);
  ASSERT_TRUE(Client().RunUntil(
      [&] { return player->model.model && player->model.model->instanceOf.get() == firstLook; }, 60))
      << "the first look again comes from the cache";
}

// A rebuilt map, as the region packets report it, is prepared by the tick,
// and the loading overlay shows the world's preloading while it runs.
TEST_F(HostCensus, ARebuiltMapIsPreparedWithTheWorldPreloadingMessage) {
  auto* world = Inside(App()).subsystems.world.get();
  ASSERT_NE(world, nullptr);
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  ASSERT_TRUE(Client().RunUntil([&] { return !world->Target().pending; }, 120)) << "the boot's own area is done";
  LoadingOverlay* overlay = ClientLoadingOverlay(App());
  ASSERT_NE(overlay, nullptr);
  const LoadingOverlayParts loading{Inside(App()).clientMembers, Inside(App()).rendering, Inside(App()).subsystems,
                                    Inside(App()).clientState, Inside(App()).interfaceTree};
  const EntityWorld& packets = Inside(App()).gameProtocol.protocolClient->entities;

  // The target starts at the map's middle; the tick's first step moves it to
  // the local player (HostCensusWorld proves it follows the player).
  Members().entities->packetHost.MapAreaChanged(packets.mapBaseX, packets.mapBaseY, packets.mapSizeCode, true);
  EXPECT_TRUE(world->PreparingTargetArea());
  EXPECT_EQ(world->Target().level, 0);
  EXPECT_EQ(world->Target().x, packets.mapBaseX + packets.mapSizeTiles / 2) << "the rebuilt map's middle";
  EXPECT_EQ(world->Target().y, packets.mapBaseY + packets.mapSizeTiles / 2);
  UpdateLoadingMessages(loading);
  EXPECT_EQ(overlay->MessageCode(), LoadingOverlay::kCodeWorld);
  EXPECT_EQ(overlay->Message().rfind("Pre-loading world... ", 0), 0u) << overlay->Message();
  EXPECT_TRUE(overlay->worldMessageShown);

  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  const int32_t reads = renderer->programCache.PreloadReadsAnswered();
  ASSERT_TRUE(Client().RunUntil([&] { return !world->Target().pending; }, 120));
  UpdateLoadingMessages(loading);
  EXPECT_NE(overlay->MessageCode(), LoadingOverlay::kCodeWorld) << "the message goes with the preparation";
  EXPECT_FALSE(overlay->worldMessageShown);
  // The loading period's end saves the program list and reads it back.
  ASSERT_TRUE(Client().RunUntil([&] { return renderer->programCache.PreloadReadsAnswered() > reads; }, 30));
  EXPECT_EQ(renderer->programCache.PreloadReadsAnswered(), reads + 1);
  EXPECT_TRUE(renderer->programCache.PreloadLoaded()) << "the list just written is this build's";

  // An area that only moves (no rebuild) prepares nothing.
  Members().entities->packetHost.MapAreaChanged(packets.mapBaseX, packets.mapBaseY, packets.mapSizeCode, false);
  EXPECT_FALSE(world->PreparingTargetArea());
}

}  // namespace
}  // namespace hlx
