// The world's per-tick step with the test world loaded: mapgen's test world
// served by the local update server and entered through a region rebuild
// (as the world update bench does), 150 NPCs and 60 players walking around
// the focus, 40 projectiles in flight and the timed objects' records; each
// iteration is one tick of WorldEntityUpdate::UpdateEntities, the world
// update at the loaded focus included.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>

#include "bench/common/BenchTable.h"
#include "tests/support/TestWorldMapCache.h"
#include "world/update/WorldEntityUpdate.h"

namespace hlx {
namespace {

class TickBenchScene final : public SceneOwner {
 public:
  TickBenchScene() {
    // The traverse flag is added to the flags the node already has, so the ones set by Create
    // stay.
    root = TransformNode::Create(TransformNode::kInlineChildren);
    root->SetFlags(root->Flags() | TransformNode::kTraverseChildren);
  }
  ~TickBenchScene() override { TransformNode::Destroy(root); }
  int32_t GetTileFlags(int32_t, int32_t, int32_t) override { return 0; }
  uint32_t GetLoadFlags() override { return 0; }
  SceneStatus GetGroundHeight(float& h, int32_t, float, float) override {
    h = 0.0f;
    return SceneStatus::Done;
  }
  bool HasCurrentWorld() override { return true; }
  TransformNode* RootTransform() override { return root; }
  uint64_t FrameTimeNs() override { return 0; }
  int32_t TickLengthMs() override { return 20; }
  int32_t OccupiedHintIcons() override { return 0; }  // no hint slots here
  // No roofs, hidden decorations, square lighting or ground values here.
  const RoofMask* GetRoofMask() override { return nullptr; }
  bool GroundDecorationHidden() override { return false; }
  const hlx::HighlightView* GetHighlightView() override { return nullptr; }
  const AmbientTransition* GetAmbientAt(float, float) override { return nullptr; }
  WorldMap* GetGroundMap() override { return nullptr; }
  TransformNode* root = nullptr;
};

// The actors' own step as the client takes it: movement and turning.
class TickBenchActorStep final : public ActorTickStep {
 public:
  // Movement goes first, so the facing is worked out after this tick's move. The tick number
  // passed on is the one the benchmark loop puts in the input.
  void StepActor(Actor& actor, const ActorTickFlags& flags) override {
    actor.UpdateMovement(static_cast<int32_t>(flags.tick));
    actor.UpdateFacing();
  }
};

void BM_WorldTickWithTheTestWorldLoaded(benchmark::State& state) {
  test::TestWorldMapCache bench;
  if (!bench.Start()) {
    state.SkipWithError("the test world's update server did not start");
    return;
  }
  World world(bench.Services(), 40, 40, 60, 60, 0, 0);
  world.ApplyRegionRebuild(test::TestWorldMapCache::Region(48, 6, 6));
  // Tile 40, 32 of square (50, 50), so x is 3240 and y is 3232. At 512 units a tile the bases
  // below are 1658880 and 1654784, whole numbers a float still holds exactly.
  const int32_t tileX = 50 * 64 + 40;
  const int32_t tileY = 50 * 64 + 32;
  if (!bench.WalkTo(world, tileX, tileY)) {
    state.SkipWithError("the area around the player did not load");
    return;
  }
  SharedRef<TickBenchScene> scene = MakeShared<TickBenchScene>();
  // The same scene under its base type, which the actors, projectiles and update take; `scene` is
  // kept for access to the root.
  SharedRef<SceneOwner> owner(scene);
  PlayerActorTable players;
  NpcTable npcs;
  ProjectileList projectiles;
  HintSlots hints;
  TimedObjectList timed;
  TickBenchActorStep step;
  const float baseX = tileX * 512.0f;
  const float baseZ = tileY * 512.0f;
  // A grid of 15 columns by 10 rows, one tile apart: NPC 17 stands at column 2, row 1. Its queued
  // step ends one tile further east in the same row.
  for (int32_t i = 0; i < 150; ++i) {
    SharedRef<NpcActor> npc = NpcActor::Create(owner, i);
    npc->AttachToScene(scene->root);
    npc->SetPosition(Vector3{baseX + (i % 15) * 512.0f, 0.0f, baseZ + (i / 15) * 512.0f});
    npc->hasDefinition = true;
    npc->QueueStep(Step{0, baseX + (i % 15) * 512.0f + 512.0f, 0.0f, baseZ + (i / 15) * 512.0f, &MoveKind::Walk},
                   &MoveKind::Walk, true);
    npcs.Insert(i, npc);
    npcs.AddLocal(i);
  }
  // Indices start at 1, the value given below as the local player's index. Players spread west and
  // towards lower z, away from the NPC grid: player 23 stands three tiles west and two rows down.
  for (int32_t i = 1; i <= 60; ++i) {
    SharedRef<PlayerActor> player = PlayerActor::Create(owner, i);
    player->AttachToScene(scene->root);
    player->SetPosition(Vector3{baseX - (i % 10) * 512.0f, 0.0f, baseZ - (i / 10) * 512.0f});
    players.EnsureRecord(i)->actor = player;
    players.inView.push_back(i);
  }
  for (int32_t i = 0; i < 256; ++i) {
    TimedObjectRecord record;
    // Equal to the input's nowSeconds, which stays at 1000, so the records are zero seconds old on
    // every tick.
    record.createdSeconds = 1000;
    timed.AddRecord(record);
  }
  WorldEntityUpdate update;
  // The parts are plain addresses of locals declared above, so those locals outlive the update
  // that uses them.
  update.parts.players = &players;
  update.parts.npcs = &npcs;
  update.parts.actorStep = &step;
  update.parts.projectiles = &projectiles;
  update.parts.hints = &hints;
  update.parts.timedObjects = &timed;
  update.parts.world = &world;
  update.parts.sceneOwner = owner;
  update.parts.sceneRoot = scene->root;

  WorldTickInput in;
  in.localPlayerIndex = 1;
  in.loggedIn = true;
  in.nowSeconds = 1000;
  in.frameDelta = 0.02f;
  // Half a tile is added to each axis, which puts the focus at the centre of its tile.
  in.focus[0] = baseX + 256.0f;
  in.focus[2] = baseZ + 256.0f;
  uint32_t tick = 1;
  double seconds = 0.0;
  double worst = 0.0;
  int64_t ticks = 0;
  for (auto _ : state) {
    // Keep 40 projectiles in flight, each crossing ten tiles in 50 ticks.
    while (projectiles.Count() < 40) {
      ProjectileLaunch launch;
      launch.sourceRef = launch.targetRef = 0x00FF0000;
      launch.sourceX = static_cast<int32_t>(baseX);
      launch.sourceZ = static_cast<int32_t>(baseZ);
      launch.targetX = static_cast<int32_t>(baseX) + 5120;
      // The count so far spreads the targets 64 units apart: the first launch aims at baseZ
      // itself, the fortieth 2496 units beyond it.
      launch.targetZ = static_cast<int32_t>(baseZ) + static_cast<int32_t>(projectiles.Count()) * 64;
      launch.lastCycle = 50;
      launch.angle = 0.3f;
      launch.startHeight = 200;
      // A refused launch leaves the count as it was, so without this exit the refill loop would
      // never end.
      if (projectiles.Add(launch, owner) == nullptr) break;
    }
    in.tick = tick++;
    // Just the entity update lies between the two clock reads; refilling the projectiles and
    // running the pool stay out of the figure.
    const auto start = std::chrono::steady_clock::now();
    update.UpdateEntities(in);
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(spent);
    seconds += spent;
    worst = std::max(worst, spent);
    ++ticks;
    bench.pool->Update();
  }
  // The lists are emptied while the scene and world they were used with still exist.
  hints.Clear();
  projectiles.Clear();
  npcs.Clear();
  // Without a single tick the mean is 0 instead of a division by zero. As an example, 500 ticks
  // taking 0.5 s in total give 1000 us, within the bound.
  const double meanUs = ticks > 0 ? seconds * 1e6 / static_cast<double>(ticks) : 0.0;
  bench::RecordFigure("world tick with the test world loaded: mean per tick, us", meanUs, "< 2000", meanUs < 2000.0);
  bench::RecordFigure("world tick with the test world loaded: worst tick, us", worst * 1e6, "< 8000",
                      worst * 1e6 < 8000.0);
}
// Manual time makes the library use the value from SetIterationTime. The fixed count keeps it from
// calling the function again with growing counts, which would repeat the setup and record the
// figures each time.
BENCHMARK(BM_WorldTickWithTheTestWorldLoaded)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

}  // namespace
}  // namespace hlx
