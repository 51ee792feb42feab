// The model object and its build sequence without GL: creation, copies,
// bounds, materials, quantisation, detail pruning, render states, readiness.
#include <gtest/gtest.h>

#include "model/RenderModel.h"
#include "tests/model/ModelFileWriter.h"

namespace hlx {
namespace {

using test::MeshSpec;
using test::ModelFileWriter;
using test::SimpleMesh;

// Takes models through their build on the CPU and checks what the steps leave behind. Several
// tests write a small file with ModelFileWriter, decode it through this helper and then call the
// steps by hand in the order bounds, quantisation, upload, finish; others fill the geometry
// directly. The model's buildStage ties the steps together: 0 at creation, 1 after decoding, 4
// once finished, and Copy reads it to decide whether a shared copy gets its render states at once.
// No GL thread exists here, so upload is expected to refuse.
void Decode(RenderModel& model, const ModelFileWriter& writer) {
  ByteBuffer buffer;
  ModelFileWriter::Fill(buffer, writer.Bytes());
  // ASSERT_TRUE needs a function returning void, and a failure leaves this helper alone: the
  // calling test carries on with a model that was not decoded.
  ASSERT_TRUE(model.Decode(buffer));
}

TEST(ModelObject, CreatedState) {
  RenderModel model;
  // A new box is inverted, max below min, which marks it as empty until bounds are computed.
  EXPECT_TRUE(model.bounds.max.x < model.bounds.min.x && model.bounds.max.y < model.bounds.min.y);
  EXPECT_EQ(model.serial, -1);
  EXPECT_EQ(model.buildStage, 0);
  EXPECT_EQ(model.animated.current, -1.0f);
  // The default sky: red's constant term and the final vector.
  EXPECT_FLOAT_EQ(model.ambient.vectors[0][3], 0.2820765f * 1.330239f - 0.07884278f * 0.09865848f);
  // Expected values stay written as products so that their factors can be compared with the code:
  // this one comes to about 0.0807.
  EXPECT_FLOAT_EQ(model.ambient.vectors[6][2], 0.13655971f * 0.5907138f);
  EXPECT_EQ(model.ambient.vectors[6][3], 1.0f);
  EXPECT_FLOAT_EQ(model.ambient.vectors[4][1], -0.27311942f * 0.01407675f);
}

TEST(ModelObject, CopyModes) {
  RenderModel source;
  ModelFileWriter writer;
  writer.meshes = {SimpleMesh(1)};
  writer.points.resize(1);
  Decode(source, writer);
  // The copy must start with its own empty footprint and attachment, while the serial, endValue
  // and modelIds carry over. Setting them to something other than their defaults makes the
  // difference visible.
  source.footprint[0] = 5;
  source.attached = std::make_shared<int>(1);
  source.animated.endValue = 3;
  source.SetTextureSets({std::make_shared<TextureSet>()});
  source.modelIds = {42};
  // Mode 0 copies geometry and keeps the texture sets, mode 1 copies geometry and drops the sets,
  // and mode 2 keeps the sets and shares both geometry and anchors with the source.
  for (int mode = 0; mode < 3; ++mode) {
    RenderModel copy;
    copy.Copy(source, mode);
    EXPECT_EQ(copy.textureSets.size(), mode == 1 ? 0u : 1u) << mode;
    EXPECT_EQ(copy.serial, source.serial);
    EXPECT_EQ(copy.animated.endValue, 3.0f);
    EXPECT_EQ(copy.footprint[0], 0.0f);
    EXPECT_FALSE(copy.attached);
    EXPECT_EQ(copy.modelIds, source.modelIds);
    const bool shared = copy.meshes[0]->geometry == source.meshes[0]->geometry;
    EXPECT_EQ(shared, mode == 2) << mode;
    EXPECT_EQ(copy.pointAnchors[0].get() == source.pointAnchors[0].get(), mode == 2);
    if (mode == 2) {
      // Two owners, the source and this copy. The copy dies at the end of its pass through the
      // loop, so the count is back to 1 afterwards.
      EXPECT_EQ(source.meshes[0]->geometry.use_count(), 2);
    }
  }
  EXPECT_EQ(source.meshes[0]->geometry.use_count(), 1);
  // A decoded (stage 1) source: the copy derives no render states.
  RenderModel copy;
  copy.Copy(source, 2);
  EXPECT_EQ(copy.meshes[0]->state.passMask, 0u);
  // A finished source: a shared copy derives them at once.
  source.buildStage = 4;
  // Stage 4 was set by hand, without running the build, because Copy looks at the number alone to
  // treat the source as finished.
  RenderModel finished;
  finished.Copy(source, 2);
  EXPECT_NE(finished.meshes[0]->state.passMask, 0u);
  EXPECT_EQ(finished.buildStage, 4);
}

// A box that fits 16 bits keeps scale 1 and its coordinates are cut toward zero, so 100.7 gives
// 100 and -100.7 gives -100. A larger box is stretched over the range: with an extent of 40000 the
// scale is about 1.2207, and 20000 * 32767 / 40000 = 16383.5 is stored as 16383.
TEST(ModelBuild, QuantisationExamples) {
  struct Case {
    float x;
    float extent;
    float wantScale;
    int16_t want;
  } cases[] = {
      {100.7f, 101.0f, 1.0f, 100},
      {-100.7f, 101.0f, 1.0f, -100},
      {40000.0f, 40000.0f, 40000.0f * 3.0518509e-05f, static_cast<int16_t>(static_cast<int32_t>(40000.0f * (32767.0f / 40000.0f)))},
      {20000.0f, 40000.0f, 40000.0f * 3.0518509e-05f, static_cast<int16_t>(static_cast<int32_t>(20000.0f * (32767.0f / 40000.0f)))},
  };
  for (const Case& c : cases) {
    ModelMesh g;
    // The second and third vertices pin the box to plus and minus the extent, whatever x is under
    // test. The trailing 3 and 4 are the group and texture slots, which must come through
    // quantisation unchanged.
    g.positions = {{c.x, 0, 0, 3, 4}, {c.extent, 0, 0, 0, 0}, {-c.extent, 0, 0, 0, 0}};
    RenderModel model;
    auto handle = NewMeshRenderable(&model);
    *handle->geometry = g;
    model.meshes.push_back(std::move(handle));
    // Bounds come first because quantisation picks its scale from the box.
    model.ComputeBounds();
    model.QuantisePositions();
    const ModelMesh& q = *model.meshes[0]->geometry;
    EXPECT_FLOAT_EQ(q.positionScale, c.wantScale) << c.x;
    EXPECT_EQ(q.quantised[0].x, c.want) << c.x;
    EXPECT_EQ(q.quantised[0].groupSlot, 3);
    EXPECT_EQ(q.quantised[0].textureSlot, 4);
    EXPECT_TRUE(q.positions.empty());
    // Bounds come back from the quantised records, scaled, and the mesh's
    // draws take its geometry's box.
    model.ComputeBounds();
    // The tolerance grows with the extent, since a stored step is worth one scale unit: at 40000
    // it allows 4 units against a step of about 1.22.
    EXPECT_NEAR(model.bounds.max.x, c.extent, c.extent * 1e-4);
    const Aabb& drawn = model.meshes[0]->draw.localBox;
    EXPECT_NEAR(drawn.min.x, -c.extent, c.extent * 1e-4) << c.x;
    EXPECT_NEAR(drawn.max.x, c.extent, c.extent * 1e-4) << c.x;
  }
  ModelMesh gone;
  // Four stale records and no positions: quantising rebuilds the list from the positions, so the
  // old records must go.
  gone.quantised.resize(4);
  gone.QuantisePositions();
  EXPECT_TRUE(gone.quantised.empty());
  EXPECT_FLOAT_EQ(gone.positionScale, 1.0f) << "an empty box is not out of range";
}

// A billboard's draws take its quads' box, as a mesh's take its geometry's:
// ordered by the quads' depth, not by the model's origin.
TEST(ModelBuild, ABillboardsDrawsTakeItsQuadsBox) {
  ModelFileWriter writer;
  test::BillboardSpec b;
  test::QuadSpec q;
  // The quad sits far from the origin on x, so a box that still took in the origin would fail the
  // check on min.x below.
  q.centre[0] = 300.0f;
  q.centre[1] = 40.0f;
  q.centre[2] = -120.0f;
  q.a = 16.0f;
  q.b = 8.0f;
  b.quads = {q};
  writer.billboards = {b};
  RenderModel model;
  Decode(model, writer);
  model.ComputeBounds();
  ASSERT_EQ(model.billboards.size(), 1u);
  const Aabb& drawn = model.billboards[0]->draw.localBox;
  const Aabb& quads = model.billboards[0]->geometry->bounds;
  EXPECT_GT(quads.min.x, 250.0f);
  for (int a = 0; a < 3; ++a) {
    // Steps through x, y and z as consecutive floats, and compares exactly because the box is
    // handed over without arithmetic.
    EXPECT_EQ((&drawn.min.x)[a], (&quads.min.x)[a]) << a;
    EXPECT_EQ((&drawn.max.x)[a], (&quads.max.x)[a]) << a;
  }
}

TEST(ModelBuild, UploadWithoutAGlThreadMakesNoBuffers) {
  ModelFileWriter writer;
  writer.meshes = {SimpleMesh(1)};
  RenderModel model;
  Decode(model, writer);
  model.ComputeBounds();
  model.QuantisePositions();
  // Refusal is a plain false, and the build can still be finished afterwards: stage 4 does not
  // prove that buffers exist.
  EXPECT_FALSE(model.UploadGeometry());
  EXPECT_EQ(model.meshes[0]->geometry->buffers.indexBufferCount, 0u);
  model.FinishBuild();
  EXPECT_EQ(model.buildStage, 4);
  RenderModel copy;
  copy.Copy(model, 0);  // a finished source: the copy's upload is refused the same way
  EXPECT_EQ(copy.meshes[0]->geometry->buffers.positionBuffer.name, 0u);
}

// Detail lists that save too little are cut from the end. A list of 2950 after 3000 (98%) goes,
// while 2700 after 3000 (90%) stays. Empty trailing lists go too, and in the last case the
// repeated 1500 survives because the list after it, with 900, is shorter.
TEST(ModelBuild, DetailPruning) {
  struct Case {
    std::vector<size_t> sizes;
    uint32_t kept;
  } cases[] = {
      {{3000, 2950, 2950, 2950, 2950}, 1},
      {{3000, 2700, 2700, 2700, 2700}, 2},
      {{3000, 2700, 1500, 0, 0}, 3},
      {{3000, 2790, 1500, 1500, 900}, 5},
  };
  for (const Case& c : cases) {
    ModelMesh g;
    // Lengths alone decide the pruning, so the indices can all be zero.
    for (int k = 0; k < 5; ++k) g.indexLists[k].assign(c.sizes[k], 0);
    g.indexListCount = 5;
    g.PruneDetailLevels();
    EXPECT_EQ(g.indexListCount, c.kept) << c.sizes[1];
  }
}

TEST(ModelBuild, ResolveMaterials) {
  ModelFileWriter writer;
  MeshSpec plain = SimpleMesh(1);
  plain.material = 0;  // -1: the default entry
  MeshSpec alpha = SimpleMesh(1, 0x02);
  alpha.material = 2;  // entry 1
  writer.meshes = {plain, alpha};
  test::BillboardSpec b;
  b.material = 2;
  writer.billboards = {b};
  MaterialTable table;
  table.defaultEntry.valid = 0;
  MaterialEntry entry;
  entry.valid = 1;
  entry.materialClass = 0;
  entry.firstTexture = 77;
  entry.secondTexture = 78;
  entry.secondTextureEnable = 1;
  entry.flagBit1 = 1;
  // The first entry is a filler: the file stores a material index plus one, so 2 in the file
  // reaches the second entry here.
  table.entries = {MaterialEntry{}, entry};
  RenderModel model;
  Decode(model, writer);
  model.ResolveMaterials(table);
  EXPECT_EQ(model.meshes[0]->state.materialClass, 2);  // no default entry
  EXPECT_TRUE(model.meshes[0]->textureBindings.empty());
  const MeshRenderable& m = *model.meshes[1];
  EXPECT_EQ(m.state.materialClass, 2);  // faces carry alphas
  EXPECT_EQ(m.state.meshFlags & 0x2, 0x2u);
  ASSERT_EQ(m.textureBindings.size(), 1u);
  // The second texture takes position 0 and the first moves to position 3 when the entry enables a
  // second one.
  EXPECT_EQ(m.textureBindings[0].textureIds[0], 78);
  EXPECT_EQ(m.textureBindings[0].textureIds[3], 77);
  EXPECT_EQ(m.geometry->attributes[0].vertexFlags, 0x01 | 0x08);
  EXPECT_EQ(model.billboards[0]->state.materialClass, 2);  // class 0 becomes 2
  EXPECT_EQ(model.billboards[0]->state.stateKey[0], 0x1081040008000000ull);
  EXPECT_EQ(model.billboards[0]->state.passMask & 0x8, 0x8u);

  // With a valid default the first mesh takes it.
  table.defaultEntry = entry;
  table.defaultEntry.materialClass = 1;
  table.defaultEntry.alphaReference = 9;
  // Decoded afresh so that nothing resolved against the earlier table is left in its states.
  RenderModel second;
  Decode(second, writer);
  second.ResolveMaterials(table);
  EXPECT_EQ(second.meshes[0]->state.materialClass, 1);
  EXPECT_EQ(second.meshes[0]->state.alphaReference, 9);
}

TEST(ModelBuild, RenderStatesAndBatchLimits) {
  ModelFileWriter writer;
  MeshSpec grouped = SimpleMesh(1, 0x08);
  // Vertices 0 and 1 share group 1 and vertex 2 has group 2, which makes this a grouped mesh.
  grouped.groups = {1, 1, 2};
  writer.meshes = {grouped, SimpleMesh(1, 0x10)};
  RenderModel model;
  Decode(model, writer);
  model.SetTextureSets({std::make_shared<TextureSet>()});
  model.BuildRenderStates();
  const MeshRenderable& m = *model.meshes[0];
  // The bits add up to 0x19F, compared as a whole so that an extra pass fails as well as a lost
  // one.
  EXPECT_EQ(m.state.passMask, 0x2u | 0x8 | 0x4 | 0x100 | 0x1 | 0x10 | 0x80);
  // Slots are those of the pass kinds: the lit slot is the forward pass's,
  // its clip-plane copy the reflection pass's; each requests its key.
  EXPECT_TRUE(m.state.slots[3].key[0] & (uint64_t{1} << 62));
  EXPECT_TRUE(m.state.slots[3].key[0] & (uint64_t{1} << 54));
  EXPECT_EQ(m.state.slots[3].key[0] & 0x1000000ull, 0x1000000ull);
  // The two keys may differ in bit 0x200 alone, so a change to the lit slot's second key word has
  // to reach its clip-plane copy.
  EXPECT_EQ(m.state.slots[1].key[1], m.state.slots[3].key[1] | 0x200);
  EXPECT_EQ(m.state.slots[3].requested[0], m.state.slots[3].key[0]);
  EXPECT_TRUE(m.state.slots[0].key[0] & (uint64_t{1} << 56));  // the shadow slot's alpha usage
  EXPECT_TRUE(m.state.slots[7].key[1] & (uint64_t{1} << 2));   // the highlight slot's view transforms
  EXPECT_EQ(m.textureSet, model.textureSets[0]);
  EXPECT_EQ(model.meshes[1]->state.passMask, 0u);  // no-draw mesh
  EXPECT_EQ(model.SelectBatchLimits(), &ModelBuildSettings::Get().batchLimits[0]);
  // The selector is an index into the settings' limits. Comparing addresses shows that the model
  // hands out the shared entry, not a copy.
  model.limitSelector = 1;
  EXPECT_EQ(model.SelectBatchLimits(), &ModelBuildSettings::Get().batchLimits[1]);
}

// Stands in for the texture manager with one answer for every id, so a test can switch all
// textures from pending to loaded at once.
class Loaded : public TextureLoadQuery {
 public:
  bool loaded = false;
  bool TextureLoaded(int32_t) override { return loaded; }
};

TEST(ModelBuild, TexturesReady) {
  RenderModel model;
  // With no texture sets there is nothing to wait for.
  EXPECT_TRUE(model.TexturesReady());
  auto ready = std::make_shared<TextureSet>();
  auto pending = std::make_shared<TextureSet>();
  Loaded manager;
  pending->textureManager = &manager;
  pending->bindings.resize(1);
  pending->bindings[0].textureIds[0] = 12;
  // The null set is dropped on the way in, leaving two of three. The first has no bindings and so
  // counts as ready without a manager.
  model.SetTextureSets({ready, nullptr, pending});
  EXPECT_EQ(model.textureSets.size(), 2u);
  EXPECT_FALSE(model.TexturesReady());
  // These flags are written by the TexturesReady call above, so they must be read after it.
  EXPECT_EQ(ready->ready, 1);
  EXPECT_EQ(pending->ready, 0);
  manager.loaded = true;
  EXPECT_TRUE(model.TexturesReady());
  // With the first argument true, the second decides.
  EXPECT_TRUE(ModelBuildAllowed(true, true));
  EXPECT_FALSE(ModelBuildAllowed(true, false));
}

TEST(ModelBuild, EstimateAtlasFit) {
  BatchAtlasLayout layout;
  layout.scale = 1;
  layout.size = 64;
  layout.padding0 = 2;
  std::vector<MeshTextureBinding> bindings(2);
  EXPECT_TRUE(EstimateAtlasFit(layout, bindings));  // cells = 64 / 8 = 8: 3 < 64
  // Oversized entries leave no whole cell in the 64 wide atlas, and 3 is not below 0 * 0.
  bindings[0].textureIds[3] = 63;
  bindings[0].textureIds[4] = 1;
  EXPECT_FALSE(EstimateAtlasFit(layout, bindings));  // cells = 64 / 67 = 0
  // Default bindings give 8 * 8 = 64 cells again, far too few for 1344 bindings.
  EXPECT_FALSE(EstimateAtlasFit(layout, std::vector<MeshTextureBinding>(1344)));
}

}  // namespace
}  // namespace hlx
