// The client init's construction order as a booted client holds it: every
// object made or pointed at, its observers in order and their reactions,
// the object-cache store's preload list, the two script operations the
// init's objects serve here (the loading box and the GPU benchmark start),
// and the init's world as the game tick and the settings reach it.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/ClientApplication.h"
#include "app/ClientConsole.h"
#include "app/client/ClientObject.h"
#include "app/boot/BootSubsystems.h"
#include "app/boot/FrameRenderer.h"
#include "app/client/HeldSceneObjects.h"
#include "app/client/StateObservers.h"
#include "app/init/ClientInit.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/InitObservers.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/renderer/LoadingBoxWiring.h"
#include "app/init/renderer/LoadingOverlayWiring.h"
#include "app/init/world/LocationWiring.h"
#include "app/init/renderer/MaterialContextWiring.h"
#include "app/init/definitions/NpcDefinitionWiring.h"
#include "app/init/scripts/ScriptClientStateHosts.h"
#include "app/init/StartupWorkWiring.h"
#include "app/init/world/WorldTickWiring.h"
#include "app/init/world/WorldWiring.h"
#include "app/startup/ExitOperations.h"
#include "app/tick/GpuBenchmark.h"
#include "assets/preload/AssetPreloadList.h"
#include "cache/FileSystemStore.h"
#include "camera/CameraSystem.h"
#include "core/threads/WorkerRegistry.h"
#include "interface/menu/EntityOverlay.h"
#include "model/jobs/ModelReleaseQueue.h"
#include "ops/DefinitionOperations.h"
#include "ops/DefinitionQueryOperations.h"
#include "protocol/LocalPlayer.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"
#include "settings/GraphicsSettings.h"
#include "settings/SettingCallbacks.h"
#include "tests/app/ClientScriptRun.h"
#include "tests/app/ManualClock.h"
#include "tests/protocol/WorldPacketTestSupport.h"
#include "tests/support/FileStoreTestSupport.h"
#include "tests/support/StoreTestSupport.h"
#include "world/update/LocationBlock.h"
#include "world/update/World.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

LauncherParameters InitObjectParameters() {
  ArgumentList list;
  list.texts.push_back("exe");
  // Update servers on ports nothing listens on: the boot runs to its end.
  for (const char* text : {"27", "1", "35", "http://127.0.0.1:1/", "25", "4", "29", "abcde", "41", "9", "42", "9"}) {
    list.texts.push_back(text);
  }
  LauncherParameters parameters;
  ReadLauncherParameters(parameters, list);
  return parameters;
}

class ClientInitObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(0), 0);
    Inside(*app).bootDriver->parameters = InitObjectParameters();
    ASSERT_TRUE(app->StagedBoot());
    ASSERT_TRUE(Inside(*app).clientMembers);
  }
  void TearDown() override {
    WorkerRegistry::Get().StopAll();
    app.reset();
    SDL_Quit();
  }
  ClientMembers& Members() { return *Inside(*app).clientMembers; }
  size_t ObserverIndex(const ClientStateObserver* observer) {
    const std::vector<ClientStateObserver*>& list = Members().observers;
    return static_cast<size_t>(std::find(list.begin(), list.end(), observer) - list.begin());
  }

  test::TempHome home;
  ManualClock clock;
  std::unique_ptr<ClientApplication> app = std::make_unique<ClientApplication>(clock);
};

TEST_F(ClientInitObjectsTest, EveryObjectOfTheConstructionOrderIsMadeOrPointedAt) {
  ClientMembers& m = Members();
  // 1: the input report, made by the init and the first of its observers.
  ASSERT_TRUE(Inside(*app).gameProtocol.inputReport);
  EXPECT_EQ(m.inputRecorder, Inside(*app).gameProtocol.inputReport.get());
  ASSERT_FALSE(m.observers.empty());
  EXPECT_EQ(m.observers.front(), static_cast<ClientStateObserver*>(Inside(*app).gameProtocol.inputReport.get()));
  EXPECT_EQ(m.observers[1], m.clientObject.get());
  EXPECT_EQ(std::count(Inside(*app).clientState.Observers().begin(), Inside(*app).clientState.Observers().end(),
                       static_cast<ClientStateObserver*>(Inside(*app).gameProtocol.inputReport.get())),
            1);
  // 6, 8, 10: the overlays over the interface runtime's menu, its map view.
  auto* interfaces = Inside(*app).subsystems.interfaces.get();
  ASSERT_NE(interfaces, nullptr);
  EXPECT_TRUE(m.entityOverlay);
  EXPECT_EQ(m.miniMenu, &interfaces->Menu().Menu());
  EXPECT_EQ(m.mapViewLink, &interfaces->MapView());
  // 19 to 21: the game state's group slots, chat channel and member group.
  ASSERT_TRUE(Inside(*app).gameProtocol.protocolClient);
  GameState& game = Inside(*app).gameProtocol.protocolClient->gameState;
  EXPECT_EQ(m.groupSlots, &game.groups);
  EXPECT_EQ(m.chatChannel, &game.chatChannel);
  EXPECT_EQ(m.memberGroup, &game.playerGroup);
  // 22, 24, 30, 33, 38 made here; 35 with its store; 39 and 41 pointed at.
  ASSERT_TRUE(m.handlerRegistry && m.slotGrid && m.areaRecord && m.destinationMarker && m.pooledTexts);
  EXPECT_EQ(m.handlerRegistry->state, 3);
  EXPECT_GE(m.handlerRegistry->handlers.capacity(), 256u);
  EXPECT_EQ(m.slotGrid->slots[2][7].id, -1);
  EXPECT_EQ(m.areaRecord->state, 3);
  EXPECT_EQ(m.areaRecord->maxX - m.areaRecord->minX, 256);
  ASSERT_TRUE(m.entities);
  EXPECT_EQ(m.destinationMarker->markers, &m.entities->sceneObjects.destinationMarkers);
  ASSERT_TRUE(m.preloadList);
  EXPECT_TRUE(m.preloadList->entries.empty());
  ASSERT_TRUE(m.objectCacheStore) << "the cache folder is known after the boot";
  EXPECT_EQ(m.objectCacheStore->RequestedName(), "ObjCache");
  EXPECT_EQ(m.tableIndexes, BoundDefinitionOperationHosts().tableIndexes);
  EXPECT_EQ(m.cameraPaths, &m.cameraSystem->pathTracks);
  // The renderer's materials, made with the render device: the model owners
  // build once the material table is there (or the cache has none).
  ASSERT_TRUE(Inside(*app).rendering.materialContext);
  Inside(*app).rendering.materialContext->Tick();
  ApplyClientMaterials(Inside(*app).rendering, Inside(*app).clientMembers.get(), Inside(*app).subsystems);
  ASSERT_TRUE(m.entities->npcDefinitions);
  EXPECT_EQ(m.entities->npcDefinitions->modelContext.rendererHasResource,
            !Inside(*app).rendering.materialContext->Waiting());
  // 37: made once; a later init leaves it as it is.
  EntityReferenceList* references = CurrentEntityReferenceList();
  ASSERT_NE(references, nullptr);
  ASSERT_TRUE(references->PushBack(SharedRef<SceneNode>()));
  const uint64_t held = references->size();
  app->InitClient();
  EXPECT_EQ(CurrentEntityReferenceList(), references);
  EXPECT_EQ(references->size(), held) << "an existing list stays as it is";
  // The list goes only with the process's exit operations.
  EXPECT_EXIT(
      {
        ProcessExitOperations().RunAll();
        std::_Exit(CurrentEntityReferenceList() == nullptr ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");

  // Nothing waits any more: the scene renderer's objects are made too.
  EXPECT_EQ(kObjectsToComeCount, 0u);
  ClientMembers& made = Members();  // the second init's
  ASSERT_TRUE(made.objectCacheEntries);
  EXPECT_EQ(made.objectCacheEntries->slots.size(), ObjectCacheEntryTable::kSlots);
  EXPECT_EQ(made.objectCacheEntries->slots[12].index, -1);
  EXPECT_EQ(made.objectCacheEntries->Category(), 1);
  EXPECT_EQ(made.objectCacheEntries->applicationMember, &Inside(*app).clientHost);
  EXPECT_EQ(made.slotTable->records[3].values[0], -1);
  EXPECT_EQ(made.slotTable->records[3].values[6], -1);
  EXPECT_EQ(made.slotTable->records[3].values[1], 0);
  EXPECT_EQ(made.worldModels->counter, 0);
}

TEST_F(ClientInitObjectsTest, TheObserversFollowTheConstructionOrderAndReact) {
  ClientMembers& m = Members();
  const std::vector<size_t> order = {
      ObserverIndex(m.deferredChanges.get()), ObserverIndex(m.handlerRegistry.get()),
      ObserverIndex(m.recordLists.get()),     ObserverIndex(m.slotGrid.get()),
      ObserverIndex(m.counters.get()),        ObserverIndex(m.pooledWorldObjects.get()),
      ObserverIndex(m.pooledObjects.get()),   ObserverIndex(m.areaRecord.get()),
      ObserverIndex(m.slotTable.get()),       ObserverIndex(m.destinationMarker.get()),
      ObserverIndex(m.worldModels.get()),     ObserverIndex(m.valueHolder.get()),
      ObserverIndex(m.pooledTexts.get())};
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_LT(order[i], m.observers.size()) << i;
    if (i > 0) { EXPECT_LT(order[i - 1], order[i]) << i; }
  }

  // The map area the region packets set (the loaded area follows it).
  ASSERT_TRUE(Inside(*app).gameProtocol.protocolClient);
  Inside(*app).gameProtocol.protocolClient->entities.mapBaseX = 64;
  Inside(*app).gameProtocol.protocolClient->entities.mapBaseY = 128;
  m.handlerRegistry->pending.push_back(5);
  m.handlerRegistry->cached[0] = 9;
  m.areaRecord->cached[1] = 9;
  m.pooledTexts->texts.PushBack("a");
  m.pooledTexts->texts.PushBack("b");
  m.slotGrid->slots[0][0].kind = 2;
  // Held scene objects are released and deleted on the change; the slot
  // records and the counter stay.
  struct Held final : HeldSceneObject {
    explicit Held(std::vector<int>& log, int id) : log(log), id(id) {}
    ~Held() override { log.push_back(-id); }
    void Release() override { log.push_back(id); }
    std::vector<int>& log;
    int id;
  };
  std::vector<int> heldLog;
  m.pooledWorldObjects->objects.push_back(std::make_unique<Held>(heldLog, 1));
  m.slotTable->blocks[1][7] = std::make_unique<Held>(heldLog, 2);
  m.slotTable->records[0].values[0] = 5;
  m.worldModels->block[0] = std::make_unique<Held>(heldLog, 3);
  m.worldModels->counter = 4;
  app->SetClientState(ClientState::kLoginScreen);
  EXPECT_EQ(heldLog, (std::vector<int>{3, -3, 2, -2, 1, -1})) << "last registered first, each released then deleted";
  EXPECT_TRUE(m.pooledWorldObjects->objects.empty());
  EXPECT_EQ(m.slotTable->records[0].values[0], 5);
  EXPECT_EQ(m.worldModels->counter, 4);
  EXPECT_TRUE(m.handlerRegistry->pending.empty());
  EXPECT_EQ(m.handlerRegistry->cached[0], 0u);
  EXPECT_EQ(m.areaRecord->cached[1], 0u);
  EXPECT_EQ(m.areaRecord->minX, 64);
  EXPECT_EQ(m.areaRecord->minY, 128);
  EXPECT_EQ(m.areaRecord->maxX, 320);
  EXPECT_EQ(m.areaRecord->maxY, 384);
  EXPECT_TRUE(m.pooledTexts->texts.Empty());
  EXPECT_EQ(m.slotGrid->slots[0][0].kind, 2) << "the slot grid has no reaction";

  // The console turns the overhead overlays off and on again.
  ASSERT_TRUE(Inside(*app).developerConsole);
  ASSERT_TRUE(m.entityOverlay->enabled);
  EXPECT_TRUE(Inside(*app).developerConsole->ToggleEntityOverlays());
  EXPECT_FALSE(m.entityOverlay->enabled);
  EXPECT_TRUE(Inside(*app).developerConsole->ToggleEntityOverlays());
  EXPECT_TRUE(m.entityOverlay->enabled);

  // Released, none of them is left on the client state.
  app->ReleaseClientMembers();
  const auto& observers = Inside(*app).clientState.Observers();
  for (const ClientStateObserver* gone :
       {static_cast<const ClientStateObserver*>(Inside(*app).gameProtocol.inputReport.get()),
        static_cast<const ClientStateObserver*>(m.handlerRegistry.get())}) {
    EXPECT_EQ(std::count(observers.begin(), observers.end(), gone), 0);
  }
  EXPECT_EQ(m.miniMenu, nullptr);
  EXPECT_EQ(m.mapViewLink, nullptr);
}

TEST_F(ClientInitObjectsTest, TheSlotOperationsReadTheInitsSlotGrid) {
  SlotGrid::Slot* slot = Members().slotGrid->Find(1, 2);
  ASSERT_NE(slot, nullptr);
  slot->kind = 5;
  slot->extra = 3;
  slot->id = 4151;
  slot->values[0] = 10;
  slot->values[1] = -20;
  EXPECT_EQ(Members().slotGrid->Find(3, 0), nullptr);
  EXPECT_EQ(Members().slotGrid->Find(0, 8), nullptr);
  // The slot goes first, the row on top.
  test::ClientScriptRun run = test::RunClientScript(*app, R"(
script 1 "slots"
  int 2
  int 1
  op @IsSlotState5
  int 2
  int 1
  op @GetSlotFlag
  int 2
  int 1
  op @GetSlotId
  int 2
  int 1
  op @GetSlotValue3
  int 2
  int 1
  op @GetSlotValue4
  int 6
  int 2
  op @IsSlotEmpty
  op @ReturnFromScript
end
)");
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  EXPECT_EQ(run.ints, (std::vector<int32_t>{1, 3, 4151, 10, -20, 1}));
}

TEST_F(ClientInitObjectsTest, ThePreloadListReadsItsRecordFromTheObjectCacheStore) {
  // Format 3, version 4, two keys, little-endian, oldest first.
  const std::vector<uint8_t> record = {3, 4, 0, 2, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x01, 0, 0, 0, 0, 0, 0x80};
  bool written = false;
  Members().objectCacheStore->SubmitWrite(AssetPreloadList::kRecordKey, record, [&](const std::string&) { written = true; },
                                         [](const std::string&, int, const std::string&) {});
  ASSERT_TRUE(test::PumpUntil([&] { return written; }));
  // A new init reads it back.
  app->InitClient();
  ASSERT_TRUE(Members().preloadList);
  ASSERT_TRUE(test::PumpUntil([&] { return !Members().preloadList->entries.empty(); }));
  EXPECT_EQ(Members().preloadList->entries, (std::vector<uint64_t>{1, 0x8000000000000102ull}));
}

TEST_F(ClientInitObjectsTest, TheLoadingBoxInstructionConfiguresTheOverlaysBox) {
  LoadingOverlay* overlay = ClientLoadingOverlay(*app);
  ASSERT_NE(overlay, nullptr);
  EXPECT_FALSE(overlay->boxEnabled);
  test::ClientScriptRun run = test::RunClientScript(*app, R"(
script 1 "box"
  int 1
  int 2
  int 30
  int 40
  int 200
  int 60
  int 101
  int 102
  int 103
  int 16776960
  int 495
  op @ConfigureLoadingScreen
  op @ReturnFromScript
end
)");
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  EXPECT_TRUE(run.ints.empty()) << "all eleven values popped";
  EXPECT_TRUE(overlay->boxEnabled);
  EXPECT_EQ(overlay->horizontalAlignment, 1);
  EXPECT_EQ(overlay->verticalAlignment, 2);
  EXPECT_EQ(overlay->x, 30);
  EXPECT_EQ(overlay->y, 40);
  EXPECT_EQ(overlay->minimumWidth, 200);
  EXPECT_EQ(overlay->minimumHeight, 60);
  EXPECT_EQ(overlay->cornerSprite, 101);
  EXPECT_EQ(overlay->edgeSprite, 102);
  EXPECT_EQ(overlay->fillSprite, 103);
  EXPECT_EQ(overlay->textColour, 0xFFFF00u);
  EXPECT_EQ(overlay->fontId, 495);
  EXPECT_TRUE(Members().loadingBoxSprites);
  // No 2-D context in this client: the sprites are missing, the box not drawn.
  EXPECT_TRUE(Members().loadingBoxSprites->Ready());
  EXPECT_FALSE(Members().loadingBoxSprites->Edge().loaded);
  EXPECT_FALSE(DrawClientLoadingBox(Inside(*app).clientMembers, Inside(*app).rendering));
}

// Tests that complete after a number of frames, made for a started run.
struct FramesTest final : GpuBenchmarkTest {
  FramesTest(int32_t kind, int32_t frames) : kind(kind), frames(frames) {}
  int32_t Key() const override { return kind; }
  void Run(int32_t& work) override { work = 1; }
  int32_t Evaluate(GpuBenchmarkResult&, int32_t, float, float) override {
    return ++seen >= frames ? kVerdictComplete : kVerdictPass;
  }
  void OnComplete(GpuBenchmarkResult& result) override { result.status = 2; }
  int32_t kind, frames, seen = 0;
};

struct FramesTestSource final : GpuBenchmarkStarter {
  bool RecreateTarget(int32_t width, int32_t height) override {
    targets.push_back(width * 10000 + height);
    return true;
  }
  void ReleaseTarget() override { ++released; }
  void ReleaseTargetObjects() override { ++objectsReleased; }
  bool RemakeTargetObjects() override {
    ++objectsRemade;
    return true;
  }
  std::unique_ptr<GpuBenchmarkTest> CreateTest(int32_t kind) override {
    kinds->push_back(kind);
    return std::make_unique<FramesTest>(kind, 2);
  }
  void ResetStatistics() override {}
  std::vector<int32_t> targets;
  std::shared_ptr<std::vector<int32_t>> kinds = std::make_shared<std::vector<int32_t>>();
  int32_t released = 0, objectsReleased = 0, objectsRemade = 0;
};

TEST_F(ClientInitObjectsTest, TheBenchmarkStartRunsTheBenchmarkAndLeavesVSyncWhenItFails) {
  SettingCallbackTargets* targets = Inside(*app).bootSubsystems->SettingTargets();
  ASSERT_NE(targets, nullptr);
  ASSERT_TRUE(Inside(*app).rendering.frameRenderer);
  targets->SetSwapInterval(1);
  GpuBenchmark* benchmark = ClientGpuBenchmark(Inside(*app).clientMembers);
  ASSERT_NE(benchmark, nullptr);
  RunBenchmarkStep(app->StartupParts(), 0.02f);  // the boot's run has no tests: it ends at once
  ASSERT_EQ(benchmark->State(), GpuBenchmark::kFinished);
  const char* start = R"(
script 1 "start"
  op @StartGpuBenchmark
  op @ReturnFromScript
end
)";
  // No scene renderer to make the target and the tests: nothing starts and
  // vsync stays as the player set it.
  ASSERT_EQ(test::RunClientScript(*app, start).status, ScriptStatus::Continue);
  EXPECT_EQ(benchmark->State(), GpuBenchmark::kFinished);
  EXPECT_EQ(benchmark->TestCount(), 0);
  EXPECT_EQ(Inside(*app).rendering.frameRenderer->SwapInterval(), 1);

  // With a source of tests the run starts, without vsync.
  auto source = std::make_unique<FramesTestSource>();
  FramesTestSource* made = source.get();
  Members().benchmarkTests = std::move(source);
  ASSERT_EQ(test::RunClientScript(*app, start).status, ScriptStatus::Continue);
  EXPECT_EQ(benchmark->State(), GpuBenchmark::kRunning);
  EXPECT_EQ(*made->kinds, (std::vector<int32_t>{256, 260, 259, 258, 261}));
  EXPECT_EQ(made->targets, (std::vector<int32_t>{2048 * 10000 + 2048}));
  EXPECT_EQ(benchmark->TestCount(), 5);
  EXPECT_EQ(benchmark->QueuedCount(), 4);
  EXPECT_EQ(Inside(*app).rendering.frameRenderer->SwapInterval(), 0);
  // A second start while it runs changes nothing.
  targets->SetSwapInterval(3);
  ASSERT_EQ(test::RunClientScript(*app, start).status, ScriptStatus::Continue);
  EXPECT_EQ(made->kinds->size(), 5u);
  EXPECT_EQ(Inside(*app).rendering.frameRenderer->SwapInterval(), 3);
  targets->SetSwapInterval(0);
  // Its frames run the tests one after another; the end restores vsync.
  for (int32_t frame = 0; frame < 20 && benchmark->State() == GpuBenchmark::kRunning; ++frame) {
    RunBenchmarkStep(app->StartupParts(), 0.02f);
  }
  EXPECT_EQ(benchmark->State(), GpuBenchmark::kFinished);
  EXPECT_EQ(Inside(*app).rendering.frameRenderer->SwapInterval(), 1);
}

// A task's stat requirement reads the stat capped by its detail record only
// while that record is in use and the local player's stat-cap flag is clear;
// goal requirements and a client with no local player read the plain level.
TEST_F(ClientInitObjectsTest, TaskStatRequirementsReadTheCappedLevelWhileTheStatCapFlagIsClear) {
  DefinitionQueryHosts& hosts = BoundDefinitionQueryHosts();
  ASSERT_TRUE(hosts.taskStatLevel);
  ASSERT_TRUE(hosts.player != nullptr);
  Inside(*app).tickState.statTable = std::make_unique<StatTable>(2);
  StatRecord& stat = (*Inside(*app).tickState.statTable)[1];
  stat.level = 70;
  stat.detail = {1, 5, 40};
  EXPECT_EQ(hosts.taskStatLevel(1), 70) << "no local player before the game login";

  Inside(*app).gameProtocol.protocolClient->localPlayer =
      std::make_unique<LocalPlayer>(Inside(*app).gameProtocol.protocolClient->players);
  LocalPlayer& local = *Inside(*app).gameProtocol.protocolClient->localPlayer;
  struct Case {
    StatDetailRecord detail;
    uint8_t flag;
    int32_t level;
  };
  const Case cases[] = {
      {{1, 5, 40}, 0, 40},   // in use and lower: the detail value
      {{1, 5, 40}, 1, 70},   // the flag set: the plain level
      {{0, 5, 40}, 0, 70},   // not valid
      {{1, -1, 40}, 0, 70},  // not in use
      {{1, 5, 90}, 0, 70},   // higher than the level: the smaller one
  };
  for (const Case& c : cases) {
    stat.detail = c.detail;
    local.statCapFlag = c.flag;
    EXPECT_EQ(hosts.taskStatLevel(1), c.level) << int(c.detail.valid) << " " << c.detail.marker << " " << int(c.flag);
    EXPECT_EQ(hosts.player->StatLevel(1), 70) << "goal requirements read the plain level";
  }
  EXPECT_EQ(hosts.taskStatLevel(7), 0) << "a stat outside the table";
}

TEST_F(ClientInitObjectsTest, ModelsReleasedOnTheMainThreadLeaveTheirMeshesAndPooledModelsToTheAssetWorkers) {
  ModelContentSink* sink = RenderModel::SetContentSink(nullptr);
  RenderModel::SetContentSink(sink);
  auto* queue = dynamic_cast<ModelReleaseQueue*>(sink);
  ASSERT_NE(queue, nullptr) << "the asset pool's ticker is the main thread's content sink";
  ASSERT_TRUE(Inside(*app).subsystems.assets);
  {
    SharedRef<RenderModel> model = MakeShared<RenderModel>();
    model->meshes.push_back(NewMeshRenderable(model.get()));
  }
  EXPECT_EQ(queue->Pending(), 1u);
  RenderModel* shell = nullptr;
  {
    SharedRef<RenderModel> pooled = MakePooledModel();
    pooled->serial = 5;
    shell = pooled.get();
  }
  EXPECT_EQ(queue->Pending(), 2u) << "a pooled model goes whole";
  EXPECT_EQ(shell->serial, 5) << "made again by a worker, not here";
  Inside(*app).subsystems.assets->PumpMainThread();  // the tick hands them to a worker
  EXPECT_EQ(queue->Pending(), 0u);
  // Once the pool is gone, models free their content at once again.
  Inside(*app).subsystems.assets.reset();
  EXPECT_EQ(shell->serial, -1);
  EXPECT_EQ(RenderModel::SetContentSink(nullptr), nullptr);
}

int32_t RunServerPacket(PacketDecoderSet& decoders, int32_t opcode, const std::vector<uint8_t>& bytes) {
  ByteBuffer payload;
  payload.Resize(bytes.size());
  std::memcpy(payload.Data(), bytes.data(), bytes.size());
  return decoders.Handler(opcode)(payload, static_cast<int32_t>(bytes.size()), nullptr).code;
}

// A location the server added stands again where the world builds its
// region anew: the world lists the region, the next tick applies the
// server's changes inside it once more and the list starts again.
TEST_F(ClientInitObjectsTest, ARegionTheWorldBuildsAgainGetsTheServersLocationChangesAgain) {
  EntityWorld& packets = Inside(*app).gameProtocol.protocolClient->entities;
  packets.mapLoaded = true;
  packets.mapBaseX = packets.mapBaseY = 3200;
  packets.mapSizeTiles = 104;
  Inside(*app).clientState.Set(ClientState::kInGame);
  PacketDecoderSet& decoders = *Inside(*app).gameProtocol.packetDecoders;
  decoders.enteredGame = true;
  // Zone (3208, 3208) on level 0, then a shape-10 location 4242 at its tile (2, 3).
  ASSERT_EQ(RunServerPacket(decoders, 28, {0, 129, 255}), 0);
  ASSERT_EQ(RunServerPacket(decoders, 62, {40, 0xDD, 0x92, 0x10, 0, 0}), 0);
  RunClientWorldTick(app->WorldTickParts(), 1);
  ClientEntities::TickWorldPackets(packets, 1);
  World* world = Members().world->Get();
  ASSERT_NE(world, nullptr) << "the first tick in the game makes the world";
  ClientLocations& locations = *Members().locations;
  LocationCell* cell = locations.FindCell(3210, 3211);
  ASSERT_NE(cell, nullptr);
  ASSERT_EQ(locations.queue.applied.size(), 1u);
  const SpawnedLocation& change = *locations.queue.applied.begin()->second;
  ASSERT_EQ(cell->addedList.size(), 1u);

  struct Case {
    const char* region;
    int32_t squareX, squareY, x0, y0;
    bool again;
  };
  const Case cases[] = {
      {"another block of the square", 50, 50, 16, 16, false},
      {"another square", 51, 50, 0, 0, false},
      {"the block of the change's tile", 50, 50, 0, 0, true},
  };
  uint32_t tick = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.region);
    // What stood there before the region was built anew is gone.
    while (cell->RemoveAddedLocation(change, nullptr, false)) {
    }
    LocationBlock block;
    block.squareX = c.squareX;
    block.squareY = c.squareY;
    block.x0 = c.x0;
    block.y0 = c.y0;
    block.x1 = c.x0 + 15;
    block.y1 = c.y0 + 15;
    world->AddLoadedRegion(block);
    RunClientWorldTick(app->WorldTickParts(), tick++);
    ASSERT_EQ(cell->addedList.size(), c.again ? 1u : 0u);
    if (c.again) { EXPECT_EQ(cell->addedList[0]->GetLocationId(), 4242); }
    for (const LoadedRegion& r : world->loadedRegions.records) {
      EXPECT_FALSE(r.x == c.squareX * 64 + c.x0 && r.z == c.squareY * 64 + c.y0) << "handed on once";
    }
  }
}

// The server's path packet through the client's decoders places the path
// marker in the entities' slots under their scene's root, on the local
// player's level; the client's ticks and frames step it, and the removal
// takes it out of the scene.
TEST_F(ClientInitObjectsTest, ThePathPacketPlacesTheClientsPathMarkers) {
  Inside(*app).clientState.Set(ClientState::kInGame);
  PacketDecoderSet& decoders = *Inside(*app).gameProtocol.packetDecoders;
  decoders.enteredGame = true;
  const std::vector<uint8_t> path = {3, 0, 7, 67, 0, 50, 0, 50, 0, 0, 2, 2, 2, 0};
  EXPECT_EQ(RunServerPacket(decoders, 79, path), PacketStatus::Retry.code) << "no local player yet";
  Inside(*app).gameProtocol.protocolClient->localPlayer =
      std::make_unique<LocalPlayer>(Inside(*app).gameProtocol.protocolClient->players);
  Inside(*app).gameProtocol.protocolClient->localPlayer->playerIndex = 5;
  ASSERT_EQ(RunServerPacket(decoders, 48, test::EnterWorldPacket()), 0);
  ClientEntities& entities = *Members().entities;
  ASSERT_TRUE(entities.players.Find(5));
  ASSERT_EQ(RunServerPacket(decoders, 79, path), 0);
  PointSetMarkerSlots& paths = entities.sceneObjects.paths;
  ASSERT_NE(paths.markers[3], nullptr);
  const PointSetMarker& marker = *paths.markers[3];
  EXPECT_EQ(marker.modelId, 7);
  EXPECT_EQ(marker.level, entities.players.Find(5)->level);
  EXPECT_EQ(marker.transform->Parent(), entities.world->RootTransform());
  ASSERT_EQ(marker.points.size(), 4u);
  EXPECT_FLOAT_EQ(marker.points[3].x, 52 * 512 + 256);
  EXPECT_FLOAT_EQ(marker.points[3].z, 50 * 512 + 256);
  RunClientWorldTick(app->WorldTickParts(), 1);
  entities.world->inGame = true;
  entities.UpdateFrame(565, 0);
  EXPECT_EQ(paths.markers[3].get(), &marker);
  EXPECT_NEAR(paths.bobOffset, 25.0f * std::sin(565.0f / 360.0f), 1e-3f) << "the frame clock bobs the tiles";
  ASSERT_EQ(RunServerPacket(decoders, 79, {3, 0x7F, 0xFF}), 0);
  EXPECT_EQ(paths.markers[3], nullptr);
}

// Without its world the client's tick does nothing with the markers or the
// world's objects.
TEST_F(ClientInitObjectsTest, TheWorldTickWithoutTheClientsWorldDoesNothing) {
  Inside(*app).clientState.Set(ClientState::kInGame);
  std::unique_ptr<ClientWorld> kept = std::move(Members().world);
  MarkerSlot& marker = Inside(*app).gameProtocol.protocolClient->entities.objects.markers[2];
  marker.kind = 2;
  marker.x = 100;
  RunClientWorldTick(app->WorldTickParts(), 1);
  Members().world = std::move(kept);
  EXPECT_EQ(Members().world->seenMarkers[2].kind, 0) << "the markers wait for the world";
  RunClientWorldTick(app->WorldTickParts(), 2);
  EXPECT_EQ(Members().world->seenMarkers[2].kind, 2);
}

// The marker record the server's packet leaves becomes the slot's hint
// request field by field: its value names the arrow's model and its second
// index the icon's blink rate. A record that changes in the second index
// alone is a new request.
TEST_F(ClientInitObjectsTest, TheTickTurnsEachChangedMarkerRecordIntoItsHintRequest) {
  Inside(*app).clientState.Set(ClientState::kInGame);
  struct Case {
    const char* what;
    MarkerSlot record;
    HintRequest expected;
  };
  const Case cases[] = {
      {"an NPC with an arrow, blinking", MarkerSlot{1, 4, 7, 12, 1000, -1, 0, 0, 0, -1},
       HintRequest{5, 1, 4, 7, 12, 1000, -1, 0, 0, 0, -1}},
      {"a player, no arrow, steady", MarkerSlot{10, 2, -1, 300, 0, -1, 0, 0, 0, -1},
       HintRequest{5, 10, 2, -1, 300, 0, -1, 0, 0, 0, -1}},
      {"a tile with the cube as its arrow", MarkerSlot{2, 0, 1, -1, -1, 1, 25856.0f, 40.0f, 26112.0f, 10},
       HintRequest{5, 2, 0, 1, -1, -1, 1, 25856.0f, 40.0f, 26112.0f, 10}},
      {"the same NPC at another blink rate", MarkerSlot{1, 4, 7, 12, 500, -1, 0, 0, 0, -1},
       HintRequest{5, 1, 4, 7, 12, 500, -1, 0, 0, 0, -1}},
  };
  std::array<HintRequest, HintSlots::kSlots>& pending = Members().world->pendingHints;
  uint32_t tick = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (HintRequest& r : pending) r.slot = -1;
    Inside(*app).gameProtocol.protocolClient->entities.objects.markers[5] = c.record;
    RunClientWorldTick(app->WorldTickParts(), tick++);
    // Without a local player the request waits in its slot.
    const HintRequest& r = pending[5];
    EXPECT_EQ(r.slot, c.expected.slot);
    EXPECT_EQ(r.targetKind, c.expected.targetKind);
    EXPECT_EQ(r.icon, c.expected.icon);
    EXPECT_EQ(r.arrowModelId, c.expected.arrowModelId);
    EXPECT_EQ(r.targetIndex, c.expected.targetIndex);
    EXPECT_EQ(r.blinkRate, c.expected.blinkRate);
    EXPECT_EQ(r.level, c.expected.level);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.height, c.expected.height);
    EXPECT_EQ(r.z, c.expected.z);
    EXPECT_EQ(r.range, c.expected.range);
  }
  // An unchanged record asks nothing more.
  pending[5].slot = -1;
  RunClientWorldTick(app->WorldTickParts(), tick++);
  EXPECT_EQ(pending[5].slot, -1);
  Inside(*app).gameProtocol.protocolClient->entities.objects.markers[5] = MarkerSlot{};
  RunClientWorldTick(app->WorldTickParts(), tick);
}

// The draw-distance setting reaches the world: the world starts with the
// setting's level and follows its changes, unless its minimum holds it.
TEST_F(ClientInitObjectsTest, TheDrawDistanceSettingReachesTheWorld) {
  ASSERT_TRUE(Inside(*app).rendering.frameRenderer && Inside(*app).clientSettings.graphicsSettings);
  EXPECT_EQ(Inside(*app).rendering.frameRenderer->CurrentWorld(), nullptr)
      << "no world before the first tick in the game";
  Inside(*app).clientSettings.graphicsSettings->Set(GraphicsSettingId::DrawDistance, 2);
  World* world = Members().world->Prepare();
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(Inside(*app).rendering.frameRenderer->CurrentWorld(), static_cast<SettingsWorld*>(world));
  EXPECT_EQ(world->drawDistanceIndex, 2) << "made with the setting's level";
  struct Case {
    int value;
    uint8_t forcedLevel;
    uint8_t index;
  };
  // Forced level 5: no minimum; 2: levels below 2 are held at the world's.
  const Case cases[] = {{3, 5, 4}, {0, 5, 0}, {1, 5, 1}, {2, 5, 2}, {1, 2, 2}, {3, 2, 4}, {0, 2, 4}};
  for (const Case& c : cases) {
    world->forcedLevel = c.forcedLevel;
    Inside(*app).clientSettings.graphicsSettings->Set(GraphicsSettingId::DrawDistance, c.value);
    EXPECT_EQ(world->drawDistanceIndex, c.index) << c.value << " " << int(c.forcedLevel);
  }
}

}  // namespace
}  // namespace hlx
