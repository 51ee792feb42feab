// The sky pass: the sky model an environment record names, built through
// the real asset worker pool into the pass's sky-box object, kept while
// the record names it, dropped for another sky or none, and not asked
// again after it failed.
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

TEST(SkyPass, TheRecordsSkyModelBecomesTheSkyBoxModel) {
  AssetWorkerPool pool(nullptr, nullptr, 2);
  SkyPassServices services(&pool);
  services.models.files[1] = SkyModelFile(1);
  services.models.files[2] = SkyModelFile(2);
  services.models.arriving = {1};
  SkyPass pass;
  ASSERT_NE(pass.Object(), nullptr);
  EXPECT_EQ(pass.Object()->drawState.passMask, 0xAu);

  // Not in the local cache yet: nothing starts, the object stays empty.
  pass.UpdateForSky(1, services);
  EXPECT_EQ(pass.LastStatus(), ModelRequestStatus::Pending);
  EXPECT_EQ(pass.BuildsStarted(), 0u);
  EXPECT_EQ(pass.Model(), nullptr);
  services.models.arriving.clear();
  ASSERT_TRUE(RunPoolUntil(pool, [&] {
    pass.UpdateForSky(1, services);
    return pass.Model() != nullptr;
  }));
  EXPECT_EQ(pass.LastStatus(), ModelRequestStatus::Done);
  EXPECT_EQ(pass.BuildsStarted(), 1u) << "one build per sky";
  EXPECT_EQ(pass.Model()->buildStage, 4);
  EXPECT_EQ(pass.Model()->meshes.size(), 1u);

  // Held: later frames neither ask the archive nor the services again.
  const int asked = services.models.asked;
  const int calls = services.calls;
  for (int i = 0; i < 5; ++i) pass.UpdateForSky(1, services);
  EXPECT_EQ(services.models.asked, asked);
  EXPECT_EQ(services.calls, calls);

  // Another sky replaces it once built; the first stays in the table.
  pass.UpdateForSky(2, services);
  ASSERT_TRUE(RunPoolUntil(pool, [&] {
    pass.UpdateForSky(2, services);
    return pass.Model() != nullptr;
  }));
  EXPECT_EQ(pass.Model()->meshes.size(), 2u);
  EXPECT_EQ(pass.SkyId(), 2);
  pass.UpdateForSky(1, services);
  EXPECT_EQ(pass.LastStatus(), ModelRequestStatus::Done) << "the first sky's built model is shared";
  EXPECT_EQ(pass.BuildsStarted(), 2u);
  ASSERT_NE(pass.Model(), nullptr);
  EXPECT_EQ(pass.Model()->meshes.size(), 1u);

  // No sky: no model, and nothing is asked.
  const int callsBefore = services.calls;
  pass.UpdateForSky(-1, services);
  EXPECT_EQ(pass.Model(), nullptr);
  EXPECT_EQ(pass.Object()->models[1], nullptr);
  EXPECT_EQ(services.calls, callsBefore);
}

TEST(SkyPass, AMissingSkyModelFailsOnceAndIsNotAskedAgain) {
  AssetWorkerPool pool(nullptr, nullptr, 1);
  SkyPassServices services(&pool);
  SkyPass pass;
  pass.UpdateForSky(9, services);
  EXPECT_EQ(pass.LastStatus(), ModelRequestStatus::Failed);
  EXPECT_EQ(pass.Model(), nullptr);
  const int asked = services.models.asked;
  for (int i = 0; i < 3; ++i) pass.UpdateForSky(9, services);
  EXPECT_EQ(services.models.asked, asked) << "a failed sky waits for the record to name another";
  EXPECT_EQ(pass.BuildsStarted(), 0u);
}

TEST(SkyPass, WithoutServicesOrWorldNothingStarts) {
  AssetWorkerPool pool(nullptr, nullptr, 1);
  SkyPassServices services(&pool);
  services.models.files[1] = SkyModelFile(1);
  services.ready = false;
  SkyPass pass;
  pass.UpdateForSky(1, services);
  EXPECT_EQ(pass.LastStatus(), ModelRequestStatus::Pending);
  EXPECT_EQ(services.models.asked, 0);
  // No world: no sky.
  pass.Update(nullptr, 0.0f, 0.0f, 0, services);
  EXPECT_EQ(pass.SkyId(), -1);
  EXPECT_EQ(pass.Model(), nullptr);
}

}  // namespace
}  // namespace hlx
