// Material assignment: one set or one per mesh, packed slots stamped into
// the drawn vertices, the material flag bits and quad colours. The shared
// atlases behind the sets are real trial-style atlases with use counts.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <thread>

#include "definitions/types/GroundDefinitions.h"
#include "model/RenderModel.h"

namespace hlx {
namespace {

// Shared atlases as the texture manager keeps them: materials registered
// on acquisition, with their use counts raised.
class AtlasSets final : public MaterialSetSource {
 public:
  // A set is a thin view of one atlas. It keeps a raw pointer and owns nothing, so its lookups are
  // valid only while the AtlasSets object that made it is alive.
  class Set final : public MaterialTextureSet {
   public:
    explicit Set(TextureAtlas* atlas) : atlas_(atlas) {}
    // A negative id is served as soon as the atlas has a slot for it. An id of zero or more also
    // needs a raised use count, so a material that is merely registered does not count as served.
    bool Serves(int32_t id) const override {
      const AtlasMaterialSlot* slot = atlas_->FindMaterial(id);
      return slot != nullptr && (id < 0 || slot->useCount > 0);
    }
    int16_t LookupPackedIndex(int32_t id) const override { return atlas_->LookupPackedIndex(id); }
    // Two sets join only when both view the same atlas, and the result is a new view of it. A set
    // of another class fails the cast and gives null, as does a set over a different atlas.
    std::shared_ptr<MaterialTextureSet> JoinedWith(const MaterialTextureSet& other) const override {
      const auto* set = dynamic_cast<const Set*>(&other);
      return set != nullptr && set->atlas_ == atlas_ ? std::make_shared<Set>(atlas_) : nullptr;
    }

   private:
    TextureAtlas* atlas_;
  };

  AtlasConfig ActiveAtlasConfig() const override { return AtlasConfig{}; }
  bool CompressedAtlases() const override { return false; }
  // Logs the request first, then registers all ids in one call and raises each use count by one.
  // The counts must be raised before the set is used, because Serves refuses ids of zero or more
  // whose count is still zero. The category plays no part here.
  std::shared_ptr<MaterialTextureSet> AcquireMaterialSet(int32_t category, const std::vector<int32_t>& ids,
                                                         uint8_t tag) override {
    acquired.push_back(ids);
    std::vector<MaterialItem> items;
    for (int32_t id : ids) {
      // An id without an entry in known gets a default item, so a test need only describe the
      // materials whose details matter to it. The item is a copy, so setting its key and tag
      // leaves known unchanged.
      MaterialItem item = known.count(id) ? known[id] : MaterialItem{};
      item.key = id;
      item.itemTag = tag;
      items.push_back(item);
    }
    shared.RegisterMaterials(items);
    // Slots can be found only after registration, so this is a second pass over the ids. An id
    // that got no slot is skipped.
    for (int32_t id : ids) {
      if (AtlasMaterialSlot* slot = shared.FindMaterial(id)) ++slot->useCount;
    }
    return std::make_shared<Set>(&shared);
  }

  // Built with the same configuration and compression setting that the two methods above report.
  TextureAtlas shared{AtlasConfig{}, 0, false};
  std::map<int32_t, MaterialItem> known;
  // One entry per acquired set, in call order, which lets the tests check both how ids are grouped
  // and which group comes first.
  std::vector<std::vector<int32_t>> acquired;
};

// Entry 0 is valid but has nothing enabled, so it serves as a plain material. The index in the
// table is the material id used by the draw records.
MaterialTable Materials() {
  MaterialTable table;
  table.entries.resize(6);
  for (auto& e : table.entries) e.valid = 1;
  table.entries[1].secondTextureEnable = 1;  // colour texture
  table.entries[1].thirdEnableA = 1;
  table.entries[2].secondTextureEnable = 1;
  table.entries[2].flagBits6to9[3] = 1;  // tier-gated
  table.entries[3].thirdEnableB = 1;
  table.entries[4].alternateMode = 1;  // explicit triple, all -1: no textures
  table.entries[5].valid = 0;          // resolves to the default (no textures)
  return table;
}

// Fills only the range of the first index list; end is exclusive, so {3, 6} covers indices 3, 4
// and 5.
DrawRecord Draw(int32_t material, int32_t first, int32_t end) {
  DrawRecord r;
  r.materialIndex = material;
  r.indexRanges[0] = {first, end};
  return r;
}

// Index list 0 maps each index to the vertex of the same number, so a record's index range is also
// the range of vertices it draws. The counter is 16 bits wide, so the vertex count must not exceed
// 65535 or the loop would never end.
MeshHandle Mesh(RenderModel& model, std::vector<DrawRecord> records, uint32_t vertices) {
  MeshHandle mesh = NewMeshRenderable(&model);
  ModelMesh& g = *mesh->geometry;
  g.positions.resize(vertices);
  g.attributes.resize(vertices);
  for (uint16_t v = 0; v < vertices; ++v) g.indexLists[0].push_back(v);
  mesh->drawRecords = std::move(records);
  return mesh;
}

// The packed slot lies in the first two bytes of the unused field; copying them out avoids reading
// through a misaligned or wrongly typed pointer.
int16_t SlotOf(const VertexAttributes& a) {
  int16_t v;
  std::memcpy(&v, a.unused, 2);
  return v;
}

TEST(MaterialAssignment, ModelWithoutMeshesGetsNoSet) {
  RenderModel model;
  AtlasSets sets;
  model.BuildBatches(Materials(), sets, true);
  EXPECT_TRUE(model.materialSets.empty());
  EXPECT_EQ(model.buildStage, 3);
}

TEST(MaterialAssignment, OneSetStampsSlotsAndSetsFlagsPerRecord) {
  // Run on a fresh thread so its trial atlas starts empty.
  std::thread([] {
    RenderModel model;
    AtlasSets sets;
    for (int32_t id = 0; id < 6; ++id) sets.known[id] = MaterialItem{id, 0, {100 + id, -1, -1}, {64, 0, 0}};
    // Material 1 is drawn by two separate records, so its slot must reach vertices 0 to 2 and 6 to
    // 8, with material 2 between them.
    model.meshes.push_back(Mesh(model, {Draw(1, 0, 3), Draw(2, 3, 6), Draw(1, 6, 9)}, 9));
    model.meshes.push_back(Mesh(model, {Draw(3, 0, 3), Draw(4, 3, 6), Draw(5, 6, 9), Draw(-1, 9, 12)}, 12));
    model.meshes.push_back(Mesh(model, {}, 3));
    // The texture bits are set beforehand so that the check below proves the build clears them,
    // rather than that they were never set.
    model.meshes[1]->state.meshFlags |= 1 | 0x10 | 0x20 | 0x200;  // explicit-triple mesh, stale bits
    model.meshes[2]->geometry->attributes[0].unused[0] = 77;
    model.BuildBatches(Materials(), sets, false);

    ASSERT_EQ(model.materialSets.size(), 1u);
    ASSERT_EQ(sets.acquired.size(), 1u);
    // The ids of all meshes come merged, sorted and without duplicates. The -1 of the last record
    // is kept as an id of its own.
    EXPECT_EQ(sets.acquired[0], (std::vector<int32_t>{-1, 1, 2, 3, 4, 5}));
    const ModelMesh& first = *model.meshes[0]->geometry;
    const int16_t one = sets.shared.LookupPackedIndex(1);
    const int16_t two = sets.shared.LookupPackedIndex(2);
    EXPECT_NE(one, two);
    for (int v : {0, 1, 2, 6, 7, 8}) EXPECT_EQ(SlotOf(first.attributes[v]), one) << v;
    for (int v : {3, 4, 5}) EXPECT_EQ(SlotOf(first.attributes[v]), two) << v;
    // The mask looks at 0x10, 0x20 and 0x200. The records of materials 1 and 2 together yield the
    // last two, and 0x10 stays clear.
    EXPECT_EQ(model.meshes[0]->state.meshFlags & 0x230, 0x220u);  // union over the records
    const ModelMesh& second = *model.meshes[1]->geometry;
    EXPECT_EQ(SlotOf(second.attributes[0]), sets.shared.LookupPackedIndex(3));
    for (int v = 3; v < 12; ++v) EXPECT_EQ(SlotOf(second.attributes[v]), 0) << v;  // untextured materials
    EXPECT_EQ(model.meshes[1]->state.meshFlags & 0x231, 1u);  // bit 0 set: no texture bits
    EXPECT_EQ(model.meshes[2]->geometry->attributes[0].unused[0], 77);  // no records: untouched
    EXPECT_EQ(model.buildStage, 3);
  }).join();
}

TEST(MaterialAssignment, TooManyMaterialsForOneAtlasGiveOneSetPerMeshQuadsFirst) {
  std::thread([] {
    RenderModel model;
    AtlasSets sets;
    model.meshes.push_back(Mesh(model, {Draw(2, 0, 3), Draw(1, 3, 6), Draw(2, 6, 9)}, 9));
    model.meshes.push_back(Mesh(model, {}, 3));
    model.meshes.push_back(Mesh(model, {Draw(3, 0, 3)}, 3));
    // These ids, 1000 to 2344, sit on a mesh without draw records. They count towards the trial
    // atlas, yet the mesh gets no set of its own.
    for (int32_t k = 0; k < 1345; ++k) model.meshes[1]->materialItems.push_back(MaterialItem{1000 + k});
    BillboardHandle quad = NewBillboardRenderable(&model);
    DrawRecord r = Draw(4, 0, 6);
    r.secondMaterialIndex = 1;
    quad->drawRecords = {r};
    model.billboards.push_back(std::move(quad));
    model.BuildBatches(Materials(), sets, false);
    // The 1345th distinct material emptied the trial atlas: one set per mesh with records.
    const TextureAtlas& trial = TextureAtlas::GetThreadAtlas(AtlasConfig{}, 0, false);
    EXPECT_EQ(trial.takenSlots, 0);
    // Three sets are one for the quad mesh and one for each of the two triangle meshes with
    // records. The quad's set comes first although it was added last, and it includes its second
    // material, 1.
    ASSERT_EQ(model.materialSets.size(), 3u);
    ASSERT_EQ(sets.acquired.size(), 3u);
    EXPECT_EQ(sets.acquired[0], (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(sets.acquired[1], (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(sets.acquired[2], (std::vector<int32_t>{3}));
  }).join();
}

TEST(MaterialAssignment, QuadColoursComeFromTheHslTableAndTheQuadAlpha) {
  RenderModel model;
  AtlasSets sets;
  BillboardHandle quad = NewBillboardRenderable(&model);
  // Moving the handle into the model below hands over the renderable without moving its geometry,
  // so this reference still works after the build.
  BillboardMesh& g = *quad->geometry;
  g.vertices.resize(8);
  g.indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  g.quadColours = {0x1234, 0x0F00};
  g.quadAlphas = {0x80, 0x40};
  quad->drawRecords = {Draw(0, 0, 12)};
  model.billboards.push_back(std::move(quad));
  model.BuildBatches(Materials(), sets, true);
  const int32_t* palette = BuildHslPalette();
  ASSERT_NE(palette, nullptr);
  for (int q = 0; q < 2; ++q) {
    const uint32_t colour = static_cast<uint32_t>(palette[g.quadColours[q]]);
    // Each quad owns four consecutive vertices: quad 1 colours vertices 4 to 7, all with the same
    // colour and alpha.
    for (int v = 4 * q; v < 4 * q + 4; ++v) {
      uint8_t bytes[36];
      std::memcpy(bytes, &g.vertices[v], 36);
      // The palette value is split from its high byte down: bits 16 to 23 go to byte 16, bits 8 to
      // 15 to byte 17 and the lowest eight to byte 18. Byte 19 comes from the quad's alpha, not
      // from the palette.
      EXPECT_EQ(bytes[16], static_cast<uint8_t>(colour >> 16)) << v;
      EXPECT_EQ(bytes[17], static_cast<uint8_t>(colour >> 8)) << v;
      EXPECT_EQ(bytes[18], static_cast<uint8_t>(colour)) << v;
      EXPECT_EQ(bytes[19], g.quadAlphas[q]) << v;
    }
  }
}

TEST(MaterialAssignment, CollectsDistinctIdsOfBothKinds) {
  RenderModel model;
  // The ranges are empty on purpose: ids are collected from the records even when these draw
  // nothing. Id 7 repeats within a mesh, and id 3 returns as the quad's second material, so both
  // kinds of duplicate are covered.
  model.meshes.push_back(Mesh(model, {Draw(7, 0, 0), Draw(3, 0, 0), Draw(7, 0, 0)}, 0));
  BillboardHandle quad = NewBillboardRenderable(&model);
  DrawRecord r = Draw(5, 0, 0);
  r.secondMaterialIndex = 3;
  quad->drawRecords = {r};
  model.billboards.push_back(std::move(quad));
  std::vector<int32_t> ids;
  RenderModel::CollectMaterialIds(ids, model);
  EXPECT_EQ(ids, (std::vector<int32_t>{3, 5, 7}));
}

}  // namespace
}  // namespace hlx
