// Animated effects, projectiles and their start groups.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "scene/actors/Actor.h"
#include "scene/effects/AnimatedEffect.h"
#include "core/memory/FixedPool.h"
#include "scene/node/WorldMap.h"
#include "model/RenderModel.h"
#include "scene/effects/ProjectileList.h"
#include "scene/effects/SpotEffectObject.h"

namespace hlx {
namespace {

class EffectWorld : public SceneOwner {
 public:
  EffectWorld() { root = TransformNode::Create(16); }
  ~EffectWorld() override { TransformNode::Destroy(root); }
  int32_t GetTileFlags(int32_t, int32_t, int32_t) override { return 0; }
  uint32_t GetLoadFlags() override { return 0; }
  SceneStatus GetGroundHeight(float& h, int32_t, float, float) override {
    h = 0;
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
  int32_t VisibleLevel() override { return shownLevel; }
  WorldMap* GetGroundMap() override { return ground; }
  TransformNode* root;
  int32_t shownLevel = 3;
  WorldMap* ground = nullptr;
};

// Ground rising one unit in four eastward (x) on every level.
class SlopeSquare : public MapSquareData {
 public:
  SceneStatus LocalHeight(int32_t& height, int32_t, int32_t x, int32_t, int32_t, int32_t) override {
    height = x / 4;
    return SceneStatus::Done;
  }
};

class TestEffectHost : public AnimatedEffectHost {
 public:
  bool DefinitionsReady() override { return true; }
  bool FindDefinition(int32_t id, EffectDefinition& out) override {
    out.id = id;
    out.sequenceId = id == 1 ? -1 : 7;
    out.drawInFlaggedViews = id != 3;
    return true;
  }
  SceneStatus RequestModel(AnimatedEffect& e) override {
    return e.definitionId == 2 ? SceneStatus::Failed : SceneStatus::Done;
  }
  bool PrepareModelSet(AnimatedEffect&, int32_t) override { return true; }
};

TEST(AnimatedEffectTest, StaticFailedAndGroupedEffects) {
  SharedRef<SceneOwner> map = MakeShared<EffectWorld>();
  TickSyncRegistry registry;
  TestEffectHost host;
  AnimatedEffectParams p;
  p.syncWanted = true;
  p.syncCycle = 40;
  p.definitionId = 1;  // no sequence: a static model
  SharedRef<AnimatedEffect> still = MakeAnimatedEffect(map, p, &registry, map->RootTransform());
  p.definitionId = 2;  // its model never loads
  SharedRef<AnimatedEffect> broken = MakeAnimatedEffect(map, p, &registry, map->RootTransform());
  p.definitionId = 3;
  p.startDelay = 2;
  SharedRef<AnimatedEffect> animated = MakeAnimatedEffect(map, p, &registry, map->RootTransform());
  EXPECT_FALSE(registry.MayStart(animated->token));
  EXPECT_TRUE(still->Prepare(host, 40));
  EXPECT_TRUE(still->IsDrawable());
  EXPECT_TRUE(broken->Prepare(host, 40));  // reports ready, leaves the group
  EXPECT_FALSE(broken->IsDrawable());
  EXPECT_EQ(broken->token.sequence, -1);
  EXPECT_TRUE(animated->Prepare(host, 40));
  EXPECT_TRUE(registry.MayStart(animated->token));
  EXPECT_TRUE(animated->UpdateFrame(host, 41));
  EXPECT_FALSE(animated->DrawsModel(0));  // still within its start delay
  animated->UpdateFrame(host, 43);
  EXPECT_TRUE(animated->DrawsModel(0));
  EXPECT_FALSE(animated->DrawsModel(1));  // flagged views skip this definition
  animated->animationFrame = 9;
  animated->restartRequested = true;
  animated->UpdateFrame(host, 50);
  EXPECT_EQ(animated->animationFrame, 0);
  EXPECT_TRUE(still->UpdateFrame(host, 41));
  EXPECT_TRUE(still->DrawsModel(1));
  // Levels: an attached effect shows everywhere; a free one follows the shown levels.
  auto* world = static_cast<EffectWorld*>(map.get());
  still->level = 2;
  still->effectLevel = 2;
  still->roofLevel = 2;
  world->shownLevel = 1;
  EXPECT_FALSE(still->IsDrawable());
  still->attached = true;
  EXPECT_TRUE(still->IsDrawable());
}

// An effect laid on the ground tilts with the slope under its footprint and
// keeps its place; over ground still loading it stands as placed.
TEST(AnimatedEffectTest, GroundContouredEffectsLieOnTheSlope) {
  WorldMap ground;
  ground.SetRange(0, 1, 0, 0);
  ground.At(0, 0)->data = std::make_shared<SlopeSquare>();
  ground.At(0, 0)->status = SceneStatus::Done;  // square 1 stays loading
  auto world = MakeShared<EffectWorld>();
  world->ground = &ground;
  SharedRef<SceneOwner> map(world);
  AnimatedEffectParams p;
  p.definitionId = 1;
  SharedRef<AnimatedEffect> effect = MakeAnimatedEffect(map, p, nullptr, map->RootTransform());
  effect->model.model = MakeShared<RenderModel>();
  effect->model.model->bounds = Aabb(Vector3{-256, 0, -256}, Vector3{256, 50, 256});
  struct Case {
    float x;
    bool aligned;
  };
  for (const Case& c : {Case{1000, true}, Case{32768 + 1000, false}}) {
    Matrix placed;
    placed.m[12] = c.x;
    placed.m[13] = 77;
    placed.m[14] = 1000;
    EXPECT_EQ(effect->AlignToGround(placed), c.aligned) << c.x;
    // The place stays; only the model's axes turn.
    EXPECT_FLOAT_EQ(placed.m[12], c.x);
    EXPECT_FLOAT_EQ(placed.m[13], 77);
    if (!c.aligned) {
      EXPECT_FLOAT_EQ(placed.m[0], 1);
      EXPECT_FLOAT_EQ(placed.m[5], 1);
      continue;
    }
    // x runs up the slope (512 along, 128 up), z stays level, up leans back.
    const float inv = 1.0f / std::sqrt(512.0f * 512.0f + 128.0f * 128.0f);
    EXPECT_NEAR(placed.m[0], 512 * inv, 1e-5);
    EXPECT_NEAR(placed.m[1], 128 * inv, 1e-5);
    EXPECT_NEAR(placed.m[2], 0, 1e-5);
    EXPECT_NEAR(placed.m[4], -128 * inv, 1e-5);
    EXPECT_NEAR(placed.m[5], 512 * inv, 1e-5);
    EXPECT_NEAR(placed.m[10], 1, 1e-5);
  }
  // Without a ground map there is nothing to lie on.
  world->ground = nullptr;
  Matrix upright;
  EXPECT_FALSE(effect->AlignToGround(upright));
}

TEST(AnimatedEffectTest, TheTwoHundredFiftySeventhComesFromTheHeap) {
  SharedRef<SceneOwner> map = MakeShared<EffectWorld>();
  std::vector<SharedRef<AnimatedEffect>> live;
  AnimatedEffectParams p;
  for (int i = 0; i < 257; ++i) live.push_back(MakeAnimatedEffect(map, p, nullptr, map->RootTransform()));
  EXPECT_FALSE(AnimatedEffectFromHeap(live[255]));
  EXPECT_TRUE(AnimatedEffectFromHeap(live[256]));
  live.clear();
  EXPECT_FALSE(AnimatedEffectFromHeap(MakeAnimatedEffect(map, p, nullptr, map->RootTransform())));
}

using EffectPoolForTest = FixedPool<AnimatedEffect, AnimatedEffect::kPoolSize>;

TEST(AnimatedEffectTest, DeletingAnEffectEmptiesItsPlaceAndGivesItsSlotBack) {
  SharedRef<SceneOwner> map = MakeShared<EffectWorld>();
  AnimatedEffectParams p;
  const int32_t before = EffectPoolForTest::Get().inUse();
  SharedRef<AnimatedEffect> effect = MakeAnimatedEffect(map, p, nullptr, map->RootTransform());
  ASSERT_TRUE(effect);
  TransformNode* node = effect->transform;
  EXPECT_EQ(node->Parent(), map->RootTransform()) << "hung under the map's root";
  EXPECT_EQ(EffectPoolForTest::Get().inUse(), before + 1);
  DeleteAnimatedEffect(effect);
  EXPECT_FALSE(effect) << "the owner's place is empty";
  EXPECT_EQ(EffectPoolForTest::Get().inUse(), before) << "the pool has its slot back";
  EXPECT_EQ(map->RootTransform()->ChildCount(), 0) << "the effect left the scene";
  DeleteAnimatedEffect(effect);  // nothing for an empty place

  // The 257th effect lives on the heap; deleting it leaves the pool as it is.
  std::vector<SharedRef<AnimatedEffect>> live;
  while (EffectPoolForTest::Get().inUse() < AnimatedEffect::kPoolSize) {
    live.push_back(MakeAnimatedEffect(map, p, nullptr, map->RootTransform()));
  }
  SharedRef<AnimatedEffect> extra = MakeAnimatedEffect(map, p, nullptr, map->RootTransform());
  ASSERT_TRUE(AnimatedEffectFromHeap(extra));
  DeleteAnimatedEffect(extra);
  EXPECT_FALSE(extra);
  EXPECT_EQ(EffectPoolForTest::Get().inUse(), AnimatedEffect::kPoolSize);
  for (SharedRef<AnimatedEffect>& e : live) DeleteAnimatedEffect(e);
  EXPECT_EQ(EffectPoolForTest::Get().inUse(), before);
}

TEST(AnimatedEffectTest, ReleasingAnActorsEffectPlacesDeletesEachAndDropsItsWorld) {
  SharedRef<SceneOwner> map = MakeShared<EffectWorld>();
  AnimatedEffectParams p;
  const int32_t before = EffectPoolForTest::Get().inUse();
  SharedRef<NpcActor> actor = NpcActor::Create(map, 3);
  ASSERT_TRUE(actor);
  actor->effectSlots[0] = MakeAnimatedEffect(map, p, nullptr, map->RootTransform());
  actor->effectSlots[3] = MakeAnimatedEffect(map, p, nullptr, map->RootTransform());
  EXPECT_EQ(EffectPoolForTest::Get().inUse(), before + 2);
  ReleaseActorEffectSlots(*actor);
  for (const SharedRef<AnimatedEffect>& slot : actor->effectSlots) EXPECT_FALSE(slot);
  EXPECT_EQ(EffectPoolForTest::Get().inUse(), before);
  EXPECT_FALSE(actor->owner) << "the actor let its world go";
  ReleaseActorEffectSlots(*actor);  // empty places and no world: nothing more
  EXPECT_FALSE(actor->owner);
}

// The actor's effect places follow the spot effects the server's blocks ask
// for: a request makes an effect that hangs under the actor's transform
// node (it moves with the actor), hidden while the actor is not drawn on
// its tile; an unchanged request keeps it, a played one goes and is not
// made again, a new request replaces it and a cleared slot empties it.
TEST(AnimatedEffectTest, AnActorsEffectPlacesFollowTheServersRequests) {
  class PlayOnce final : public TestEffectHost {
   public:
    int32_t SequenceLength(AnimatedEffect&) override { return 3; }
  } host;
  SharedRef<EffectWorld> world = MakeShared<EffectWorld>();
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(world), 3);
  ASSERT_TRUE(npc);
  npc->AttachToScene(world->root);
  npc->SetPosition(Vector3{1024.0f, 0.0f, 2048.0f});
  npc->PlaceForScene();
  npc->stateByte = 402;
  ActorSpotEffect request;
  request.id = 4;  // a sequence of three ticks
  request.height = 100;
  request.tick = 10;
  npc->updates.spotEffects[1] = request;
  npc->UpdateEffectSlots(host, nullptr, 10);
  ASSERT_TRUE(npc->effectSlots[1]);
  const SharedRef<AnimatedEffect> made = npc->effectSlots[1];
  EXPECT_EQ(made->definitionId, 4);
  EXPECT_EQ(made->transform->Parent(), npc->transform) << "hangs under the actor";
  EXPECT_TRUE(made->started);
  EXPECT_FALSE(made->hidden);
  Vector3 at = SceneNode::GetWorldPosition(made->transform);
  EXPECT_EQ(at.x, 1024.0f);
  EXPECT_EQ(at.y, SceneNode::GetWorldPosition(npc->transform).y + 100.0f) << "its height above the actor";
  // The actor walks on: the effect goes with it, and hides with it.
  npc->SetPosition(Vector3{1536.0f, 0.0f, 2048.0f});
  npc->PlaceForScene();
  npc->drawSuppressed = 1;
  npc->UpdateEffectSlots(host, nullptr, 11);
  EXPECT_EQ(npc->effectSlots[1].get(), made.get()) << "the same request keeps its effect";
  EXPECT_TRUE(made->hidden);
  at = SceneNode::GetWorldPosition(made->transform);
  EXPECT_EQ(at.x, 1536.0f);
  npc->drawSuppressed = 0;
  npc->stateByte = -1;  // not drawn at all
  npc->UpdateEffectSlots(host, nullptr, 12);
  EXPECT_TRUE(made->hidden);
  // Played: it goes, and the same request does not make it again.
  npc->UpdateEffectSlots(host, nullptr, 13);
  EXPECT_FALSE(npc->effectSlots[1]);
  EXPECT_EQ(made->transform->Parent(), nullptr);
  npc->UpdateEffectSlots(host, nullptr, 14);
  EXPECT_FALSE(npc->effectSlots[1]);
  // A new request replaces, a cleared slot empties.
  request.id = 5;
  request.tick = 20;
  npc->updates.spotEffects[1] = request;
  npc->UpdateEffectSlots(host, nullptr, 20);
  ASSERT_TRUE(npc->effectSlots[1]);
  EXPECT_EQ(npc->effectSlots[1]->definitionId, 5);
  npc->updates.spotEffects[1] = ActorSpotEffect{};
  npc->UpdateEffectSlots(host, nullptr, 21);
  EXPECT_FALSE(npc->effectSlots[1]);
  for (size_t k = 0; k < npc->effectSlots.size(); ++k) EXPECT_FALSE(npc->effectSlots[k]) << k;
}

// How often `node` stands in the child list of `parent`.
int32_t Listings(const TransformNode* parent, const TransformNode* node) {
  int32_t count = 0;
  for (int32_t i = 0; parent != nullptr && i < parent->ChildCount(); ++i) count += parent->Child(i) == node ? 1 : 0;
  return count;
}

// An effect's node is added once, to the list of the parent its creator
// names: a tile effect under the root the world's tick or the packet hands
// the factory (the world's own, or the one that replaced it), an actor's
// under the actor. It stands in no other list, and the making touches no
// node outside the parent's subtree (adding a node marks its new siblings'
// subtrees for a transform update, which over the world's root is the whole
// scene).
TEST(AnimatedEffectTest, AnEffectsNodeIsAddedOnceUnderTheParentItsCreatorNames) {
  class PlayOnce final : public TestEffectHost {
   public:
    int32_t SequenceLength(AnimatedEffect&) override { return 3; }
  } host;
  enum class Made { kTileUnderTheWorldsRoot, kTileUnderAnotherRoot, kOnAnActor };
  for (const Made made : {Made::kTileUnderTheWorldsRoot, Made::kTileUnderAnotherRoot, Made::kOnAnActor}) {
    SCOPED_TRACE(static_cast<int>(made));
    SharedRef<EffectWorld> world = MakeShared<EffectWorld>();
    SharedRef<SceneOwner> map(world);
    TransformNode* otherRoot = TransformNode::Create(4);
    ASSERT_NE(otherRoot, nullptr);
    SharedRef<NpcActor> npc = NpcActor::Create(map, 3);
    ASSERT_TRUE(npc);
    npc->AttachToScene(world->root);
    // A node of the scene that has nothing to do with the effect, its
    // transform up to date.
    TransformNode* bystander = TransformNode::Create(1);
    ASSERT_NE(bystander, nullptr);
    TransformNode::AddChild(world->root, bystander);
    bystander->SetFlags(static_cast<uint8_t>(bystander->Flags() & ~TransformNode::kMark));
    npc->transform->SetFlags(static_cast<uint8_t>(npc->transform->Flags() & ~TransformNode::kMark));

    SharedRef<AnimatedEffect> effect;
    std::unique_ptr<TimedObject> tile;
    TransformNode* meant = nullptr;
    if (made == Made::kOnAnActor) {
      ActorSpotEffect request;
      request.id = 4;
      request.tick = 10;
      npc->updates.spotEffects[2] = request;
      npc->UpdateEffectSlots(host, nullptr, 10);
      effect = npc->effectSlots[2];
      meant = npc->transform;
    } else {
      SpotEffectFactory factory;
      factory.map = map;
      factory.host = &host;
      meant = made == Made::kTileUnderAnotherRoot ? otherRoot : world->root;
      SpotEffectPlacement at;
      at.x = 1280;
      at.z = 768;
      tile = factory.Make(SpotEffectRecord(at, 4, 0, 0), meant);
      ASSERT_NE(tile, nullptr);
      effect = static_cast<SpotEffectObject&>(*tile).Effect();
    }
    ASSERT_TRUE(effect);
    TransformNode* node = effect->transform;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Parent(), meant);
    EXPECT_EQ(Listings(meant, node), 1);
    int32_t everywhere = 0;
    for (const TransformNode* list : {world->root, otherRoot, npc->transform, bystander}) {
      everywhere += Listings(list, node);
    }
    EXPECT_EQ(everywhere, 1) << "listed once, in its parent's list only";
    if (meant != world->root) {
      EXPECT_EQ(bystander->Flags() & TransformNode::kMark, 0) << "a node beside the effect's parent is untouched";
    }
    if (made == Made::kTileUnderAnotherRoot) {
      EXPECT_EQ(npc->transform->Flags() & TransformNode::kMark, 0) << "the actor beside a tile effect is untouched";
    }
    tile.reset();
    if (made == Made::kOnAnActor) DeleteAnimatedEffect(npc->effectSlots[2]);
    effect.Reset();
    EXPECT_EQ(node->Parent(), nullptr);
    EXPECT_EQ(Listings(meant, node), 0) << "gone from its parent's list with the effect";
    TransformNode::Destroy(bystander);
    TransformNode::Destroy(otherRoot);
  }
}

// The frame's update: a projectile shows, and its model is stepped with the
// frame's animated models, only once the tick's pass runs it (its gate
// passed) and its first cycle has come; before that nothing of it is touched.
TEST(ProjectileListTest, TheFrameShowsAndStepsAProjectileFromItsFirstCycleOn) {
  SharedRef<SceneOwner> map = MakeShared<EffectWorld>();
  struct Case {
    uint8_t running;  // the tick's pass runs it: its update and started flags
    int32_t cycle;
    bool shown;
  } cases[] = {{0, 25, false}, {1, 19, false}, {1, 20, true}, {1, 31, true}};
  for (const Case& c : cases) {
    ProjectileList list;
    ProjectileLaunch l;
    l.firstCycle = 20;
    l.lastCycle = 40;
    ProjectileNode* p = list.Add(l, map);
    ASSERT_NE(p, nullptr);
    p->model.model = MakePooledModel();
    p->updateFlag = c.running;
    p->started = c.running;
    AnimatedModelList animated;
    p->UpdateForFrame(c.cycle, &animated);
    EXPECT_EQ(p->IsDrawable(), c.shown) << c.cycle;
    EXPECT_EQ(animated.Size(), c.shown ? 1u : 0u) << c.cycle;
    EXPECT_EQ(p->particleFlag, c.cycle >= 20 ? 1 : 0) << c.cycle;
  }
}

TEST(ProjectileListTest, OldestGoesAtTheHundredFirst) {
  SharedRef<SceneOwner> map = MakeShared<EffectWorld>();
  TickSyncRegistry registry;
  ProjectileList list;
  list.registry = &registry;
  ProjectileLaunch l;
  l.angle = ProjectileAngle(64);
  for (int i = 0; i < 100; ++i) {
    l.graphicId = i;
    list.Add(l, map);
  }
  SharedRef<ProjectileNode> first = list.entries.front();
  EXPECT_FLOAT_EQ(first->angle, 1.5707964f);
  EXPECT_EQ(first->token.sequence, -1);  // cycle 0: not registered
  l.graphicId = 100;
  l.angle = ProjectileAngle(-1);
  registry.currentCycle = 12;
  ProjectileNode* added = list.Add(l, map);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(list.Count(), 100u);
  EXPECT_TRUE(first->released);
  // The oldest held no model: it still left the scene.
  EXPECT_FALSE(first->model.model);
  EXPECT_EQ(first->transform->Parent(), nullptr);
  EXPECT_EQ(list.entries.front()->graphicId, 1);
  EXPECT_FLOAT_EQ(added->angle, -1.0f);
  EXPECT_EQ(added->token.sequence, 0);
  EXPECT_EQ(added->token.cycleKey, 12u);
  // Not at its first cycle yet: not drawn even when everything else is set.
  added->updateFlag = 1;
  added->started = 1;
  added->firstCycle = 20;
  added->UpdateForFrame(15, nullptr);
  EXPECT_FALSE(added->IsDrawable());
  added->UpdateForFrame(20, nullptr);
  EXPECT_TRUE(added->IsDrawable());
  // Pool overflow: with 128 pooled objects alive the next is a heap object.
  first.Reset();
  EXPECT_EQ(ProjectilePoolInUse(), 100);
  ProjectileList other;
  std::vector<ProjectileNode*> more;
  for (int i = 0; i < 28; ++i) more.push_back(other.Add(l, map));
  EXPECT_EQ(ProjectilePoolInUse(), 128);
  ProjectileNode* extra = other.Add(l, map);
  ASSERT_NE(extra, nullptr);
  EXPECT_TRUE(ProjectileFromHeap(other.entries.back()));
  other.entries.back()->finalState = 1;
  other.entries.back()->lastCycle = 5;
  other.RemoveFinished(6);
  EXPECT_EQ(other.Count(), 28u);
  EXPECT_EQ(ProjectilePoolInUse(), 128);
  list.Clear();
  EXPECT_EQ(ProjectilePoolInUse(), 28);
}

}  // namespace
}  // namespace hlx
