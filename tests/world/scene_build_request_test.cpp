// The scene-build request of one placement slot: the merge records Poll
// makes (footprints, levels, model tops), one model entry per location key,
// Cancel before and after Poll, and whole slots merged on the real asset
// worker pool with 1 and 6 workers and taken over by their location block.
#include <gtest/gtest.h>

#include <thread>

#include "assets/pool/AssetWorkerPool.h"
#include "core/buffer/ByteBuffer.h"
#include "model/build/TextureManagerMaterialSets.h"
#include "scene/node/SceneOwner.h"
#include "tests/model/ModelFileWriter.h"
#include "scene/node/SceneNode.h"
#include "world/mapsquare/SceneBuildRequest.h"

namespace hlx {
namespace {

class SlotScene final : public SceneOwner {
 public:
  SlotScene() : root(TransformNode::Create(8)) {}
  ~SlotScene() override { TransformNode::Destroy(root); }
  int32_t GetTileFlags(int32_t level, int32_t x, int32_t z) override {
    return level == 1 && x == bridgeX && z == bridgeZ ? 2 : 0;
  }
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
  WorldMap* GetGroundMap() override { return nullptr; }
  TransformNode* root;
  int32_t bridgeX = -1, bridgeZ = -1;
};

SharedRef<RenderModel> SlotModel(uint16_t faces, uint8_t stage = 3) {
  test::ModelFileWriter writer;
  writer.meshes = {test::SimpleMesh(faces)};
  ByteBuffer buffer = writer.Buffer();
  SharedRef<RenderModel> model = MakeShared<RenderModel>();
  EXPECT_TRUE(model->Decode(buffer));
  model->ComputeBounds();
  model->buildStage = stage;
  return model;
}

SceneBuildEntry SlotEntry(int32_t id, uint8_t x, uint8_t y, uint8_t type, uint8_t rotation,
                          const SharedRef<RenderModel>& model, uint8_t level = 0) {
  SceneBuildEntry e;
  e.placement = MakeShared<LocationPlacement>();
  e.placement->id = id;
  e.placement->x = x;
  e.placement->y = y;
  e.placement->type = type;
  e.placement->rotation = rotation;
  e.placement->level = level;
  e.model = model;
  e.definition.sizeX = 2;
  e.definition.sizeY = 1;
  return e;
}

// Runs the pool until the request has finished (no timing is asserted:
// the loop only bounds a hung pool).
void FinishOnPool(AssetWorkerPool& pool, const SharedRef<SceneBuildRequest>& request) {
  for (int i = 0; i < 200000 && request->State() != kAssetStateFinished && !request->IsCancelled(); ++i) {
    pool.Update();
    std::this_thread::yield();
  }
}

TEST(SceneBuildRequest, RecordsOfThePlacements) {
  SlotScene scene;
  scene.bridgeX = 2 * 64 + 5;
  scene.bridgeZ = 3 * 64 + 6;
  SharedRef<RenderModel> model = SlotModel(4);
  struct Case {
    const char* name;
    uint8_t rotation, level, flagA, type;
    float top;
    int16_t sizeX, sizeZ;
    uint8_t drawLevel, classByte;
    uint16_t modelTop;
  };
  const Case cases[] = {
      {"rotation 0 keeps the sizes", 0, 1, 0, 10, 0.0f, 1024, 512, 2, 3, 0},
      {"rotation 1 exchanges them", 1, 1, 0, 10, 0.0f, 512, 1024, 2, 3, 0},
      {"rotation 3 exchanges them", 3, 0, 0, 10, 0.0f, 512, 1024, 1, 255, 0},
      {"a model top past 16 bits is 1", 2, 0, 1, 10, 40000.0f, 1024, 512, 1, 255, 1},
      {"a model top truncates toward zero", 0, 0, 1, 10, -100.5f, 1024, 512, 1, 255, static_cast<uint16_t>(-100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneBuildEntry e = SlotEntry(7, 5, 6, c.type, c.rotation, model, c.level);
    e.placement->isFromMainFile = c.flagA;
    e.definition.valueL = 1;
    e.flaggedLevelBelow = 3;
    e.height = -40;
    e.definition.vectorB = {10.7f, 20.2f, -3.9f};
    model->bounds.max.y = c.top;
    LocationMergePlacement r;
    ASSERT_TRUE(SceneBuildRequest::FillRecord(e, 2, 3, &scene, r));
    EXPECT_EQ(r.sizeX, c.sizeX);
    EXPECT_EQ(r.sizeZ, c.sizeZ);
    EXPECT_EQ(r.drawLevel, c.drawLevel);
    EXPECT_EQ(r.classByte, c.classByte);
    EXPECT_EQ(r.footprintB, c.modelTop);
    EXPECT_EQ(r.localX, 5 * 512 + 10 + c.sizeX / 2);
    EXPECT_EQ(r.baseHeight, 20 - 40);
    EXPECT_EQ(r.localZ, 6 * 512 - 3 + c.sizeZ / 2);
    EXPECT_EQ(r.worldTileX, 2 * 64 + 5);
    EXPECT_EQ(r.worldTileZ, 3 * 64 + 6);
    EXPECT_EQ(r.secondGroupKey, c.flagA ^ 1);
    EXPECT_EQ(r.byteSix, 6);
  }
  // Models not built far enough, or empty, give no record.
  LocationMergePlacement r;
  EXPECT_FALSE(SceneBuildRequest::FillRecord(SlotEntry(1, 0, 0, 10, 0, SlotModel(4, 2)), 0, 0, &scene, r));
  EXPECT_FALSE(SceneBuildRequest::FillRecord(SlotEntry(1, 0, 0, 10, 0, MakeShared<RenderModel>()), 0, 0, &scene, r));
}

TEST(SceneBuildRequest, OneModelEntryPerLocationKey) {
  SlotScene scene;
  SharedRef<RenderModel> model = SlotModel(4);
  std::vector<SceneBuildEntry> entries = {SlotEntry(7, 1, 1, 10, 0, model), SlotEntry(7, 2, 1, 10, 0, model),
                                          SlotEntry(7, 3, 1, 10, 1, model), SlotEntry(8, 4, 1, 10, 0, {})};
  SharedRef<SceneBuildRequest> request = MakeSceneBuildRequest(&scene, nullptr, 4096, 0, 0, entries);
  ASSERT_TRUE(IsDone(request->Poll(nullptr, nullptr)));
  ASSERT_NE(request->Payload(), nullptr);
  EXPECT_EQ(request->Payload()->placements.size(), 3u);  // the one without a model gives none
  EXPECT_EQ(request->Payload()->models.size(), 2u);      // same rotation shared, the other rotation its own
  EXPECT_EQ(request->modelIndex.size(), 2u);
  EXPECT_EQ(request->input.get(), request->payload.get());
}

TEST(SceneBuildRequest, CancelBeforePollFailsTheRequest) {
  SlotScene scene;
  AssetWorkerPool pool(nullptr, nullptr, 1);
  SharedRef<SceneBuildRequest> request =
      MakeSceneBuildRequest(&scene, nullptr, 4096, 0, 0, {SlotEntry(7, 1, 1, 10, 0, SlotModel(4))});
  request->Cancel();
  EXPECT_TRUE(IsFailed(request->Poll(nullptr, nullptr)));
  EXPECT_EQ(request->scene, nullptr);
  EXPECT_TRUE(request->ErrorSet());
}

TEST(SceneBuildRequest, CancelWhileTheJobHoldsThePayload) {
  SlotScene scene;
  SharedRef<SceneBuildRequest> request =
      MakeSceneBuildRequest(&scene, nullptr, 4096, 0, 0, {SlotEntry(7, 1, 1, 10, 0, SlotModel(4))});
  ASSERT_TRUE(IsDone(request->Poll(nullptr, nullptr)));
  LocationMergeInput* in = request->Payload();
  in->mutex.lock();  // as a running merge holds it
  request->Cancel();
  EXPECT_EQ(in->placements.size(), 1u);
  EXPECT_EQ(request->scene, nullptr);
  EXPECT_TRUE(request->modelIndex.empty());
  in->mutex.unlock();
}

// The block's merge side as the client's: a request per slot from the
// slot's placements with ready models.
class SlotMerges final : public LocationLevelRequests {
 public:
  SlotMerges(AssetWorkerPool& pool, SceneOwner& scene, SharedRef<RenderModel> a, SharedRef<RenderModel> b)
      : pool_(pool), scene_(scene), a_(std::move(a)), b_(std::move(b)) {}
  SharedRef<LocationLevelJob> StartLevel(LocationBlock& block, int32_t, LocationLevelSlot& slot,
                                         int32_t priority) override {
    std::vector<SceneBuildEntry> entries;
    for (const LocationSlotInstance& i : slot.instances) {
      SceneBuildEntry e = SlotEntry(i.placement->id, i.placement->x, i.placement->y, i.placement->type,
                                    i.placement->rotation, i.placement->id == 2 ? b_ : a_);
      e.placement = i.placement;
      e.definition.linkF = i.placement->id == 2;  // stays a location of its own
      entries.push_back(std::move(e));
    }
    last = MakeSceneBuildRequest(&scene_, nullptr, priority, block.squareX, block.squareY, std::move(entries));
    pool_.Submit(SharedRef<AssetRequest>(last));
    return SharedRef<LocationLevelJob>(last);
  }
  SharedRef<SceneBuildRequest> last;

 private:
  AssetWorkerPool& pool_;
  SceneOwner& scene_;
  SharedRef<RenderModel> a_, b_;
};

TEST(SceneBuildRequest, SlotsMergedOnTheWorkersReachTheirBlock) {
  for (int32_t workers : {1, 6}) {
    SCOPED_TRACE(workers);
    SlotScene scene;
    AssetWorkerPool pool(nullptr, nullptr, workers);
    SlotMerges merges(pool, scene, SlotModel(6), SlotModel(3));
    LocationBlock block;
    block.squareX = 3;
    block.squareY = 4;
    block.levelWanted = 0;
    for (uint8_t x = 0; x < 20; ++x) {
      auto p = MakeShared<LocationPlacement>();
      p->id = x == 7 ? 2 : 1;
      p->x = x;
      p->y = static_cast<uint8_t>(x * 2);
      p->type = 10;
      LocationSlotInstance instance;
      instance.placement = p;
      block.slots[0].instances.push_back(instance);
    }
    EXPECT_FALSE(block.BuildLevels(&merges, nullptr, false));
    ASSERT_TRUE(merges.last);
    FinishOnPool(pool, merges.last);
    ASSERT_EQ(merges.last->State(), kAssetStateFinished);
    EXPECT_EQ(merges.last->Error(), kAssetErrorNone);
    EXPECT_TRUE(block.BuildLevels(&merges, nullptr, false));
    EXPECT_EQ(block.slots[0].built, 1);
    ASSERT_EQ(block.slots[0].models.size(), 1u);  // 19 placements in one merged batch
    auto* merged = dynamic_cast<MergedLocationObject*>(block.slots[0].models[0].get());
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->parts.size(), 19u);
    EXPECT_EQ(merged->model->buildStage, 4);
    EXPECT_EQ(merged->node->Parent(), scene.root);
    // The merged vertices are square-local: the batch stands at the square's
    // corner, a drawable node of the root's walks with its finished model.
    EXPECT_EQ(merged->node->position[0], 3.0f * 32768.0f);
    EXPECT_EQ(merged->node->position[2], 4.0f * 32768.0f);
    EXPECT_EQ(SceneNode::FromTransform(merged->node), static_cast<SceneNode*>(merged));
    EXPECT_TRUE(merged->IsDrawable());
    EXPECT_EQ(merged->mergedModel.get(), merged->model.get());
    EXPECT_EQ(merged->records.size(), merged->parts.size());
    ASSERT_EQ(block.batchEntities.size(), 1u);  // the linked location
    // Entities of a merge are the location objects it made.
    auto* own = static_cast<LocationObject*>(block.batchEntities[0].get());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->id, 2);
    EXPECT_EQ(own->localTileX, 7);
    EXPECT_EQ(own->localTileZ, 14);
    // It stands on its own node under the root, on its footprint from tile
    // (7, 14) of square (3, 4) (at most two tiles wide),
    // drawing the finished model the merge made for it.
    EXPECT_EQ(own->transform->Parent(), scene.root);
    EXPECT_GE(own->transform->position[0], 3.0f * 32768.0f + 7.0f * 512.0f);
    EXPECT_LE(own->transform->position[0], 3.0f * 32768.0f + 9.0f * 512.0f);
    EXPECT_GE(own->transform->position[2], 4.0f * 32768.0f + 14.0f * 512.0f);
    EXPECT_LE(own->transform->position[2], 4.0f * 32768.0f + 16.0f * 512.0f);
    ASSERT_TRUE(own->model.model);
    EXPECT_EQ(own->model.model->buildStage, 4);
    EXPECT_EQ(SceneNode::FromTransform(own->transform), static_cast<SceneNode*>(own));
    EXPECT_TRUE(merges.last->entries.empty());  // the placements gave their models back
    merges.last.Reset();
    block.DropLevel(0);
    // A worker may still hold the finished request's handle until it hands
    // its batch back; the pool's own release of it is the last reference.
    pool.Stop();
    EXPECT_EQ(scene.root->ChildCount(), 0);
  }
}

// A merged batch draws with one texture set that serves the materials of
// every source it was merged from, in merge order; the sources' own sets
// keep only their own materials.
TEST(SceneBuildRequest, AMergedBatchServesTheMaterialsOfAllItsSources) {
  using LeasedSet = TextureManagerMaterialSets::LeasedSet;
  auto setOf = [](std::initializer_list<std::pair<const int32_t, int16_t>> packed) {
    auto set = std::make_shared<LeasedSet>();
    set->packed = packed;
    return set;
  };
  SceneBuildRequest request(nullptr, nullptr, 0, 3, 4, {});
  const std::shared_ptr<LeasedSet> first = setOf({{5, 0x0101}});
  const std::shared_ptr<LeasedSet> second = setOf({{5, 0x0101}, {9, 0x0203}});
  const std::shared_ptr<LeasedSet> third = setOf({{12, 0x0304}});
  third->complete = false;
  const uint32_t keys[] = {LocationModelKey(1, 0, 0, 10), LocationModelKey(2, 0, 0, 10), LocationModelKey(3, 0, 0, 10),
                           LocationModelKey(4, 0, 0, 10)};
  const std::shared_ptr<LeasedSet> sets[] = {first, second, third, nullptr};
  for (int i = 0; i < 4; ++i) {
    auto model = std::make_shared<RenderModel>();
    if (sets[i]) model->materialSets = {sets[i]};
    request.modelIndex[keys[i]] = model;
  }
  RenderModel merged;
  merged.mergedSourceKeys = {keys[0], keys[1], keys[0], keys[3], keys[2]};
  request.JoinSourceMaterials(merged);
  ASSERT_EQ(merged.materialSets.size(), 1u);
  const MaterialTextureSet& joined = *merged.materialSets[0];
  for (int32_t id : {5, 9, 12}) EXPECT_TRUE(joined.Serves(id)) << id;
  EXPECT_FALSE(joined.Serves(7));
  EXPECT_EQ(joined.LookupPackedIndex(9), 0x0203);
  EXPECT_EQ(joined.LookupPackedIndex(12), 0x0304);
  EXPECT_FALSE(joined.Complete());  // one source still waits for its atlas
  EXPECT_FALSE(first->Serves(9));
  EXPECT_EQ(first->packed.size(), 1u);

  // A batch of one source draws with that source's own set; one whose
  // sources have no set has none.
  RenderModel single;
  single.mergedSourceKeys = {keys[1]};
  request.JoinSourceMaterials(single);
  ASSERT_EQ(single.materialSets.size(), 1u);
  EXPECT_EQ(single.materialSets[0], second);
  RenderModel bare;
  bare.mergedSourceKeys = {keys[3]};
  request.JoinSourceMaterials(bare);
  EXPECT_TRUE(bare.materialSets.empty());
}

}  // namespace
}  // namespace hlx
