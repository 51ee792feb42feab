// Location models: shape and rotation rules, failures, and one build at
// level 3 through the real asset worker pool.
#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "assets/pool/AssetWorkerPool.h"
#include "scene/node/LocationModelBuild.h"
#include "tests/model/ModelFileWriter.h"

namespace hlx {
namespace {

// Checks how a location's shape and rotation choose and place its models, then requests models
// from an in-memory archive. Requests that cannot succeed fail in the first call, while a good one
// stays pending on its handle until repeated pool updates and requests bring it to done.
class TableModels : public ModelFileSource {
 public:
  std::map<int32_t, std::vector<uint8_t>> files;
  State Exists(int32_t id) override { return files.count(id) ? State::Done : State::Failed; }
  bool Fetch(int32_t id, std::vector<uint8_t>& out) override {
    auto found = files.find(id);
    if (found == files.end()) return false;
    out = found->second;
    return true;
  }
};

TEST(LocationModelBuild, ShapesAndRotations) {
  struct ShapeCase {
    uint32_t shape;
    uint8_t list;
  } shapes[] = {{4, 4}, {6, 4}, {8, 4}, {24, 4}, {11, 10}, {23, 2}, {10, 10}, {0x117, 2}, {22, 22}};
  // Shapes 4 to 8 and 24 share list 4, 11 uses list 10 and 23 uses list 2. Only the low byte
  // counts: 0x117 is 0x17, or 23, and also gives 2.
  for (const ShapeCase& c : shapes) EXPECT_EQ(LocationModelShape(c.shape), c.list) << c.shape;

  const std::array<float, 3> o{1, 2, 3}, s{4, 5, 6};
  struct RotationCase {
    int32_t rotation;
    std::array<float, 3> offset, scale;
  } rotations[] = {{0, {1, 2, 3}, {4, 5, 6}},
                   {1, {-3, 2, 1}, {6, 5, 4}},
                   {2, {-1, 2, -3}, {4, 5, 6}},
                   {3, {3, 2, -1}, {6, 5, 4}},
                   {7, {1, 2, 3}, {4, 5, 6}}};
  // Rotation 1 turns offset (x, y, z) into (-z, y, x) and swaps the x and z scales. Rotation 7 is
  // left unturned, not reduced to 3.
  for (const RotationCase& c : rotations) {
    std::array<float, 3> offset, scale;
    LocationModelPlacement(c.rotation, o, s, offset, scale);
    EXPECT_EQ(offset, c.offset) << c.rotation;
    EXPECT_EQ(scale, c.scale) << c.rotation;
  }
}

TEST(LocationModelBuild, BuildsAtLevelThreeOrFails) {
  AssetWorkerPool pool(nullptr, nullptr, 2);
  ModelContext context;
  TableModels models;
  test::ModelFileWriter writer;
  writer.meshes = {test::SimpleMesh(2)};
  models.files[40] = writer.Bytes();
  LocationModelRecipe recipe;
  // The two lists run in parallel: shape 10 uses model 40, the only one in the archive, and shape
  // 2 uses 41.
  recipe.shapes = {10, 2};
  recipe.models = {{40}, {41}};

  ModelHandle none;
  LocationModelRecipe shapeless;
  EXPECT_EQ(RequestLocationModel(shapeless, &context, true, pool, models, none, 10, 0, 0, nullptr),
            ModelRequestStatus::Failed);
  EXPECT_EQ(RequestLocationModel(recipe, &context, true, pool, models, none, 4, 0, 0, nullptr),
            ModelRequestStatus::Failed);  // no list for shape 4
  EXPECT_EQ(RequestLocationModel(recipe, &context, true, pool, models, none, 23, 0, 0, nullptr),
            ModelRequestStatus::Failed);  // shape 2's model 41 is not in the archive
  LocationModelOverride onlyGaps{{-1, -1}, {}, {}};
  // The override replaces the recipe's models, so the absent 41 is not needed. With nothing but
  // gaps the request is done at once, without a model.
  EXPECT_EQ(RequestLocationModel(recipe, &context, true, pool, models, none, 23, 0, 0, &onlyGaps),
            ModelRequestStatus::Done);
  EXPECT_FALSE(none.model);

  ModelHandle handle;
  EXPECT_EQ(RequestLocationModel(recipe, &context, true, pool, models, handle, 11, 2, 0, nullptr),
            ModelRequestStatus::Pending);
  ASSERT_TRUE(handle.request);
  bool done = false;
  // The handle carries the request from call to call. The bound turns a build that never finishes
  // into a failed assertion instead of a hang.
  for (int64_t i = 0; i < 20000000 && !done; ++i) {
    pool.Update();
    done = RequestLocationModel(recipe, &context, true, pool, models, handle, 11, 2, 0, nullptr) ==
           ModelRequestStatus::Done;
    std::this_thread::yield();
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(handle.model->buildStage, 3);
}

}  // namespace
}  // namespace hlx
