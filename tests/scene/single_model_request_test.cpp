// Single-model definitions (sky and environment models) built through the
// real asset worker pool and shared through their owner's table.
#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "assets/pool/AssetWorkerPool.h"
#include "scene/markers/PathMarker.h"
#include "scene/node/SingleModelRequest.h"
#include "tests/model/ModelFileWriter.h"

namespace hlx {
namespace {

// The models archive as an in-memory table; ids in `arriving` are pending.
class TableModels : public ModelFileSource {
 public:
  std::map<int32_t, std::vector<uint8_t>> files;
  std::vector<int32_t> arriving;
  int asked = 0;
  State Exists(int32_t id) override {
    ++asked;
    for (int32_t a : arriving)
      if (a == id) return State::Pending;
    return files.count(id) ? State::Done : State::Failed;
  }
  bool Fetch(int32_t id, std::vector<uint8_t>& out) override {
    auto found = files.find(id);
    if (found == files.end()) return false;
    out = found->second;
    return true;
  }
};

std::vector<uint8_t> ModelFile() {
  test::ModelFileWriter writer;
  writer.meshes = {test::SimpleMesh(2)};
  return writer.Bytes();
}

template <typename Done>
bool UpdateUntil(AssetWorkerPool& pool, Done done) {
  for (int64_t i = 0; i < 20000000; ++i) {
    pool.Update();
    if (done()) return true;
    std::this_thread::yield();
  }
  return false;
}

TEST(SingleModelRequest, BuildsOnceAndSharesTheModel) {
  AssetWorkerPool pool(nullptr, nullptr, 2);
  ModelContext context;
  DefinitionModelRequests owner(16);
  TableModels models;
  models.files[70] = ModelFile();
  models.arriving = {70};
  SingleModelRequestArgs args;
  args.owner = &owner;
  args.definitionId = 5;
  args.modelId = 70;
  args.context = &context;
  args.pool = &pool;
  args.files = &models;

  ModelHandle sky;
  EXPECT_EQ(RequestSingleModel(args, sky), ModelRequestStatus::Pending);  // file not in the cache yet
  EXPECT_EQ(owner.PendingCount(), 0u);
  models.arriving.clear();
  EXPECT_EQ(RequestSingleModel(args, sky), ModelRequestStatus::Pending);
  EXPECT_EQ(owner.PendingCount(), 1u);
  ModelHandle other;  // a second caller while the request runs
  EXPECT_EQ(RequestSingleModel(args, other), ModelRequestStatus::Pending);
  EXPECT_EQ(owner.PendingCount(), 1u);

  ModelRequestStatus status = ModelRequestStatus::Pending;
  ASSERT_TRUE(UpdateUntil(pool, [&] { return (status = RequestSingleModel(args, sky)) == ModelRequestStatus::Done; }));
  ASSERT_TRUE(sky.model);
  EXPECT_EQ(sky.model->buildStage, 4);
  const int asked = models.asked;
  EXPECT_EQ(RequestSingleModel(args, sky), ModelRequestStatus::Done);  // resolved: archive untouched
  ModelHandle fresh;
  EXPECT_EQ(RequestSingleModel(args, fresh), ModelRequestStatus::Done);
  EXPECT_EQ(fresh.model.get(), sky.model.get());
  EXPECT_EQ(models.asked, asked);
}

TEST(SingleModelRequest, MissingModelFailsEveryCall) {
  AssetWorkerPool pool(nullptr, nullptr, 1);
  ModelContext context;
  DefinitionModelRequests owner(16);
  TableModels models;
  SingleModelRequestArgs args{&owner, 6, 71, &context, true, &pool, &models};
  ModelHandle handle;
  EXPECT_EQ(RequestSingleModel(args, handle), ModelRequestStatus::Failed);
  EXPECT_EQ(RequestSingleModel(args, handle), ModelRequestStatus::Failed);
  args.buildAllowed = false;
  EXPECT_EQ(RequestSingleModel(args, handle), ModelRequestStatus::Pending);
}

// The path markers' tile models through the workers, asked for by the
// tick until built: each marker gets the file of its own model id; a file
// the archive lacks is not asked for again until the id changes.
TEST(SingleModelRequest, PathMarkersLoadTheirTileModels) {
  AssetWorkerPool pool(nullptr, nullptr, 2);
  TableModels models;
  models.files[70] = ModelFile();
  PointSetMarkerSlots slots;
  SharedRef<SceneOwner> noMap;
  ASSERT_TRUE(slots.Apply(0, 70, {{1, 1}, {2, 2}}, noMap, 0));
  ASSERT_TRUE(slots.Apply(1, 71, {{1, 1}, {2, 2}}, noMap, 0));
  SingleModelRequestArgs services;
  slots.LoadModels(services);  // no workers or files: nothing is asked
  EXPECT_EQ(models.asked, 0);
  services.pool = &pool;
  services.files = &models;
  ASSERT_TRUE(UpdateUntil(pool, [&] {
    slots.LoadModels(services);
    return slots.markers[0]->HasModel();
  }));
  EXPECT_EQ(slots.markers[0]->model->buildStage, 4);
  EXPECT_FALSE(slots.markers[1]->HasModel());
  EXPECT_TRUE(slots.markers[1]->modelMissing);
  const int asked = models.asked;
  slots.LoadModels(services);
  EXPECT_EQ(models.asked, asked) << "built and missing models are not asked for again";
  models.files[72] = ModelFile();
  ASSERT_TRUE(slots.Apply(1, 72, {{1, 1}, {2, 2}}, noMap, 0));
  EXPECT_FALSE(slots.markers[1]->modelMissing);
  ASSERT_TRUE(UpdateUntil(pool, [&] {
    slots.LoadModels(services);
    return slots.markers[1]->HasModel();
  }));
}

}  // namespace
}  // namespace hlx
