// The sky pass: the sky model the environment asks for, built through the
// real asset worker pool into the pass's sky state - shown at once when the
// sky showed nothing, cross-faded to otherwise, faded out for no sky or a
// model that cannot be built - and mirrored into its sky-box object.
#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "assets/pool/AssetWorkerPool.h"
#include "lighting/state/SkyPass.h"
#include "tests/model/ModelFileWriter.h"

namespace hlx {
namespace {

// The models archive as an in-memory table; ids in `arriving` are pending.
class SkyPassModelTable : public ModelFileSource {
 public:
  std::map<int32_t, std::vector<uint8_t>> files;
  std::vector<int32_t> arriving;
  int asked = 0;
  State Exists(int32_t id) override {
    ++asked;
    for (int32_t a : arriving) {
      if (a == id) return State::Pending;
    }
    return files.count(id) != 0 ? State::Done : State::Failed;
  }
  bool Fetch(int32_t id, std::vector<uint8_t>& out) override {
    auto found = files.find(id);
    if (found == files.end()) return false;
    out = found->second;
    return true;
  }
};

class SkyPassServices : public SkyModelServices {
 public:
  explicit SkyPassServices(AssetWorkerPool* workerPool) : pool(workerPool) {}
  bool SkyModelBuildServices(SingleModelRequestArgs& args) override {
    ++calls;
    if (!ready) return false;
    args.context = &context;
    args.buildAllowed = true;
    args.pool = pool;
    args.files = &models;
    return true;
  }
  AssetWorkerPool* pool;
  ModelContext context;
  SkyPassModelTable models;
  bool ready = true;
  int calls = 0;
};

std::vector<uint8_t> SkyModelFile(int meshes) {
  test::ModelFileWriter writer;
  for (int i = 0; i < meshes; ++i) writer.meshes.push_back(test::SimpleMesh(2));
  return writer.Bytes();
}

template <typename Done>
bool RunPoolUntil(AssetWorkerPool& pool, Done done) {
  for (int64_t i = 0; i < 20000000; ++i) {
    pool.Update();
    if (done()) return true;
    std::this_thread::yield();
  }
  return false;
}

// The pass's object draws what its sky state holds.
void ExpectObjectMirrorsSky(SkyPass& pass) {
  const SkyState& sky = pass.Sky();
  const SkyBoxRenderObject& object = *pass.Object();
  EXPECT_EQ(object.models[0], sky.previous);
  EXPECT_EQ(object.models[1], sky.next);
  EXPECT_EQ(object.transitionStart, sky.start);
  EXPECT_EQ(object.transitionEnd, sky.end);
  EXPECT_EQ(object.meshIndices[0].size(), sky.previousOrder.entries.size());
  EXPECT_EQ(object.meshIndices[1].size(), sky.nextOrder.entries.size());
}

TEST(SkyPass, TheFirstSkyShowsAtOnceAndALaterOneCrossFades) {
  AssetWorkerPool pool(nullptr, nullptr, 2);
  SkyPassServices services(&pool);
  services.models.files[1] = SkyModelFile(1);
  services.models.files[2] = SkyModelFile(2);
  services.models.arriving = {1};
  SkyPass pass;
  ASSERT_NE(pass.Object(), nullptr);
  EXPECT_EQ(pass.Object()->drawState.passMask, 0xAu);

  // Not in the local cache yet: nothing starts, the sky stays empty.
  pass.RequestSky(1, 5000, 1000);
  pass.Update(services, 1000);
  EXPECT_EQ(pass.LastStatus(), ModelRequestStatus::Pending);
  EXPECT_EQ(pass.BuildsStarted(), 0u);
  EXPECT_EQ(pass.Model(), nullptr);
  EXPECT_EQ(pass.Sky().pendingId, 1) << "still waited for";
  services.models.arriving.clear();
  ASSERT_TRUE(RunPoolUntil(pool, [&] {
    pass.Update(services, 1000);
    return pass.Model() != nullptr;
  }));
  EXPECT_EQ(pass.LastStatus(), ModelRequestStatus::Done);
  EXPECT_EQ(pass.BuildsStarted(), 1u) << "one build per sky";
  EXPECT_EQ(pass.Model()->buildStage, 4);
  EXPECT_EQ(pass.Model()->meshes.size(), 1u);
  // A sky that showed nothing takes the first model at once.
  const SkyState& sky = pass.Sky();
  EXPECT_EQ(sky.previous.get(), pass.Model());
  EXPECT_EQ(sky.next, nullptr);
  EXPECT_EQ(sky.start, sky.end);
  EXPECT_EQ(sky.pendingId, -1);
  ExpectObjectMirrorsSky(pass);
  RenderModel* first = pass.Model();

  // Held: later frames neither ask the archive nor the services again.
  const int asked = services.models.asked;
  const int calls = services.calls;
  for (int i = 0; i < 5; ++i) pass.Update(services, 1500);
  EXPECT_EQ(services.models.asked, asked);
  EXPECT_EQ(services.calls, calls);

  // Another sky: the first keeps showing until the second is built, then
  // the sky fades from the first to the second over the pending duration.
  pass.RequestSky(2, 4000, 2000);
  ASSERT_TRUE(RunPoolUntil(pool, [&] {
    pass.Update(services, 2000);
    return pass.Sky().next != nullptr;
  }));
  EXPECT_EQ(pass.SkyId(), 2);
  EXPECT_EQ(sky.previous.get(), first);
  ASSERT_EQ(pass.Model(), sky.next.get());
  EXPECT_EQ(pass.Model()->meshes.size(), 2u);
  EXPECT_EQ(sky.start, 2000u);
  EXPECT_EQ(sky.end, 6000u);
  EXPECT_EQ(sky.nextOrder.entries.size(), 2u);
  ExpectObjectMirrorsSky(pass);

  // Back to the first sky half-way: its built model is shared, and the
  // fade turns round from where it stands.
  pass.RequestSky(1, 4000, 4000);
  pass.Update(services, 4000);
  EXPECT_EQ(pass.LastStatus(), ModelRequestStatus::Done) << "the first sky's built model is shared";
  EXPECT_EQ(pass.BuildsStarted(), 2u);
  EXPECT_EQ(sky.next.get(), first);
  EXPECT_EQ(sky.previous->meshes.size(), 2u);
  EXPECT_FLOAT_EQ(sky.FadeFactor(4000), 0.5f);
  ExpectObjectMirrorsSky(pass);

  // No sky: the sky fades to nothing, and nothing is asked.
  const int callsBefore = services.calls;
  pass.RequestSky(-1, 3000, 7000);
  pass.Update(services, 7000);
  EXPECT_EQ(sky.previous.get(), first);
  EXPECT_EQ(sky.next, nullptr);
  EXPECT_EQ(sky.start, 7000u);
  EXPECT_EQ(sky.end, 10000u);
  EXPECT_EQ(pass.Object()->models[1], nullptr);
  EXPECT_EQ(services.calls, callsBefore);
  ExpectObjectMirrorsSky(pass);
}

TEST(SkyPass, AMissingSkyModelFadesTheSkyToNothingAndIsNotAskedAgain) {
  AssetWorkerPool pool(nullptr, nullptr, 1);
  SkyPassServices services(&pool);
  services.models.files[1] = SkyModelFile(1);
  SkyPass pass;
  pass.RequestSky(1, 0, 100);
  ASSERT_TRUE(RunPoolUntil(pool, [&] {
    pass.Update(services, 100);
    return pass.Model() != nullptr;
  }));
  RenderModel* shown = pass.Model();
  pass.RequestSky(9, 2000, 500);
  pass.Update(services, 500);
  EXPECT_EQ(pass.LastStatus(), ModelRequestStatus::Failed);
  EXPECT_EQ(pass.Sky().previous.get(), shown) << "the shown sky fades out";
  EXPECT_EQ(pass.Sky().next, nullptr);
  EXPECT_EQ(pass.Sky().start, 500u);
  EXPECT_EQ(pass.Sky().end, 2500u);
  const int asked = services.models.asked;
  for (int i = 0; i < 3; ++i) pass.Update(services, 600);
  EXPECT_EQ(services.models.asked, asked) << "a failed sky waits for a record to name it again";
  EXPECT_EQ(pass.BuildsStarted(), 1u);
}

TEST(SkyPass, WithoutServicesNothingStarts) {
  AssetWorkerPool pool(nullptr, nullptr, 1);
  SkyPassServices services(&pool);
  services.models.files[1] = SkyModelFile(1);
  services.ready = false;
  SkyPass pass;
  pass.RequestSky(1, 5000, 0);
  pass.Update(services, 0);
  EXPECT_EQ(pass.LastStatus(), ModelRequestStatus::Pending);
  EXPECT_EQ(services.models.asked, 0);
  EXPECT_EQ(pass.Sky().pendingId, 1);
  EXPECT_EQ(pass.Model(), nullptr);
  // Nothing asked for: nothing happens.
  SkyPass idle;
  idle.Update(services, 0);
  EXPECT_EQ(idle.SkyId(), -1);
  EXPECT_EQ(services.calls, 1);
}

}  // namespace
}  // namespace hlx
