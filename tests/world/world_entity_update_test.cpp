// The world's per-tick step: the order of its passes over players, NPCs,
// projectiles, timed objects and hint markers; NPC upkeep; indices without
// an actor passed over; the built regions handed on once; the loading watch
// and the reveal radius; and the scene tick's walk over the placed scene
// nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scene/actors/EntityTables.h"
#include "tests/scene/FlatSceneOwner.h"
#include "world/update/LocationBlock.h"
#include "world/update/WorldEntityUpdate.h"
#include "scene/mapsquare/SceneWalks.h"

namespace hlx {
namespace {

constexpr float kUpdatePi = 3.1415927f;

using FlatScene = test::FlatSceneOwner;

struct StepRecord {
  std::string who;
  ActorTickFlags flags;
};

class RecordingSteps : public ActorTickStep, public WorldTickSteps {
 public:
  void StepActor(Actor& actor, const ActorTickFlags& flags) override {
    log.push_back({(actor.IsPlayer() ? "player " : "npc ") + std::to_string(actor.index), flags});
  }
  void TickGroundItems(uint32_t) override { log.push_back({"ground items", {}}); }
  void TickLocationChanges(uint32_t) override { log.push_back({"location changes", {}}); }
  void ReplayLocationChanges(const LoadedRegionList& regions) override {
    log.push_back({"replay", {}});
    replayed.push_back(regions.records);
  }
  std::vector<StepRecord> log;
  std::vector<std::vector<LoadedRegion>> replayed;  // the regions of each replay
};

class NeverStarts : public ProjectileStartSource {
 public:
  ProjectileStart Poll(ProjectileNode&, uint32_t) override { return ProjectileStart::Waiting; }
};

struct UpdateRig {
  UpdateRig() {
    scene = MakeShared<FlatScene>();
    owner = SharedRef<SceneOwner>(scene);
    update.parts.players = &players;
    update.parts.npcs = &npcs;
    update.parts.actorStep = &steps;
    update.parts.steps = &steps;
    update.parts.projectiles = &projectiles;
    update.parts.hints = &hints;
    update.parts.pendingHints = &pending;
    update.parts.timedObjects = &timed;
    update.parts.sceneOwner = owner;
    update.parts.sceneRoot = scene->root;
  }
  ~UpdateRig() {
    hints.Clear();
    projectiles.Clear();
    npcs.Clear();
    for (auto& r : players.records) r.reset();
  }
  SharedRef<NpcActor> AddNpc(int32_t index) {
    SharedRef<NpcActor> npc = NpcActor::Create(owner, index);
    npc->AttachToScene(scene->root);
    npcs.Insert(index, npc);
    npcs.AddLocal(index);
    return npc;
  }
  SharedRef<PlayerActor> AddPlayer(int32_t index) {
    SharedRef<PlayerActor> player = PlayerActor::Create(owner, index);
    player->AttachToScene(scene->root);
    players.EnsureRecord(index)->actor = player;
    players.inView.push_back(index);
    return player;
  }
  void Tick(uint32_t tick, int32_t localPlayer = -1, uint64_t nowMs = 0, int64_t nowSeconds = 0) {
    WorldTickInput in;
    in.tick = tick;
    in.localPlayerIndex = localPlayer;
    in.loggedIn = true;
    in.nowMs = nowMs;
    in.nowSeconds = nowSeconds;
    update.UpdateEntities(in);
  }

  SharedRef<FlatScene> scene;
  SharedRef<SceneOwner> owner;
  PlayerActorTable players;
  NpcTable npcs;
  RecordingSteps steps;
  ProjectileList projectiles;
  HintSlots hints;
  std::array<HintRequest, HintSlots::kSlots> pending{};
  TimedObjectList timed;
  WorldEntityUpdate update;
};

TEST(WorldEntityUpdate, PassOrderFlagsAndMissingIndices) {
  UpdateRig rig;
  auto local = rig.AddPlayer(7);
  rig.AddPlayer(9);
  auto targeted = rig.AddNpc(3);
  rig.npcs.AddLocal(99);  // listed but not in the table
  auto hinted = rig.AddNpc(5);
  local->SetTarget(3, Actor::kNpcClass);
  hinted->SetOverheadText("gone soon", 0, 0, 1000, 2);
  targeted->SetOverheadText("stays", 0, 0, 1000, 60);

  HintRequest& hint = rig.pending[1];
  hint.slot = 1;
  hint.targetKind = 1;
  hint.targetIndex = 5;
  rig.Tick(10, 7, 4000);

  std::vector<std::string> order;
  for (const StepRecord& r : rig.steps.log) order.push_back(r.who);
  const std::vector<std::string> expected = {"player 7", "player 9",     "npc 3",
                                             "npc 5",    "ground items", "location changes"};
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(rig.steps.log[0].flags.isLocalPlayer);
  EXPECT_FALSE(rig.steps.log[1].flags.isLocalPlayer);
  EXPECT_TRUE(rig.steps.log[2].flags.isLocalTarget);
  EXPECT_FALSE(rig.steps.log[3].flags.isLocalTarget);
  // The hint was applied after the NPC pass of this tick: the next tick sees it.
  EXPECT_FALSE(rig.steps.log[3].flags.isHintTarget);
  ASSERT_TRUE(rig.hints.icons[1]);
  EXPECT_EQ(rig.hints.icons[1]->transform->Parent(), hinted->transform);
  EXPECT_EQ(rig.pending[1].slot, -1);

  // NPC upkeep: the tile priority and the overhead text.
  EXPECT_EQ(targeted->stateByte, targeted->ComputeStateByte(10, NpcStateFlags{0, true, false, false}));
  EXPECT_TRUE(hinted->overheadText.empty());
  EXPECT_EQ(targeted->overheadText, "stays");
  EXPECT_EQ(targeted->lastTick, 10);

  rig.steps.log.clear();
  rig.Tick(11);  // no local player: nobody is local or targeted by it
  ASSERT_EQ(rig.steps.log.size(), 6u);
  for (const StepRecord& r : rig.steps.log) {
    EXPECT_FALSE(r.flags.isLocalPlayer);
    EXPECT_FALSE(r.flags.isLocalTarget);
  }
  EXPECT_TRUE(rig.steps.log[3].flags.isHintTarget);
}

// The spot effects the server asks for on actors: the tick's pass makes
// each requested effect in the actor's place, under the actor's node, for
// players and NPCs alike; without an effect host nothing is made.
TEST(WorldEntityUpdate, TheActorsRequestedSpotEffectsHangUnderThem) {
  class StaticEffects final : public AnimatedEffectHost {
   public:
    bool DefinitionsReady() override { return true; }
    bool FindDefinition(int32_t id, EffectDefinition& out) override {
      out.id = id;
      return true;
    }
    SceneStatus RequestModel(AnimatedEffect&) override { return SceneStatus::Done; }
    bool PrepareModelSet(AnimatedEffect&, int32_t) override { return true; }
  } host;
  for (const bool withHost : {false, true}) {
    UpdateRig rig;
    if (withHost) rig.update.parts.effectHost = &host;
    auto player = rig.AddPlayer(7);
    auto npc = rig.AddNpc(3);
    ActorSpotEffect request;
    request.id = 12;
    request.tick = 5;
    player->updates.spotEffects[0] = request;
    npc->updates.spotEffects[4] = request;
    rig.Tick(5, 7);
    const struct {
      const char* name;
      Actor* actor;
      size_t slot;
    } cases[] = {{"player", player.get(), 0}, {"npc", npc.get(), 4}};
    for (const auto& c : cases) {
      const SharedRef<AnimatedEffect>& effect = c.actor->effectSlots[c.slot];
      EXPECT_EQ(static_cast<bool>(effect), withHost) << c.name;
      if (!effect) continue;
      EXPECT_EQ(effect->definitionId, 12) << c.name;
      EXPECT_EQ(effect->transform->Parent(), c.actor->transform) << c.name;
    }
    ReleaseActorEffectSlots(*player);
    ReleaseActorEffectSlots(*npc);
  }
}

// The tick's model upkeep of both actor classes: a model not seen before
// makes the refresh and the bounds due; a fade request (set at creation and
// by a release of shown models) restarts the model's fade from the value it
// shows to whole over 300 ms, once; a release with no model shown asks for
// no fade.
TEST(WorldEntityUpdate, TheActorsModelUpkeepRemembersItsModelAndRestartsItsFade) {
  UpdateRig rig;
  auto faded = [](float value) {
    SharedRef<RenderModel> m = MakeShared<RenderModel>();
    m->SetFadeImmediately(value);
    return m;
  };
  SharedRef<Actor> actors[] = {SharedRef<Actor>(rig.AddNpc(3)), SharedRef<Actor>(rig.AddPlayer(7))};
  for (const SharedRef<Actor>& actor : actors) {
    SCOPED_TRACE(actor->IsPlayer() ? "player" : "npc");
    uint32_t tick = 10;
    uint64_t now = 1000;
    auto clear = [&] {
      actor->refresh = 0;
      actor->boundsDirty = 0;
    };
    // No model yet: nothing is remembered and the creation's request waits.
    clear();
    rig.Tick(tick++, -1, now);
    EXPECT_EQ(actor->fadeRequest, 1);
    EXPECT_EQ(actor->refresh, 0);

    // The first model: remembered, the refresh and bounds due, faded in from -1.
    SharedRef<RenderModel> first = faded(-1.0f);
    actor->model.model = first;
    rig.Tick(tick++, -1, now);
    EXPECT_EQ(actor->fadeRequest, 0);
    EXPECT_EQ(actor->refresh, 1);
    EXPECT_EQ(actor->boundsDirty, 1);
    EXPECT_EQ(first->animated.startTime, now);
    EXPECT_EQ(first->animated.endTime, now + Actor::kModelFadeMs);
    EXPECT_FLOAT_EQ(first->animated.ValueAt(now), -1.0f);
    EXPECT_FLOAT_EQ(first->animated.ValueAt(now + 150), -0.5f);
    EXPECT_FLOAT_EQ(first->animated.ValueAt(now + 300), 0.0f);

    // The same model at a later tick: nothing is due again and the fade runs on.
    clear();
    rig.Tick(tick++, -1, now + 100);
    EXPECT_EQ(actor->refresh, 0);
    EXPECT_EQ(actor->boundsDirty, 0);
    EXPECT_EQ(first->animated.startTime, now);

    // Another model without a request: remembered, its fade left alone.
    SharedRef<RenderModel> second = faded(-1.0f);
    actor->model.model = second;
    clear();
    rig.Tick(tick++, -1, now + 200);
    EXPECT_EQ(actor->refresh, 1);
    EXPECT_EQ(actor->boundsDirty, 1);
    EXPECT_EQ(second->animated.endTime, 0u);
    EXPECT_FLOAT_EQ(second->animated.ValueAt(now + 500), -1.0f);

    // Shown models released: the next model seen restarts its fade from
    // where it stands (halfway here).
    actor->ReleaseModels();
    EXPECT_EQ(actor->fadeRequest, 1);
    SharedRef<RenderModel> third = faded(-0.5f);
    actor->model.model = third;
    now = 5000;
    rig.Tick(tick++, -1, now);
    EXPECT_EQ(actor->fadeRequest, 0);
    EXPECT_EQ(third->animated.startTime, now);
    EXPECT_FLOAT_EQ(third->animated.ValueAt(now), -0.5f);
    EXPECT_FLOAT_EQ(third->animated.ValueAt(now + 150), -0.25f);
    EXPECT_FLOAT_EQ(third->animated.ValueAt(now + 300), 0.0f);

    // A release while no model is shown asks for no fade.
    actor->model.Reset();
    actor->ReleaseModels();
    EXPECT_EQ(actor->fadeRequest, 0);
  }
}

TEST(WorldEntityUpdate, HintSlotsOutsideTheEightAreIgnored) {
  UpdateRig rig;
  rig.AddPlayer(1);
  rig.pending[0].slot = 9;
  rig.pending[0].targetKind = 2;
  rig.pending[2].slot = -3;
  rig.pending[2].targetKind = 2;
  // A tile marker without an arrow.
  rig.pending[3].slot = 4;
  rig.pending[3].targetKind = 2;
  rig.pending[3].x = 1024.0f;
  rig.pending[3].z = 2048.0f;
  // Waits while there is no local player.
  rig.Tick(1, -1);
  EXPECT_EQ(rig.pending[3].slot, 4);
  rig.Tick(2, 1);
  for (size_t s = 0; s < HintSlots::kSlots; ++s) EXPECT_EQ(static_cast<bool>(rig.hints.icons[s]), s == 4) << s;
  for (const auto& arrow : rig.hints.arrows) EXPECT_FALSE(arrow);
  const Vector3 at = SceneNode::GetWorldPosition(rig.hints.icons[4]->transform);
  EXPECT_FLOAT_EQ(at.x, 1024.0f);
  EXPECT_FLOAT_EQ(at.z, 2048.0f);
  EXPECT_EQ(rig.hints.icons[4]->transform->Parent(), rig.scene->root);
  for (const HintRequest& r : rig.pending) EXPECT_EQ(r.slot, -1);
}

TEST(WorldEntityUpdate, HintMarkerWaitsForItsNpcAndArrowTurns) {
  UpdateRig rig;
  auto player = rig.AddPlayer(1);
  player->transform->position[0] = player->transform->position[2] = 1000.0f;
  rig.pending[0].slot = 0;
  rig.pending[0].targetKind = 1;
  rig.pending[0].targetIndex = 12;
  rig.pending[0].arrowModelId = 55;
  rig.Tick(1, 1);
  ASSERT_TRUE(rig.hints.icons[0]);
  EXPECT_EQ(rig.hints.icons[0]->transform->Parent(), nullptr);  // no NPC 12 yet
  auto npc = rig.AddNpc(12);
  npc->transform->position[0] = 1000.0f + 512.0f;
  npc->transform->position[2] = 1000.0f;
  rig.Tick(2, 1);
  EXPECT_EQ(rig.hints.icons[0]->transform->Parent(), npc->transform);
  // The arrow under the player (parent facing +z) points at +x: yaw pi / 2.
  ASSERT_TRUE(rig.hints.arrows[0]);
  rig.Tick(3, 1);
  const float* q = rig.hints.arrows[0]->transform->rotation;
  EXPECT_NEAR(2.0f * std::atan2(q[1], q[3]), kUpdatePi / 2.0f, 1e-4f);
}

TEST(WorldEntityUpdate, ProjectilesFlyAndGoAtTheirEnd) {
  UpdateRig rig;
  ProjectileLaunch quick;
  quick.sourceRef = quick.targetRef = 0x00FF0000;
  quick.sourceX = 0;
  quick.sourceZ = 0;
  quick.targetX = 512;
  quick.targetZ = 0;
  quick.startHeight = 100;
  quick.endHeight = 100;
  ASSERT_NE(rig.projectiles.Add(quick, rig.owner), nullptr);
  ProjectileLaunch slow = quick;
  slow.firstCycle = 0;
  slow.lastCycle = 10;  // flies 11 steps once started
  slow.targetZ = 1100;
  slow.targetX = 0;
  ASSERT_NE(rig.projectiles.Add(slow, rig.owner), nullptr);
  const SharedRef<ProjectileNode> first = rig.projectiles.entries.front();
  const SharedRef<ProjectileNode> second = rig.projectiles.entries.back();

  rig.Tick(100);
  // Start and end 0 relative: it starts, flies its one step to the target.
  EXPECT_EQ(first->started, 1);
  EXPECT_EQ(first->lastCycle, 100);
  EXPECT_FLOAT_EQ(first->transform->position[0], 512.0f);
  EXPECT_FLOAT_EQ(first->transform->position[1], 100.0f);
  EXPECT_EQ(first->motion.moved, 1);
  // Velocity (1, 0): yaw -pi / 2.
  EXPECT_NEAR(2.0f * std::atan2(first->transform->rotation[1], first->transform->rotation[3]), -kUpdatePi / 2.0f,
              1e-4f);
  rig.Tick(101);
  ASSERT_EQ(rig.projectiles.Count(), 1u);  // the quick one went after its end tick
  for (uint32_t t = 102; t <= 110; ++t) rig.Tick(t);
  EXPECT_NEAR(second->transform->position[2], 1100.0f, 1e-2f);  // arrived at its end tick
  rig.Tick(111);
  EXPECT_EQ(rig.projectiles.Count(), 0u);
}

TEST(WorldEntityUpdate, ProjectileThatNeverStartsGoesAtItsEndTick) {
  UpdateRig rig;
  NeverStarts gate;
  rig.update.parts.projectileStarter = &gate;
  ProjectileLaunch launch;
  launch.sourceRef = launch.targetRef = 0x00FF0000;
  launch.firstCycle = 2;
  launch.lastCycle = 5;
  ASSERT_NE(rig.projectiles.Add(launch, rig.owner), nullptr);
  for (uint32_t t = 50; t <= 55; ++t) {
    rig.Tick(t);
    EXPECT_EQ(rig.projectiles.Count(), 1u) << t;
  }
  rig.Tick(56);
  EXPECT_EQ(rig.projectiles.Count(), 0u);
}

TEST(WorldEntityUpdate, ProjectileOrientationCases) {
  struct Case {
    float vx, vz, yaw;
  } cases[] = {{0.0f, 1.0f, kUpdatePi}, {0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, -kUpdatePi / 2.0f}, {0.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    const Quat q = ProjectileOrientation(c.vx, 0.0f, c.vz, std::hypot(c.vx, c.vz));
    EXPECT_NEAR(std::fabs(2.0f * std::atan2(q.y, q.w)), std::fabs(c.yaw), 1e-4f) << c.vx << " " << c.vz;
  }
}

TEST(WorldEntityUpdate, TimedObjectRecordsExpireInTheTick) {
  UpdateRig rig;
  TimedObjectRecord old;
  old.createdSeconds = 1000 - 181;
  TimedObjectRecord fresh;
  fresh.createdSeconds = 1000 - 180;
  rig.timed.AddRecord(old);
  rig.timed.AddRecord(fresh);
  rig.Tick(1, -1, 0, 1000);
  ASSERT_EQ(rig.timed.records.size(), 1u);
  EXPECT_EQ(rig.timed.records.front().createdSeconds, 820);
}

TEST(WorldEntityUpdate, LoadingGate) {
  LoadGate watch;
  uint64_t flags = 0;
  struct Step {
    int32_t percentage;
    bool allow;
    uint8_t flag;
  } steps[] = {{50, true, 0}, {19, false, 0}, {19, true, 1}, {89, true, 1}, {90, true, 0}};
  for (const Step& s : steps) {
    watch.StartTick(flags);
    watch.Update(s.percentage, s.allow);
    EXPECT_EQ(watch.loading, s.flag) << s.percentage;
  }
  EXPECT_EQ(watch.counter, 0);
  EXPECT_EQ(flags, 0x2fu);  // two flagged ticks set 0xb and 0x24
  watch.Update(10, true);
  for (int32_t i = 0; i < 200; ++i) watch.StartTick(flags);
  EXPECT_EQ(flags & 0xb, 0xbu);
  watch.StartTick(flags);  // the 201st flagged tick
  EXPECT_EQ(flags, 0x24u);
  EXPECT_EQ(watch.minimum, 100);
}

TEST(WorldEntityUpdate, WorldUpdateSeesZeroWhileTheContextIsLost) {
  UpdateRig rig;
  World world(WorldServices{}, 0, 0, 20, 20, 3, 0);
  rig.update.parts.world = &world;
  WorldTickInput in;
  in.tick = 1;
  in.renderContextLost = true;
  in.focus[0] = in.focus[2] = 5 * 32768.0f;
  rig.update.UpdateEntities(in);
  EXPECT_EQ(rig.update.loadGate.current, 0);
  EXPECT_EQ(rig.update.loadGate.loading, 1);  // 0 below 20 in mode 3
  in.renderContextLost = false;
  in.tick = 2;
  rig.update.UpdateEntities(in);
  EXPECT_EQ(rig.update.loadingPercent, rig.update.loadGate.current);
}

// The regions whose location blocks the world built since the last tick are
// handed on once, right after the location changes, and the list starts
// again every tick.
TEST(WorldEntityUpdate, BuiltRegionsAreHandedOnOnceThenTheListStartsAgain) {
  UpdateRig rig;
  World world(WorldServices{}, 0, 0, 20, 20, 0, 1);
  rig.update.parts.world = &world;
  LocationBlock block;
  block.squareX = 5;
  block.squareY = 6;
  block.x0 = 16;
  block.y0 = 32;
  block.x1 = 31;
  block.y1 = 47;
  world.AddLoadedRegion(block);
  world.AddLoadedRegion(block);
  WorldTickInput in;
  in.loggedIn = true;
  in.renderContextLost = true;  // no world update: only what was listed before goes
  for (uint32_t tick = 1; tick <= 2; ++tick) {
    in.tick = tick;
    rig.steps.log.clear();
    rig.update.UpdateEntities(in);
    ASSERT_EQ(rig.steps.log.size(), 3u);
    EXPECT_EQ(rig.steps.log[1].who, "location changes");
    EXPECT_EQ(rig.steps.log[2].who, "replay");
    EXPECT_TRUE(world.loadedRegions.records.empty()) << tick;
  }
  ASSERT_EQ(rig.steps.replayed.size(), 2u);
  ASSERT_EQ(rig.steps.replayed[0].size(), 2u);
  EXPECT_EQ(rig.steps.replayed[0][0].x, 5 * 64 + 16);
  EXPECT_EQ(rig.steps.replayed[0][0].z, 6 * 64 + 32);
  EXPECT_TRUE(rig.steps.replayed[1].empty()) << "handed on once";

  // With the world update running too (its squares here have no locations,
  // so it lists nothing): a block listed before the tick goes once.
  in.renderContextLost = false;
  world.AddLoadedRegion(block);
  for (uint32_t tick = 3; tick <= 4; ++tick) {
    in.tick = tick;
    rig.steps.replayed.clear();
    rig.update.UpdateEntities(in);
    ASSERT_EQ(rig.steps.replayed.size(), 1u);
    EXPECT_EQ(rig.steps.replayed[0].size(), tick == 3 ? 1u : 0u) << tick;
    EXPECT_TRUE(world.loadedRegions.records.empty()) << tick;
  }
}

TEST(WorldEntityUpdate, RevealRadius) {
  RevealRadius grow;
  grow.mode = 1;
  grow.Step(0.1f);
  EXPECT_FLOAT_EQ(grow.radius, 3000.0f);
  EXPECT_FLOAT_EQ(grow.radiusSquared, 9000000.0f);
  EXPECT_FLOAT_EQ(grow.innerRadius, 2000.0f);
  EXPECT_FLOAT_EQ(grow.innerRadiusSquared, 4000000.0f);
  grow.Step(0.1f);
  EXPECT_FLOAT_EQ(grow.radius, 5000.0f);
  EXPECT_FLOAT_EQ(grow.innerRadius, 4000.0f);
  EXPECT_EQ(grow.mode, 1);

  RevealRadius shrink;
  shrink.mode = 2;
  shrink.radius = 100.0f;
  shrink.Step(0.02f);
  EXPECT_FLOAT_EQ(shrink.radius, 0.0f);
  EXPECT_EQ(shrink.mode, 0);
}

class CountingNode : public SceneNode {
 public:
  CountingNode(TransformNode* t, SharedRef<SceneOwner> owner) : SceneNode(t, std::move(owner), 4, 0) {}
  void Tick(uint32_t tick) override { ticks.push_back(tick); }
  std::vector<uint32_t> ticks;
};

TEST(WorldSceneTick, WalksOnlyIntoSubtreesThatAskForIt) {
  SharedRef<FlatScene> scene = MakeShared<FlatScene>();
  SharedRef<SceneOwner> owner(scene);
  TransformNode* open = TransformNode::Create(2);
  TransformNode* closed = TransformNode::Create(2);
  TransformNode* underOpen = TransformNode::Create(2);
  TransformNode* underClosed = TransformNode::Create(2);
  {
    CountingNode a(open, owner), b(closed, owner), c(underOpen, owner), d(underClosed, owner);
    TransformNode::AddChild(scene->root, open);
    TransformNode::AddChild(scene->root, closed);
    TransformNode::AddChild(open, underOpen);
    TransformNode::AddChild(closed, underClosed);
    scene->root->SetFlags(scene->root->Flags() | TransformNode::kTraverseChildren);
    open->SetFlags(open->Flags() | TransformNode::kTraverseChildren);
    closed->SetFlags(closed->Flags() & ~TransformNode::kTraverseChildren);
    TickSceneTree(scene->root, 42);
    EXPECT_EQ(a.ticks, std::vector<uint32_t>{42});
    EXPECT_EQ(b.ticks, std::vector<uint32_t>{42});  // its own owner still ticks
    EXPECT_EQ(c.ticks, std::vector<uint32_t>{42});
    EXPECT_TRUE(d.ticks.empty());
  }
  for (TransformNode* t : {underClosed, underOpen, closed, open}) TransformNode::Destroy(t);
}

}  // namespace
}  // namespace hlx
