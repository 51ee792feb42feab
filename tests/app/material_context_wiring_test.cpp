// The client's material context over a test-world cache whose material
// archive (26) holds two records: material 3 with a colour texture, the
// others plain. The table loads once the archive is local, model builds wait
// for it and for the texture parameters (the renderer's table), and item 4's
// model (built on the real asset workers, 1 and 6, through the client's item
// models) gets complete texture sets that serve each of its materials, held
// in use by the client's texture manager. GL on Mesa for the atlases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "app/init/models/ItemModelWiring.h"
#include "app/init/renderer/MaterialContextWiring.h"
#include "app/init/world/WorldLocationWiring.h"
#include "assets/pool/AssetWorkerPool.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/ItemDefinition.h"
#include "model/jobs/ModelBuildRequest.h"
#include "tests/definitions/DefinitionsFixture.h"
#include "tests/render/GlTestSupport.h"

namespace hlx {
namespace {

constexpr const char* kMaterialCacheScript = R"PY(
import os, sys, struct
tools = sys.argv[1]
sys.path.insert(0, tools)
sys.path.insert(0, os.path.join(tools, "defgen"))
import defgen, worldkinds
from cachegen import cache as cachegen_cache

expected, content = worldkinds.with_world_archives(defgen.build_manager(3), 3)

def u32(v): return struct.pack(">I", v)
# kind 0, size code 0, base flag 0 with texture 500, no flags, mode B 1.
textured = bytes([0, 0]) + u32(1) + u32(500) + bytes([0]) + u32(0) + bytes([0, 1, 0, 0, 0])
plain = bytes([0, 0]) + u32(0) + bytes([0]) + u32(0) + bytes([0, 1, 0, 0, 0])
groups = dict((g, dict(f)) for g, f in content.get(26, []))
groups[0] = {0: plain, 1: plain, 2: plain, 3: textured, 4: plain}
content[26] = sorted((g, sorted(f.items())) for g, f in groups.items())
archives = sorted(set(defgen.MANAGER_ARCHIVES) | {26, 47})
opts = cachegen_cache.Options(seed=3, archives=archives, content=content, groups=(1, 3), files=(1, 3),
                              file_size=(0, 200), compression="gzip", index_compression="none", digests=True,
                              group_names=defgen.MANAGER_GROUP_NAMES)
cachegen_cache.generate(sys.argv[2], opts)
)PY";

std::string MakeMaterialCache(const std::string& root) {
  const std::string script = root + "/material_cache.py";
  std::ofstream(script) << kMaterialCacheScript;
  const std::string dir = root + "/materials";
  const std::string command = std::string(HLX_PYTHON) + " " + script + " " + HLX_SOURCE_DIR + "/tools " + dir + " > " +
                              root + "/material_cache.log 2>&1";
  return std::system(command.c_str()) == 0 ? dir : std::string();
}

class MaterialContextWiringTest : public test::GlTest {};

TEST_F(MaterialContextWiringTest, ItemModelsBuiltOnTheWorkersGetTheirTextureSets) {
  test::ScratchFolder root;
  const std::string dir = MakeMaterialCache(root.Path());
  ASSERT_FALSE(dir.empty()) << "the test-world cache could not be written";
  test::UpdateServer server;
  ASSERT_TRUE(server.Start(dir));
  auto session = std::make_unique<test::DefinitionSession>(server, "", true);
  ReadyMainContext();
  {
    DefinitionManager definitions(*session->manager);
    ArchiveSet cache(*session->manager);
    const ArchiveInfo* modelArchive = session->manager->Archive(kWorldModelArchiveId);
    ASSERT_NE(modelArchive, nullptr);
    ClientMaterialContext materials(session->manager.get());
    // The texture parameters are the renderer's; its tick loads them.
    TextureParamTable textureParams;
    materials.SetTextureParameters(&textureParams);

    // Before the table: the builds are held, the defaults stay.
    {
      ClientItemModels early;
      const MaterialTable* defaults = early.Context().materials;
      materials.ApplyTo(early.Context());
      EXPECT_TRUE(materials.Waiting());
      EXPECT_FALSE(early.Context().rendererHasResource);
      EXPECT_EQ(early.Context().materials, defaults);
    }

    for (int32_t workers : {1, 6}) {
      SCOPED_TRACE(workers);
      AssetWorkerPool pool(&cache, nullptr, workers);
      ClientItemModels items;  // after the pool: its requests are cancelled first
      items.Bind(&definitions, &cache, modelArchive, &pool);
      // The client's tick order: materials, then the pool finishes its requests.
      const auto step = [&] {
        definitions.Update();
        if (!textureParams.Loaded()) textureParams.LoadIfReady(*session->manager);
        materials.Tick();
        materials.ApplyTo(items.Context());
        pool.Update();
      };
      DefinitionRef<ItemDefinition> item;
      // Both tables: the builds are held until the texture parameters are in too.
      ASSERT_TRUE(session->RunUntil(
          [&] { return IsDone(items.Definition(4, 1, item)) && materials.Loaded() && !materials.Waiting(); }, step));
      ASSERT_TRUE(materials.Loaded());
      materials.ApplyTo(items.Context());
      EXPECT_EQ(materials.Table().Count(), 5u);
      EXPECT_EQ(materials.Table().DecodedCount(), 5);
      EXPECT_EQ(materials.Table().Entries().entries[3].secondTexture, 500);
      EXPECT_TRUE(items.Context().rendererHasResource);
      EXPECT_EQ(items.Context().materials, &materials.Table().Entries());
      EXPECT_EQ(items.Context().materialSets, materials.Sets());

      SharedRef<RenderModel> model;
      ASSERT_TRUE(session->RunUntil([&] { return IsDone(items.Model(*item, model)); }, step));
      ASSERT_TRUE(model);
      EXPECT_EQ(model->buildStage, 4);
      ASSERT_FALSE(model->materialSets.empty());
      std::vector<int32_t> ids;
      RenderModel::CollectMaterialIds(ids, *model);
      ASSERT_FALSE(ids.empty());
      for (const auto& set : model->materialSets) {
        ASSERT_TRUE(set);
        EXPECT_TRUE(set->Complete());
      }
      // Every material of the model is served by its sets and held in use by
      // an atlas of the client's texture manager.
      for (int32_t id : ids) {
        if (id < 0) continue;
        SCOPED_TRACE(id);
        bool serves = false;
        for (const auto& set : model->materialSets) serves = serves || set->Serves(id);
        EXPECT_TRUE(serves);
        bool inUse = false;
        for (const auto& atlas : materials.Textures().MaterialAtlases()) {
          const MaterialTextureAtlas::Material* m = atlas.second ? atlas.second->FindMaterial(id) : nullptr;
          inUse = inUse || (m != nullptr && m->useCount >= 1);
        }
        EXPECT_TRUE(inUse);
      }
    }
  }
  session.reset();
}

}  // namespace
}  // namespace hlx
