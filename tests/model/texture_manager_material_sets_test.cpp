// Material texture sets of the texture manager handed to model builds: the
// main thread leases at once, a worker gets what is leased and queues the
// rest, Service leases the queue, and a model built on the real asset
// worker pool is assigned again on the main thread once its materials are
// leased. GL on Mesa (the atlases make their textures there).
#include <gtest/gtest.h>

#include <thread>

#include "assets/pool/AssetWorkerPool.h"
#include "core/buffer/ByteBuffer.h"
#include "model/build/TextureManagerMaterialSets.h"
#include "model/jobs/ModelBuildRequest.h"
#include "tests/model/ModelFileWriter.h"
#include "tests/render/GlTestSupport.h"

namespace hlx {
namespace {

class MaterialSetsTest : public test::GlTest {
 protected:
  void SetUp() override {
    test::GlTest::SetUp();
    ReadyMainContext();
    for (int32_t id = 0; id < 8; ++id) {
      MaterialDefinition d;
      d.present = true;
      d.materialId = id;
      definitions.records.push_back(d);
    }
    definitions.defaultRecord.present = true;
    MaterialAtlasConfig config;
    config.cellsPerRow = 32;
    textures.SetMaterialAtlasConfig(config);
    textures.SetMaterialDefinitions(&definitions);
    table.entries.resize(8);
    for (MaterialEntry& e : table.entries) {
      e.valid = 1;
      e.secondTextureEnable = 1;  // textured: vertices get their slot
    }
  }
  void TearDown() override {
    textures.Reset();
    test::GlTest::TearDown();
  }
  int16_t PackedOf(const SharedRef<MaterialLease>& lease, int32_t id) {
    const MaterialTextureAtlas::Material* m = lease->atlas->FindMaterial(id);
    return m == nullptr ? -1 : static_cast<int16_t>(((m->slot / 42) << 8) | (m->slot % 42));
  }
  std::shared_ptr<MaterialTextureSet> AcquireOnWorker(TextureManagerMaterialSets& sets, std::vector<int32_t> ids) {
    std::shared_ptr<MaterialTextureSet> out;
    std::thread worker([&] { out = sets.AcquireMaterialSet(0, ids, 0); });
    worker.join();
    return out;
  }

  MaterialDefinitionTable definitions;
  TextureManager textures;
  MaterialTable table;
};

TEST_F(MaterialSetsTest, MainThreadLeasesAtOnceWorkersQueue) {
  TextureManagerMaterialSets sets(&textures, AtlasConfig{}, false);
  auto main = sets.AcquireMaterialSet(0, {1, 2}, 0);
  ASSERT_TRUE(main);
  EXPECT_TRUE(main->Complete());
  EXPECT_TRUE(main->Serves(1));
  EXPECT_TRUE(main->Serves(-1));
  EXPECT_FALSE(main->Serves(5));
  SharedRef<MaterialLease> probe = textures.AcquireMaterialsById({1}, kAtlasGroupStandard, 0);
  ASSERT_TRUE(probe);
  EXPECT_EQ(main->LookupPackedIndex(1), PackedOf(probe, 1));
  EXPECT_EQ(sets.Known(), 2u);

  // A worker: 1 is known, 4 and 5 wait for the main thread.
  auto early = AcquireOnWorker(sets, {1, 4, 5});
  EXPECT_FALSE(early->Complete());
  EXPECT_TRUE(early->Serves(1));
  EXPECT_FALSE(early->Serves(4));
  EXPECT_EQ(early->LookupPackedIndex(4), 0);
  EXPECT_EQ(sets.Wanted(), 2u);
  sets.Service();
  EXPECT_EQ(sets.Wanted(), 0u);
  auto later = AcquireOnWorker(sets, {1, 4, 5});
  EXPECT_TRUE(later->Complete());
  SharedRef<MaterialLease> probe4 = textures.AcquireMaterialsById({4}, kAtlasGroupStandard, 0);
  EXPECT_EQ(later->LookupPackedIndex(4), PackedOf(probe4, 4));
}

TEST_F(MaterialSetsTest, ModelsBuiltOnTheWorkersGetTheirSets) {
  TextureManagerMaterialSets sets(&textures, AtlasConfig{}, false);
  ModelContext context;
  context.materials = &table;
  context.materialSets = &sets;
  for (int32_t workers : {1, 6}) {
    SCOPED_TRACE(workers);
    AssetWorkerPool pool(nullptr, nullptr, workers);
    std::vector<SharedRef<ModelBuildRequest>> requests;
    for (uint16_t material = 1; material <= 6; ++material) {
      test::ModelFileWriter writer;
      test::MeshSpec mesh = test::SimpleMesh(2);
      mesh.material = material;
      writer.meshes = {mesh};
      DataBlockList data{writer.Bytes()};
      auto request = MakeModelBuildRequest(4096, 3, 0, &context, data, MakePooledModel());
      pool.Submit(SharedRef<AssetRequest>(request));
      requests.push_back(request);
    }
    for (int i = 0; i < 200000; ++i) {
      sets.Service();  // the client's tick: before the pool finishes its requests
      pool.Update();
      bool all = true;
      for (auto& r : requests) all = all && r->State() == kAssetStateFinished;
      if (all) break;
      std::this_thread::yield();
    }
    for (auto& r : requests) {
      ASSERT_EQ(r->State(), kAssetStateFinished);
      ASSERT_EQ(r->Error(), kAssetErrorNone);
      ASSERT_TRUE(r->model);
      EXPECT_FALSE(r->model->materialSets.empty());
      for (const auto& set : r->model->materialSets) {
        ASSERT_TRUE(set);
        EXPECT_TRUE(set->Complete());
      }
    }
    pool.Stop();
  }
}

}  // namespace
}  // namespace hlx
