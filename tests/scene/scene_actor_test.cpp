// Scene nodes and actors: world positions through the hierarchy, staged
// placement, the NPC pool, the entity tables, step queues, movement, the
// smoothed render position and turning.
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "assets/pool/AssetWorkerPool.h"
#include "core/threads/WorkerRegistry.h"
#include "model/jobs/ModelReleaseQueue.h"
#include "scene/actors/Actor.h"
#include "scene/actors/AppearanceComponent.h"
#include "scene/actors/EntityTables.h"
#include "scene/actors/StepQueue.h"
#include "scene/node/ModelHandle.h"
#include "tests/core/ThreadAllocationWatch.h"
#include "tests/scene/DecodedTestModel.h"

namespace hlx {
namespace {

constexpr float kPi = static_cast<float>(M_PI);

// A world with flat ground at height 0, tile flags taken from a map and a clock that moves only
// when a test changes nowNs. Blends and speed ramps therefore come out the same on every run.
class FlatWorld : public SceneOwner {
 public:
  FlatWorld() { root = TransformNode::Create(8); }
  ~FlatWorld() override { TransformNode::Destroy(root); }
  int32_t GetTileFlags(int32_t level, int32_t x, int32_t z) override {
    auto it = flags.find({level, x, z});
    // A tile that is not in the map reads as 0, so a test sets only the tiles it cares about.
    return it == flags.end() ? 0 : it->second;
  }
  uint32_t GetLoadFlags() override { return loadFlags; }
  SceneStatus GetGroundHeight(float& h, int32_t, float, float) override {
    h = 0.0f;
    return SceneStatus::Done;
  }
  bool HasCurrentWorld() override { return true; }
  TransformNode* RootTransform() override { return root; }
  uint64_t FrameTimeNs() override { return nowNs; }
  // Together with nowNs this sets the scale of a tick: one tick is 20 ms, or 20000000 ns on the
  // clock above.
  int32_t TickLengthMs() override { return 20; }
  int32_t OccupiedHintIcons() override { return 0; }  // no hint slots here
  // No roofs, hidden decorations, square lighting or ground values here.
  const RoofMask* GetRoofMask() override { return nullptr; }
  bool GroundDecorationHidden() override { return false; }
  const hlx::HighlightView* GetHighlightView() override { return nullptr; }
  const AmbientTransition* GetAmbientAt(float, float) override { return nullptr; }
  WorldMap* GetGroundMap() override { return nullptr; }

  TransformNode* root = nullptr;
  std::map<std::tuple<int32_t, int32_t, int32_t>, int32_t> flags;
  uint32_t loadFlags = 0;
  uint64_t nowNs = 1000000000ull;
};

// Both members refer to the same object. Tests change flags and the clock through world, and pass
// owner to the nodes and actors, which take the base type.
struct Fixture : ::testing::Test {
  SharedRef<FlatWorld> world = MakeShared<FlatWorld>();
  SharedRef<SceneOwner> owner{world};
};

// A child's world position is its own position plus its parent's: 10 + 512 = 522, 0 + 5 = 5 and 20
// + 1024 = 1044. Moving the parent only marks the child as stale; the next read computes the sum
// and clears the mark on child and parent alike.
TEST(SceneNodeTest, ChildWorldPositionFollowsParentAndTurnsKeepIt) {
  TransformNode* pt = TransformNode::Create(8);
  TransformNode* ct = TransformNode::Create(8);
  {
    SceneNode parent(pt, SharedRef<SceneOwner>(), 0, 0);
    SceneNode child(ct, SharedRef<SceneOwner>(), 0, 0);
    TransformNode::AddChild(pt, ct);
    child.SetPosition(Vector3{10, 0, 20});
    parent.SetPosition(Vector3{512, 5, 1024});
    EXPECT_NE(ct->Flags() & SceneNode::kWorldPositionStale, 0);
    const Vector3 w = SceneNode::GetWorldPosition(ct);
    EXPECT_EQ(w.x, 522.0f);
    EXPECT_EQ(w.y, 5.0f);
    EXPECT_EQ(w.z, 1044.0f);
    EXPECT_EQ(ct->Flags() & SceneNode::kWorldPositionStale, 0);
    EXPECT_EQ(pt->Flags() & SceneNode::kWorldPositionStale, 0);
    // A turn of the parent neither marks the child nor swings it round: x is still 522 after a
    // quarter turn.
    parent.SetOrientation(kPi / 2);
    EXPECT_EQ(ct->Flags() & SceneNode::kWorldPositionStale, 0);
    EXPECT_EQ(SceneNode::GetWorldPosition(ct).x, 522.0f);
  }
  // The parent went first: its former child is parentless and marked.
  EXPECT_EQ(ct->Parent(), nullptr);
  TransformNode::Destroy(ct);
  TransformNode::Destroy(pt);
}

TEST(SceneNodeTest, AdvanceStageTable) {
  struct Case {
    uint8_t stage, target, expected;
  };
  // A stage moves on only when it equals its target. 5 becomes 6, 6 is the top and stays, and 255
  // wraps to 0 because the stage is a uint8_t. With stage 3 and target 4 nothing changes.
  const Case cases[] = {{255, 255, 0}, {5, 5, 6}, {6, 6, 6}, {3, 4, 3}, {0, 0, 1}};
  for (const Case& c : cases) {
    TransformNode* t = TransformNode::Create(8);
    SceneNode n(t, SharedRef<SceneOwner>(), 0, 0);
    n.stage = c.stage;
    n.stageTarget = c.target;
    // The cast makes a failure print a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(n.AdvanceStage(), c.expected) << int(c.stage);
    TransformNode::Destroy(t);
  }
}

TEST(SceneNodeTest, AdvanceStagePropagatesUpTheChain) {
  TransformNode* pt = TransformNode::Create(8);
  TransformNode* ct = TransformNode::Create(8);
  {
    SceneNode parent(pt, SharedRef<SceneOwner>(), 0, 0);
    SceneNode child(ct, SharedRef<SceneOwner>(), 0, 0);
    TransformNode::AddChild(pt, ct);
    // Both nodes stand at their targets, so one call on the child moves both: the child wraps from
    // 255 to 0, the parent goes from 2 to 3, and the call returns the parent's 3 and not the
    // child's 0.
    parent.stage = parent.stageTarget = 2;
    child.stage = child.stageTarget = 255;
    EXPECT_EQ(child.AdvanceStage(), 3);  // the parent's new stage
    EXPECT_EQ(child.stage, 0);
    EXPECT_EQ(parent.stage, 3);
    child.stageTarget = 1;  // differs: the chain is left alone
    EXPECT_EQ(child.AdvanceStage(), 0);
    EXPECT_EQ(parent.stage, 3);
    TransformNode::Detach(ct);
  }
  TransformNode::Destroy(ct);
  TransformNode::Destroy(pt);
}

TEST_F(Fixture, RenderLevelOnBridgeAndLoadWeights) {
  TransformNode* t = TransformNode::Create(8);
  {
    SceneNode n(t, owner, 9, 0);
    // Tiles are 512 units wide, so this point lies 10 units inside tile (3, 4), the tile whose
    // flags are set below.
    n.SetPosition(Vector3{512 * 3 + 10, 0, 512 * 4 + 10});
    EXPECT_EQ(n.GetRenderLevel(), 0);
    // The flag is set on level 1, one above the node's own level, and it raises the render level
    // from 0 to 1.
    world->flags[{1, 3, 4}] = 2;
    EXPECT_EQ(n.GetRenderLevel(), 1);
    // -1 has every bit set, including the one that raised the level above, yet the level must stay
    // 0. The value has to be told apart before its bits are tested.
    world->flags[{1, 3, 4}] = -1;
    EXPECT_EQ(n.GetRenderLevel(), 0);
    world->loadFlags = 0x04;
    EXPECT_EQ(n.GetLoadWeight(), 10.0f);
    n.kind = 2;
    world->loadFlags = 0x02;
    EXPECT_EQ(n.GetLoadWeight(), 0.0f);
  }
  TransformNode::Destroy(t);
}

TEST_F(Fixture, TwoHundredFirstNpcComesFromTheHeap) {
  // The pool belongs to the process and not to the test, so slots may already be taken. The loop
  // fills only what is left, and the last check compares with this count.
  const int32_t before = NpcActor::Pool::Get().inUse();
  std::vector<SharedRef<NpcActor>> actors;
  for (int32_t i = 0; i < NpcActor::kPoolCapacity - before; ++i) actors.push_back(NpcActor::Create(owner, i));
  EXPECT_EQ(NpcActor::Pool::Get().inUse(), NpcActor::kPoolCapacity);
  SharedRef<NpcActor> extra = NpcActor::Create(owner, 500);
  ASSERT_TRUE(extra);
  EXPECT_FALSE(NpcActor::Pool::Get().Holds(extra.block())) << "from the heap";
  EXPECT_TRUE(NpcActor::Pool::Get().Holds(actors.front().block()));
  // The weak self reference makes further references.
  EXPECT_EQ(extra->SharedThis().get(), extra.get());
  // Freeing the heap actor must not change the count of the pool, which is still full.
  extra.Reset();
  EXPECT_EQ(NpcActor::Pool::Get().inUse(), NpcActor::kPoolCapacity);
  // A weak reference that outlives the actor keeps its slot taken.
  WeakRef<NpcActor> weak(actors.back());
  actors.pop_back();
  EXPECT_EQ(NpcActor::Pool::Get().inUse(), NpcActor::kPoolCapacity);
  // Dropping the last weak reference is what gives the slot back, so the count falls by one here
  // and not at the pop_back above.
  weak = WeakRef<NpcActor>();
  EXPECT_EQ(NpcActor::Pool::Get().inUse(), NpcActor::kPoolCapacity - 1);
  actors.clear();
  EXPECT_EQ(NpcActor::Pool::Get().inUse(), before);
}

// The crowd walks in and out of view: the table's entry of an NPC that
// leaves serves the next that arrives without the heap, and the index that
// arrives finds its own actor, never the one that left.
TEST_F(Fixture, NpcsThatComeBackIntoViewTakeTheTablesEntriesOfThoseThatLeft) {
  NpcTable npcs;
  std::vector<SharedRef<NpcActor>> crowd;
  // All 40 actors are made before anything is measured, and the crowd keeps them alive throughout.
  // What the rounds count is therefore the table's own work, not the making of actors.
  for (int32_t i = 0; i < 40; ++i) crowd.push_back(NpcActor::Create(owner, i));
  for (int32_t i = 0; i < 20; ++i) npcs.Insert(i, crowd[static_cast<size_t>(i)]);
  for (int32_t i = 0; i < 20; ++i) npcs.Remove(i);
  // Where allocations cannot be watched the counts below stay 0, so those checks pass and only the
  // lookups are tested.
  const bool counted = test::ThreadAllocationWatch::Supported();
  test::ThreadAllocationWatch watch;
  for (int32_t round = 0; round < 4; ++round) {
    const int32_t first = round % 2 == 0 ? 20 : 0;  // other indices each round
    if (counted) watch.Start();
    // Even rounds insert actors 20 to 39 under indices 120 to 139, odd rounds actors 0 to 19 under
    // 100 to 119. Each round thus reuses the 20 free entries for indices that differ from those of
    // the round before.
    for (int32_t i = first; i < first + 20; ++i) npcs.Insert(i + 100, crowd[static_cast<size_t>(i)]);
    // The watch stops before the checks, so nothing the checks allocate is counted.
    const uint64_t arrived = counted ? watch.Stop() : 0;
    for (int32_t i = first; i < first + 20; ++i) {
      EXPECT_EQ(npcs.Find(i + 100).get(), crowd[static_cast<size_t>(i)].get()) << i;
      // In round 0 index 120 looks up 100, in round 1 index 100 looks up 120. Neither is in the
      // table at that time, so a hit would mean that a reused entry still answers to an old index.
      EXPECT_FALSE(npcs.Find(i + 100 + (first == 0 ? 20 : -20))) << "the index of one that left is empty";
    }
    EXPECT_EQ(npcs.EntryCount(), 20u);
    for (int32_t i = first; i < first + 20; ++i) npcs.Remove(i + 100);
    EXPECT_EQ(arrived, 0u) << "heap allocations of 20 arrivals in round " << round;
  }
  EXPECT_EQ(npcs.EntryCount(), 0u);
}

// An NPC that comes into view is made with its step queues inside it: once
// the pool has made NPCs, making more takes nothing from the heap, and each
// walks a queue of its own, as made, whatever the NPC before it walked.
TEST_F(Fixture, NpcsComingIntoViewAreMadeWithTheirOwnStepQueuesWithoutTheHeap) {
  // Queues steps one tile (512 units) apart along x, starting at x = 512.
  const auto walk = [](NpcActor& npc, int32_t tiles) {
    for (int32_t t = 1; t <= tiles; ++t) npc.QueueStep(Step{0, 512.0f * t, 0.0f, 256.0f, &MoveKind::Walk}, &MoveKind::Walk, true);
  };
  std::vector<SharedRef<NpcActor>> crowd;
  // The first crowd uses both sorts of queue, five tiles on the one an NPC starts with and three
  // after curved steps are switched off. The slots it leaves have then held steps in each.
  for (int32_t i = 0; i < 10; ++i) {
    crowd.push_back(NpcActor::Create(owner, i));
    walk(*crowd.back(), 5);
    crowd.back()->SetCurvedSteps(false);
    walk(*crowd.back(), 3);
  }
  // The count is read from a temporary NPC that is gone at the end of this statement. It serves as
  // the baseline, so the test does not depend on whether a new NPC starts with a queued step.
  const uint64_t made = NpcActor::Create(owner, 99)->steps->Count();  // what a new NPC queues
  // clear() keeps the vector's capacity, so the ten push_back calls under the watch do not
  // allocate for the vector itself.
  crowd.clear();
  const bool counted = test::ThreadAllocationWatch::Supported();
  test::ThreadAllocationWatch watch;
  watch.PrintStacks(4);
  if (counted) watch.Start();
  for (int32_t i = 0; i < 10; ++i) crowd.push_back(NpcActor::Create(owner, 100 + i));
  const uint64_t allocations = counted ? watch.Stop() : 0;
  EXPECT_EQ(allocations, 0u) << "heap allocations of 10 NPCs made again";
  for (const SharedRef<NpcActor>& npc : crowd) {
    ASSERT_TRUE(npc);
    EXPECT_NE(npc->steps->curved, 0) << "a new NPC walks curves";
    EXPECT_EQ(npc->steps->Count(), made) << "and queues only what a new NPC queues";
    walk(*npc, 2);
    npc->SetCurvedSteps(false);
    EXPECT_EQ(npc->steps->curved, 0);
    npc->SetCurvedSteps(true);
    EXPECT_NE(npc->steps->curved, 0);
    EXPECT_LE(npc->steps->Count(), 1u) << "a queue made anew carries no step of the one before";
  }
}

// A player that comes into view takes the pool slot of one that left,
// without the heap once the pool has made players, and shows only its own
// state: nothing of the last player's name, index, look, sequences, tint,
// outline, head icons, sounds, step queue, light or text.
TEST_F(Fixture, APlayerThatArrivesTakesTheSlotOfOneThatLeftAndShowsOnlyItsOwn) {
  const float red[3] = {1.0f, 0.0f, 0.0f};
  SharedRef<PlayerActor> last = PlayerActor::Create(owner, 7);
  ASSERT_TRUE(last);
  ASSERT_TRUE(PlayerActor::Pool::Get().Holds(last.block())) << "players come from their pool";
  PlayerActor& was = *last;
  was.name = "Somebody who left the view";
  was.updates.appearanceBytes = {1, 2, 3, 4};
  was.updates.look.animationSetId = 12;
  was.updates.look.kitIds = {3, 4, 5};
  was.updates.look.itemIds = {6, 7, 8};
  // A shared object stands in the old player's look so that its use count can show later whether
  // the look really let go of it.
  const auto worn = std::make_shared<const AppearanceSlotOverride>();
  was.updates.look.itemCustomisations = {nullptr, worn, nullptr};
  was.headIcons.resize(PlayerActor::kHeadIcons);
  was.animation.chosenMovement = 40;
  was.animation.actionId = 41;
  was.animation.movementId = 42;
  was.tint[0] = 0.5f;
  was.tintEndCycle = 900;
  was.ShowOutline(2.0f, red, 0.8f);
  was.headIconIndex[0] = 3;
  was.headIconSet[0] = 77;
  was.soundEnabled = 1;
  was.standingSound = 55;
  was.hideValue = 1;
  was.combatValue = 90;
  was.isLocal = true;
  was.contactFlag = true;
  was.ownAmbientSampled = true;
  was.ownAmbient.vectors[0][0] = 3.0f;
  was.SetOverheadText("Hello", 1, 2, 100, 5);
  for (int32_t t = 1; t <= 6; ++t) {
    was.QueueStep(Step{0, 512.0f * t, 0.0f, 256.0f, &MoveKind::Walk}, &MoveKind::Walk, false);
  }
  // These addresses are kept only to be compared with those of the next player. Nothing may be
  // read through them once the reference is reset.
  const void* slot = last.block();
  const void* object = last.get();
  // This is the last reference to the player, so the slot becomes free here, before the watch
  // starts.
  last.Reset();

  const bool counted = test::ThreadAllocationWatch::Supported();
  test::ThreadAllocationWatch watch;
  watch.PrintStacks(4);
  if (counted) watch.Start();
  SharedRef<PlayerActor> next = PlayerActor::Create(owner, 9);
  const uint64_t allocations = counted ? watch.Stop() : 0;
  ASSERT_TRUE(next);
  EXPECT_EQ(allocations, 0u) << "heap allocations of a player coming into view";
  EXPECT_EQ(next.block(), slot) << "the slot of the one that left";
  EXPECT_EQ(next.get(), object);
  EXPECT_EQ(next->SharedThis().get(), next.get());

  const PlayerActor& now = *next;
  // From here on each field that was changed on the old player must show its starting value. A
  // field added to the player that survives in a reused slot needs a line both above and here.
  EXPECT_EQ(now.index, 9);
  EXPECT_TRUE(now.name.empty());
  EXPECT_TRUE(now.updates.appearanceBytes.empty());
  EXPECT_EQ(now.updates.look.animationSetId, -1);
  EXPECT_TRUE(now.updates.look.kitIds.empty());
  EXPECT_EQ(now.animation.chosenMovement, ActorAnimation::kFollowBase);
  EXPECT_EQ(now.animation.actionId, -1);
  EXPECT_EQ(now.animation.movementId, -1);
  EXPECT_FALSE(now.animation.driver);
  EXPECT_FALSE(now.animation.player);
  EXPECT_FALSE(now.model.model);
  EXPECT_EQ(now.tint[0], 0.0f);
  EXPECT_EQ(now.tintEndCycle, 0);
  EXPECT_EQ(now.outlineStrength, 0.0f);
  EXPECT_EQ(now.outlineValue, 0.0f);
  for (int32_t i = 0; i < PlayerActor::kHeadIcons; ++i) {
    EXPECT_EQ(now.headIconIndex[i], -1) << i;
    EXPECT_EQ(now.headIconSet[i], -1) << i;
  }
  EXPECT_TRUE(now.headIcons.empty());
  EXPECT_EQ(now.soundEnabled, 0);
  EXPECT_EQ(now.standingSound, -1);
  EXPECT_EQ(now.hideValue, 0);
  EXPECT_EQ(now.combatValue, 0);
  EXPECT_FALSE(now.isLocal);
  EXPECT_FALSE(now.contactFlag);
  EXPECT_FALSE(now.ownAmbientSampled);
  EXPECT_EQ(now.ownAmbient.vectors[0][0], 0.0f);
  EXPECT_TRUE(now.overheadText.empty());
  EXPECT_EQ(now.overheadExpiry, 0u);
  ASSERT_NE(now.steps, nullptr);
  EXPECT_LE(now.steps->Count(), 1u) << "no step of the last player's walk";
  EXPECT_EQ(now.pendingSteps, 0);
  EXPECT_TRUE(now.updates.look.itemIds.empty());
  EXPECT_TRUE(now.updates.look.itemCustomisations.empty());
  // Only the local reference is left. A count of 2 would mean that the old look still lives on in
  // the slot.
  EXPECT_EQ(worn.use_count(), 1) << "the worn item's customisation went with the player that wore it";

  // Its look's lists, bytes and head icons have the room the last one left:
  // a look of as many slots is copied in, and its icons listed, without the heap.
  PlayerLook look;
  look.kitIds = {9, 10, 11};
  look.itemIds = {12, 13, 14};
  look.itemCustomisations = {worn, nullptr, nullptr};
  const std::vector<uint8_t> bytes = {5, 6, 7, 8};
  if (counted) watch.Start();
  next->updates.look = look;
  next->updates.appearanceBytes = bytes;
  next->headIcons.resize(PlayerActor::kHeadIcons);
  const uint64_t copied = counted ? watch.Stop() : 0;
  EXPECT_EQ(copied, 0u) << "heap allocations of the arriving player's look";
  EXPECT_EQ(next->updates.look.kitIds, look.kitIds);
  EXPECT_EQ(next->updates.appearanceBytes, bytes);
}

// NPCs of one look that leave the view and come into it draw instances of
// their own of the look's model: once some have left, the next are made in
// the storage they left, without the heap, each its own and drawing the
// look's geometry; one that changes look leaves its old instance's storage
// to the old look.
TEST_F(Fixture, NpcsOfOneLookComingIntoViewDrawInstancesMadeInWhatTheLastLeftWithoutTheHeap) {
  WorkerRegistry registry;
  AssetWorkerPool workers(nullptr, nullptr, 1, &registry);
  // Locals are destroyed in reverse order, so the NPC table declared below goes first, then this
  // queue, then the workers it was given, then the registry. Moving these declarations changes
  // that order.
  ModelReleaseQueue releases(workers);  // the main thread's sink, as in the client
  const SharedRef<RenderModel> look = test::DecodedTestModel(22);
  const SharedRef<RenderModel> otherLook = test::DecodedTestModel(8);
  NpcTable npcs;
  // Makes count NPCs with consecutive indices, gives each its own clone of the look, poses it once
  // and hands the only reference to the table. Removing the entry then destroys the NPC and its
  // instance.
  const auto arrive = [&](int32_t first, int32_t count, int32_t tick) {
    for (int32_t i = first; i < first + count; ++i) {
      SharedRef<NpcActor> npc = NpcActor::Create(owner, i);
      ASSERT_TRUE(npc);
      npc->ModelHolder().SetModel(CloneRenderModel(look, 2));
      ASSERT_TRUE(npc->model.model);
      npc->model.model->UpdateAnimation(tick, 0);  // its first pose sizes its pose buffers
      npcs.Insert(i, std::move(npc));
    }
  };
  const auto leave = [&](int32_t first, int32_t count) {
    for (int32_t i = first; i < first + count; ++i) npcs.Remove(i);
  };
  // A first round outside the watch makes six instances and leaves them. The look now keeps
  // storage for six, exactly what each later round needs.
  arrive(0, 6, 1);
  leave(0, 6);
  EXPECT_EQ(look->KeptInstanceCount(), 6u);
  releases.Flush();
  const bool counted = test::ThreadAllocationWatch::Supported();
  test::ThreadAllocationWatch watch;
  watch.PrintStacks(4);
  if (counted) watch.Start();
  // Indices 10 to 15, 16 to 21 and 22 to 27 come and go at ticks 2, 3 and 4. Each round takes the
  // six kept instances and gives six back, so the count is 6 again at the end.
  for (int32_t round = 0; round < 3; ++round) {
    arrive(10 + round * 6, 6, 2 + round);
    leave(10 + round * 6, 6);
  }
  const uint64_t allocations = counted ? watch.Stop() : 0;
  EXPECT_EQ(allocations, 0u) << "heap allocations of three rounds of six NPCs coming and leaving";
  EXPECT_EQ(look->KeptInstanceCount(), 6u);

  // Three arrivals take three of the six kept instances, which leaves 3.
  arrive(100, 3, 9);
  EXPECT_EQ(look->KeptInstanceCount(), 3u);
  std::vector<const RenderModel*> shown;
  for (int32_t i = 100; i < 103; ++i) {
    const SharedRef<NpcActor> npc = npcs.Find(i);
    ASSERT_TRUE(npc && npc->model.model);
    const RenderModel& own = *npc->model.model;
    EXPECT_EQ(own.instanceOf.get(), look.get());
    EXPECT_NE(&own, look.get());
    ASSERT_EQ(own.meshes.size(), look->meshes.size());
    for (size_t m = 0; m < own.meshes.size(); ++m) {
      // An instance shares the geometry of the look but not its renderables. A renderable that
      // still named another owner would be drawn at that model's place and in its pose.
      EXPECT_EQ(own.meshes[m]->owner, &own) << "its renderables draw with its own placement and pose";
      EXPECT_EQ(own.meshes[m]->geometry.get(), look->meshes[m]->geometry.get());
    }
    shown.push_back(&own);
  }
  // std::unique removes only neighbours that are equal, so the pointers are sorted first. If it
  // returns the end, no two NPCs share an instance.
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(std::unique(shown.begin(), shown.end()), shown.end()) << "each NPC draws an instance of its own";
  {
    // The block ends this reference before leave() runs. Held any longer, it would keep the NPC
    // alive after its removal, and the other look would not get its instance back.
    const SharedRef<NpcActor> changing = npcs.Find(100);
    changing->ModelHolder().SetModel(CloneRenderModel(otherLook, 2));
    EXPECT_EQ(changing->model.model->instanceOf.get(), otherLook.get());
    // Three were kept while three NPCs were in view; the instance that was replaced makes it 4.
    EXPECT_EQ(look->KeptInstanceCount(), 4u) << "the old look's instance left its storage";
  }
  leave(100, 3);
  EXPECT_EQ(otherLook->KeptInstanceCount(), 1u);
}

TEST(NpcActorTest, TurnRateFromDefinitionValue) {
  // Angles are counted in 16384 parts of a full turn, and a definition value is worth eight of
  // them: 32 gives 256. 1024 gives 8192, exactly half a turn. 1025 would give 8200, which passes
  // half a turn and wraps to 8200 - 16384 = -8184.
  const float unit = 2.0f * kPi / 16384.0f;
  EXPECT_EQ(NpcActor::TurnRateFromValue(0x10000000), 0.0f);
  EXPECT_NEAR(NpcActor::TurnRateFromValue(1025), -8184 * unit, 1e-5);
  EXPECT_NEAR(NpcActor::TurnRateFromValue(1024), kPi, 1e-5);
  EXPECT_NEAR(NpcActor::TurnRateFromValue(32), 256 * unit, 1e-6);
}

TEST_F(Fixture, EntityLookupsByIndexAndKey) {
  NpcTable npcs;
  PlayerActorTable players;
  SharedRef<NpcActor> a = NpcActor::Create(owner, 7);
  SharedRef<NpcActor> b = NpcActor::Create(owner, 9);
  npcs.Insert(7, a);
  npcs.Insert(9, b);
  players.EnsureRecord(3)->actor = PlayerActor::Create(owner, 3);
  EXPECT_EQ(npcs.Find(7).get(), a.get());
  EXPECT_FALSE(npcs.Find(8));
  // A key holds the class in its upper 16 bits and the index in the lower 16: NPC 7 is 0x10007 and
  // player 3 is 0x20003.
  EXPECT_EQ(a->GetEntityKey(), 0x10007u);
  EXPECT_EQ(players.Find(3)->GetEntityKey(), 0x20003u);
  struct Case {
    uint32_t key;
    Actor* expected;
  };
  // Besides keys that match an actor, the cases cover a free index of each class, class 0 and a
  // class that does not exist. All of those must give null and not fall back to the NPC or player
  // with the same index.
  const Case cases[] = {{0x10007, a.get()}, {0x10009, b.get()}, {0x10008, nullptr}, {0x20003, players.Find(3).get()},
                        {0x20004, nullptr}, {0x00007, nullptr}, {0xFF0007, nullptr}};
  for (const Case& c : cases) EXPECT_EQ(GetEntityByKey(npcs, players, c.key).get(), c.expected) << std::hex << c.key;

  // The walk stops at a listed index without an actor.
  npcs.AddLocal(7);
  npcs.AddLocal(8);
  npcs.AddLocal(9);
  int calls = 0;
  npcs.ForEach([&](const SharedRef<NpcActor>&) { ++calls; });
  EXPECT_EQ(calls, 1);

  // A callable that shortens the in-view list shortens the walk.
  players.EnsureRecord(4)->actor = PlayerActor::Create(owner, 4);
  // The first call shortens the list from {3, 5, 4} to {3, 5}. 4 is no longer listed and 5 has no
  // actor, so only 3 is seen. The walk must read the current size, or it would run past the end of
  // the list.
  players.inView = {3, 5, 4};
  std::vector<int32_t> seen;
  players.ForEach([&](const SharedRef<PlayerActor>&, int32_t i) {
    seen.push_back(i);
    players.inView.pop_back();
  });
  EXPECT_EQ(seen, std::vector<int32_t>{3});

  // The walk of every entry reaches the NPCs out of the list too: 9, behind
  // the listed index without an actor, and any once the list is empty.
  npcs.localCount = 0;
  std::vector<int32_t> npcIndices;
  npcs.ForEachEntry([&](const SharedRef<NpcActor>& n) { npcIndices.push_back(n->index); });
  // Sorted so that the check does not depend on the order in which the table walks its entries.
  std::sort(npcIndices.begin(), npcIndices.end());
  EXPECT_EQ(npcIndices, (std::vector<int32_t>{7, 9}));

  // Targets: class 2 with index -1 drops the target.
  a->SetTarget(3, Actor::kPlayerClass);
  ResolveTarget(*a, players, npcs);
  EXPECT_EQ(a->target.Lock().get(), players.Find(3).get());
  a->SetTarget(-1, Actor::kPlayerClass);
  ResolveTarget(*a, players, npcs);
  EXPECT_FALSE(a->target.Lock());
  npcs.Remove(7);
  EXPECT_FALSE(npcs.Find(7));
}

// Builds a step with y 0 and no kind, since the queues are given the kind as a separate argument.
Step At(int32_t level, float x, float z) { return Step{level, x, 0.0f, z, nullptr}; }

TEST(StepQueueTest, RunStepReachedOnTheFourthTick) {
  LinearStepQueue q;
  int consumed = 0;
  q.onStepConsumed = [&] { ++consumed; };
  q.Push(At(0, 1000, 1000), At(0, 1100, 1000), &MoveKind::Run);
  Step pos = At(0, 1000, 1000);
  // A run covers 32 units a tick. The fourth tick has only 100 - 96 = 4 units left, so it stops on
  // the step and does not overshoot to 1128. That tick is also the one that consumes the step.
  const float expected[] = {1032, 1064, 1096, 1100};
  for (int tick = 0; tick < 4; ++tick) {
    StepResult r;
    q.Advance(r, pos, nullptr, 1, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.x, expected[tick]);
    EXPECT_EQ(consumed, tick == 3 ? 1 : 0);
    // The queue does not remember where its owner is. The caller has to pass the result of one
    // tick back in as the position of the next.
    pos.x = r.x;
  }
  EXPECT_EQ(q.Count(), 0u);
}

TEST(StepQueueTest, ReachAndLevelDecideJumps) {
  struct Case {
    int32_t level;
    float dx;
    int32_t status;
  };
  // The reach is two tiles, 1024 units, with the limit included: 1024 walks (status 1) and 1025
  // jumps (status 2). A step on another level jumps however near it is.
  const Case cases[] = {{0, 1024, 1}, {0, 1025, 2}, {1, 100, 2}};
  for (const Case& c : cases) {
    LinearStepQueue q;
    q.Push(At(0, 0, 0), At(c.level, 2000 + c.dx, 2000), &MoveKind::Walk);
    StepResult r;
    q.Advance(r, At(0, 2000, 2000), nullptr, 1, 0);
    EXPECT_EQ(r.status, c.status) << c.dx;
    if (c.status == 2) {
      EXPECT_EQ(r.x, 2000 + c.dx);
    }
  }
}

TEST(StepQueueTest, TwentyFirstPushDropsTheOldest) {
  LinearStepQueue q;
  // The queue holds 20 steps. The push at i = 20 drops the one at x = 0, so the steps from 100 to
  // 2000 remain.
  for (int i = 0; i < 21; ++i) q.Push(At(0, 0, 0), At(0, 100.0f * i, 0), &MoveKind::Walk);
  EXPECT_EQ(q.Count(), 20u);
  EXPECT_EQ(q.Head().x, 100.0f);
  EXPECT_EQ(q.Newest().x, 2000.0f);
}

TEST(StepQueueTest, CurvedPushesSplitIntoHalfTiles) {
  CurvedStepQueue q;
  q.Push(At(0, 1000, 1000), At(0, 1000, 1000), &MoveKind::Walk);  // starts the segment
  ASSERT_EQ(q.Count(), 1u);
  // 1024 units are split into four steps of 256, at 1256, 1512, 1768 and 2024. The step from the
  // first push is still at the head, which makes five.
  q.Push(At(0, 1000, 1000), At(0, 2024, 1000), &MoveKind::Walk);
  const std::vector<Step> s = q.Queued();
  ASSERT_EQ(s.size(), 5u);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(s[i].x, 1000.0f + 256.0f * i);
    EXPECT_EQ(s[i].y, 0.0f);
  }
  // 1025 units are beyond the reach, so this push stays a single step and the count goes only from
  // 5 to 6.
  q.Push(At(0, 1000, 1000), At(0, 2024 + 1025, 1000), &MoveKind::Walk);
  EXPECT_EQ(q.Count(), 6u);
  EXPECT_EQ(q.Newest().x, 3049.0f);
}

TEST(StepQueueTest, SizeChangeShiftsSteps) {
  LinearStepQueue q;
  q.Push(At(0, 0, 0), At(0, 100, 200), &MoveKind::Walk);
  // Each extra tile of size shifts the steps by half a tile on both axes: (3 - 1) * 256 = 512, so
  // 100 becomes 612 and 200 becomes 712.
  q.ShiftForSize(1, 3);
  EXPECT_EQ(q.Head().x, 612.0f);
  EXPECT_EQ(q.Head().z, 712.0f);
}

TEST_F(Fixture, MoveToWalksWithinReachAndJumpsBeyond) {
  struct Case {
    float dx;
    bool walks;
  };
  // MoveTo walks up to eight tiles, 4096 units, with the limit included. One unit more is a jump.
  const Case cases[] = {{4096, true}, {4097, false}};
  for (const Case& c : cases) {
    SharedRef<NpcActor> a = NpcActor::Create(owner, 1);
    a->MoveTo(At(0, 5000, 5000), true);
    a->UpdateMovement(1);  // consumes the jump's step
    ASSERT_EQ(a->steps->Count(), 0u);
    a->MoveTo(At(0, 5000 + c.dx, 5000), false);
    if (c.walks) {
      // The curved queue does not split a distance beyond 1024, so 4096 units make one step. The
      // tick position stays at 5000 because a walk only queues; a jump sets it at once.
      EXPECT_EQ(a->steps->Count(), 1u);
      EXPECT_EQ(a->steps->Newest().kind, &MoveKind::Walk);
      EXPECT_EQ(a->tickPosition[0], 5000.0f);
    } else {
      EXPECT_EQ(a->tickPosition[0], 5000.0f + c.dx);
      EXPECT_EQ(a->steps->Newest().kind, &MoveKind::None);
      EXPECT_EQ(a->GetRenderPosition().x, 5000.0f + c.dx);  // drawn there at once
    }
  }
}

TEST_F(Fixture, ExactMoveAtAThird) {
  SharedRef<NpcActor> a = NpcActor::Create(owner, 2);
  a->MoveTo(At(0, 2560, 2560), true);
  a->transform->position[0] = 2560;
  a->transform->position[2] = 2560;
  a->UpdateMovement(0);
  // The move ends three tiles along x, 3 * 512 = 1536 units, and lasts 30 ticks from tick 100. At
  // tick 110 a third has passed, so the drawn position is 512 units along.
  a->SetExactMove(0, 0, 3, 0, 0, 0.0f, 0, 0, 30, 100);
  for (int32_t tick = 101; tick <= 110; ++tick) {
    a->lastTick = tick;
    EXPECT_TRUE(a->UpdateMovement(tick));
  }
  EXPECT_NEAR(a->renderBlend.Evaluate(world->nowNs).x, 2560 + 512.0f, 1e-3);
  // The tick position already stands at the end of the move while the drawn one is still on its
  // way. Code that needs the visible place has to read the blend.
  EXPECT_EQ(a->tickPosition[0], 2560 + 1536.0f);
  for (int32_t tick = 111; tick <= 130; ++tick) {
    a->lastTick = tick;
    a->UpdateMovement(tick);
  }
  // Once its last tick, 130, has been processed the move clears itself, with -1 as the mark for
  // none.
  EXPECT_EQ(a->exactMove.startTick, -1);
  EXPECT_EQ(a->tickPosition[0], 2560 + 1536.0f);
}

TEST_F(Fixture, SmallMovesBlendOverTwoTicksAndLargeOnesSnap) {
  SharedRef<NpcActor> a = NpcActor::Create(owner, 3);
  a->MoveTo(At(0, 6000, 6000), true);
  // 32 units are blended over two ticks, 40 ms: after 20 ms the drawn x is 6000 + 16 = 6016. The
  // later move of 300 units is too large to blend and shows at once.
  a->SetPosition(Vector3{6032, 0, 6000});
  world->nowNs += 20000000ull;  // half of the 40 ms blend
  EXPECT_NEAR(a->GetRenderPosition().x, 6016.0f, 1e-3);
  world->nowNs += 20000000ull;
  EXPECT_NEAR(a->GetRenderPosition().x, 6032.0f, 1e-3);
  a->SetPosition(Vector3{6332, 0, 6000});
  EXPECT_EQ(a->GetRenderPosition().x, 6332.0f);
}

TEST_F(Fixture, SizeThreeMovesTheActorAndItsSteps) {
  SharedRef<NpcActor> a = NpcActor::Create(owner, 4);
  a->SetCurvedSteps(false);
  a->MoveTo(At(0, 1280, 1280), true);
  a->UpdateMovement(1);
  a->QueueStep(At(0, 1280, 1792), &MoveKind::Walk, false);
  // Growing by two tiles moves the actor by 512 on both axes, from 1280 to 1792, and the queued
  // step with it, from 1792 to 2304. Shifting only one of them would bend the path.
  a->SetSize(3);
  EXPECT_EQ(a->tickPosition[0], 1792.0f);
  EXPECT_EQ(a->tickPosition[2], 1792.0f);
  EXPECT_EQ(a->steps->Newest().z, 2304.0f);
}

TEST(TurnControllerTest, HalfTurnInEightSteps) {
  TurnController tc;
  tc.rate = kPi / 8;
  tc.SetTarget(0.0f);  // facing -z is yaw 0; the identity faces it already
  EXPECT_EQ(tc.steps, 0.0f);
  TurnController half;
  half.rate = kPi / 8;
  half.start = Quat::FromYaw(0.0f);
  half.SetTarget(kPi);
  // A half turn at pi / 8 per step takes eight steps. The turn still counts as running after the
  // eighth, and one more step ends it.
  EXPECT_NEAR(half.steps, 8.0f, 1e-4);
  Quat q;
  for (int i = 0; i < 8; ++i) q = half.Step();
  // A quaternion and its negative describe the same rotation, so only the size of y is compared.
  EXPECT_NEAR(std::fabs(q.y), std::fabs(half.target.y), 1e-5);
  EXPECT_EQ(half.turning, 1);
  half.Step();
  EXPECT_EQ(half.turning, 0);
}

TEST(TurnControllerTest, TurnsTheShortWay) {
  TurnController tc;
  tc.rate = 0.1f;
  // Going up to pi + 0.1 is longer than going down by pi - 0.1, so the turn runs in the negative
  // direction, in (pi - 0.1) / 0.1 or about 30.4 steps. The target reads back as -pi + 0.1, the
  // same direction.
  tc.SetTarget(kPi + 0.1f);
  EXPECT_EQ(tc.negative, 1);
  EXPECT_NEAR(tc.steps, (kPi - 0.1f) / 0.1f, 1e-3);
  float yaw = 0;
  ASSERT_TRUE(Quat::ForwardYaw(tc.target, yaw));
  EXPECT_NEAR(yaw, -kPi + 0.1f, 1e-4);
}

TEST_F(Fixture, FaceAngleWaitsWhileWalking) {
  SharedRef<NpcActor> a = NpcActor::Create(owner, 5);
  a->SetCurvedSteps(false);
  a->MoveTo(At(0, 3000, 3000), true);
  a->UpdateMovement(1);
  a->QueueStep(At(0, 3064, 3000), &MoveKind::Walk, false);
  // A face angle set during a walk is kept until the queue is empty. The facing stays in mode 2
  // meanwhile; the first update after the walk switches to mode 3 and unsets the angle, so that it
  // is applied once.
  a->facing.faceAngle = 1.0f;
  a->UpdateMovement(2);
  a->UpdateFacing();
  EXPECT_EQ(a->facing.faceAngle, 1.0f);  // pending behind the walk
  EXPECT_EQ(a->facing.mode, 2);
  for (int t = 3; t < 10; ++t) a->UpdateMovement(t);
  ASSERT_EQ(a->steps->Count(), 0u);
  a->UpdateFacing();
  EXPECT_EQ(a->facing.mode, 3);
  EXPECT_EQ(a->facing.faceAngle, FacingState::kUnset);
}

// Two actors on the same spot give no direction to turn to, so the mode stays 0 and the rotation
// stays the identity, whose w is 1.
TEST_F(Fixture, EntityOnTheSamePositionCausesNoTurn) {
  SharedRef<NpcActor> a = NpcActor::Create(owner, 6);
  SharedRef<NpcActor> b = NpcActor::Create(owner, 7);
  a->FaceEntity(SharedRef<SceneNode>(b), 7);
  a->UpdateFacing();
  EXPECT_EQ(a->facing.mode, 0);
  EXPECT_EQ(a->transform->rotation[3], 1.0f);
}

// The curved queue (the waypoint mover): speed targets by kind, queue length
// and catch-up, the settled speed along a straight run, jumps, corners,
// arrival and the ramp.
TEST(WaypointMoverTest, SpeedTargets) {
  // The target is the speed of the kind times a factor w that grows by 0.1 with each queued step:
  // 0.8 for one, 1.0 for three, 1.1 for four. The run's factor of 2.2 is capped at 2, so its
  // target is 32 * 2 = 64; the crawl gets 8 * 1.1 = 8.8.
  const struct {
    int32_t queued;
    const MoveKind* kind;
    int32_t boost;
    float target;
  } cases[] = {
      {3, &MoveKind::Walk, 0, 16.0f},  // w = 1
      {1, &MoveKind::Walk, 0, 12.8f},  // w = 0.8
      {4, &MoveKind::Run, 5, 64.0f},   // w = min(2 x 1.1, 2)
      {3, &MoveKind::Crawl, 0, 8.8f},  // a crawl keeps the extra step: w = 1.1
  };
  for (const auto& c : cases) {
    CurvedStepQueue q;
    q.Push(At(0, 512, 512), At(0, 512.0f + 256.0f * static_cast<float>(c.queued), 512), c.kind);
    ASSERT_EQ(q.Count(), static_cast<uint64_t>(c.queued));
    q.catchUpTicks = c.boost;
    StepResult r;
    q.Advance(r, At(0, 512, 512), nullptr, 1, 1000);
    EXPECT_FLOAT_EQ(q.ramp.endValue, c.target);
    // The ramp reaches its target 200 ms after the call, at 1000 + 200.
    EXPECT_EQ(q.ramp.endTime, 1200);
  }
}

TEST(WaypointMoverTest, SettledSpeedMovesAlongAStraightRunAndSetsTheSpeedFactor) {
  CurvedStepQueue q;
  q.Push(At(0, 512, 512), At(0, 512 + 768, 512), &MoveKind::Walk);
  ASSERT_EQ(q.Count(), 3u);
  FacingState facing;
  StepResult r;
  // The first call only starts the ramp at time 0, where the speed is still 0. By 1000 the 200 ms
  // have passed and the walk runs at its full 16 units a tick.
  q.Advance(r, At(0, 512, 512), &facing, 1, 0);  // sets the ramp, no speed yet
  EXPECT_EQ(r.status, 0);
  q.Advance(r, At(0, 512, 512), &facing, 1, 1000);  // settled: v = 16 / 512
  EXPECT_FLOAT_EQ(facing.turnMultiplier, 1.5f);
  ASSERT_EQ(r.status, 1);
  // Straight: towards the step after the head, 0.03125 of 512 units.
  EXPECT_FLOAT_EQ(r.x, 512.0f + 0.03125f * 512.0f);
  EXPECT_FLOAT_EQ(r.z, 512.0f);
  EXPECT_EQ(r.kind, &MoveKind::Walk);
  EXPECT_NEAR(r.facingAngle, -kPi / 2, 1e-5);  // walking +x
  // A large owner (mode 2 and above): factor 1.
  q.Advance(r, At(0, r.x, r.z), &facing, 2, 1100);
  EXPECT_FLOAT_EQ(facing.turnMultiplier, 1.0f);
}

TEST(WaypointMoverTest, FarOrOtherLevelStepJumpsToThePathsEnd) {
  CurvedStepQueue q;
  q.Push(At(0, 512, 512), At(0, 512 + 1025, 512), &MoveKind::Walk);  // beyond reach: not split
  ASSERT_EQ(q.Count(), 1u);
  StepResult r;
  q.Advance(r, At(0, 512, 512), nullptr, 1, 0);
  EXPECT_EQ(r.status, 2);
  EXPECT_FLOAT_EQ(r.x, 1537.0f);
  CurvedStepQueue other;
  // The step lies half a tile away and within reach, but the owner is on level 0 and the path on
  // level 1, so the result is a jump.
  other.Push(At(1, 512, 512), At(1, 768, 512), &MoveKind::Walk);
  other.Advance(r, At(0, 512, 512), nullptr, 1, 0);
  EXPECT_EQ(r.status, 2);
}

TEST(WaypointMoverTest, CornersCurveAndArrivalConsumesTheHead) {
  CurvedStepQueue q;
  q.Push(At(0, 512, 512), At(0, 768, 512), &MoveKind::Walk);
  q.Push(At(0, 512, 512), At(0, 768, 768), &MoveKind::Walk);  // a corner
  ASSERT_EQ(q.Count(), 2u);
  EXPECT_FALSE(q.IsStraightThroughHead());
  StepResult r;
  q.Advance(r, At(0, 512, 512), nullptr, 1, 0);
  q.Advance(r, At(0, 512, 512), nullptr, 1, 1000);
  ASSERT_EQ(r.status, 1);
  // Two queued: w = 0.9, so p = 14.4 / 512; x = 256 p^2 + 2 * 256 (1 - p) p, z = 256 p^2.
  const float p = 14.4f / 512.0f;
  EXPECT_NEAR(r.x, 512.0f + 256.0f * p * p + 512.0f * (1 - p) * p, 1e-3);
  EXPECT_NEAR(r.z, 512.0f + 256.0f * p * p, 1e-3);

  CurvedStepQueue arrive;
  arrive.Push(At(0, 512, 512), At(0, 1024, 512), &MoveKind::Walk);
  ASSERT_EQ(arrive.Count(), 2u);
  // The owner already stands on the first of the two steps, at 768. This tick consumes that step
  // and moves nobody; the next segment starts at 768 and is 256 / 512 = 0.5 tiles long.
  arrive.Advance(r, At(0, 768, 512), nullptr, 1, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(arrive.Count(), 1u);
  EXPECT_FLOAT_EQ(arrive.segmentStart.x, 768.0f);
  EXPECT_FLOAT_EQ(arrive.segmentLength, 0.5f);
}

TEST(WaypointMoverTest, NothingToWalkToStopsTheRamp) {
  CurvedStepQueue q;
  // The ramp is given a target by hand, so the test can see that an empty queue sets it to 0.
  // Otherwise the old speed would carry over to the next walk.
  q.ramp.endValue = 9.0f;
  q.ramp.endTime = 50;
  StepResult r;
  q.Advance(r, At(0, 512, 512), nullptr, 1, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_FLOAT_EQ(q.ramp.endValue, 0.0f);
  EXPECT_EQ(q.segmentStart.level, 0) << "the owner's position starts the segment";
}

TEST(WaypointMoverTest, SpeedRampValues) {
  SpeedRamp ramp;
  // The ramp goes from 0 to 10 over 200 ms from time 1000. It is held at 0 before the start, is 5
  // halfway at 1100, and is held at 10 after the end.
  ramp.SetTarget(10.0f, 200, 1000);
  EXPECT_FLOAT_EQ(ramp.ValueAt(900), 0.0f);
  EXPECT_FLOAT_EQ(ramp.ValueAt(1100), 5.0f);
  EXPECT_FLOAT_EQ(ramp.ValueAt(1300), 10.0f);
  // A new target in the middle of a ramp starts from the speed reached by then, 5, so the speed
  // does not jump.
  ramp.SetTarget(20.0f, 100, 1100);  // starts from the value at 1100
  EXPECT_FLOAT_EQ(ramp.startValue, 5.0f);
}

// An NPC told to walk one tile east follows its curved steps tick by tick
// as the frame clock advances: it waits for the speed to ramp up, then moves
// east every tick, facing east, and stands on the tile at the end.
TEST_F(Fixture, ActorWalksItsStepsThroughTheWaypointMover) {
  SharedRef<NpcActor> a = NpcActor::Create(owner, 9);
  ASSERT_EQ(a->steps->curved, 1);
  a->MoveTo(At(0, 5120, 5120), true);
  a->UpdateMovement(1);  // consumes the jump's step
  a->MoveTo(At(0, 5632, 5120), false);
  ASSERT_EQ(a->steps->Count(), 2u) << "one tile in two half-tile steps";
  float last = a->tickPosition[0];
  int32_t tick = 2;
  bool moved = false;
  // The limit of 200 ticks lets an actor that never arrives fail the checks below and not hang the
  // test.
  for (; tick < 200 && a->tickPosition[0] != 5632.0f; ++tick) {
    // The clock has to move by one tick, 20 ms, with each update, because the speed ramp runs on
    // time and not on the tick number.
    world->nowNs += 20000000ull;
    a->UpdateMovement(tick);
    EXPECT_GE(a->tickPosition[0], last);
    EXPECT_EQ(a->tickPosition[2], 5120.0f);
    if (a->tickPosition[0] > last) {
      moved = true;
      EXPECT_NEAR(a->facing.movementFacing, -kPi / 2, 1e-5);
    }
    last = a->tickPosition[0];
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(a->tickPosition[0], 5632.0f);
  // The loop ends on the tick that reaches the tile, with the last step still queued. It takes one
  // more update to find the actor standing on it.
  a->UpdateMovement(tick);
  EXPECT_EQ(a->steps->Count(), 0u) << "standing on the last step consumes it";
}

}  // namespace
}  // namespace hlx
