// Animated effects, projectiles and their start groups.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "scene/actors/Actor.h"
#include "scene/effects/AnimatedEffect.h"
#include "scene/node/ScenePool.h"
#include "scene/node/WorldMap.h"
#include "model/RenderModel.h"
#include "scene/effects/ProjectileList.h"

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
  SharedRef<AnimatedEffect> still = MakeAnimatedEffect(map, p, &registry);
  p.definitionId = 2;  // its model never loads
  SharedRef<AnimatedEffect> broken = MakeAnimatedEffect(map, p, &registry);
  p.definitionId = 3;
  p.startDelay = 2;
  SharedRef<AnimatedEffect> animated = MakeAnimatedEffect(map, p, &registry);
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
  SharedRef<AnimatedEffect> effect = MakeAnimatedEffect(map, p, nullptr);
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
  for (int i = 0; i < 257; ++i) live.push_back(MakeAnimatedEffect(map, p, nullptr));
  EXPECT_FALSE(AnimatedEffectFromHeap(live[255]));
  EXPECT_TRUE(AnimatedEffectFromHeap(live[256]));
  live.clear();
  EXPECT_FALSE(AnimatedEffectFromHeap(MakeAnimatedEffect(map, p, nullptr)));
}

using EffectPoolForTest = ScenePool<AnimatedEffect, AnimatedEffect::kPoolSize>;

TEST(AnimatedEffectTest, DeletingAnEffectEmptiesItsPlaceAndGivesItsSlotBack) {
  SharedRef<SceneOwner> map = MakeShared<EffectWorld>();
  AnimatedEffectParams p;
  const int32_t before = EffectPoolForTest::Instance().InUse();
  SharedRef<AnimatedEffect> effect = MakeAnimatedEffect(map, p, nullptr);
  ASSERT_TRUE(effect);
  TransformNode* node = effect->transform;
  EXPECT_EQ(node->Parent(), map->RootTransform()) << "hung under the map's root";
  EXPECT_EQ(EffectPoolForTest::Instance().InUse(), before + 1);
  DeleteAnimatedEffect(effect);
  EXPECT_FALSE(effect) << "the owner's place is empty";
  EXPECT_EQ(EffectPoolForTest::Instance().InUse(), before) << "the pool has its slot back";
  EXPECT_EQ(map->RootTransform()->ChildCount(), 0) << "the effect left the scene";
  DeleteAnimatedEffect(effect);  // nothing for an empty place

  // The 257th effect lives on the heap; deleting it leaves the pool as it is.
  std::vector<SharedRef<AnimatedEffect>> live;
  while (EffectPoolForTest::Instance().InUse() < AnimatedEffect::kPoolSize) {
    live.push_back(MakeAnimatedEffect(map, p, nullptr));
  }
  SharedRef<AnimatedEffect> extra = MakeAnimatedEffect(map, p, nullptr);
  ASSERT_TRUE(AnimatedEffectFromHeap(extra));
  DeleteAnimatedEffect(extra);
  EXPECT_FALSE(extra);
  EXPECT_EQ(EffectPoolForTest::Instance().InUse(), AnimatedEffect::kPoolSize);
  for (SharedRef<AnimatedEffect>& e : live) DeleteAnimatedEffect(e);
  EXPECT_EQ(EffectPoolForTest::Instance().InUse(), before);
}

TEST(AnimatedEffectTest, ReleasingAnActorsEffectPlacesDeletesEachAndDropsItsWorld) {
  SharedRef<SceneOwner> map = MakeShared<EffectWorld>();
  AnimatedEffectParams p;
  const int32_t before = EffectPoolForTest::Instance().InUse();
  SharedRef<NpcActor> actor = NpcActor::Create(map, 3);
  ASSERT_TRUE(actor);
  actor->effectSlots[0] = MakeAnimatedEffect(map, p, nullptr);
  actor->effectSlots[3] = MakeAnimatedEffect(map, p, nullptr);
  EXPECT_EQ(EffectPoolForTest::Instance().InUse(), before + 2);
  ReleaseActorEffectSlots(*actor);
  for (const SharedRef<AnimatedEffect>& slot : actor->effectSlots) EXPECT_FALSE(slot);
  EXPECT_EQ(EffectPoolForTest::Instance().InUse(), before);
  EXPECT_FALSE(actor->owner) << "the actor let its world go";
  ReleaseActorEffectSlots(*actor);  // empty places and no world: nothing more
  EXPECT_FALSE(actor->owner);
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
  EXPECT_EQ(list.entries.front()->graphicId, 1);
  EXPECT_FLOAT_EQ(added->angle, -1.0f);
  EXPECT_EQ(added->token.sequence, 0);
  EXPECT_EQ(added->token.cycleKey, 12u);
  // Not started yet: not drawn even when everything else is set.
  added->particleFlag = 1;
  added->firstCycle = 20;
  added->StartAt(15);
  EXPECT_FALSE(added->IsDrawable());
  added->StartAt(20);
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
