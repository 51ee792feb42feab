/*
 * Checks how a model's meshes and quad meshes become draw queue entries, and what those entries
 * carry to a renderer. Small helpers build a view and a model, RenderModel::Draw files records
 * into a DrawQueueTable, and the expectations read back the queues, sort keys and records without
 * executing them. The first test goes the other way and runs records against counting renderers,
 * while the query list and the level-of-detail calculation are also called directly. Whatever a
 * test sets on the model, view or features has to be in place before Draw, and the key and program
 * found for a pass kind stay in the renderable between submissions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "model/RenderModel.h"
#include "model/draw/DrawQueueTable.h"
#include "model/draw/ModelDrawSubmission.h"
#include "model/draw/QuadMeshDraw.h"
#include "tests/model/DrawTestHost.h"

namespace hlx {
namespace {

using test::TestSceneHost;

// Bits 0 to 8 are set, one for each pass kind from 0 to 8, so a test that keeps this mask on both
// the view and the renderable never loses a draw to mask filtering.
constexpr uint32_t kAllKindsMask = 0x1FF;

RenderView ViewWithKinds(std::initializer_list<uint32_t> kinds) {
  RenderView view;
  // The mask holds slot 6 alone, which is where MeshIndexWrapsAtAByte finds its kind 8 entries. A
  // test that expects a mesh in slot 0 of kind 8 has to replace the mask first.
  for (uint32_t k : kinds) view.passes.push_back({k, 1, 1u << 6});
  view.passMask = kAllKindsMask;
  return view;  // identity view matrix: view depth is world z
}

// The returned reference is to the mesh behind the handle, not to the vector element, so it stays
// usable while more meshes are added. The box reaches one unit either side of z: the default 10
// gives faces at 9 and 11.
MeshRenderable& AddMesh(RenderModel& model, uint64_t flags, int32_t material, float z = 10.0f) {
  model.meshes.push_back(NewMeshRenderable(&model));
  MeshRenderable& mesh = *model.meshes.back();
  mesh.state.meshFlags = flags;
  mesh.state.materialClass = material;
  mesh.state.passMask = kAllKindsMask;
  mesh.draw.localBox = Aabb({-1, -1, z - 1}, {1, 1, z + 1});
  // The bounds are overwritten, not merged, so after several calls they match the box of the last
  // mesh added.
  model.bounds = mesh.draw.localBox;
  return mesh;
}

// Stores the address of the caller's node, so the node must outlive the draws. Unlike AddMesh, it
// leaves the model's bounds alone.
BillboardRenderable& AddQuad(RenderModel& model, int32_t material, QuadMeshNode& node, float z) {
  model.billboards.push_back(NewBillboardRenderable(&model));
  BillboardRenderable& quad = *model.billboards.back();
  quad.state.materialClass = material;
  quad.state.passMask = kAllKindsMask;
  quad.draw.node = &node;
  quad.draw.localBox = Aabb({-1, -1, z - 1}, {1, 1, z + 1});
  // An arbitrary recognisable value, which the queue test looks for again in the filed record.
  quad.draw.tag = 77;
  return quad;
}

// Lists one (kind, slot) pair per entry, ordered by kind and then slot. A queue holding two
// entries therefore appears twice, as in {7, 7}, {7, 7}, so comparing the list checks both the
// places and the counts, and shows that no other queue was filled.
std::vector<std::pair<uint32_t, uint32_t>> FilledQueues(const DrawQueueTable& table) {
  std::vector<std::pair<uint32_t, uint32_t>> filled;
  for (uint32_t k = 0; k < kDrawPassKinds; ++k) {
    for (uint32_t s = 0; s < kDrawQueueSlots; ++s) {
      for (size_t i = 0; i < table.Queue(k, s).entries.size(); ++i) filled.push_back({k, s});
    }
  }
  return filled;
}

using Queues = std::vector<std::pair<uint32_t, uint32_t>>;

// A scene renderer's side of queue execution that counts what reaches its
// mesh drawer and how often its quad-mesh host is asked for.
class CountingDrawer final : public DrawQueueRenderer, public QuadMeshDrawHost {
 public:
  void DrawMeshRecord(const BatchDrawItem& item, const QueueDrawArguments&) override { meshDraws.push_back(&item); }
  void DrawSkyBoxRecord(const SkyBoxDrawRecord&, const QueueDrawArguments&) override { ++skyDraws; }
  QuadMeshDrawHost& QuadMeshHost() override {
    // The count goes up on the request itself, so it shows that a record was routed here even when
    // it has no mesh and draws nothing.
    ++quadHostAsks;
    return *this;
  }
  // There is no context to return a reference to, so a record that gets as far as asking for one
  // stops the test run at once.
  RenderContext& Context() override { std::abort(); }
  void ApplyBindings(const void*, PipelineState&, ShaderProgram&, const uint64_t[2]) override {}
  void BindAtlas(const void*, ShaderProgram&) override {}
  void UploadBones(BillboardRenderable&, ShaderProgram&) override {}
  const DepthStencilState* DepthTestWithoutWrites() override { return nullptr; }
  void SetGeometry(BillboardRenderable&, PipelineState&) override {}

  // Addresses in execution order. They are compared by identity, so the items have to stay alive
  // until the expectations have run.
  std::vector<const BatchDrawItem*> meshDraws;
  int skyDraws = 0;
  int quadHostAsks = 0;
};

TEST(DrawItems, EachClassIsExecutedByItsOwnDrawerOfTheRendererItIsGiven) {
  CountingDrawer one, two;
  QueueDrawArguments toOne, toTwo;
  toOne.renderer = &one;
  toTwo.renderer = &two;
  // Two pooled batch items and one on the stack go to the mesh drawer of
  // whichever renderer executes them.
  BatchDrawItem* first = BatchDrawItem::Create(Obb(), 0.0f, nullptr, 0, nullptr);
  BatchDrawItem* second = BatchDrawItem::Create(Obb(), 0.0f, nullptr, 0, nullptr);
  // This item lives on the stack and does not come from Create, so it is left out of the Release
  // calls below.
  BatchDrawItem stacked;
  first->Draw(toOne);
  second->Draw(toOne);
  stacked.Draw(toOne);
  first->Draw(toTwo);
  // The list includes the order of the calls, and the fourth draw must be missing from it because
  // that one was given the other renderer.
  EXPECT_EQ(one.meshDraws, (std::vector<const BatchDrawItem*>{first, second, &stacked}));
  EXPECT_EQ(two.meshDraws, (std::vector<const BatchDrawItem*>{first}));
  EXPECT_EQ(one.quadHostAsks, 0) << "batch items never go to the quad-mesh drawer";
  // A model item (a model's quad mesh) goes to the quad-mesh drawer, never
  // to the mesh drawer; without a mesh it draws nothing there.
  ModelDrawItem* quad = ModelDrawItem::Create(77, 1.0f, nullptr, nullptr);
  quad->Draw(toTwo);
  EXPECT_EQ(two.quadHostAsks, 1);
  EXPECT_EQ(two.meshDraws.size(), 1u);
  // Without a renderer (outside the scene passes) nothing is drawn.
  first->Draw(QueueDrawArguments{});
  EXPECT_EQ(one.meshDraws.size(), 3u);
  EXPECT_EQ(one.skyDraws + two.skyDraws, 0);
  first->Release();
  second->Release();
  quad->Release();
  // Past their pools the items come from the heap and release cleanly.
  std::vector<ModelDrawItem*> quads;
  // One more than the pool holds. Nothing is released until both loops have finished, so the last
  // item cannot reuse a slot freed by an earlier one.
  for (int i = 0; i < ModelDrawItem::kPoolSlots + 1; ++i) quads.push_back(ModelDrawItem::Create(1, 0.0f, nullptr, nullptr));
  std::vector<BatchDrawItem*> batches;
  for (int i = 0; i < BatchDrawItem::kPoolSlots + 1; ++i) {
    batches.push_back(BatchDrawItem::Create(Obb(), 0.0f, nullptr, 0, nullptr));
  }
  for (ModelDrawItem* item : quads) item->Release();
  for (BatchDrawItem* item : batches) item->Release();
}

// Submits one quad mesh per material to seven pass kinds and compares the complete list of filled
// queues, so an extra entry fails the test as much as a missing one.
TEST(ModelDrawSubmission, QuadMeshQueuesFollowTheMaterial) {
  struct Case {
    int32_t material;
    Queues queues;
  };
  const Case cases[] = {
      {kMaterialOpaque, {{2, 0}, {3, 0}, {8, 0}}},
      {kMaterialAlphaTested, {{3, 0}}},
      {kMaterialBlended, {{3, 2}}},
  };
  for (const Case& c : cases) {
    TestSceneHost host;
    RenderModel model;
    QuadMeshNode node;
    AddQuad(model, c.material, node, 10.0f);
    DrawQueueTable table;
    model.Draw(table, host, ViewWithKinds({0, 1, 2, 3, 4, 7, 8}), FeatureSet{}, nullptr);
    EXPECT_EQ(FilledQueues(table), c.queues) << "material " << c.material;
    // Kind 3 is the one kind that all three materials reach: in slot 2 when blended, otherwise in
    // slot 0.
    const DrawQueueEntry& entry = table.Queue(3, c.material == kMaterialBlended ? 2 : 0).entries.at(0);
    const auto* record = static_cast<const ModelDrawItem*>(entry.record);
    EXPECT_EQ(record->tag, 77u);
    // The box spans z 9 to 11, so the depth of a quad mesh is that of the box's middle, not of its
    // nearest face as for the meshes further down.
    EXPECT_FLOAT_EQ(record->depth, 10.0f);
    EXPECT_EQ(entry.data, model.billboards[0].get());
  }
}

TEST(ModelDrawSubmission, QuadMeshBehindTheCameraHasNoDepth) {
  TestSceneHost host;
  RenderModel model;
  QuadMeshNode node;
  // The box spans z -51 to -49, entirely behind a camera that looks along positive z from the
  // origin.
  BillboardRenderable& quad = AddQuad(model, kMaterialOpaque, node, -50.0f);
  quad.draw.lowPrecision = 1;
  // The two overrides differ in their last value alone. With 0 the key has a zero depth field and
  // an inverted layer, 255 - 255 = 0; with 1 the depth field is all ones and the layer stays 255.
  const DrawQueueOverride first[] = {{3, 4, 0}};
  DrawQueueTable nearFirst(nullptr, first, 0);
  model.Draw(nearFirst, host, ViewWithKinds({3}), FeatureSet{}, nullptr);
  // Read after the first Draw, which fills the slot. The second submission changes no feature, so
  // the same id is expected in both keys.
  const uint16_t program = quad.state.slots[3].ProgramId();
  EXPECT_TRUE(HasFeature(quad.state.slots[3].key, kFeatureLowPrecision));
  EXPECT_EQ(nearFirst.Queue(3, 0).entries.at(0).key, (2ull << 56) | (0ull << 16) | program);  // tag 255: 255 - 255
  const DrawQueueOverride far[] = {{3, 4, 1}};
  DrawQueueTable farFirst(nullptr, far, 0);
  model.Draw(farFirst, host, ViewWithKinds({3}), FeatureSet{}, nullptr);
  // From the top, the fields are the group at bit 56, 32 bits of depth from bit 24, the layer from
  // bit 16 and the program in the low 16 bits.
  EXPECT_EQ(farFirst.Queue(3, 0).entries.at(0).key, (2ull << 56) | (0xFFFFFFFFull << 24) | (255ull << 16) | program);
}

TEST(ModelDrawSubmission, PassMaskMissStillGrowsTheQueryList) {
  TestSceneHost host;
  RenderModel model;
  // The mesh's 0x2 and the view's 0x8 share no bit, so the mesh files nothing, yet the query list
  // must still grow to one set for the model's one mesh.
  AddMesh(model, 0, kMaterialOpaque).state.passMask = 0x2;
  model.drawFields.queries = std::make_unique<GpuQueryList>(0);
  RenderView view = ViewWithKinds({3});
  view.passMask = 0x8;
  DrawQueueTable table;
  model.Draw(table, host, view, FeatureSet{}, nullptr);
  EXPECT_EQ(table.EntryCount(), 0u);
  EXPECT_EQ(model.drawFields.queries->sets.size(), 1u);
}

TEST(ModelDrawSubmission, QueryListGrowsOnceAndEmptiesOnABadType) {
  GpuQueryList list(1);
  list.Grow(2, nullptr);
  const uint32_t before = list.creationCommands;
  list.Grow(5, nullptr);
  // Growing from 2 sets to 5 creates just the 3 that are lacking. Asking for 5 again creates none,
  // so a repeated submission can call Grow freely.
  EXPECT_EQ(list.creationCommands - before, 3u);
  list.Grow(5, nullptr);
  EXPECT_EQ(list.creationCommands - before, 3u);
  EXPECT_EQ(list.sets.size(), 5u);
  for (const auto& set : list.sets) EXPECT_EQ(set->type, 4u);  // no queries made without a context
  GpuQueryList bad(7);
  bad.Grow(3, nullptr);
  EXPECT_TRUE(bad.sets.empty());
}

TEST(ModelDrawSubmission, MeshIndexWrapsAtAByte) {
  TestSceneHost host;
  RenderModel model;
  // More than 256 meshes are needed to take the index past what a byte can hold.
  for (int i = 0; i < 300; ++i) AddMesh(model, 0, kMaterialOpaque);
  model.drawFields.queries = std::make_unique<GpuQueryList>(0);
  DrawQueueTable table;
  model.Draw(table, host, ViewWithKinds({8}), FeatureSet{}, nullptr);
  const auto& entries = table.Queue(8, 6).entries;
  ASSERT_EQ(entries.size(), 300u);
  const auto* last = static_cast<const BatchDrawItem*>(entries[299].record);
  // The last mesh has index 299, and 299 - 256 = 43, so it shares its query set with mesh 43. An
  // index that did not wrap would give set 299 here.
  EXPECT_EQ(last->querySet, model.drawFields.queries->sets[43].get());
  EXPECT_EQ(last->hasQuery, 1);
}

TEST(ModelDrawSubmission, DrawConditionFollowsGlobalAlbedo) {
  TestSceneHost host;
  RenderModel model;
  AddMesh(model, 0, kMaterialOpaque).draw.drawCondition = kDrawWithGlobalAlbedo;
  AddMesh(model, 0, kMaterialOpaque).draw.drawCondition = kDrawWithoutGlobalAlbedo;
  AddMesh(model, 1ull << 10, kMaterialOpaque);  // hidden
  FeatureSet features;
  // With global albedo disallowed, the first mesh fails its condition and the second meets it. The
  // third has no condition but is hidden, so a single entry remains.
  SetFeature(features.allowed, kFeatureTextureAlbedoGlobal, false);
  DrawQueueTable table;
  model.Draw(table, host, ViewWithKinds({3}), features, nullptr);
  ASSERT_EQ(table.Queue(3, 0).entries.size(), 1u);
  // The entry's data pointer names the mesh it came from, which proves that the second mesh was
  // kept and not just that one of the three was.
  EXPECT_EQ(table.Queue(3, 0).entries[0].data, model.meshes[1].get());
}

TEST(ModelDrawSubmission, TranslucentAndRefractiveMeshes) {
  struct Case {
    float fade;
    float refraction;
    uint32_t slot;
    bool translucentShadows, deferredShadows, ssao;
  };
  // A negative fade moves the mesh to slot 2 and turns off all three listed features. Refraction
  // moves it to slot 5 and keeps translucent shadows, but drops deferred shadows and SSAO.
  const Case cases[] = {
      {0.0f, 0.0f, 0, true, true, true},
      {-1.0f, 0.0f, 2, false, false, false},
      {0.0f, 0.5f, 5, true, false, false},
  };
  for (const Case& c : cases) {
    // A new model for each case, so that no key left in a mesh's slot by the previous case can
    // affect the next.
    TestSceneHost host;
    RenderModel model;
    model.drawFields.fade = c.fade;
    MeshRenderable& mesh = AddMesh(model, 1ull << 8, kMaterialOpaque);
    mesh.draw.refraction[0] = c.refraction;
    FeatureSet features;
    // The mesh's box at z 9 to 11 lies far inside this distance in every case.
    features.shadowDistance = 1000.0f;
    DrawQueueTable table;
    model.Draw(table, host, ViewWithKinds({3}), features, nullptr);
    EXPECT_EQ(table.Queue(3, c.slot).entries.size(), 1u) << "fade " << c.fade << " refraction " << c.refraction;
    const uint64_t* key = mesh.state.slots[3].key;
    EXPECT_EQ(HasFeature(key, kFeatureTranslucentShadows), c.translucentShadows);
    EXPECT_EQ(HasFeature(key, kFeatureDeferredShadows), c.deferredShadows);
    EXPECT_EQ(HasFeature(key, kFeatureSsao), c.ssao);
    EXPECT_TRUE(HasFeature(key, kFeatureSunlightShadows));
  }
}

// A highlighted mesh is filed twice in kind 7. Mode 0 puts one entry in slot 8 and one in slot 9,
// while mode 2 puts both in slot 7.
TEST(ModelDrawSubmission, HighlightSlotsFollowTheMode) {
  for (float mode : {0.0f, 2.0f}) {
    TestSceneHost host;
    RenderModel model;
    model.highlightColour[3] = 1.0f;
    model.highlightMode = mode;
    AddMesh(model, 0, kMaterialOpaque);
    DrawQueueTable table;
    model.Draw(table, host, ViewWithKinds({7}), FeatureSet{}, nullptr);
    const Queues expected = mode == 0.0f ? Queues{{7, 8}, {7, 9}} : Queues{{7, 7}, {7, 7}};
    EXPECT_EQ(FilledQueues(table), expected);
    const uint32_t firstSlot = mode == 0.0f ? 8 : 7;
    const auto* first = static_cast<const BatchDrawItem*>(table.Queue(7, firstSlot).entries[0].record);
    EXPECT_EQ(first->firstRecord, 1);
    // Slot 7 sorts with mode 5: the group byte sits in bits 24-31.
    if (mode != 0.0f) {
      // The second of the two entries carries group 16, the same group that the slot 9 entry gets
      // in mode 0.
      EXPECT_EQ((table.Queue(7, 7).entries[1].key >> 24) & 0xFF, 16u);
    }
  }
  TestSceneHost host;
  // The highlight colour's fourth component is left at its default here, and with that kind 7
  // receives nothing.
  RenderModel unlit;
  AddMesh(unlit, 0, kMaterialOpaque);
  DrawQueueTable table;
  unlit.Draw(table, host, ViewWithKinds({7}), FeatureSet{}, nullptr);
  EXPECT_EQ(table.EntryCount(), 0u);
}

TEST(ModelDrawSubmission, LayerByteCombinesItemTagAndIndex) {
  TestSceneHost host;
  RenderModel model;
  // The first 20 meshes have an empty pass mask, so they file nothing but still take up indices.
  // The one visible mesh therefore has index 20.
  for (int i = 0; i < 21; ++i) AddMesh(model, 0, kMaterialOpaque).state.passMask = i == 20 ? kAllKindsMask : 0;
  model.meshes[20]->draw.firstItemTag = 3;
  DrawQueueTable table;
  model.Draw(table, host, ViewWithKinds({3}), FeatureSet{}, nullptr);
  ASSERT_EQ(table.Queue(3, 0).entries.size(), 1u);
  // Item tag 3 and mesh index 20 combine to layer 63, so the low byte of the key is 255 - 63 =
  // 192.
  EXPECT_EQ(table.Queue(3, 0).entries[0].key & 0xFF, 255u - 63u);  // mode 2 keeps 255 - layer
}

TEST(ModelDrawSubmission, SubmissionFilesEverySortModeOfItsQueues) {
  // One opaque mesh into kinds 0 to 4, 7 and 8 of a scene instance's two
  // tables: every key agrees with the layout of the queue it landed in.
  TestSceneHost host;
  RenderModel model;
  model.highlightColour[3] = 1.0f;
  MeshRenderable& mesh = AddMesh(model, (1ull << 7), kMaterialOpaque, 12.0f);
  DrawQueueTable first(nullptr, kSceneFirstTableOverrides, 0);
  DrawQueueTable second(nullptr, kSceneSecondTableOverrides, 0);
  RenderView view = ViewWithKinds({0, 1, 2, 3, 4, 7, 8});
  // The last pass in the list is kind 8, so this changes that kind's mask and no other.
  view.passes.back().slotMask = 1;  // no query list: the mesh's own slot 0 must be in the mask
  // Both tables receive the whole submission. The list below then checks kinds 0 and 1 in the
  // first table and the remaining kinds in the second.
  model.Draw(first, host, view, FeatureSet{}, nullptr);
  model.Draw(second, host, view, FeatureSet{}, nullptr);
  const float depth = 11.0f;  // nearest face of the box
  struct Expect {
    const DrawQueueTable* table;
    uint32_t kind, slot, mode;
    uint8_t group, layer;
  };
  const Expect expects[] = {
      {&first, 0, 0, 0, 2, 0},    {&first, 1, 0, 2, 2, 0},   {&second, 2, 0, 0, 2, 255},
      {&second, 3, 0, 2, 2, 0},   {&second, 4, 0, 2, 4, 255}, {&second, 7, 8, 2, 1, 255},
      {&second, 7, 9, 2, 16, 255}, {&second, 8, 0, 0, 2, 255},
  };
  for (const Expect& e : expects) {
    ASSERT_EQ(e.table->Queue(e.kind, e.slot).entries.size(), 1u) << e.kind << "," << e.slot;
    EXPECT_EQ(e.table->SortMode(e.kind, e.slot), e.mode);
    // The program id is part of the key and is held per pass kind, so it has to be read from the
    // slot of the kind being checked.
    const uint16_t program = mesh.state.slots[e.kind].ProgramId();
    const uint64_t key = e.table->Queue(e.kind, e.slot).entries[0].key;
    EXPECT_EQ(key, MakeSortKey(e.mode, e.group, e.layer, program, depth)) << e.kind << "," << e.slot;
  }
}

TEST(ModelDrawSubmission, ProgramIsAskedForOnlyWhenTheKeyChanges) {
  TestSceneHost host;
  RenderModel model;
  AddMesh(model, 0, kMaterialOpaque);
  DrawQueueTable table;
  model.Draw(table, host, ViewWithKinds({3}), FeatureSet{}, nullptr);
  // Later checks compare against this count, so the test does not depend on how many lookups the
  // first submission makes.
  const int finds = host.programs.finds;
  table.ReleaseAll();
  model.Draw(table, host, ViewWithKinds({3}), FeatureSet{}, nullptr);
  EXPECT_EQ(host.programs.finds, finds);
  // A tint that differs from the default adds a feature to the key, which must cost exactly one
  // more lookup. The earlier entry is still in the table, but nothing below counts entries.
  model.drawFields.tint[0] = 0.5f;
  model.Draw(table, host, ViewWithKinds({3}), FeatureSet{}, nullptr);
  EXPECT_EQ(host.programs.finds, finds + 1);
  EXPECT_TRUE(HasFeature(model.meshes[0]->state.slots[3].key, kFeatureTint));
}

TEST(ModelLod, DistanceAndSizeLevels) {
  RenderView view;
  view.projectionMatrix.m[8] = 0.0f;
  view.projectionMatrix.m[9] = 0.0f;
  view.projectionMatrix.m[10] = 1.0f;
  Obb big;
  // The half extents give a radius of about 8660 around the origin. The expected levels 0, 1 and 2
  // thus come from the distance of 4000 and differ by tuning alone.
  big.halfExtents = {5000, 5000, 5000};  // the camera is inside its sphere
  int32_t lods[3];
  for (int j = 0; j < 3; ++j) lods[j] = ComputeLodLevel(kLodTuning[j], 5, 4000.0f, big, view);
  EXPECT_EQ(lods[0], 0);
  EXPECT_EQ(lods[1], 1);
  EXPECT_EQ(lods[2], 2);
  // With 1 in place of 5 as the second argument, every tuning falls back to level 0, even those
  // that gave 1 and 2 above.
  for (int j = 0; j < 3; ++j) EXPECT_EQ(ComputeLodLevel(kLodTuning[j], 1, 4000.0f, big, view), 0);
  Obb small;
  small.halfExtents = {1, 1, 1};
  small.centre = {0, 0, 6000};
  EXPECT_EQ(ComputeLodLevel(kLodTuning[0], 5, 6000.0f, small, view), 0);
  // Projected size: z = (r / w)^2 with w the clip w of the moved centre.
  view.projectionMatrix.m[11] = 1.0f;  // w = view z
  view.projectionMatrix.m[15] = 0.0f;
  // The bounding sphere of a box with half extents of 1 has radius sqrt(3), about 1.73. The
  // projected size is then roughly (1.73 / 6001.73)^2, or 8.3e-8, far below the limit of
  // 0.0005625.
  const float r = std::sqrt(3.0f);
  const float z = (r / (6000.0f + r)) * (r / (6000.0f + r));
  EXPECT_LT(z, 0.009f / 16.0f);  // size level 4
  // Entry 1 at 6000: m = 0, f = 4, v = 0.6 -> 1; plus bias 1.
  EXPECT_EQ(ComputeLodLevel(kLodTuning[1], 5, 6000.0f, small, view), 2);
}

// One model shared by several nodes (players of one look, NPCs of one
// definition) is submitted once by each, with each node's transform, tint
// and fade, before any queue is drawn: every record keeps what its node
// gave, not what the last node left in the model.
// Every node sharing a model writes its own transform, tint, the light of its
// square and its outline into the model before it submits; the draws run once
// all have submitted, so each record keeps what its own node wrote.
TEST(ModelDrawSubmission, EachSubmissionOfASharedModelKeepsItsOwnTransformLightAndHighlight) {
  TestSceneHost host;
  RenderModel model;
  AddMesh(model, 0, kMaterialOpaque);
  DrawQueueTable table;
  struct Node {
    float x, z, tint, light, outline;
  };
  // The node submitted last has the middle x. If the records pointed at the model instead of
  // keeping their own values, all three would show x 2048 and tint 0.75.
  const Node nodes[] = {{1024.0f, 512.0f, 0.25f, -0.125f, 0.0f},
                        {3072.0f, 512.0f, 0.5f, 0.375f, 2.0f},
                        {2048.0f, 4096.0f, 0.75f, 0.625f, 0.0f}};
  for (const Node& n : nodes) {
    Matrix world;
    world.m[12] = n.x;
    world.m[14] = n.z;
    // The place is written twice, in the matrix translation (elements 12 and 14) and in the
    // separate position. A record carries both, and both are checked below.
    model.drawFields.world = world;
    model.drawFields.position[0] = n.x;
    model.drawFields.position[2] = n.z;
    for (float& t : model.drawFields.tint) t = n.tint;
    // Every vector gets the same light, so the one vector read back later can stand for the rest.
    for (auto& vector : model.ambient.vectors) vector[0] = n.light;
    model.highlightColour[3] = n.outline > 0.0f ? 1.0f : 0.0f;
    model.highlightMode = n.outline;
    model.Draw(table, host, ViewWithKinds({3}), FeatureSet{}, nullptr);
  }
  const auto& entries = table.Queue(3, 0).entries;
  ASSERT_EQ(entries.size(), 3u);
  struct Seen {
    float x, z, px, pz, tint, light, strength, outline;
    // Sorting by place makes the comparison independent of the order in which the queue holds its
    // entries.
    bool operator<(const Seen& o) const { return x < o.x || (x == o.x && z < o.z); }
  };
  std::vector<Seen> seen;
  for (const auto& e : entries) {
    const auto* record = static_cast<const BatchDrawItem*>(e.record);
    seen.push_back({record->world.m[12], record->world.m[14], record->position[0], record->position[2],
                    record->tint[0], record->ambient[6][0], record->highlightColour[3], record->highlightMode});
  }
  std::sort(seen.begin(), seen.end());
  // Rows are in sorted order, so the node submitted third comes second here. Its zero outline also
  // shows that the outline of the node submitted before it did not carry over.
  const Seen want[] = {{1024.0f, 512.0f, 1024.0f, 512.0f, 0.25f, -0.125f, 0.0f, 0.0f},
                       {2048.0f, 4096.0f, 2048.0f, 4096.0f, 0.75f, 0.625f, 0.0f, 0.0f},
                       {3072.0f, 512.0f, 3072.0f, 512.0f, 0.5f, 0.375f, 1.0f, 2.0f}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("the record at x " + std::to_string(want[i].x) + ", z " + std::to_string(want[i].z));
    EXPECT_EQ(seen[i].x, want[i].x) << "each record draws at its own node's place";
    EXPECT_EQ(seen[i].z, want[i].z);
    EXPECT_EQ(seen[i].px, want[i].px) << "and takes the point lights of its own place";
    EXPECT_EQ(seen[i].pz, want[i].pz);
    EXPECT_EQ(seen[i].tint, want[i].tint);
    EXPECT_EQ(seen[i].light, want[i].light) << "and the ambient light of its own square";
    EXPECT_EQ(seen[i].strength, want[i].strength) << "and only its own node's outline";
    EXPECT_EQ(seen[i].outline, want[i].outline);
  }
}

}  // namespace
}  // namespace hlx
