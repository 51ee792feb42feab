// Poll, cancel and finish of the world's asset requests (model builds,
// animation data, location models, scene builds) mixed in one real asset
// worker pool with 1 and 6 workers. Every request is cancelled at one of four
// moments: never, before the pool first polls it, right after the update
// that made its job (queued, running or completed, not yet finished), and
// once its job has been seen on a worker; the thread build runs this under
// ThreadSanitizer. No timing is asserted: a cancel that comes after the job
// has completed simply finds the request finished.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "anim/jobs/AnimationDataRequest.h"
#include "assets/pool/AssetWorkerPool.h"
#include "core/buffer/ByteBuffer.h"
#include "model/jobs/ModelBuildRequest.h"
#include "scene/node/SceneOwner.h"
#include "tests/model/ModelFileWriter.h"
#include "tests/scene/FlatSceneOwner.h"
#include "world/mapsquare/LocationModelRequest.h"
#include "world/mapsquare/SceneBuildRequest.h"

namespace hlx {
namespace {

enum class CancelMoment { kNever, kBeforePoll, kAfterJobMade, kJobOnWorker };
constexpr CancelMoment kCancelMoments[] = {CancelMoment::kNever, CancelMoment::kBeforePoll, CancelMoment::kAfterJobMade,
                                           CancelMoment::kJobOnWorker};

struct CancelRaceEntry {
  SharedRef<AssetRequest> request;
  CancelMoment moment = CancelMoment::kNever;
  // What a request that was never cancelled must hold once finished.
  std::function<void()> checkFinished;
  // What a cancelled request may still hold: nothing half-built.
  std::function<void()> checkCancelled;
};

std::vector<uint8_t> CancelRaceModelFile(uint16_t faces) {
  test::ModelFileWriter writer;
  writer.meshes = {test::SimpleMesh(faces)};
  return writer.Bytes();
}

SharedRef<RenderModel> CancelRaceDecodedModel(uint16_t faces) {
  const std::vector<uint8_t> bytes = CancelRaceModelFile(faces);
  ByteBuffer buffer;
  buffer.Resize(bytes.size());
  buffer.SetPosition(0);
  buffer.WriteBytes(bytes.data(), bytes.size());
  buffer.SetPosition(0);
  SharedRef<RenderModel> model = MakeShared<RenderModel>();
  EXPECT_TRUE(model->Decode(buffer));
  model->ComputeBounds();
  model->buildStage = 3;
  return model;
}

void AddModelBuild(std::vector<CancelRaceEntry>& out, ModelContext& context, CancelMoment moment) {
  DataBlockList files{CancelRaceModelFile(3), CancelRaceModelFile(5)};
  SharedRef<ModelBuildRequest> r = MakeModelBuildRequest(1, 4, 0, &context, files, MakePooledModel());
  CancelRaceEntry e;
  e.request = SharedRef<AssetRequest>(r);
  e.moment = moment;
  e.checkFinished = [r] {
    ASSERT_TRUE(r->model);
    EXPECT_EQ(r->model->buildStage, 4);
    EXPECT_EQ(r->model->meshes.size(), 2u);
    EXPECT_TRUE(r->result);
  };
  e.checkCancelled = [r] {
    EXPECT_FALSE(r->result);
    // The main thread's stage is never reached without Finish.
    if (r->model) { EXPECT_LT(r->model->buildStage, 4); }
  };
  out.push_back(std::move(e));
}

void AddAnimationData(std::vector<CancelRaceEntry>& out, CancelMoment moment) {
  AnimationFrameRecords records(3);
  SharedRef<AnimationDataRequest> r =
      MakeAnimationDataRequest(512, std::make_shared<AnimationSequence>(), records, {2, 3, 4}, nullptr, nullptr);
  CancelRaceEntry e;
  e.request = SharedRef<AssetRequest>(r);
  e.moment = moment;
  e.checkFinished = [r] {
    ASSERT_TRUE(r->data);
    EXPECT_EQ(r->data->loaded.load(), 1);
    AnimationDataHandle handle{nullptr, r};
    EXPECT_TRUE(handle.Resolve());
    EXPECT_EQ(handle.data, r->data);
  };
  e.checkCancelled = [r] {
    EXPECT_FALSE(r->result);
    AnimationDataHandle handle{nullptr, r};
    EXPECT_FALSE(handle.Resolve());
  };
  out.push_back(std::move(e));
}

void AddLocationModel(std::vector<CancelRaceEntry>& out, const SharedRef<RenderModel>& original, uint8_t rotation,
                      CancelMoment moment) {
  SharedRef<LocationDefinition> d = MakeShared<LocationDefinition>(nullptr, 7);
  d->value14 = 1;
  d->value15 = 1;
  d->mode = 3;
  d->modeValue = static_cast<int32_t>(0x40401010u);
  ContourGrid ground;
  ground.rows.assign(4, std::vector<int32_t>(4, 0));
  for (size_t x = 0; x < 4; ++x) {
    for (size_t z = 0; z < 4; ++z) ground.rows[x][z] = static_cast<int32_t>(x) * 64;
  }
  ContourGrid second;
  SharedRef<LocationModelInput> in = MakeLocationModelInput(d, d, original, rotation, 0, ground, second);
  ASSERT_TRUE(in);
  SharedRef<LocationModelRequest> r = MakeLocationModelRequest(in);
  CancelRaceEntry e;
  e.request = SharedRef<AssetRequest>(r);
  e.moment = moment;
  e.checkFinished = [r, original] {
    ASSERT_NE(r->Result(), nullptr);
    ASSERT_TRUE(r->Result()->model);
    EXPECT_NE(r->Result()->model.get(), original.get());
    EXPECT_EQ(r->Result()->fitted, 1);
  };
  e.checkCancelled = [r] { EXPECT_FALSE(r->result); };
  out.push_back(std::move(e));
}

// A flat world whose root takes the merged locations.
using CancelRaceScene = test::FlatSceneOwner;

void AddSceneBuild(std::vector<CancelRaceEntry>& out, CancelRaceScene& scene, const SharedRef<RenderModel>& model,
                   CancelMoment moment) {
  std::vector<SceneBuildEntry> entries;
  for (uint8_t x = 0; x < 12; ++x) {
    SceneBuildEntry entry;
    entry.placement = MakeShared<LocationPlacement>();
    entry.placement->id = 1;
    entry.placement->x = x;
    entry.placement->y = static_cast<uint8_t>(x * 3);
    entry.placement->type = 10;
    entry.model = model;
    entry.definition.sizeX = 1;
    entry.definition.sizeY = 1;
    entries.push_back(std::move(entry));
  }
  SharedRef<SceneBuildRequest> r = MakeSceneBuildRequest(&scene, nullptr, 4096, 2, 3, std::move(entries));
  CancelRaceEntry e;
  e.request = SharedRef<AssetRequest>(r);
  e.moment = moment;
  e.checkFinished = [r] {
    EXPECT_TRUE(r->result);
    EXPECT_FALSE(r->batches.empty());
  };
  e.checkCancelled = [r] {
    EXPECT_FALSE(r->result);
    EXPECT_TRUE(r->batches.empty());
    EXPECT_FALSE(r->Complete());
  };
  out.push_back(std::move(e));
}

class AssetRequestCancelOnWorkers : public testing::TestWithParam<int32_t> {};

TEST_P(AssetRequestCancelOnWorkers, EveryRequestFinishesWholeOrLeavesNothing) {
  ModelContext context;
  // Declared before the requests: the merged objects leave its root first.
  CancelRaceScene scene;
  const SharedRef<RenderModel> locationModel = CancelRaceDecodedModel(8);
  std::vector<CancelRaceEntry> entries;
  for (int32_t round = 0; round < 6; ++round) {
    for (CancelMoment moment : kCancelMoments) {
      AddModelBuild(entries, context, moment);
      AddAnimationData(entries, moment);
      AddLocationModel(entries, locationModel, static_cast<uint8_t>(round % 4), moment);
      AddSceneBuild(entries, scene, locationModel, moment);
    }
  }
  ASSERT_FALSE(HasFailure());

  AssetWorkerPool pool(nullptr, nullptr, GetParam());
  pool.SetCap(AssetWorkerPool::kNoCap);
  for (CancelRaceEntry& e : entries) pool.Submit(e.request);
  for (CancelRaceEntry& e : entries) {
    if (e.moment == CancelMoment::kBeforePoll) e.request->Cancel();
  }
  bool drained = false;
  for (int64_t i = 0; i < 20000000 && !drained; ++i) {
    pool.Update();
    for (CancelRaceEntry& e : entries) {
      AssetRequest& r = *e.request;
      if (r.IsCancelled()) continue;
      const int32_t state = r.State();
      const bool afterJobMade = i == 0 && e.moment == CancelMoment::kAfterJobMade && state != kAssetStateFinished;
      const bool onWorker = state == kAssetStateRunning && e.moment == CancelMoment::kJobOnWorker;
      if (afterJobMade || onWorker) r.Cancel();
    }
    // Cancelled requests leave the queue at the next update, finished ones when finished.
    drained = pool.Count() == 0;
    std::this_thread::yield();
  }
  ASSERT_TRUE(drained);
  // The workers are joined before anything they touched is looked at.
  pool.Stop();

  int32_t finished = 0, cancelled = 0;
  for (CancelRaceEntry& e : entries) {
    AssetRequest& r = *e.request;
    SCOPED_TRACE(testing::Message() << "kind " << r.kind << " cancel moment " << static_cast<int>(e.moment));
    if (r.IsCancelled()) {
      ++cancelled;
      // A cancelled request is never finished: the pool drops it first.
      EXPECT_NE(r.State(), kAssetStateFinished);
      e.checkCancelled();
    } else {
      ++finished;
      ASSERT_EQ(r.State(), kAssetStateFinished);
      EXPECT_EQ(r.Error(), kAssetErrorNone);
      e.checkFinished();
    }
    if (e.moment == CancelMoment::kNever) { EXPECT_FALSE(r.IsCancelled()); }
    if (e.moment == CancelMoment::kBeforePoll || e.moment == CancelMoment::kAfterJobMade) {
      EXPECT_TRUE(r.IsCancelled());
    }
  }
  EXPECT_GE(finished, 24);
  EXPECT_GE(cancelled, 48);
}

INSTANTIATE_TEST_SUITE_P(Workers, AssetRequestCancelOnWorkers, testing::Values(1, 6));

}  // namespace
}  // namespace hlx
