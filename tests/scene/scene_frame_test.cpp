// Scene frame services: ambient transitions, ground heights of the world
// map and its edits, ground alignment, highlight fades and styles, model
// handles and pools, actor tilt, placement, picking, drawing, player
// priority, bounds and head icons, and actors animating their sequences.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>

#include "anim/AnimationLoad.h"
#include "core/memory/FixedPool.h"
#include "scene/actors/Actor.h"
#include "scene/actors/HighlightStyle.h"
#include "scene/node/AmbientTransition.h"
#include "scene/node/GroundAlign.h"
#include "scene/node/ModelHandle.h"
#include "scene/node/SceneDrawPass.h"
#include "scene/locations/Location.h"
#include "model/draw/DrawQueueTable.h"
#include "tests/model/DrawTestHost.h"
#include "scene/node/WorldMap.h"

namespace hlx {
namespace {

// Each check moves either the sample time or the two ends, with a start value of 1 and an end
// value of 3, so the result shows which end or mix was used.
TEST(Ambient, TimesAndBlend) {
  AmbientTransition t;
  t.startTime = 100;
  t.endTime = 100;
  t.start.vectors[0][0] = 1.0f;
  t.end.vectors[0][0] = 3.0f;
  AmbientLighting out{};
  // Equal start and end times leave no span to divide by. The change then acts as a step: from
  // time 100 on the end value holds, and at 99 the start value still does.
  AmbientTransition::Sample(t, 100, out);
  EXPECT_EQ(out.vectors[0][0], 3.0f);
  AmbientTransition::Sample(t, 99, out);
  EXPECT_EQ(out.vectors[0][0], 1.0f);
  t.endTime = 200;
  // Halfway through: (150 - 100) / (200 - 100) = 0.5, so the result is 1 + 0.5 x (3 - 1) = 2.
  AmbientTransition::Sample(t, 150, out);
  EXPECT_EQ(out.vectors[0][0], 2.0f);
  t.startTime = 0;
  AmbientTransition::Sample(t, 0, out);
  EXPECT_EQ(out.vectors[0][0], 1.0f);  // at the start: still the blend's first end
}

// Height = level x 1000 + local x (so the square used shows).
class XGround : public MapSquareData {
 public:
  explicit XGround(int32_t tag) : tag_(tag) {}
  SceneStatus LocalHeight(int32_t& height, int32_t level, int32_t x, int32_t, int32_t, int32_t) override {
    // The tag adds 100000 per unit on top of level and x, which tells which square answered. Tag
    // 1, level 0 and local x 32768 give 132768. Local x can run past 1000, so the level is
    // readable from the sum only for small x.
    height = tag_ * 100000 + level * 1000 + x;
    return SceneStatus::Done;
  }

 private:
  int32_t tag_;
};

// Heights are asked in world units, 32768 to a square, while the edits take tiles, 64 to a square.
// Status and height are checked together because the height is overwritten on failure too: -1 for
// a square in range that cannot answer, 0 for a position outside the range.
TEST(WorldMapTest, HeightsEdgesAndEdits) {
  WorldMap map;
  map.SetRange(10, 11, 20, 20);
  map.At(10, 20)->data = std::make_shared<XGround>(1);
  map.At(10, 20)->status = SceneStatus::Done;
  // Square 11 is still loading: its edge at local x 0 asks square 10 at 32768.
  int32_t h = 0;
  EXPECT_EQ(map.GetGroundHeight(h, 0, 11 * 32768, 20 * 32768 + 5, 0, 0), SceneStatus::Done);
  EXPECT_EQ(h, 100000 + 32768);
  // Seven units past the edge no neighbour shares the point, so square 11 has to answer itself and
  // its loading state comes back as Pending.
  EXPECT_EQ(map.GetGroundHeight(h, 0, 11 * 32768 + 7, 20 * 32768 + 5, 0, 0), SceneStatus::Pending);
  EXPECT_EQ(h, -1);
  // Position (5, 5) lies in square (0, 0), outside the range 10 to 11 by 20. That is a failure at
  // once, not a wait, and the height is 0 here instead of -1.
  EXPECT_EQ(map.GetGroundHeight(h, 0, 5, 5, 0, 0), SceneStatus::Failed);
  EXPECT_EQ(h, 0);
  // The same point as in the Pending check. Only the square's status changes, so a failed load is
  // told apart from one still under way while the height stays -1.
  map.At(11, 20)->status = SceneStatus::Failed;
  EXPECT_EQ(map.GetGroundHeight(h, 0, 11 * 32768 + 7, 20 * 32768 + 5, 0, 0), SceneStatus::Failed);
  EXPECT_EQ(h, -1);
  // A footprint across the square boundary edits only the first square.
  map.RaiseGround(0, 10 * 64 + 62, 20 * 64, 4, 1, 7, 0);
  MapSquareData& g = *map.At(10, 20)->data;
  // A tile's index is local x times 64 plus local z, so 62 * 64 is tile (62, 0).
  EXPECT_EQ(g.tileHeight[0][62 * 64], 7);
  EXPECT_EQ(g.tileHeight[0][63 * 64], 7);
  // The last two arguments go to separate tables: with 0 and 3 the tile's offset drops to -3, and
  // the height raised above is not part of this edit.
  map.LowerGround(0, 10 * 64 + 62, 20 * 64, 1, 1, 0, 3);
  EXPECT_EQ(g.tileOffset[0][62 * 64], -3);
  map.LowerGround(4, 10 * 64, 20 * 64, 1, 1, 1, 0);  // level above 3: nothing
  EXPECT_EQ(g.tileHeight[0][0], 0);
}

// Ground of one height everywhere that also remembers the last local x it was asked for, so a test
// can see how a world coordinate was rounded. lastX starts negative, which no sample inside the
// square would give.
class FlatGround : public MapSquareData {
 public:
  SceneStatus LocalHeight(int32_t& out, int32_t, int32_t x, int32_t, int32_t, int32_t) override {
    lastX = x;
    out = height;
    return SceneStatus::Done;
  }
  int32_t height = 40;
  int32_t lastX = -5;
};

// The map is a single square at (0, 0), so world and local coordinates agree and the x that the
// ground records can be compared directly with the x passed in.
TEST(GroundAlignTest, FlatSlopeAndPending) {
  WorldMap map;
  map.SetRange(0, 0, 0, 0);
  auto ground = std::make_shared<FlatGround>();
  map.At(0, 0)->data = ground;
  map.At(0, 0)->status = SceneStatus::Done;
  float m[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1000, 7, 1000, 1};  // a quarter turn about y
  const Aabb box(Vector3{-10, 0, -20}, Vector3{10, 5, 20});
  // Every sample of the flat ground is 40, so the up row m[4] to m[6] stays (0, 1, 0) in spite of
  // the turn about y. The translation in m[12] has to survive as well, since the axes are what
  // gets rebuilt.
  ASSERT_TRUE(GroundAlign::AlignMatrix(map, 0, box, m, 0));
  EXPECT_NEAR(m[4], 0.0f, 1e-6f);
  EXPECT_NEAR(m[5], 1.0f, 1e-6f);
  EXPECT_NEAR(m[6], 0.0f, 1e-6f);
  EXPECT_EQ(m[12], 1000.0f);
  // Zero width: zero columns, no division by zero.
  float z[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 0, 100, 1};
  // A box without extent gives no directions to build axes from. The call still reports success,
  // so a caller cannot tell this case from the return value; it shows as zeros in z[0] and z[5].
  ASSERT_TRUE(GroundAlign::AlignMatrix(map, 0, Aabb(Vector3{0, 0, 0}, Vector3{0, 0, 0}), z, 0));
  EXPECT_EQ(z[0], 0.0f);
  EXPECT_EQ(z[5], 0.0f);
  // Truncated coordinates: x = 511.9 samples 511.
  float p[3] = {511.9f, 0, 3};
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // With an identity matrix the point is used where it stands. Rounding to nearest would sample
  // 512; the expected 511 pins truncation. The point's y is replaced by the ground height of 40.
  EXPECT_TRUE(GroundAlign::DropPoint(map, p, identity, 0, 0));
  EXPECT_EQ(ground->lastX, 511);
  EXPECT_EQ(p[1], 40.0f);
  // Loading: untouched.
  map.At(0, 0)->data.reset();
  map.At(0, 0)->status = SceneStatus::Pending;
  float u[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 0, 100, 1};
  // False means that no ground was ready. The matrix must keep its old values then, so a caller
  // can go on using it until the square has loaded.
  EXPECT_FALSE(GroundAlign::AlignMatrix(map, 0, box, u, 0));
  EXPECT_EQ(u[0], 1.0f);
}

// One fade runs through the whole test and each step starts from the strength the last one left.
// The style checks further down rely on the 0.6 reached here, so reordering the steps changes
// their expected alpha.
TEST(Highlight, FadePhasesAndStyles) {
  // The fade rises while the picks' stamp is this tick or the one before.
  HighlightFade fade;
  fade.lastHighlightCycle = 4;
  fade.Step(4, 0.05f);
  EXPECT_NEAR(fade.fadeLength, 1.0f, 1e-6f);
  // The stamp is 4, so tick 5 is still one after it. The strength is already 1 and has to stop
  // there instead of growing past it.
  fade.Step(5, 0.01f);
  EXPECT_NEAR(fade.fadeLength, 1.0f, 1e-6f);
  // Tick 9 is five past the stamp, so the fade now falls, from 1 to 0.6 in one step of 0.05.
  fade.Step(9, 0.05f);
  EXPECT_NEAR(fade.fadeLength, 0.6f, 1e-6f);
  fade.fadeCounter = 1.9f;
  fade.Step(9, 0.05f);  // passes 2: idle again, strength kept
  EXPECT_EQ(fade.fadeCounter, HighlightFade::kIdle);
  EXPECT_NEAR(fade.fadeLength, 0.6f, 1e-6f);
  HighlightStyle none;
  none.mode = 3;
  HighlightResult out;
  // A style of mode 3 yields no highlight at all, whatever the fade's strength.
  EXPECT_FALSE(HighlightStyle::Evaluate(none, fade, HighlightDistances{}, out));
  HighlightStyle always;
  always.mode = 2;
  always.width = 2.0f;
  always.colour[0] = 1.0f;
  // Mode 2 needs no distance check to show. Its alpha follows the fade: 0.83 x 0.6 = 0.498. The
  // style's width of 2 comes out as 3 with these distances.
  ASSERT_TRUE(HighlightStyle::Evaluate(always, fade, HighlightDistances{0, 0, 1, 1}, out));
  EXPECT_EQ(out.width, 3.0f);
  EXPECT_NEAR(out.alpha, 0.83f * 0.6f, 1e-6f);
  HighlightStyle near;
  near.mode = 1;
  // Mode 1 depends on the fade's intensity: at 0 the style gives nothing, though the strength is
  // still 0.6.
  fade.highlightIntensity = 0.0f;
  EXPECT_FALSE(HighlightStyle::Evaluate(near, fade, HighlightDistances{1000, 500, 500, 0}, out));
  fade.highlightIntensity = 250.0f * 250.0f;
  ASSERT_TRUE(HighlightStyle::Evaluate(near, fade, HighlightDistances{1000, 500, 500, 0}, out));
  // The expected value works out as 0.5 x (0.6 + 0.2) = 0.4.
  EXPECT_NEAR(out.alpha, 0.5f * (0.6f + 0.4f * 0.5f), 1e-5f);
}

// A request that never moves by itself: Poll keeps answering pending and no job is created. The
// state, error and result stored by the test therefore stay as they were set.
class TestRequest final : public AssetRequest {
 public:
  TestRequest() : AssetRequest(kAssetJobLocationModel, 0) {}
  const AssetStatus& Poll(ArchiveSet*, AssetDefinitionContext*) override { return kAssetPending; }
  SharedRef<AssetJob> CreateJob() override { return {}; }
};

// Each case starts from a handle that already shows the old model and expects level 1. Poll then
// has three outcomes to choose from: keep the old model while the build runs, drop it on an error
// or a wrong level, or take over the result.
TEST(ModelHandles, PollLevelsFailuresAndPools) {
  SharedRef<RenderModel> old = MakePooledModel();
  struct Case {
    int32_t state, error;
    uint8_t resultLevel;
    bool polled;
    bool sameAsResult;
  } cases[] = {
      {kAssetStateCompleted, 3, 0, false, false},          // failed rebuild: empty
      {kAssetStateRunning, kAssetErrorUnset, 0, false, false},  // still building: keeps the old model
      {kAssetStateFinished, kAssetErrorNone, 2, false, false},  // another level: empty
      {kAssetStateFinished, kAssetErrorNone, 1, true, true},
  };
  for (const Case& c : cases) {
    ModelHandle handle;
    handle.model = old;
    handle.expectedLevel = 1;
    SharedRef<TestRequest> request = MakeShared<TestRequest>();
    SharedRef<BuiltModel> built = MakeShared<BuiltModel>();
    built->model = MakePooledModel();
    built->level = c.resultLevel;
    request->result = SharedRef<AssetObject>(built);
    request->state.store(c.state);
    // The error matters as much as the state: the first case has reached a completed state, yet
    // its error of 3 means that the result must not be used.
    request->error.store(c.error);
    handle.request = SharedRef<AssetRequest>(request);
    EXPECT_EQ(handle.Poll(), c.polled) << c.state;
    if (c.state == kAssetStateRunning) {
      EXPECT_EQ(handle.model.get(), old.get());
    } else if (c.sameAsResult) {
      EXPECT_EQ(handle.model.get(), built->model.get());
      EXPECT_TRUE(handle.Ready());
    } else {
      EXPECT_FALSE(handle.model);
    }
  }
  // A model dropped before the pass is skipped.
  AnimatedModelList list;
  {
    SharedRef<RenderModel> gone = MakePooledModel();
    list.Add(gone);
  }
  list.Add(old);
  // The dropped model's entry is still counted here. The list does not notice the loss when it
  // happens, so StepAll has to cope with an entry whose model is gone.
  EXPECT_EQ(list.Size(), 2u);
  list.StepAll(1, 0);
}

// Model creation must not fail when the pool is full. The count is read once every slot has been
// asked for, and later counts are compared with it: a heap model leaves it unchanged, and a freed
// slot is taken again.
TEST(ModelHandles, PoolThenHeap) {
  std::vector<SharedRef<RenderModel>> models;
  for (int32_t i = 0; i < kRenderModelPoolSlots; ++i) models.push_back(MakePooledModel());
  const int32_t used = RenderModelPool::Get().inUse();
  SharedRef<RenderModel> extra = MakePooledModel();
  ASSERT_TRUE(extra);
  EXPECT_EQ(RenderModelPool::Get().inUse(), used);  // the 3073rd comes from the heap
  // The heap model goes first, without freeing a slot. pop_back then releases a pooled one, so the
  // count returns to its old value only if the next model lands in the pool.
  extra = SharedRef<RenderModel>{};
  models.pop_back();
  SharedRef<RenderModel> again = MakePooledModel();
  EXPECT_EQ(RenderModelPool::Get().inUse(), used);  // back into the freed slot
}

// A scene owner with just enough world for actors: ground that rises evenly along z, a fixed clock
// and settable hint icons. It owns the root transform, created in the constructor and destroyed
// with the world.
class SlopeWorld : public SceneOwner {
 public:
  SlopeWorld() { root = TransformNode::Create(8); }
  ~SlopeWorld() override { TransformNode::Destroy(root); }
  int32_t GetTileFlags(int32_t level, int32_t x, int32_t z) override {
    // Level, x and z are packed into one key, which is unique while x and z stay between 0 and
    // 999. A tile without an entry has no flags.
    auto it = flags.find(level * 1000000 + x * 1000 + z);
    return it == flags.end() ? 0 : it->second;
  }
  uint32_t GetLoadFlags() override { return 0; }
  SceneStatus GetGroundHeight(float& h, int32_t, float, float z) override {
    // The height ignores x, so an actor on this ground can tilt only forwards or backwards. A
    // slope of 0 makes the world flat.
    h = z * slope;
    return SceneStatus::Done;
  }
  bool HasCurrentWorld() override { return true; }
  TransformNode* RootTransform() override { return root; }
  uint64_t FrameTimeNs() override { return 1000000000ull; }
  int32_t TickLengthMs() override { return 20; }
  int32_t OccupiedHintIcons() override { return hints; }
  // No roofs, hidden decorations, square lighting or ground values here.
  const RoofMask* GetRoofMask() override { return nullptr; }
  bool GroundDecorationHidden() override { return false; }
  const hlx::HighlightView* GetHighlightView() override { return nullptr; }
  const AmbientTransition* GetAmbientAt(float, float) override { return nullptr; }
  WorldMap* GetGroundMap() override { return nullptr; }

  TransformNode* root = nullptr;
  std::map<int32_t, int32_t> flags;
  float slope = 0.0f;
  int32_t hints = 0;
};

// One NPC is reused for all the checks, so each part first resets what the last one left, such as
// the slope before picking.
TEST(ActorFrame, TiltPickingFootprintAndTint) {
  SharedRef<SlopeWorld> world = MakeShared<SlopeWorld>();
  world->slope = 100.0f / 256.0f;
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(world), 1);
  npc->hasBaseAnimationSet = true;
  // Over a length of 256 the ground rises 256 x 100 / 256 = 100, a pitch of atan2(100, 256), about
  // 21.3 degrees. Its cosine is about 0.931 and its sine about 0.364.
  npc->tiltLengthZ = 256;
  npc->UpdateGroundTilt();
  ASSERT_EQ(npc->tiltActive, 1);
  const float p = std::atan2(100.0f, 256.0f);
  EXPECT_NEAR(npc->tiltMatrix.m[5], std::cos(p), 1e-4f);
  // The absolute value leaves the direction of the tilt open; this check pins only its size.
  EXPECT_NEAR(std::fabs(npc->tiltMatrix.m[6]), std::sin(p), 1e-4f);
  npc->tiltLengthZ = 0;
  npc->UpdateGroundTilt();
  EXPECT_EQ(npc->tiltActive, 0);

  // Picking against a box around the actor.
  world->slope = 0.0f;
  TransformNode::SetLocalBounds(npc->transform, Aabb(Vector3{-10, 0, -10}, Vector3{10, 50, 10}));
  npc->transform->position[0] = 100.0f;
  // Picking works on the world transform, which a plain write to the position does not change. The
  // node has to be marked and updated first, or the box would still sit around x 0 instead of 90
  // to 110.
  TransformNode::MarkDirty(npc->transform);
  TransformNode::UpdateWorldTransform(npc->transform);
  EXPECT_TRUE(npc->HitTestRay(Vector3{100, 25, -500}, Vector3{100, 25, 500}));
  EXPECT_FALSE(npc->HitTestRay(Vector3{200, 25, -500}, Vector3{200, 25, 500}));  // parallel, outside

  // Footprints: a size-2 actor on a tile corner and between tiles.
  npc->SetSize(2);
  struct Case {
    float x, z;
    int32_t footprint;
  } cases[] = {{1024, 2048, 2}, {1280, 2048, 3}};
  for (const Case& c : cases) {
    npc->transform->position[0] = c.x;
    npc->transform->position[2] = c.z;
    SceneNode::MarkMoved(npc->transform);
    EXPECT_EQ(npc->DrawFootprint(), c.footprint) << c.x;
  }
  // The tint shows only between its cycles.
  npc->tint[0] = 1.0f;
  npc->tint[3] = 0.5f;
  npc->tintStartCycle = 10;
  npc->tintEndCycle = 20;
  npc->UpdateForFrame(15, 0, nullptr);
  EXPECT_EQ(npc->modelTint[3], 0.5f);
  // The end cycle itself is already outside the span, so at 20 the tint must be gone.
  npc->UpdateForFrame(20, 0, nullptr);
  EXPECT_EQ(npc->modelTint[3], 0.0f);
  EXPECT_FALSE(npc->Draw());  // no model yet
}

// Knows icon set 3 alone; any other set returns false and leaves the entry as it was, as a set
// that is not loaded would. The index is passed through so that a test can recognise the icon.
class Sprites final : public HeadIconSprites {
 public:
  bool GetEntry(int32_t setId, int32_t index, HeadIcon& out) override {
    if (setId != 3) return false;
    out.a = index;
    out.sprite = std::make_shared<int>(index);
    return true;
  }
};

// The timed tint reaches the model the actor draws, and leaves it again.
TEST(ActorFrame, TheTimedTintIsTheModelsTint) {
  SharedRef<SlopeWorld> world = MakeShared<SlopeWorld>();
  SharedRef<PlayerActor> player = PlayerActor::Create(SharedRef<SceneOwner>(world), 6);
  ASSERT_TRUE(player);
  player->model.model = MakePooledModel();
  const float red[4] = {1.0f, 0.0f, 0.0f, 0.75f};
  for (int k = 0; k < 4; ++k) player->tint[k] = red[k];
  player->tintStartCycle = 10;
  player->tintEndCycle = 20;
  player->UpdateForFrame(12, 0, nullptr);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(player->model.model->drawFields.tint[k], red[k]) << k;
  // The model keeps the last tint written to it, so ending the span has to write zeros to all four
  // values. Skipping the write would leave the model red.
  player->UpdateForFrame(20, 0, nullptr);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(player->model.model->drawFields.tint[k], 0.0f) << k;
}

TEST(PlayerDraw, PriorityBoundsAndHeadIcons) {
  SharedRef<SlopeWorld> world = MakeShared<SlopeWorld>();
  SharedRef<PlayerActor> player = PlayerActor::Create(SharedRef<SceneOwner>(world), 5);
  const int32_t base = player->ComputeDrawPriority(0, 0);
  // The parts add up to 306; each later priority is measured against this value.
  EXPECT_EQ(base, 1 + 4 * 4 + 288 + 1);
  world->hints = 2;
  EXPECT_EQ(player->ComputeDrawPriority(0, 0), base + 4096);
  // Bit 48 of the mask overrides the sum and gives 32767, the largest signed 16-bit value.
  EXPECT_EQ(player->ComputeDrawPriority(0, uint64_t{1} << 48), 32767);
  // The two bits together add 2047 + 96 to the base, and the hint icons still count: 306 + 4096 +
  // 2143 = 6545.
  EXPECT_EQ(player->ComputeDrawPriority(0, (uint64_t{1} << 40) | 1), base + 4096 + 2047 + 96);
  player->hideValue = 1;
  // A hidden player returns -1, whatever hints or mask bits would add.
  EXPECT_EQ(player->ComputeDrawPriority(0, 0), -1);

  // Without a shown definition a fixed box is used, 800 high and reaching to -256 in x. That
  // settles the bounds, so the dirty mark is cleared.
  player->UpdateBounds(nullptr, false, 1);
  EXPECT_EQ(player->transform->localBounds.max.y, 800.0f);
  EXPECT_EQ(player->transform->localBounds.min.x, -256.0f);
  EXPECT_EQ(player->boundsDirty, 0);
  player->boundsDirty = 1;
  player->UpdateBounds(nullptr, true, 1);  // shown definition without bounds or model: stays dirty
  EXPECT_EQ(player->boundsDirty, 1);
  // A model that holds nothing yet gives no box either: the last one stays.
  SharedRef<RenderModel> keptModel = player->model.model;
  player->model.model = MakePooledModel();
  ASSERT_TRUE(player->model.model->bounds.IsEmpty());
  // An empty box must not replace the last good one, or the player would lose its extent until the
  // model fills. The mark stays set so that a later update tries again.
  player->UpdateBounds(nullptr, true, 1);
  EXPECT_EQ(player->boundsDirty, 1);
  EXPECT_EQ(player->transform->localBounds.max.y, 800.0f);
  player->model.model = keptModel;

  player->headIconIndex[0] = 4;
  player->headIconSet[0] = 3;
  player->headIconIndex[3] = 1;
  player->headIconSet[3] = 9;  // not loaded
  Sprites sprites;
  const std::vector<HeadIcon>& icons = player->GetHeadIcons(&sprites);
  // The list has a place for each icon slot, filled or not, so positions match slot numbers: slot
  // 1 was never set and slot 3 names an unknown set, and both are present but empty.
  ASSERT_EQ(icons.size(), 8u);
  EXPECT_FALSE(icons[0].Empty());
  EXPECT_EQ(icons[0].a, 4);
  EXPECT_TRUE(icons[1].Empty());
  EXPECT_TRUE(icons[3].Empty());

  PlayerSoundDefinition d;
  d.movementA[2] = 77;
  // Three different values, so the number returned names the field it was read from.
  player->standingSound = 1;
  player->movingSoundA = 2;
  player->otherSound = 4;
  EXPECT_EQ(player->ChooseMovementSound(d), 1);
  // The playing movement sequence decides. 77 is listed in the definition's movementA and picks
  // movingSoundA; 78 is in no list and falls back to otherSound. Before an id was set, the
  // standing sound was chosen.
  player->animation.movementId = 77;
  EXPECT_EQ(player->ChooseMovementSound(d), 2);
  player->animation.movementId = 78;
  EXPECT_EQ(player->ChooseMovementSound(d), 4);
}

// Sequence 1 stands (x = 5), 2 walks (x = 10 then 20).
class TestSequences final : public SequenceSource {
 public:
  TestSequences() {
    base->slotKinds = {TransformKind::Translate};
    base->labelGroups = {{0}};
    stand = Make({5.0f}, {4});
    walk = Make({10.0f, 20.0f}, {2, 2});
  }
  std::shared_ptr<const AnimationSequence> GetSequence(int32_t id) override {
    // Any other id counts as not loaded, which the last check of the animation test relies on with
    // id 9.
    return id == 1 ? stand : id == 2 ? walk : nullptr;
  }
  // Makes one frame per x value and pairs them with the lengths in ticks, so both lists need the
  // same size. The load job is run directly here, so the sequence is filled by the time it is
  // returned.
  std::shared_ptr<AnimationSequence> Make(std::vector<float> xs, std::vector<int32_t> lengths) {
    std::vector<std::shared_ptr<const AnimationFrame>> frames;
    for (float x : xs) {
      auto f = std::make_shared<AnimationFrame>();
      f->base = base;
      FrameTransform t;
      t.slot = 0;
      t.values[0] = x;
      f->transforms = {t};
      frames.push_back(f);
    }
    auto s = std::make_shared<AnimationSequence>();
    FrameLengths l;
    l.lengths = std::move(lengths);
    RunAnimationLoadJob(*s, frames, l, BoneReferences{}, nullptr, nullptr);
    return s;
  }
  // Shared by all frames. Its initialiser runs before the constructor's body, which already fills
  // it and calls Make.
  std::shared_ptr<FrameBase> base = std::make_shared<FrameBase>();
  std::shared_ptr<AnimationSequence> stand;
  std::shared_ptr<AnimationSequence> walk;
};

// Read by the animation player's sample tasks on the thread pool while the
// test moves it on.
std::atomic<uint64_t> gClock{0};
uint64_t Clock() { return gClock.load(); }

// Ticks drive the movement's frame number, while the nanosecond clock drives the sampled pose. The
// test moves both by hand, and they have to agree wherever bones are read.
TEST(ActorAnimationTest, MovementAndActionSequencesPlay) {
  TestSequences sequences;
  ActorAnimation a;
  a.base.stand = 1;
  a.base.walk = 2;
  gClock = 0;
  a.Tick(100, 0, gClock, &sequences, &Clock);
  EXPECT_EQ(a.movementId, 1);
  ASSERT_TRUE(a.player);
  // Sampling runs on other threads, so the pose may be read only after this wait. Element 9 of the
  // bone matrix holds the x shift, 5 for the standing sequence.
  a.player->WaitReady();
  BoneMatrix out[1];
  a.player->ApplyBones(out, 1, {{0, 0}}, -1);
  EXPECT_NEAR(out[0].m[9], 5.0f, 1e-4f);
  // Walking: the walk sequence from its first frame, stepping frames by ticks.
  a.Tick(101, 1, gClock, &sequences, &Clock);
  EXPECT_EQ(a.movementId, 2);
  EXPECT_EQ(a.movement.currentFrame, 0);
  // The walk began at tick 101 and each of its frames lasts two ticks: frame 1 is due at 103, and
  // at 105 the sequence wraps to frame 0.
  a.Tick(103, 1, gClock, &sequences, &Clock);
  EXPECT_EQ(a.movement.currentFrame, 1);
  a.Tick(105, 1, gClock, &sequences, &Clock);
  EXPECT_EQ(a.movement.currentFrame, 0);  // walking repeats
  // An action plays over the movement until it finishes.
  a.PlayAction(1, 0, 105, gClock, &sequences);
  gClock = 40000000;  // two ticks into the action: its single frame
  a.Tick(106, 1, gClock, &sequences, &Clock);
  EXPECT_EQ(a.actionId, 1);
  a.player->WaitReady();
  a.player->ApplyBones(out, 1, {{0, 0}}, -1);
  EXPECT_NEAR(out[0].m[9], 5.0f, 1e-4f);
  // The action started at 105 and its one frame lasts four ticks, so by 110 it is over and the id
  // returns to -1.
  a.Tick(110, 1, gClock, &sequences, &Clock);
  EXPECT_EQ(a.actionId, -1);
  // An id whose sequence is not loaded waits for it.
  a.PlayAction(9, 0, 110, gClock, &sequences);
  EXPECT_EQ(a.pendingActionId, 9);
}

}  // namespace
}  // namespace hlx

#include "scene/node/NodeGroup.h"
#include "tests/support/RenderItemFiling.h"

namespace hlx {
namespace {

// The category is worked out again only when 250 ms have passed, so the times step by 250 wherever
// a change to the view should show. The 1100 call changes the view too early on purpose and must
// still give the old answer.
TEST(PlayerHighlight, CategoriesCachedAndRecorded) {
  ActorHighlight h;
  PlayerHighlightView v;
  v.hasLocalPlayer = true;
  v.friendFlag = true;
  EXPECT_TRUE(h.PlayerCategory(1000, v));
  EXPECT_EQ(h.category, 1);
  v.friendFlag = false;
  v.localTeam = 0;
  EXPECT_TRUE(h.PlayerCategory(1100, v));  // cached for 250 ms
  EXPECT_EQ(h.category, 1);
  EXPECT_TRUE(h.PlayerCategory(1250, v));
  EXPECT_EQ(h.category, 2);
  v.areaId = 3;
  EXPECT_TRUE(h.PlayerCategory(1500, v));
  EXPECT_EQ(h.category, 4);  // neither attackable nor relevant
  // Being on the same team as the local player gives category 1, the same as the friend flag did,
  // and wins over the area set above.
  v.localTeam = v.team = 6;
  EXPECT_TRUE(h.PlayerCategory(1750, v));
  EXPECT_EQ(h.category, 1);
  // A category whose mode is 0 is computed but not recorded.
  HighlightStyleTable styles;
  h.lastHighlightCycle = 0;
  // True comes back although nothing was stamped, so the return value alone does not say that a
  // highlight was recorded. The stamp does, and it takes the first argument, 2001 in the next
  // call.
  EXPECT_TRUE(h.UpdatePlayer(2000, true, 0.5f, styles, 1, v));
  EXPECT_EQ(h.lastHighlightCycle, 0);
  styles.styles[1].mode = 1;
  EXPECT_TRUE(h.UpdatePlayer(2001, true, 0.5f, styles, 1, v));
  EXPECT_EQ(h.lastHighlightCycle, 2001);
  v.isLocal = true;
  // The local player is refused here; its outline does not go through these categories.
  EXPECT_FALSE(h.UpdatePlayer(2002, true, 0.5f, styles, 1, v));
  h.fadeLength = 5.0f;
  EXPECT_EQ(h.Start(3000, true), 4.0f);
  EXPECT_EQ(h.fadeCounter, 4.0f);
}

// The group takes the union of its members' boxes and the extra vectors, and skips a null member.
// Each checked side comes from a different source: min x from b, max y from b's top, max z from
// the extra vector at 9.
TEST(NodeGroupTest, UnionExtraAndEmpty) {
  TransformNode* t = TransformNode::Create(8);
  const Aabb a(Vector3{0, 0, 0}, Vector3{1, 1, 1});
  const Aabb b(Vector3{-2, 0, 0}, Vector3{0, 3, 0});
  NodeGroup group;
  group.transform = t;
  group.members = {&a, nullptr, &b};
  group.hasExtra = true;
  group.extra[0] = Vector3{0, 0, 9};
  group.extra[1] = Vector3{0, 0, 0};
  NodeGroup::UpdateBounds(group);
  EXPECT_EQ(t->localBounds.min.x, -2.0f);
  EXPECT_EQ(t->localBounds.max.y, 3.0f);
  EXPECT_EQ(t->localBounds.max.z, 9.0f);
  EXPECT_NE(t->Flags() & TransformNode::kHasBounds, 0);
  // The same transform still carries the bounds flag from the group above, so an empty group has
  // to clear it actively.
  NodeGroup empty;
  empty.transform = t;
  NodeGroup::UpdateBounds(empty);
  EXPECT_EQ(t->Flags() & TransformNode::kHasBounds, 0);
  TransformNode::Destroy(t);
}

// The local player takes style 0 and another player the style of its category, here 2. Both need
// their switches on, and the result has to reach the model as well as the actor.
TEST(PlayerDraw, OutlineOfLocalAndOtherPlayers) {
  SharedRef<SlopeWorld> world = MakeShared<SlopeWorld>();
  SharedRef<PlayerActor> player = PlayerActor::Create(SharedRef<SceneOwner>(world), 5);
  player->model.model = MakePooledModel();
  HighlightView view;
  view.styles[0].width = 2.0f;
  view.styles[0].colour[1] = 1.0f;
  view.styles[2].mode = 2;
  view.styles[2].width = 0.0f;
  player->isLocal = true;
  player->UpdateTint(view, 40, 0.02f);  // switches off: nothing
  EXPECT_EQ(player->outlineStrength, 0.0f);
  view.switches[0] = view.switches[1] = view.switches[2] = true;
  player->UpdateTint(view, 40, 0.02f);
  EXPECT_EQ(player->outlineValue, 2.0f);
  EXPECT_EQ(player->outlineStrength, 0.83f);
  player->isLocal = false;
  player->highlight.category = 2;
  // Stamped at 40 and updated at 41, one tick later, which still counts as highlighted. A later
  // update would let the fade fall instead.
  player->highlight.lastHighlightCycle = 40;
  player->UpdateTint(view, 41, 0.05f);  // the stamped player's fade rises to 1
  EXPECT_NEAR(player->outlineStrength, 0.5f, 1e-6f);
  EXPECT_NEAR(player->model.model->highlightColour[3], 0.5f, 1e-6f) << "the model shows the outline";
  // Turning off this one switch is enough to end the outline. The model keeps its last highlight
  // values, so they have to be reset to zero and not just left alone.
  view.switches[2] = false;
  player->UpdateTint(view, 42, 0.05f);
  EXPECT_EQ(player->model.model->highlightColour[3], 0.0f) << "and is cleared with it";
  EXPECT_EQ(player->model.model->highlightMode, 0.0f);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// Adds a settable visible level to the sloped world, for checks on actors standing under roofs.
class LevelWorld : public SlopeWorld {
 public:
  int32_t VisibleLevel() override { return visible; }
  int32_t visible = 3;
};

// A view with the forward pass's opaque list only, and the draw pass that
// files into it.
struct ForwardPass {
  // The pass points at its sibling members, so a copy of this struct would still refer to the
  // original's lists and view. Only pass 3 is in the view, which is why the tests give their
  // meshes the mask 1u << 3.
  ForwardPass() {
    view.passes.push_back({3, 0, 0});
    view.passMask = 1u << 3;
    pass.lists = &lists;
    pass.host = &host;
    pass.view = &view;
    pass.features = &features;
  }
  test::TestSceneHost host;
  DrawQueueTable lists;
  RenderView view;
  FeatureSet features;
  SceneDrawPass pass;
};

// The conditions for drawing are met one at a time: a model, then meshes, then a tile priority.
// Each refusal before the first success therefore has a single cause.
TEST(ActorDraw, ModelRoofLevelAndPassFlags) {
  SharedRef<LevelWorld> world = MakeShared<LevelWorld>();
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(world), 8);
  npc->hasDefinition = true;
  EXPECT_FALSE(npc->DrawInPass(0, false));  // no model
  npc->model.model = MakePooledModel();
  EXPECT_FALSE(npc->DrawInPass(0, false));  // a model without meshes
  npc->model.model->meshes.push_back(NewMeshRenderable(npc->model.model.get()));
  npc->SetSize(2);
  npc->transform->position[0] = 1280.0f;
  npc->transform->position[2] = 2048.0f;
  SceneNode::MarkMoved(npc->transform);
  EXPECT_FALSE(npc->DrawInPass(0, false));  // no tile priority yet (0xFFFF)
  npc->priority = 100;
  EXPECT_TRUE(npc->DrawInPass(0, false));
  // Its built model's item shades the tiles it stands on when it is filed.
  const uint8_t stage = npc->model.model->buildStage;
  // The stage is raised only while the item is filed and put back afterwards. Filling the item
  // leaves the footprint alone; submitting it writes the footprint, whose last unit is inclusive:
  // 3 x 512 - 1 = 1535.
  npc->model.model->buildStage = 4;
  ASSERT_TRUE(npc->FillRenderItem(RenderItemQuery{}));
  EXPECT_EQ(npc->model.model->footprint[2] - npc->model.model->footprint[0], 0);  // not filed yet
  npc->SubmitRenderItem(SceneDrawPass{});
  EXPECT_EQ(npc->model.model->footprint[2] - npc->model.model->footprint[0], 3 * 512 - 1);  // between tiles: 3
  npc->model.model->buildStage = stage;
  // With flag 4 the second argument decides whether the NPC is drawn; the calls before this one
  // had no flag and did not need it.
  EXPECT_FALSE(npc->DrawInPass(4, false));
  EXPECT_TRUE(npc->DrawInPass(4, true));
  // Clearing drawInPass keeps the NPC out even when the second argument is true. It is set again
  // so that the roof checks below do not fail because of it.
  npc->drawInPass = 0;
  EXPECT_FALSE(npc->DrawInPass(2, true));
  npc->drawInPass = 1;
  // Roof hiding off: on level 2 under a roof of level 1, drawn only when level 2 is shown.
  npc->level = 2;
  npc->roofLevel = 1;
  world->visible = 1;
  EXPECT_FALSE(npc->IsDrawable());
  world->visible = 2;
  EXPECT_TRUE(npc->IsDrawable());
  npc->drawSuppressed = 1;
  EXPECT_FALSE(npc->Draw());
  npc->model.model->meshes.clear();
}

// Follows one NPC from its model to a record in the draw queue. The total entry count is checked
// after the refusals too, because a refused node must leave nothing behind in any list.
TEST(ActorDraw, ADrawnNodeFilesItsModelsRecordsForTheView) {
  SharedRef<LevelWorld> world = MakeShared<LevelWorld>();
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(world), 9);
  npc->hasDefinition = true;
  npc->model.model = MakePooledModel();
  RenderModel& model = *npc->model.model;
  model.meshes.push_back(NewMeshRenderable(&model));
  model.meshes.back()->state.passMask = 1u << 3;
  model.meshes.back()->draw.localBox = Aabb({-10, 0, -10}, {10, 50, 10});
  // No build runs here, so the model's bounds are set by hand from its single mesh.
  model.bounds = model.meshes.back()->draw.localBox;
  npc->transform->position[0] = 1280.0f;
  npc->transform->position[2] = 2304.0f;
  SceneNode::MarkMoved(npc->transform);
  TransformNode::UpdateWorldTransform(npc->transform);
  npc->priority = 100;

  ForwardPass forward;
  DrawQueueTable& lists = forward.lists;
  SceneDrawPass& pass = forward.pass;
  SceneNode& node = *npc;
  // A model still building files nothing.
  EXPECT_FALSE(test::FileRenderItem(node, pass));
  EXPECT_EQ(lists.EntryCount(), 0u);
  model.buildStage = 4;
  ASSERT_TRUE(test::FileRenderItem(node, pass));
  EXPECT_EQ(lists.Queue(3, 0).Size(), 1u) << "one batch record in the forward pass's opaque list";
  EXPECT_EQ(model.drawFields.world.m[12], npc->DrawTransform().m[12]) << "placed at the actor";
  EXPECT_EQ(model.drawFields.position[2], npc->DrawTransform().m[14]);
  // A pass of selected nodes only skips an unselected NPC; no tile priority
  // draws nothing.
  pass.flags = SceneDrawPass::kSelectedOnly;
  EXPECT_FALSE(test::FileRenderItem(node, pass));
  // The flag is cleared first, so the next refusal can come only from the missing priority.
  pass.flags = 0;
  npc->priority = -1;
  EXPECT_FALSE(test::FileRenderItem(node, pass));
  EXPECT_EQ(lists.EntryCount(), 1u);
  lists.ReleaseAll();
  model.meshes.clear();
}

// NPCs of one definition share one model, and every actor's frame update
// runs before any of them files its draws: each record still shows its own
// actor's light, tint and outline, not the last updated actor's.
TEST(ActorDraw, ActorsSharingAModelEachDrawWithTheirOwnLightTintAndOutline) {
  SharedRef<LevelWorld> world = MakeShared<LevelWorld>();
  SharedRef<RenderModel> shared = MakePooledModel();
  RenderModel& model = *shared;
  model.meshes.push_back(NewMeshRenderable(&model));
  model.meshes.back()->state.passMask = 1u << 3;
  model.meshes.back()->draw.localBox = Aabb({-10, 0, -10}, {10, 50, 10});
  model.bounds = model.meshes.back()->draw.localBox;
  model.buildStage = 4;
  struct Look {
    float x, light, tint, outline;
  };
  // The two looks differ in every value, so a record that picks up the other actor's state fails
  // whichever field leaked. The first one has no outline, which also catches an outline spreading
  // from the second.
  const Look looks[] = {{1280.0f, 0.25f, 0.0f, 0.0f}, {2304.0f, 0.75f, 0.5f, 2.0f}};
  std::vector<SharedRef<NpcActor>> npcs;
  for (const Look& look : looks) {
    SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(world), 10 + static_cast<int32_t>(npcs.size()));
    npc->hasDefinition = true;
    npc->model.model = shared;
    npc->transform->position[0] = look.x;
    npc->transform->position[2] = 2304.0f;
    SceneNode::MarkMoved(npc->transform);
    TransformNode::UpdateWorldTransform(npc->transform);
    npc->priority = 100;
    for (auto& vector : npc->ownAmbient.vectors) vector[0] = look.light;
    npc->ownAmbientSampled = true;
    for (float& t : npc->modelTint) t = look.tint;
    const float colour[3] = {1.0f, 1.0f, 0.0f};
    // ShowOutline is called for the second NPC alone and after the first was set up. If the
    // outline lived only in the shared model, both records would show it.
    if (look.outline > 0.0f) npc->ShowOutline(look.outline, colour, 1.0f);
    npcs.push_back(npc);
  }
  ForwardPass forward;
  DrawQueueTable& lists = forward.lists;
  SceneDrawPass& pass = forward.pass;
  // Filing starts once both NPCs are fully set up. Filing inside the loop above would hide the
  // mix-up, since the shared model would then still hold the right actor's values.
  for (const SharedRef<NpcActor>& npc : npcs) ASSERT_TRUE(test::FileRenderItem(*npc, pass));
  const auto& entries = lists.Queue(3, 0).entries;
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& entry : entries) {
    const auto* record = static_cast<const BatchDrawItem*>(entry.record);
    // The record is matched to its actor by its x position, so the test does not depend on the
    // order of the queue.
    const Look& look = record->world.m[12] == looks[0].x ? looks[0] : looks[1];
    SCOPED_TRACE("the NPC at x " + std::to_string(look.x));
    EXPECT_EQ(record->world.m[12], look.x);
    EXPECT_EQ(record->ambient[0][0], look.light) << "the light of its own square";
    EXPECT_EQ(record->tint[0], look.tint);
    EXPECT_EQ(record->highlightMode, look.outline) << "only its own outline";
    EXPECT_EQ(record->highlightColour[3], look.outline > 0.0f ? 1.0f : 0.0f);
  }
  lists.ReleaseAll();
  model.meshes.clear();
}

// A location needs no tile priority to be filed; its hidden mark is what stops it.
TEST(ActorDraw, AStandaloneLocationFilesItsModelUnlessHidden) {
  SharedRef<LevelWorld> world = MakeShared<LevelWorld>();
  SharedRef<LocationEntity> location =
      LocationEntity::Create(SharedRef<SceneOwner>(world), 0, 17, LocationShapePlacement{}, 3, 4, 0, 0);
  ASSERT_TRUE(location);
  location->model.model = MakePooledModel();
  RenderModel& model = *location->model.model;
  model.meshes.push_back(NewMeshRenderable(&model));
  model.meshes.back()->state.passMask = 1u << 3;
  model.meshes.back()->draw.localBox = Aabb({-10, 0, -10}, {10, 50, 10});
  model.bounds = model.meshes.back()->draw.localBox;
  model.buildStage = 4;
  Matrix placed;
  // The centre of tile (3, 4): 3 x 512 + 256 = 1792 and 4 x 512 + 256 = 2304.
  placed.m[12] = 1792.0f;
  placed.m[14] = 2304.0f;

  ForwardPass forward;
  DrawQueueTable& lists = forward.lists;
  SceneDrawPass& pass = forward.pass;
  location->transform->world = placed;  // where the visibility step found the node
  SceneNode& node = *location;
  ASSERT_TRUE(test::FileRenderItem(node, pass));
  EXPECT_EQ(lists.Queue(3, 0).Size(), 1u);
  EXPECT_EQ(model.drawFields.world.m[12], 1792.0f);
  // The count stays at the one entry from before, so hiding stops new records but does not take
  // back one already filed.
  location->hidden = 1;
  EXPECT_FALSE(test::FileRenderItem(node, pass));
  EXPECT_EQ(lists.EntryCount(), 1u);
  // The lists give up their records first, while the meshes they were filed from still exist.
  lists.ReleaseAll();
  model.meshes.clear();
}

}  // namespace
}  // namespace hlx
