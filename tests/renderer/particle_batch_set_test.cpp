// Particle batch sets without a GPU: the choice of a set for a new emitter,
// the set pool and its heap fallback, the draw-record pool, the sort keys of
// every layout, the depth-ordered submission into the draw lists and the
// particle vertices.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

#include "anim/AnimationPlayer.h"
#include "anim/ParticleSystem.h"
#include "core/threads/ThreadPool.h"
#include "lighting/blocks/FeatureIds.h"
#include "model/RenderModel.h"
#include "renderer/batches/ParticleAnchorPlacement.h"
#include "renderer/batches/ParticleBatchSet.h"
#include "scene/actors/Actor.h"
#include "scene/effects/AnimatedEffect.h"
#include "scene/effects/ProjectileList.h"
#include "tests/anim/FrameSequenceFixtures.h"
#include "tests/scene/DecodedTestModel.h"
#include "tests/scene/FlatSceneOwner.h"
#include "renderer/batches/ParticleGeometry.h"

namespace hlx::test {
namespace {

// Materials 0 and 1 are basic, 2 and 3 extended; 4 is not present.
class TestMaterials final : public ParticleMaterialHost {
 public:
  TestMaterials() {
    table.records.resize(5);
    for (int32_t i = 0; i < 4; ++i) {
      table.records[i].present = true;
      table.records[i].materialId = i;
      table.records[i].params.threeTexture = i >= 2;
    }
  }
  const MaterialDefinitionTable& ParticleMaterials() override { return table; }
  MaterialRecord ParticleAtlasRecord(int32_t index) override {
    MaterialRecord r;
    r.materialId = index;
    return r;
  }
  SharedRef<MaterialLease> AcquireParticleAtlas(const std::vector<MaterialRecord>& records) override {
    requests.push_back(records);
    return SharedRef<MaterialLease>();
  }
  MaterialDefinitionTable table;
  std::vector<std::vector<MaterialRecord>> requests;
};

struct Fixture {
  Fixture() {
    // Particle type i draws with material i (type 5: no material).
    for (int32_t i = 0; i < 6; ++i) {
      ParticleType t;
      t.materialIndex = i < 5 ? i : -1;
      system.particleTypes.push_back(t);
    }
    system.effectorTypes.push_back(EffectorType{});
    context.system = &system;
    context.materials = &materials;
  }
  // An emitter of particle type `type` in the set.
  ParticleEmitter& AddEmitter(ParticleBatchSet& set, uint32_t type) {
    set.emitters.emplace_back();
    ParticleEmitter& e = set.emitters.back();
    e.type = &system.particleTypes[type];
    e.system = &system;
    e.batch = &set;
    set.changed = 1;
    return e;
  }
  static ModelAnchor Anchor(uint32_t type) {
    ModelAnchor a;
    a.kind = 1;
    a.id = type;
    return a;
  }
  ParticleSystem system;
  TestMaterials materials;
  ParticleContext context;
};

TEST(ParticleBatchSets, ConstructionStateAndRegistration) {
  Fixture f;
  alignas(ParticleBatchSet) unsigned char storage[sizeof(ParticleBatchSet)];
  auto* listed = reinterpret_cast<ParticleBatchSet*>(storage);
  f.context.liveSets.push_back(listed);  // already listed before it is built
  auto* set = new (storage) ParticleBatchSet(&f.context);
  EXPECT_EQ(f.context.liveSets.size(), 1u);
  EXPECT_EQ(set->flags, 5u);
  EXPECT_EQ(set->passMask, 0xBu);
  EXPECT_FLOAT_EQ(set->softParticleDistance, 200.0f);
  EXPECT_EQ(set->gpuFlags, ParticleBatchSet::kGpuFlagSoftParticles);
  EXPECT_EQ(set->boundsMin[0], FLT_MAX);
  EXPECT_EQ(set->boundsMax[2], -FLT_MAX);
  EXPECT_FLOAT_EQ(set->radius, -1.0f);
  // The flags' bit 0 is clear, so no slot asks for the extended material.
  const EffectMask& forward = set->material.slots[kParticleForwardPass].requested;
  EXPECT_FALSE(forward.Has(kZa7Material));
  EXPECT_TRUE(forward.Has(kViewTransforms));
  EXPECT_TRUE(forward.Has(kRefraction));
  EXPECT_TRUE(forward.Has(kHdrScale));
  EXPECT_FALSE(set->material.slots[kParticleShadowPass].requested.Has(kHdrScale));
  EXPECT_TRUE(set->material.slots[kParticleShadowPass].requested.Has(kViewTransforms));
  EXPECT_TRUE(set->material.slots[kParticleReflectionPass].requested.Has(kClipPlane));
  EXPECT_EQ(set->material.slots[2].requested.words[0], 0u);
  EXPECT_EQ(set->material.slots[2].requested.words[1], 0u);
  ParticleBatchSet other(&f.context);
  ASSERT_EQ(f.context.liveSets.size(), 2u);
  set->~ParticleBatchSet();
  ASSERT_EQ(f.context.liveSets.size(), 1u);  // the last entry moved into its place
  EXPECT_EQ(f.context.liveSets[0], &other);
}

TEST(ParticleBatchSets, FirstEmptyOrCompatibleSetWins) {
  Fixture f;
  std::vector<BatchSetHandle> handles;
  EXPECT_EQ(AcquireBatchSet(f.context, handles, Fixture::Anchor(0)), 0);
  ASSERT_EQ(handles.size(), 1u);
  // An empty set takes anything.
  EXPECT_EQ(AcquireBatchSet(f.context, handles, Fixture::Anchor(2)), 0);
  f.AddEmitter(*handles[0].get(), 0);
  // Basic and extended kinds do not mix: a second set.
  EXPECT_EQ(AcquireBatchSet(f.context, handles, Fixture::Anchor(2)), 1);
  ASSERT_EQ(handles.size(), 2u);
  f.AddEmitter(*handles[1].get(), 2);
  // Two different extended materials are compatible; two basic ones too.
  EXPECT_EQ(AcquireBatchSet(f.context, handles, Fixture::Anchor(3)), 1);
  EXPECT_EQ(AcquireBatchSet(f.context, handles, Fixture::Anchor(1)), 0);
  // -1, past the table and a missing record all compare as the default
  // (basic) material.
  EXPECT_EQ(AcquireBatchSet(f.context, handles, Fixture::Anchor(4)), 0);
  EXPECT_EQ(AcquireBatchSet(f.context, handles, Fixture::Anchor(5)), 0);
  EXPECT_EQ(AcquireBatchSet(f.context, handles, Fixture::Anchor(77)), 0);
  // Both sets joined the context's list and the particle system.
  EXPECT_EQ(f.context.liveSets.size(), 2u);
  EXPECT_EQ(f.system.BatchCount(), 2u);
  handles.clear();
  EXPECT_TRUE(f.context.liveSets.empty());
  EXPECT_EQ(f.system.BatchCount(), 0u);
}

TEST(ParticleBatchSets, SixtyFifthSetComesFromTheHeapAndFreedSlotsAreReused) {
  Fixture f;
  std::vector<BatchSetHandle> handles;
  // Every set holds an extended emitter, so a basic one fits none of them.
  const int32_t before = ParticleBatchSetPool::Get().inUse();
  for (int32_t i = 0; i < 65; ++i) {
    ASSERT_EQ(AcquireBatchSet(f.context, handles, Fixture::Anchor(0)), i);
    f.AddEmitter(*handles.back().get(), 2);
  }
  EXPECT_EQ(ParticleBatchSetPool::Get().inUse(), before + 64);
  EXPECT_FALSE(handles[63].HeapAllocated());
  EXPECT_TRUE(handles[64].HeapAllocated());
  EXPECT_FALSE(ParticleBatchSetPool::Get().Holds(handles[64].get()));
  // Destroying the heap set leaves the pool as it was.
  handles.pop_back();
  EXPECT_EQ(ParticleBatchSetPool::Get().inUse(), before + 64);
  // A pooled set's slot is the next one taken.
  const void* freed = handles[10].get();
  handles.erase(handles.begin() + 10);
  EXPECT_EQ(ParticleBatchSetPool::Get().inUse(), before + 63);
  const int64_t index = AcquireBatchSet(f.context, handles, Fixture::Anchor(0));
  ASSERT_EQ(index, 63);
  EXPECT_EQ(static_cast<const void*>(handles[63].get()), freed);
  EXPECT_FALSE(handles[63].HeapAllocated());
}

TEST(ParticleBatchSets, DrawRecordsOutsideThePoolGoBackToTheHeap) {
  std::vector<ParticleDrawRecord*> records;
  for (int i = 0; i < 257; ++i) records.push_back(ParticleDrawRecord::Acquire());
  size_t pooled = 0;
  for (ParticleDrawRecord* r : records) pooled += ParticleDrawRecord::InPool(r) ? 1 : 0;
  EXPECT_LE(pooled, 256u);
  EXPECT_FALSE(ParticleDrawRecord::InPool(records.back()));
  for (ParticleDrawRecord* r : records) r->Release();
  // Released slots are handed out again.
  ParticleDrawRecord* again = ParticleDrawRecord::Acquire();
  EXPECT_TRUE(ParticleDrawRecord::InPool(again));
  again->Release();
}

TEST(ParticleSortKeys, DepthTerms) {
  const ParticleDepthTerms none = MakeParticleDepthTerms(0.0f);
  EXPECT_EQ(none.depth, 0u);
  EXPECT_EQ(none.inverse, 0xFFFFFFFFull);
  EXPECT_EQ(none.inverse32, 0xFFFFFFFFu);
  EXPECT_EQ(MakeParticleDepthTerms(-5.0f).depth, 0u);
  const ParticleDepthTerms t = MakeParticleDepthTerms(99.5f);  // rounded half up
  EXPECT_EQ(t.depth, 100u);
  EXPECT_EQ(t.depth32, 100u);
  EXPECT_EQ(t.inverse, 0xFFFFFFFFull - 100u);
  EXPECT_EQ(t.inverse32, 0xFFFFFFFFu - 100u);
}

TEST(ParticleSortKeys, EveryLayout) {
  const ParticleDepthTerms t = MakeParticleDepthTerms(1000.2f);
  const uint64_t d = 1000;
  const uint64_t n = 0xFFFFFFFFull - 1000;
  const uint16_t g = 0x1234;
  struct Case {
    uint32_t layout;
    uint64_t key;
  } cases[] = {
      {0, (2ull << 56) | (d << 24) | (0xFFull << 16) | g},
      {1, (2ull << 56) | (n << 24) | g},
      {2, (2ull << 56) | (uint64_t{g} << 40) | (d << 8) | 0xFF},
      {3, (2ull << 56) | (uint64_t{g} << 40) | (n << 8)},
      {4, (d << 32) | (2ull << 24) | (0xFFull << 16) | g},
      {5, (n << 32) | (2ull << 24) | g},
      {6, 0},
      {42, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeParticleSortKey(c.layout, t, g), c.key) << c.layout;
  // Far-first layouts order a farther set before a nearer one.
  const ParticleDepthTerms nearer = MakeParticleDepthTerms(10.0f);
  for (uint32_t layout : {1u, 5u}) {
    EXPECT_LT(MakeParticleSortKey(layout, t, g), MakeParticleSortKey(layout, nearer, g)) << layout;
  }
  for (uint32_t layout : {0u, 4u}) {
    EXPECT_GT(MakeParticleSortKey(layout, t, g), MakeParticleSortKey(layout, nearer, g)) << layout;
  }
}

RenderView ViewWithPasses(std::initializer_list<uint32_t> ids) {
  RenderView view;
  RenderView::Reset(view);
  for (uint32_t id : ids) {
    view.passes.push_back(ViewPass{id});
    view.passMask |= 1u << id;
  }
  return view;  // identity view matrix: view depth is |z|
}

Particle At(float z, float size = 4.0f) {
  Particle p;
  p.position[2] = z;
  p.size = size;
  return p;
}

TEST(ParticleBatchSubmission, OrdersFarToNearAndFilesOneRecordPerParticlePass) {
  Fixture f;
  std::vector<BatchSetHandle> handles;
  ASSERT_EQ(AcquireBatchSet(f.context, handles, Fixture::Anchor(0)), 0);
  ParticleBatchSet& set = *handles[0].get();
  set.emitters.reserve(2);
  ParticleEmitter& e = f.AddEmitter(set, 0);
  f.AddEmitter(set, 0);  // the same material: one atlas request entry
  e.particles = {At(-10), At(-300), At(-50), At(0)};
  set.bounds.ExtendPoint({0, 0, -300});
  set.bounds.ExtendPoint({0, 0, 0});
  DrawQueueTable lists;
  // Passes 0 (no translucent shadows requested), 1, 2, 3 and 8.
  RenderView view = ViewWithPasses({0, 1, 2, 3, 8});
  set.Submit(lists, view, nullptr);
  EXPECT_EQ(set.recordsFiled, 2u);
  EXPECT_EQ(lists.Queue(1, kParticleSubList).Size(), 1u);
  EXPECT_EQ(lists.Queue(3, kParticleSubList).Size(), 1u);
  EXPECT_EQ(lists.Queue(0, kParticleSubList).Size(), 0u);
  EXPECT_EQ(lists.Queue(2, kParticleSubList).Size(), 0u);
  EXPECT_EQ(lists.Queue(8, kParticleSubList).Size(), 0u);
  // Far to near; the zero-depth particle keeps a key of 0 and sorts last.
  ASSERT_EQ(e.particles.size(), 4u);
  EXPECT_FLOAT_EQ(e.particles[0].depthKey, 300.0f);
  EXPECT_FLOAT_EQ(e.particles[1].depthKey, 50.0f);
  EXPECT_FLOAT_EQ(e.particles[2].depthKey, 10.0f);
  EXPECT_FLOAT_EQ(e.particles[3].depthKey, 0.0f);
  EXPECT_FLOAT_EQ(set.depthNear, 10.0f);
  EXPECT_FLOAT_EQ(set.depthFar, 300.0f);
  // Sub-list 2 sorts far to near (layout 1): key from the mid depth 155.
  const DrawQueueEntry& entry = lists.Queue(3, kParticleSubList).entries[0];
  EXPECT_EQ(lists.SortMode(3, kParticleSubList), 1u);
  EXPECT_EQ(entry.key, MakeParticleSortKey(1, MakeParticleDepthTerms(155.0f), 0));
  EXPECT_EQ(entry.data, &set);
  auto* record = static_cast<ParticleDrawRecord*>(entry.record);
  EXPECT_EQ(record->set, &set);
  EXPECT_FLOAT_EQ(record->mid, 155.0f);
  EXPECT_FLOAT_EQ(record->bounds.centre.z, -150.0f);
  EXPECT_FLOAT_EQ(record->bounds.halfExtents.z, 150.0f);
  EXPECT_EQ(record->renderFlags, 5u);
  // The material list was built once, with one request for the shared material.
  ASSERT_EQ(f.materials.requests.size(), 2u);  // the list, then the empty fallback
  ASSERT_EQ(f.materials.requests[0].size(), 1u);
  EXPECT_EQ(f.materials.requests[0][0].materialId, 0);
  EXPECT_EQ(set.changed, 0);
  EXPECT_EQ(set.gpuFlags & ParticleBatchSet::kGpuFlagExtended, 0u);
  lists.ReleaseAll();
}

TEST(ParticleBatchSubmission, TwoSetsSortByDepthInTheDrawList) {
  Fixture f;
  std::vector<BatchSetHandle> handles;
  ASSERT_EQ(AcquireBatchSet(f.context, handles, Fixture::Anchor(0)), 0);
  f.AddEmitter(*handles[0].get(), 0).particles = {At(-20)};
  ASSERT_EQ(AcquireBatchSet(f.context, handles, Fixture::Anchor(2)), 1);
  f.AddEmitter(*handles[1].get(), 2).particles = {At(-900)};
  DrawQueueTable lists;
  RenderView view = ViewWithPasses({3});
  SubmitParticleSets(f.context, lists, view, nullptr);
  lists.SortQueue(3, kParticleSubList);
  const DrawQueue& queue = lists.Queue(3, kParticleSubList);
  ASSERT_EQ(queue.Size(), 2u);
  // The farther set draws first.
  EXPECT_EQ(queue.entries[0].data, handles[1].get());
  EXPECT_EQ(queue.entries[1].data, handles[0].get());
  // The last distinct material of the second set is extended.
  EXPECT_NE(handles[1]->gpuFlags & ParticleBatchSet::kGpuFlagExtended, 0u);
  lists.ReleaseAll();
}

TEST(ParticleBatchSubmission, NothingAtAUsableDepthSubmitsNothing) {
  Fixture f;
  std::vector<BatchSetHandle> handles;
  ASSERT_EQ(AcquireBatchSet(f.context, handles, Fixture::Anchor(0)), 0);
  ParticleEmitter& e = f.AddEmitter(*handles[0].get(), 0);
  Particle far = At(0);
  far.position[2] = FLT_MAX;
  e.particles = {At(0), far};
  DrawQueueTable lists;
  RenderView view = ViewWithPasses({1, 3});
  handles[0]->Submit(lists, view, nullptr);
  EXPECT_EQ(lists.EntryCount(), 0u);
  // Unsorted: the order stays.
  EXPECT_FLOAT_EQ(e.particles[1].position[2], FLT_MAX);
  // A suppressed set, or a view without its passes, does nothing either.
  e.particles = {At(-5)};
  handles[0]->suppressed = 1;
  handles[0]->Submit(lists, view, nullptr);
  EXPECT_EQ(lists.EntryCount(), 0u);
  handles[0]->suppressed = 0;
  RenderView other = ViewWithPasses({2, 8});
  handles[0]->Submit(lists, other, nullptr);
  EXPECT_EQ(lists.EntryCount(), 0u);
}

TEST(ParticleVertices, FourCornersOfOneParticle) {
  Particle p;
  p.position[0] = 1.0f;
  p.position[1] = 2.0f;
  p.position[2] = 3.0f;
  p.size = 10.0f;
  p.angle = 0.0f;
  p.colour = 0x11223344u;  // RGBA
  uint8_t out[ParticleGeometry::kQuadBytes];
  WriteParticleQuad(out, p, static_cast<uint16_t>((3 << 8) | 7));
  const uint8_t rotations[4] = {160, 224, 32, 96};
  const uint16_t uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int c = 0; c < 4; ++c) {
    const uint8_t* v = out + c * 32;
    float f[5];
    std::memcpy(f, v, 20);
    EXPECT_FLOAT_EQ(f[0], 1.0f);
    EXPECT_FLOAT_EQ(f[2], 3.0f);
    EXPECT_FLOAT_EQ(f[3], 14.142135f);
    EXPECT_FLOAT_EQ(f[4], 14.142135f);
    EXPECT_EQ(v[20], 0x11);
    EXPECT_EQ(v[21], 0x22);
    EXPECT_EQ(v[22], 0x33);
    EXPECT_EQ(v[23], 0x44);
    EXPECT_EQ(v[24], 7);
    EXPECT_EQ(v[25], 3);
    EXPECT_EQ(v[26], rotations[c]);
    uint16_t corner[2];
    std::memcpy(corner, v + 28, 4);
    EXPECT_EQ(corner[0], uv[c][0]);
    EXPECT_EQ(corner[1], uv[c][1]);
  }
}

TEST(ParticleVertices, RotationCodeWraps) {
  // 1 x 40.743664 + 224 = 264.7: truncated to 264, low byte 8.
  EXPECT_EQ(ParticleRotationCode(1.0f, 1), 8);
  // -10 x 40.743664 + 96 = -311.4: truncated toward zero to -311, low byte 201.
  EXPECT_EQ(ParticleRotationCode(-10.0f, 3), 201);
  EXPECT_EQ(ParticleRotationCode(3.0f, 1), static_cast<uint8_t>(static_cast<int32_t>(3.0 * 40.743664 + 224) & 0xFF));
  // Negative values truncate toward zero and keep their low 8 bits.
  EXPECT_EQ(ParticleRotationCode(-5.0f, 2), static_cast<uint8_t>(static_cast<int32_t>(-5.0 * 40.743664 + 32) & 0xFF));
}

TEST(ParticleBatchSets, PointUnderAThreeByFourMatrix) {
  // Axes x -> (0, 1, 0), y -> (-1, 0, 0), z -> (0, 0, 2), then (10, 20, 30).
  const float m[12] = {0, 1, 0, -1, 0, 0, 0, 0, 2, 10, 20, 30};
  const Vector3 p = TransformPoint3x4(Vector3{1, 2, 3}, m);
  EXPECT_FLOAT_EQ(p.x, 10 - 2);
  EXPECT_FLOAT_EQ(p.y, 20 + 1);
  EXPECT_FLOAT_EQ(p.z, 30 + 6);
}

TEST(ParticleVertices, SettingsSlotsPackRowAndColumn) {
  EXPECT_EQ(PackSettingsSlot(0), 0);
  EXPECT_EQ(PackSettingsSlot(41), 41);
  EXPECT_EQ(PackSettingsSlot(42), 1 << 8);
  EXPECT_EQ(PackSettingsSlot(100), (2 << 8) | 16);
  EXPECT_EQ(PackSettingsSlot(-1), 0);
}


// The emitters of an actor's and of a projectile's model follow them: the
// placement of the drawn objects finds their models' anchors and places
// them again under the object's world matrix every frame.
TEST(ParticleAnchorPlacementTest, AnActorsAndAProjectilesEmittersFollowThem) {
  SharedRef<SceneOwner> owner = MakeShared<FlatSceneOwner>();
  SharedRef<NpcActor> npc = NpcActor::Create(owner, 3);
  SharedRef<PlayerActor> player = PlayerActor::Create(owner, 4);
  ProjectileList projectiles;
  ASSERT_NE(projectiles.Add(ProjectileLaunch{}, owner), nullptr);
  const SharedRef<ProjectileNode>& projectile = projectiles.entries.back();
  ASSERT_TRUE(npc && player && projectile);
  EXPECT_EQ(ParticleAnchorPlacement::AnchorModel(npc.get()), nullptr) << "no model yet";
  struct Case {
    const char* name;
    SceneNode* node;
    ModelHandle* model;
  } cases[] = {{"npc", npc.get(), &npc->model},
               {"player", player.get(), &player->model},
               {"projectile", projectile.get(), &projectile->model}};
  for (const Case& c : cases) {
    Fixture f;
    c.model->model = MakePooledModel();
    AnchorRef anchor = NewAnchor();
    anchor->kind = 1;
    anchor->id = 0;
    anchor->points[1].x = 10.0f;
    c.model->model->tripleAnchors.push_back(anchor);
    EXPECT_EQ(ParticleAnchorPlacement::AnchorModel(c.node), c.model->model.get()) << c.name;
    ParticleAnchorPlacement placement;
    Matrix world;
    for (const float x : {100.0f, 300.0f}) {
      world.m[12] = x;
      placement.PlaceVisible(f.context, {VisibleEntry{c.node, &world}}, static_cast<uint32_t>(x));
      EXPECT_EQ(placement.PlacedAnchors(), 1u) << c.name;
      ASSERT_EQ(f.context.liveSets.size(), 1u) << c.name;
      ASSERT_EQ(f.context.liveSets[0]->emitters.size(), 1u) << c.name << " keeps one emitter";
      EXPECT_FLOAT_EQ(f.context.liveSets[0]->emitters[0].points[1][0], x + 10.0f) << c.name;
    }
    placement.Clear();
    c.model->Reset();
  }
}

// An emitter on an animated model follows its bone: the NPC's player
// poses the model it draws, and each frame the placement puts the emitter's
// points that name a bone on that bone as the player's last sample moved
// it, then under the NPC's world matrix; a point that names no bone stays.
TEST(ParticleAnchorPlacementTest, AnEmitterOnAnAnimatedModelFollowsItsPosedBone) {
  ThreadPool pool;
  pool.Start(1);
  SharedRef<SceneOwner> owner = MakeShared<FlatSceneOwner>();
  SharedRef<NpcActor> npc = NpcActor::Create(owner, 3);
  npc->model.model = DecodedTestModel(1);
  npc->UpdateBounds(true);
  AnchorRef anchor = NewAnchor();
  anchor->kind = 1;
  anchor->id = 0;
  anchor->points[0] = AnchorPoint{0.0f, 0.0f, 0.0f, 0};   // on bone 0
  anchor->points[1] = AnchorPoint{5.0f, 0.0f, 0.0f, 0};   // on bone 0 as well
  anchor->points[2] = AnchorPoint{0.0f, 7.0f, 0.0f, -1};  // not animated
  npc->model.model->tripleAnchors.push_back(anchor);

  // The player moves bone 0 along x: by 10, then by 30 once the next
  // sequence plays.
  const std::shared_ptr<FrameBase> base = TestFrameBase();
  const auto near = TestSequence({TestFrame(base, {SlotTransform(1, 10, 0, 0)})}, {1});
  const auto far = TestSequence({TestFrame(base, {SlotTransform(1, 30, 0, 0)})}, {1});
  npc->animation.player = NewAnimationPlayer();
  AnimationPlayer& player = *npc->animation.player;
  player.pool = &pool;
  player.primaryPlaying = 1;
  player.active = 1;

  Fixture f;
  ParticleAnchorPlacement placement;
  Matrix world;
  world.m[12] = 1000.0f;
  struct Step {
    std::shared_ptr<AnimationSequence> sequence;
    float boneX;
  };
  int32_t tick = 1;
  for (const Step& step : {Step{near, 10.0f}, Step{far, 30.0f}}) {
    player.slots[AnimationPlayer::kRequestedPrimary].sequence = step.sequence;
    player.Update(tick, nullptr, 0, nullptr);  // the sample runs on the pool
    npc->UpdateForFrame(tick, static_cast<uint64_t>(tick) * 20, nullptr);
    ASSERT_EQ(ParticleBatchSetList::PosingPlayer(*npc->model.model), &player) << "the model is not posed by it";
    placement.PlaceVisible(f.context, {VisibleEntry{npc.get(), &world}}, static_cast<uint32_t>(tick));
    ASSERT_EQ(f.context.liveSets.size(), 1u);
    ASSERT_EQ(f.context.liveSets[0]->emitters.size(), 1u) << "one emitter, moved";
    const ParticleEmitter& e = f.context.liveSets[0]->emitters[0];
    EXPECT_FLOAT_EQ(e.points[0][0], 1000.0f + step.boneX) << step.boneX;
    EXPECT_FLOAT_EQ(e.points[1][0], 1005.0f + step.boneX) << step.boneX;
    EXPECT_FLOAT_EQ(e.points[2][0], 1000.0f) << "a point on no bone moved";
    EXPECT_FLOAT_EQ(e.points[2][1], 7.0f);
    ++tick;
  }
  placement.Clear();
  npc->model.model->ClearAnimationPlayer();
  npc->animation.player.reset();
  pool.Stop();
}

// The batch sets of an object's attachments belong to the object: a
// projectile's and an effect's go the moment they release their render
// resources (no particle outlives them), an actor's stay while it is drawn
// and go once it has not been for more than kForgetFrames frames, or with
// the actor itself; the placement's end takes the sets of the objects that
// are still there, and a new object starts with none.
TEST(ParticleAnchorPlacementTest, AnObjectsSetsGoWithItsRenderResources) {
  constexpr uint32_t kForget = ParticleAnchorPlacement::kForgetFrames;
  SharedRef<SceneOwner> owner = MakeShared<FlatSceneOwner>();
  auto anchored = [](ModelHandle& handle) {
    handle.model = MakePooledModel();
    AnchorRef anchor = NewAnchor();
    anchor->kind = 1;
    anchor->id = 0;
    handle.model->tripleAnchors.push_back(anchor);
  };
  Fixture f;
  ProjectileList projectiles;
  ASSERT_NE(projectiles.Add(ProjectileLaunch{}, owner), nullptr);
  ProjectileNode* projectile = projectiles.entries.back().get();
  SharedRef<AnimatedEffect> effect =
      MakeAnimatedEffect(owner, AnimatedEffectParams{}, nullptr, owner->RootTransform());
  SharedRef<NpcActor> npc = NpcActor::Create(owner, 3);
  ASSERT_TRUE(effect && npc);
  anchored(projectile->model);
  anchored(effect->model);
  anchored(npc->model);
  Matrix world;
  {
    ParticleAnchorPlacement placement;
    placement.PlaceVisible(f.context, {{projectile, &world}, {effect.get(), &world}, {npc.get(), &world}}, 1);
    ASSERT_EQ(f.context.liveSets.size(), 3u);
    EXPECT_EQ(placement.InstanceCount(), 3u);
    for (SceneNode* node : {static_cast<SceneNode*>(projectile), static_cast<SceneNode*>(effect.get()),
                            static_cast<SceneNode*>(npc.get())}) {
      EXPECT_NE(node->batchSets, nullptr);
    }

    projectile->ReleaseRenderResources();
    EXPECT_EQ(projectile->batchSets, nullptr);
    effect->ReleaseRenderResources();
    EXPECT_EQ(effect->batchSets, nullptr);
    EXPECT_EQ(f.context.liveSets.size(), 1u) << "only the actor's set is left";
    EXPECT_EQ(placement.InstanceCount(), 1u);

    // A projectile made after it starts with no sets of its own.
    projectiles.Clear();
    ASSERT_NE(projectiles.Add(ProjectileLaunch{}, owner), nullptr);
    EXPECT_EQ(projectiles.entries.back()->batchSets, nullptr);

    // Undrawn for kForgetFrames frames the actor keeps them; one more and they go.
    placement.PlaceVisible(f.context, {}, 1 + kForget);
    EXPECT_NE(npc->batchSets, nullptr);
    placement.PlaceVisible(f.context, {}, 2 + kForget);
    EXPECT_EQ(npc->batchSets, nullptr);
    EXPECT_TRUE(f.context.liveSets.empty());
    EXPECT_EQ(placement.InstanceCount(), 0u);

    // An actor that goes takes its sets off the placement's list.
    {
      SharedRef<NpcActor> brief = NpcActor::Create(owner, 4);
      anchored(brief->model);
      placement.PlaceVisible(f.context, {{brief.get(), &world}}, 300);
      EXPECT_EQ(placement.InstanceCount(), 1u);
      EXPECT_EQ(f.context.liveSets.size(), 1u);
    }
    EXPECT_EQ(placement.InstanceCount(), 0u);
    EXPECT_TRUE(f.context.liveSets.empty());

    placement.PlaceVisible(f.context, {{npc.get(), &world}}, 400);
    EXPECT_NE(npc->batchSets, nullptr);
  }
  EXPECT_EQ(npc->batchSets, nullptr) << "the placement's end";
  EXPECT_TRUE(f.context.liveSets.empty());
  projectiles.Clear();
}

}  // namespace
}  // namespace hlx::test
