// Model build requests on the real asset worker pool: decode on a worker,
// finish on the main thread, the build levels, the model-build switch,
// malformed files, cancel and the input's defaults, each on 1 and 6 workers;
// the order in which a request lets go of what it holds.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "assets/pool/AssetWorkerPool.h"
#include "model/jobs/ModelBuildRequest.h"
#include "tests/assets/ReleaseRecorder.h"
#include "tests/core/ThreadAllocationWatch.h"
#include "tests/model/ModelFileWriter.h"

namespace hlx {
namespace {

using test::ModelFileWriter;
using test::SimpleMesh;

std::vector<uint8_t> ModelFile(uint16_t faces) {
  ModelFileWriter writer;
  writer.meshes = {SimpleMesh(faces)};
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

SharedRef<ModelBuildRequest> Request(ModelContext* context, uint8_t level, DataBlockList files) {
  return MakeModelBuildRequest(1, level, 0, context, files, MakePooledModel());
}

TEST(ModelBuildRequest, DestroyReleasesItsOwnReferencesLaterFirstThenTheBase) {
  // Its own two (the later declared first), then the base's three in
  // reverse declaration order; empty references release nothing.
  const std::vector<std::string> order = {"buildInput", "model", "result", "jobResult", "input"};
  RenderModel model;
  for (uint32_t present : {0x1Fu, 0x00u, 0x15u, 0x0Au, 0x10u}) {
    SCOPED_TRACE(present);
    test::ReleaseRecorder recorder;
    AssetObject held[1];
    AssetObject base[3];
    {
      DataBlockList files;
      ModelBuildRequest request(1, 4, 0, nullptr, files, SharedRef<RenderModel>());
      request.buildInput.Reset();  // the input the constructor took
      if ((present & 1u) != 0) request.buildInput = recorder.Ref(&held[0], "buildInput");
      if ((present & 2u) != 0) request.model = recorder.Ref(&model, "model");
      test::HoldBaseReferences(recorder, request, present, base);
      ASSERT_TRUE(recorder.log.empty());
    }
    EXPECT_EQ(recorder.log, test::PresentInOrder(order, present));
  }
}

TEST(ModelBuildRequest, BuildsOnTheWorkersAndFinishesOnTheMainThread) {
  for (int32_t workers : {1, 6}) {
    SCOPED_TRACE(workers);
    ModelContext context;
    AssetWorkerPool pool(nullptr, nullptr, workers);
    std::vector<SharedRef<ModelBuildRequest>> requests;
    for (int i = 0; i < 24; ++i) requests.push_back(Request(&context, 4, {ModelFile(1), ModelFile(2)}));
    for (auto& r : requests) pool.Submit(r);
    ASSERT_TRUE(UpdateUntil(pool, [&] {
      for (auto& r : requests) {
        if (r->State() != kAssetStateFinished) return false;
      }
      return true;
    }));
    for (auto& r : requests) {
      EXPECT_EQ(r->Error(), kAssetErrorNone);
      ASSERT_TRUE(r->model);
      EXPECT_EQ(r->model->buildStage, 4);
      EXPECT_EQ(r->model->meshes.size(), 2u);
      ASSERT_TRUE(r->result);
      EXPECT_EQ(static_cast<CompositionResult*>(r->result.get())->model.get(), r->model.get());
    }
  }
}

// The job notes, from what the request holds when it makes it, the memory
// its run reaches first, for its worker to ask for ahead: the recipe, the
// target model and its count, the list of parts and the prepared result.
TEST(ModelBuildRequest, ItsJobNotesTheRecipeTheModelAndTheResultItReaches) {
  ModelContext context;
  auto r = Request(&context, 4, {ModelFile(1), ModelFile(2)});
  const ModelCompositionRecipe* recipe = r->Input();
  ASSERT_NE(recipe, nullptr);
  const void* parts = recipe->parts.data();
  ASSERT_EQ(&r->Poll(nullptr, nullptr), &kAssetDone);
  SharedRef<AssetJob> made = r->CreateJob();
  ASSERT_TRUE(made);
  auto* job = static_cast<ModelCompositionJob*>(made.get());
  ASSERT_TRUE(job->preparedResult);
  const AssetJobReach& reach = job->reach;
  ASSERT_EQ(reach.count, 6);
  const void* expected[] = {recipe, r->model.get(), r->model.block(), parts, job->preparedResult.block(),
                            job->preparedResult.get()};
  const bool written[] = {true, true, true, false, true, true};
  for (int32_t i = 0; i < reach.count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reach.spans[i].at, expected[i]);
    EXPECT_EQ(reach.spans[i].write, written[i]);
    EXPECT_GT(reach.spans[i].bytes, 0u);
  }
  EXPECT_EQ(reach.spans[0].bytes, sizeof(ModelCompositionRecipe));
  EXPECT_EQ(reach.spans[1].bytes, sizeof(RenderModel));
  EXPECT_EQ(reach.spans[3].bytes, 2 * sizeof(recipe->parts[0]));
  // A job nobody noted anything for is asked for nothing.
  EXPECT_EQ(AssetJobReach{}.count, 0);
}

TEST(ModelBuildRequest, BuildLevelDecidesTheStageReached) {
  for (int32_t workers : {1, 6}) {
    SCOPED_TRACE(workers);
    const struct {
      uint8_t level;
      uint8_t stage;
    } cases[] = {{2, 2}, {3, 3}, {4, 4}};
    ModelContext context;
    AssetWorkerPool pool(nullptr, nullptr, workers);
    for (const auto& c : cases) {
      SCOPED_TRACE(int(c.level));
      auto r = Request(&context, c.level, {ModelFile(1)});
      pool.Submit(r);
      ASSERT_TRUE(UpdateUntil(pool, [&] { return r->State() == kAssetStateFinished; }));
      ASSERT_EQ(r->Error(), kAssetErrorNone);
      EXPECT_EQ(r->model->buildStage, c.stage);
    }
  }
}

// The main thread's side of a warm build (submitting it, then the result
// step quantising the positions and finishing the model) takes nothing from
// the heap: the positions' room was made on the worker with the model.
TEST(ModelBuildRequest, AWarmBuildsMainThreadSideTakesNothingFromTheHeap) {
  ModelContext context;
  AssetWorkerPool pool(nullptr, nullptr, 1);
  const bool counted = test::ThreadAllocationWatch::Supported();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    SharedRef<ModelBuildRequest> r = Request(&context, 4, {ModelFile(3)});
    test::ThreadAllocationWatch watch;
    if (counted) watch.Start();
    pool.Submit(r);
    const bool finished = UpdateUntil(pool, [&] { return r->State() == kAssetStateFinished; });
    const uint64_t allocations = counted ? watch.Stop() : 0;
    ASSERT_TRUE(finished);
    ASSERT_EQ(r->Error(), kAssetErrorNone);
    ASSERT_EQ(r->model->buildStage, 4);
    ASSERT_FALSE(r->model->meshes.empty());
    const ModelMesh& mesh = *r->model->meshes[0]->geometry;
    EXPECT_FALSE(mesh.quantised.empty()) << "the positions quantised";
    EXPECT_TRUE(mesh.positions.empty());
    if (round > 0) {
      EXPECT_EQ(allocations, 0u) << "main-thread heap allocations of a warm build";
    }
  }
}

// The lists a finished build keeps for the next: emptied with their room;
// a request takes, of the lists with as many files as it fetches, the one
// with the most room, and a list that holds too much is not kept.
TEST(KeptBuildFiles, ARequestTakesTheRoomiestListWithEnoughFiles) {
  const auto keep = [](std::vector<size_t> rooms) {
    KeptBuildFiles lists;
    for (size_t room : rooms) lists.files.emplace_back(room, uint8_t{7});
    lists.ids = {1, 2};
    KeepBuildFiles(lists);
  };
  keep({100});
  keep({10, 10, 10});
  keep({50, 50});
  keep({size_t{600} << 10});  // more than a list keeps
  KeptBuildFiles taken;
  ASSERT_TRUE(TakeKeptBuildFiles(taken, 2));
  ASSERT_EQ(taken.files.size(), 2u) << "of the lists with two files or more, the roomiest";
  EXPECT_TRUE(taken.files[0].empty()) << "kept emptied";
  EXPECT_GE(taken.files[0].capacity(), 50u) << "with its room";
  EXPECT_TRUE(taken.ids.empty());
  ASSERT_TRUE(TakeKeptBuildFiles(taken, 2));
  EXPECT_EQ(taken.files.size(), 3u);
  ASSERT_TRUE(TakeKeptBuildFiles(taken, 2));
  EXPECT_EQ(taken.files.size(), 1u) << "too few files, but the only list left";
  EXPECT_FALSE(TakeKeptBuildFiles(taken, 2)) << "the list that held too much was not kept";
}

TEST(ModelBuildRequest, MalformedFileFailsWithoutTouchingTheModel) {
  for (int32_t workers : {1, 6}) {
    SCOPED_TRACE(workers);
    std::vector<uint8_t> truncated = ModelFile(3);
    truncated.resize(truncated.size() / 2);
    const std::vector<std::vector<uint8_t>> bad[] = {{ModelFile(1), truncated}, {{}}, {{0xFF, 0xFF, 0xFF, 0xFF}}};
    ModelContext context;
    AssetWorkerPool pool(nullptr, nullptr, workers);
    for (const auto& files : bad) {
      auto r = Request(&context, 4, files);
      RenderModel* model = r->model.get();
      pool.Submit(r);
      ASSERT_TRUE(UpdateUntil(pool, [&] { return r->State() == kAssetStateFinished; }));
      EXPECT_EQ(r->Error(), kAssetErrorFailed);
      EXPECT_FALSE(r->result);
      EXPECT_EQ(model->buildStage, 0);
      EXPECT_TRUE(model->meshes.empty());
      EXPECT_EQ(model->serial, -1);
    }
  }
}

TEST(ModelBuildRequest, WaitsWhileModelBuildingIsNotAllowed) {
  for (int32_t workers : {1, 6}) {
    SCOPED_TRACE(workers);
    ModelContext context;
    context.rendererHasResource = false;
    AssetWorkerPool pool(nullptr, nullptr, workers);
    auto r = Request(&context, 3, {ModelFile(1)});
    pool.Submit(r);
    for (int i = 0; i < 5; ++i) {
      pool.Update();
      EXPECT_EQ(r->State(), kAssetStateQueued);
    }
    context.rendererHasResource = true;
    ASSERT_TRUE(UpdateUntil(pool, [&] { return r->State() == kAssetStateFinished; }));
    EXPECT_EQ(r->Error(), kAssetErrorNone);
  }
}

TEST(ModelBuildRequest, CancelNeverWaitsForTheBuildingJob) {
  ModelContext context;
  {
    // The job holds the input: only the flag changes.
    auto r = Request(&context, 4, {ModelFile(1)});
    ModelCompositionRecipe* in = r->Input();
    std::lock_guard<std::mutex> busy(in->mutex);
    r->Cancel();
    EXPECT_TRUE(r->IsCancelled());
    EXPECT_EQ(r->Input(), in);
    EXPECT_TRUE(in->target);
    EXPECT_TRUE(r->model);
  }
  {
    auto r = Request(&context, 4, {ModelFile(1)});
    r->Cancel();
    EXPECT_TRUE(r->IsCancelled());
    EXPECT_EQ(r->Input(), nullptr);
    EXPECT_FALSE(r->model);
  }
}

TEST(ModelBuildRequest, FinishOfACancelledRequestInstallsNothing) {
  ModelContext context;
  auto r = Request(&context, 4, {ModelFile(1)});
  r->cancelled.store(1);
  auto built = MakeShared<CompositionResult>();
  built->model = MakePooledModel();
  SharedRef<AssetObject> given = built;
  SharedRef<AssetObject> out = r->Finish(given);
  EXPECT_EQ(out.get(), given.get());
  EXPECT_FALSE(r->model);
  EXPECT_FALSE(r->buildInput);
}

// Finish installs only a composition result's model: any other object, a
// result without a model, and a result with one, in a table.
TEST(ModelBuildRequest, FinishInstallsOnlyACompositionResultsModel) {
  struct OtherResult final : AssetObject {};
  enum class Given { kOther, kResultWithoutModel, kResultWithModel };
  for (Given given : {Given::kOther, Given::kResultWithoutModel, Given::kResultWithModel}) {
    SCOPED_TRACE(static_cast<int>(given));
    ModelContext context;
    auto r = Request(&context, 3, {ModelFile(1)});
    RenderModel* requested = r->model.get();
    SharedRef<RenderModel> built = MakePooledModel();
    SharedRef<AssetObject> object;
    if (given == Given::kOther) {
      object = MakeShared<OtherResult>();
    } else {
      auto result = MakeShared<CompositionResult>();
      if (given == Given::kResultWithModel) result->model = built;
      object = result;
    }
    SharedRef<AssetObject> out = r->Finish(object);
    EXPECT_EQ(out.get(), object.get());
    EXPECT_EQ(r->model.get(), given == Given::kResultWithModel ? built.get() : requested);
  }
}

// A model as made is in the state Init puts a used one back into.
TEST(ModelBuildRequest, MadeModelIsInTheStateInitGives) {
  RenderModel made;
  RenderModel used;
  used.serial = 5;
  used.drawTag = 9;
  used.pair6[1] = 3;
  used.matrices[1].m[3] = 2.0f;
  used.ambient.vectors[0][0] = 7.0f;
  used.animated.current = 0.5f;
  used.highlightMode = 1.0f;
  used.buildStage = 4;
  used.modelIds = {1, 2};
  used.meshes.push_back(NewMeshRenderable(&used));
  used.Init();
  EXPECT_EQ(made.serial, used.serial);
  EXPECT_EQ(made.drawTag, used.drawTag);
  EXPECT_EQ(made.pair6[0], used.pair6[0]);
  EXPECT_EQ(made.pair6[1], used.pair6[1]);
  EXPECT_EQ(made.buildStage, used.buildStage);
  EXPECT_EQ(made.animated.current, used.animated.current);
  EXPECT_EQ(made.highlightMode, used.highlightMode);
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 16; ++k) EXPECT_EQ(made.matrices[i].m[k], used.matrices[i].m[k]);
  }
  for (int v = 0; v < 7; ++v) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(made.ambient.vectors[v][k], used.ambient.vectors[v][k]);
  }
  EXPECT_EQ(made.bounds.radius, used.bounds.radius);
  EXPECT_EQ(made.bounds.min.x, used.bounds.min.x);
  EXPECT_EQ(made.bounds.max.x, used.bounds.max.x);
  EXPECT_TRUE(used.meshes.empty());
  EXPECT_TRUE(used.modelIds.empty());
  EXPECT_TRUE(made.meshes.empty());
}

// The recipe's pool asks the memory only for the bytes its taker writes: a
// field that making a request sets must lie within them, or its line would
// be written without having been asked for.
TEST(ModelBuildRequest, MakingARequestWritesOnlyTheRecipeBytesItsPoolNames) {
  ModelCompositionRecipe recipe;
  const auto* start = reinterpret_cast<const unsigned char*>(&recipe);
  const auto end = [&](const auto& field) {
    return static_cast<uint64_t>(reinterpret_cast<const unsigned char*>(&field + 1) - start);
  };
  const uint64_t named = PoolTakerWrites<ModelCompositionRecipe>::bytes;
  for (const uint64_t written : {end(recipe.sortContext), end(recipe.materialTable), end(recipe.materialSets),
                                 end(recipe.parts), end(recipe.buildLevel), end(recipe.sortMeshes),
                                 end(recipe.keepsFiles), end(recipe.target)}) {
    EXPECT_LE(written, named);
  }
  // And no more than the fields up to the target: the edits' lines stay
  // with the worker that made the recipe.
  EXPECT_EQ(end(recipe.target), named);
}

TEST(ModelBuildRequest, InputDefaultsAndMovedData) {
  ModelContext context;
  DataBlockList files = {ModelFile(1)};
  auto model = MakePooledModel();
  auto r = MakeModelBuildRequest(7, 3, 1, &context, files, model);
  EXPECT_TRUE(files.empty());
  EXPECT_EQ(r->kind, kAssetJobModelBuild);
  EXPECT_EQ(r->id, -1);
  EXPECT_EQ(r->State(), kAssetStateNew);
  ModelCompositionRecipe& in = *r->Input();
  EXPECT_EQ(in.parts.size(), 1u);
  EXPECT_EQ(in.scale, (ModelCompositionRecipe::Vec3{1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(in.tintHue, -1);
  EXPECT_EQ(in.tintSaturation, -1);
  EXPECT_EQ(in.tintLightness, -1);
  EXPECT_EQ(in.tintAmount, 0);
  EXPECT_EQ(in.lightness, 0);
  EXPECT_EQ(in.stamp, -1);
  EXPECT_EQ(in.buildLevel, 3);
  EXPECT_EQ(in.sortMeshes, 1);
  EXPECT_EQ(in.target.get(), model.get());
  DataBlockList none;
  auto empty = MakeModelBuildRequest(1, 4, 0, &context, none, MakePooledModel());
  EXPECT_TRUE(empty->Input()->parts.empty());
}

TEST(ModelBuildRequest, EmptyDataListEndsWithoutResult) {
  for (int32_t workers : {1, 6}) {
    SCOPED_TRACE(workers);
    ModelContext context;
    AssetWorkerPool pool(nullptr, nullptr, workers);
    auto r = Request(&context, 4, {});
    pool.Submit(r);
    ASSERT_TRUE(UpdateUntil(pool, [&] { return r->State() == kAssetStateFinished; }));
    EXPECT_EQ(r->Error(), kAssetErrorNoResult);
    EXPECT_EQ(r->model->buildStage, 0);
  }
}

TEST(ModelBuildRequest, PoolTeardownWithBuildsInFlightStopsWorkersFirst) {
  for (int32_t workers : {1, 6}) {
    SCOPED_TRACE(workers);
    ModelContext context;
    std::vector<SharedRef<ModelBuildRequest>> requests;
    {
      AssetWorkerPool pool(nullptr, nullptr, workers);
      for (int i = 0; i < 64; ++i) requests.push_back(Request(&context, 4, {ModelFile(4), ModelFile(4)}));
      for (auto& r : requests) pool.Submit(r);
      pool.Update();  // jobs handed to the workers
      pool.Update();
    }  // stopped and joined here, with jobs queued, running or completed
    for (auto& r : requests) {
      // Nothing was finished after the stop: a request is either finished whole or not at all.
      if (r->State() == kAssetStateFinished && r->Error() == kAssetErrorNone) {
        EXPECT_EQ(r->model->buildStage, 4);
      } else {
        EXPECT_FALSE(r->result);
      }
    }
  }
}

}  // namespace
}  // namespace hlx
