// Item models: the shared registry and an appearance's own table, the
// build input, the device-generation test and missing files, built through
// the real asset worker pool.
#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "assets/pool/AssetWorkerPool.h"
#include "definitions/types/ItemDefinition.h"
#include "model/jobs/ModelBuildRequest.h"
#include "model/mesh/MeshRenderable.h"
#include "render/gl/RenderCommand.h"
#include "scene/node/ItemModelRequest.h"
#include "tests/model/ModelFileWriter.h"

namespace hlx {
namespace {

// Exists settles at once as Done or Failed, so a request never waits on the file source. It counts
// its calls in asked; Fetch does not, and it copies the bytes so one entry can serve repeated
// builds.
class ItemModels : public ModelFileSource {
 public:
  std::map<int32_t, std::vector<uint8_t>> files;
  int asked = 0;
  State Exists(int32_t id) override {
    ++asked;
    return files.count(id) ? State::Done : State::Failed;
  }
  bool Fetch(int32_t id, std::vector<uint8_t>& out) override {
    auto found = files.find(id);
    if (found == files.end()) return false;
    out = found->second;
    return true;
  }
};

// AddReplacements appends 777 behind whatever the input already holds, so the resulting list shows
// both that it ran and that the item's own colours went in first.
class RecordingAppearance : public ItemModelAppearance {
 public:
  RecordingAppearance() : table(8) {}
  DefinitionModelRequests& ItemModels() override { return table; }
  void AddReplacements(ModelCompositionRecipe& input) override {
    ++added;
    input.recolourReplace.push_back(777);
  }
  DefinitionModelRequests table;
  int added = 0;
};

std::vector<uint8_t> ItemFile() {
  test::ModelFileWriter writer;
  writer.meshes = {test::SimpleMesh(2)};
  return writer.Bytes();
}

// Find and replace values differ (10 and 20, 3 and 4), so a swapped pair would show. scalePresent
// keeps its default here; tests that depend on it set it themselves.
ItemModelRecipe Sword() {
  ItemModelRecipe item;
  item.id = 1277;
  item.modelId = 90;
  item.recolourFrom = {10};
  item.recolourTo = {20};
  item.retextureFrom = {3};
  item.retextureTo = {4};
  item.lightness = 30;
  item.scale = {2.0f, 3.0f, 4.0f};
  return item;
}

// Pumps the pool on the calling thread and tests done after each Update, so done may itself make a
// request or poll a handle. The limit counts passes, not time: a build that never ends gives false
// and a failed assertion instead of a hang.
template <typename Done>
bool ItemUpdateUntil(AssetWorkerPool& pool, Done done) {
  for (int64_t i = 0; i < 2000000; ++i) {
    pool.Update();
    if (done()) return true;
    std::this_thread::yield();
  }
  return false;
}

TEST(ItemModelRequest, BuildInputFromTheItemAndTheAppearance) {
  AssetWorkerPool pool(nullptr, nullptr, 0);  // no workers: the request stays queued
  ModelContext context;
  ItemModels models;
  models.files[90] = ItemFile();
  DefinitionModelRequests registry(16);
  RecordingAppearance appearance;
  struct InputCase {
    bool withAppearance;
    uint8_t scalePresent;
    std::array<float, 3> scale;
    std::vector<uint16_t> recolourTo;
  };
  // Sword() carries scale 2, 3, 4 in all cases; with scalePresent 0 the input must still get 1, 1,
  // 1. Only the third case passes an appearance, which turns the recolour list {20} into {20,
  // 777}.
  const InputCase cases[] = {
      {false, 0, {1.0f, 1.0f, 1.0f}, {20}},
      {false, 1, {2.0f, 3.0f, 4.0f}, {20}},
      {true, 1, {2.0f, 3.0f, 4.0f}, {20, 777}},
  };
  int32_t id = 1;
  for (const InputCase& c : cases) {
    ItemModelRecipe item = Sword();
    // A new id per case keeps the requests apart: 1 and 2 land in the registry and 3 in the
    // appearance's table, which gives the pending counts of 2 and 1 below.
    item.id = id++;
    item.scalePresent = c.scalePresent;
    ItemModelRequestArgs args;
    args.registry = &registry;
    args.appearance = c.withAppearance ? &appearance : nullptr;
    args.context = &context;
    args.pool = &pool;
    args.files = &models;
    ModelHandle handle;
    ASSERT_EQ(RequestItemModel(item, args, handle), ModelRequestStatus::Pending);
    auto* request = static_cast<ModelBuildRequest*>(handle.request.get());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->priority, kItemModelPriority);
    EXPECT_EQ(request->buildLevel, 4);
    // With zero workers nothing takes the request, so its input can be read here without racing a
    // build.
    ModelCompositionRecipe* input = request->Input();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->scale, (ModelCompositionRecipe::Vec3{c.scale[0], c.scale[1], c.scale[2]}));
    EXPECT_EQ(input->recolourReplace, c.recolourTo);
    EXPECT_EQ(input->retextureReplace, std::vector<uint16_t>{4});
    EXPECT_EQ(input->lightness, 94);  // the item's lightness + 64
    EXPECT_EQ(input->modelByteB, 1);
    EXPECT_EQ(input->sortMeshes, 1);
    EXPECT_EQ(handle.model->modelIds, std::vector<uint32_t>{90});
  }
  EXPECT_EQ(registry.PendingCount(), 2u);
  EXPECT_EQ(appearance.table.PendingCount(), 1u);
  EXPECT_EQ(appearance.added, 1);
}

class ItemModelWorkers : public ::testing::TestWithParam<int32_t> {};

TEST_P(ItemModelWorkers, SharedModelRebuiltWhenTheDeviceGenerationChanges) {
  AssetWorkerPool pool(nullptr, nullptr, GetParam());
  ModelContext context;
  ItemModels models;
  models.files[90] = ItemFile();
  DefinitionModelRequests registry(16);
  ItemModelRequestArgs args;
  args.registry = &registry;
  args.context = &context;
  args.pool = &pool;
  args.files = &models;
  args.device = {true, GetBackendId()};  // new buffers carry the generation they were made in
  const ItemModelRecipe item = Sword();

  ModelHandle first;
  // The request itself is the poll: the same call is repeated until it reports Done.
  ASSERT_TRUE(ItemUpdateUntil(pool, [&] { return RequestItemModel(item, args, first) == ModelRequestStatus::Done; }));
  ASSERT_TRUE(first.model);
  // Without meshes there would be no buffers to go stale, and the checks below would prove
  // nothing.
  ASSERT_FALSE(first.model->meshes.empty());
  ModelHandle second;
  EXPECT_EQ(RequestItemModel(item, args, second), ModelRequestStatus::Done);
  EXPECT_EQ(second.model.get(), first.model.get());

  args.device = {true, GetBackendId() + 1};  // a device reset: the buffers are stale
  EXPECT_EQ(RequestItemModel(item, args, second), ModelRequestStatus::Pending);
  EXPECT_EQ(registry.PendingCount(), 1u);
  // Polls the handle instead of repeating the request: the rebuilt buffers still carry
  // GetBackendId(), one behind args.device, so a new request would find them stale too.
  ASSERT_TRUE(ItemUpdateUntil(pool, [&] { return second.Poll(); }));
  EXPECT_NE(second.model.get(), first.model.get());
  for (MeshHandle& mesh : second.model->meshes) {  // as if uploaded after the reset
    // Both buffers of each mesh need the new number, so that the third request finds them current
    // and shares this model.
    mesh->geometry->buffers.positionBuffer.backendId = GetBackendId() + 1;
    mesh->geometry->buffers.attributeBuffer.backendId = GetBackendId() + 1;
  }
  ModelHandle third;
  EXPECT_EQ(RequestItemModel(item, args, third), ModelRequestStatus::Done);
  EXPECT_EQ(third.model.get(), second.model.get());

  args.device = {false, 0};  // no current device: a model with meshes is not usable
  EXPECT_FALSE(ItemModelBuffersCurrent(*first.model, args.device));
}

// The expected values come from Sword(), except scalePresent, which Sword() does not set and which
// is checked against 1 directly.
TEST(ItemModelRequest, RecipeFromADecodedItem) {
  ItemDefinition definition(nullptr, 1277);
  definition.modelReference = 90;
  definition.replaceFind1 = {10};
  definition.replaceWith1 = {20};
  definition.replaceFind2 = {3};
  definition.replaceWith2 = {4};
  definition.value113 = 30;
  definition.scaleX = 2.0f;
  definition.scaleY = 3.0f;
  definition.scaleZ = 4.0f;
  definition.scalePresent = 1;
  const ItemModelRecipe recipe = ItemModelRecipeOf(definition);
  const ItemModelRecipe expected = Sword();
  EXPECT_EQ(recipe.id, expected.id);
  EXPECT_EQ(recipe.modelId, expected.modelId);
  EXPECT_EQ(recipe.recolourFrom, expected.recolourFrom);
  EXPECT_EQ(recipe.recolourTo, expected.recolourTo);
  EXPECT_EQ(recipe.retextureFrom, expected.retextureFrom);
  EXPECT_EQ(recipe.retextureTo, expected.retextureTo);
  EXPECT_EQ(recipe.lightness, expected.lightness);
  EXPECT_EQ(recipe.scale, expected.scale);
  EXPECT_EQ(recipe.scalePresent, 1);
}

INSTANTIATE_TEST_SUITE_P(OneAndSixWorkers, ItemModelWorkers, ::testing::Values(1, 6));

TEST(ItemModelRequest, MissingFileFailsAtOnceAndSwitchedOffBuildWaits) {
  AssetWorkerPool pool(nullptr, nullptr, 1);
  ModelContext context;
  ItemModels models;
  DefinitionModelRequests registry(16);
  ItemModelRequestArgs args{&registry, nullptr, &context, true, {true, 2}, &pool, &models};
  ModelHandle handle;
  // The file map is empty, so Exists answers Failed and nothing is left pending in the registry.
  EXPECT_EQ(RequestItemModel(Sword(), args, handle), ModelRequestStatus::Failed);
  EXPECT_EQ(registry.PendingCount(), 0u);
  args.buildAllowed = false;
  // With building switched off the file source must not be asked at all, so the missing file goes
  // unnoticed and the answer is Pending, not Failed.
  const int asked = models.asked;
  EXPECT_EQ(RequestItemModel(Sword(), args, handle), ModelRequestStatus::Pending);
  EXPECT_EQ(models.asked, asked);
}

}  // namespace
}  // namespace hlx
