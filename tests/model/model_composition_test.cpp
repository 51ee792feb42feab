// Model composition: the colour, texture, slot, tint and mirror edits on
// decoded models, and the composition job over one and two parts.
#include <gtest/gtest.h>

#include <cmath>

#include "core/buffer/ByteBuffer.h"
#include "tests/model/ModelFileWriter.h"
#include "model/jobs/ModelComposition.h"

namespace hlx {
namespace {

using test::ModelFileWriter;
using test::SimpleMesh;

// Checks the edits that recolour, retexture, tint and mirror a decoded model, and the job that
// applies them while joining parts into one target. This helper writes a single mesh file with one
// face for each colour given; the bytes are either decoded directly for the edit functions or
// placed in a recipe for ModelCompositionJob. Results are read mainly from the geometry's
// faceColours, which the edits change in place. In the job, edits run in a fixed order, so the
// outcome of one can be the input of the next.
std::vector<uint8_t> PartFile(std::vector<uint16_t> colours, uint16_t material = 0) {
  ModelFileWriter writer;
  test::MeshSpec mesh = SimpleMesh(static_cast<uint16_t>(colours.size()), ModelMesh::kFlagFaceColours);
  mesh.colours = colours;
  mesh.material = material;
  writer.meshes = {mesh};
  return writer.Bytes();
}

void Decode(const std::vector<uint8_t>& bytes, RenderModel& model) {
  ByteBuffer buffer;
  buffer.Resize(bytes.size());
  buffer.SetPosition(0);
  buffer.WriteBytes(bytes.data(), bytes.size());
  buffer.SetPosition(0);
  ASSERT_TRUE(model.Decode(buffer));
}

TEST(ModelComposition, ColourAndTexturePairs) {
  RenderModel model;
  Decode(PartFile({4464, 5, 7}, 0), model);  // material 0: no texture
  // A pair's replacement of -1 means no change, so 5 stays. The colour to find is cut to 16 bits:
  // 70000 - 65536 = 4464, which is why the first face becomes 3.
  ApplyColourPairs(model, {{5, -1}, {70000, 3}});
  EXPECT_EQ(model.meshes[0]->geometry->faceColours, (std::vector<uint16_t>{3, 5, 7}));
  ASSERT_FALSE(model.meshes[0]->drawRecords.empty());
  const int32_t before = model.meshes[0]->drawRecords[0].materialIndex;
  // Texture ids are matched as 16 bits too, so 65535 finds the -1 of a mesh without a texture.
  ApplyTexturePairs(model, {{65535, 12}});
  EXPECT_EQ(before, -1);
  EXPECT_EQ(model.meshes[0]->drawRecords[0].materialIndex, 12);
  ReplaceModelTexture(model, 12, 40);
  for (const DrawRecord& r : model.meshes[0]->drawRecords) EXPECT_NE(r.materialIndex, 12);
}

// A colour packs hue from bit 10, saturation from bit 7 and lightness in the low 7 bits; -1 leaves
// a component alone. The others move toward the wanted value by amount / 128: lightness 20 toward
// 100 at 64 gives 20 + 80 * 64 / 128 = 60. Saturation 0 toward 7 at 64 gives 3.5, cut to 3, and 3
// << 7 is 0x0180.
TEST(ModelComposition, TintExamples) {
  const struct {
    uint16_t colour;
    int8_t hue, saturation, lightness;
    uint8_t amount;
    uint16_t want;
  } cases[] = {
      {20, -1, -1, 100, 128, 100},
      {20, -1, -1, 100, 64, 60},
      {0x0000, -1, 7, -1, 64, 0x0180},
      {static_cast<uint16_t>((10 << 10) | (2 << 7) | 30), 42, -1, -1, 128, static_cast<uint16_t>((42 << 10) | (2 << 7) | 30)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TintColour(c.colour, c.hue, c.saturation, c.lightness, c.amount), c.want) << c.colour;
  }
  RenderModel model;
  Decode(PartFile({20, 40}), model);
  ApplyTint(model, -1, -1, 100, 0);  // amount 0: no tint
  EXPECT_EQ(model.meshes[0]->geometry->faceColours, (std::vector<uint16_t>{20, 40}));
  // At 128 the old lightness no longer counts, so 20 and 40 both end at 100.
  ApplyTint(model, -1, -1, 100, 128);
  EXPECT_EQ(model.meshes[0]->geometry->faceColours, (std::vector<uint16_t>{100, 100}));
}

TEST(ModelComposition, MirrorTwiceRestoresTheModel) {
  RenderModel model;
  Decode(PartFile({1}), model);
  // MirrorModel works in place, so this reference shows the result of both calls.
  ModelMesh& g = *model.meshes[0]->geometry;
  ASSERT_FALSE(g.positions.empty());
  // A z other than zero and a known tangent sign, so that the flip can be seen in both.
  g.positions[1].z = 5.0f;
  if (!g.attributes.empty()) g.attributes[0].tangent[3] = 127;
  // Taken by value, because the mirror reorders the list itself.
  const std::vector<uint16_t> indices = g.indexLists[0];
  MirrorModel(model);
  EXPECT_FLOAT_EQ(g.positions[1].z, -5.0f);
  // The sign bit is tested because -0.0 compares equal to 0.0.
  EXPECT_TRUE(std::signbit(g.positions[0].z));  // 0.0 becomes -0.0
  // Negating one axis turns the triangles inside out, so the second and third index of a face swap
  // to restore the winding.
  EXPECT_EQ(g.indexLists[0][1], indices[2]);
  if (!g.attributes.empty()) {
    // 127 and -128 are bit complements of each other. Plain negation would give -127, and the
    // second mirror has to return exactly 127.
    EXPECT_EQ(g.attributes[0].tangent[3], -128);
  }
  MirrorModel(model);
  EXPECT_FLOAT_EQ(g.positions[1].z, 5.0f);
  EXPECT_EQ(g.indexLists[0], indices);
  if (!g.attributes.empty()) {
    EXPECT_EQ(g.attributes[0].tangent[3], 127);
  }
}

TEST(ModelComposition, ColourSlots) {
  RenderModel model;
  Decode(PartFile({100, 200}), model);
  CompositionSlots slots;
  // Ten selectors, one for each slot, all pointing beyond the variants on offer.
  slots.selectors.assign(10, 255);
  slots.sources[0] = {100};
  // One source colour with two variants: selector 0 would turn 100 into 7, selector 1 turns it
  // into 8.
  slots.variants[0] = {{7, 8}};
  ApplyColourSlots(model, slots);  // selector 255: no variant that far
  EXPECT_EQ(model.meshes[0]->geometry->faceColours, (std::vector<uint16_t>{100, 200}));
  slots.selectors[0] = 1;
  // The same model can be used again because the first call changed nothing. 200 is no source of
  // the slot and stays.
  ApplyColourSlots(model, slots);
  EXPECT_EQ(model.meshes[0]->geometry->faceColours, (std::vector<uint16_t>{8, 200}));
}

// The slot tables exist only once a slot is written: reading any slot of
// an unwritten table answers an empty one, writing one makes all ten, and
// slots past the tenth are not applied even when a table has them.
TEST(ModelComposition, SlotTablesAreMadeOnFirstWrite) {
  CompositionSlots slots;
  EXPECT_EQ(slots.sources.size(), 0u);
  // The const reference matters: indexing the table through a non-const object counts as a write
  // and would create the slots.
  const CompositionSlots& read = slots;
  EXPECT_TRUE(read.sources[3].empty());
  EXPECT_TRUE(read.variants[kCompositionSlotCount + 5].empty());
  EXPECT_EQ(slots.sources.size(), 0u);  // reading made nothing
  slots.sources[3] = {100};
  EXPECT_EQ(slots.sources.size(), kCompositionSlotCount);
  EXPECT_EQ(slots.variants.size(), 0u);

  RenderModel model;
  Decode(PartFile({100, 200}), model);
  CompositionSlots past;
  past.selectors.assign(kCompositionSlotCount + 1, 0);
  // Writing just past the tenth slot grows the table to eleven entries. Its selector is a usable
  // 0, so only the slot limit can keep 100 from becoming 7.
  past.sources[kCompositionSlotCount] = {100};
  past.variants[kCompositionSlotCount] = {{7}};
  EXPECT_EQ(past.sources.size(), kCompositionSlotCount + 1);
  ApplyColourSlots(model, past);
  EXPECT_EQ(model.meshes[0]->geometry->faceColours, (std::vector<uint16_t>{100, 200}));
  // A slot within the limit in the same table still works: 200 becomes 9.
  past.sources[1] = {200};
  past.variants[1] = {{9}};
  ApplyColourSlots(model, past);
  EXPECT_EQ(model.meshes[0]->geometry->faceColours, (std::vector<uint16_t>{100, 9}));
}

// A built job leaves the recipe's lists freed (on its worker) and its
// settings and target as they were; a failed one leaves the recipe whole.
TEST(ModelComposition, BuiltJobFreesTheRecipeListsAndKeepsItsSettings) {
  // The recipe's lists get contents where the result or the later checks need them, and the test
  // keeps its own reference so it can look into the recipe after the job has run.
  auto recipe = MakeShared<ModelCompositionRecipe>();
  recipe->parts = {PartFile({11, 12})};
  recipe->partScales = {1.0f};
  recipe->partRotations = {{0.0f, 0.0f, 0.0f}};
  recipe->partOffsets = {{0.0f, 0.0f, 0.0f}};
  recipe->partColourPairs = {{{12, 40}}};
  recipe->partTexturePairs = {{}};
  recipe->partLateOffsets = {{0.0f, 0.0f, 0.0f}};
  // SetRecolour also raises forceRecolour, checked below, without which the model-wide recolour
  // would be skipped.
  recipe->SetRecolour({11}, {55});
  recipe->recolourIndexBytes = {1};
  recipe->retextureFind = {3};
  recipe->retextureReplace = {4};
  recipe->colourSlots.selectors = {0};
  // 55 occurs nowhere in the part file. It exists only once the recolour has run, so a result of
  // 66 proves that the slots come after it.
  recipe->colourSlots.sources[0] = {55};
  recipe->colourSlots.variants[0] = {{66}};
  recipe->textureSlots.selectors = {0};
  recipe->textureSlots.sources[0] = {1};
  recipe->textureSlots.variants[0] = {{2}};
  recipe->stamp = 7;
  recipe->buildLevel = 3;
  recipe->target = MakeShared<RenderModel>();
  ModelCompositionJob job;
  job.input = SharedRef<AssetObject>(recipe);
  ASSERT_TRUE(IsDone(job.Run(nullptr)));
  ASSERT_TRUE(job.result);
  // The edits were applied before the lists went: recolour 11 -> 55, slot 55 -> 66, pair 12 -> 40.
  EXPECT_EQ(recipe->target->meshes[0]->geometry->faceColours, (std::vector<uint16_t>{66, 40}));
  // Capacity rather than size, because clearing a vector would leave its memory allocated.
  EXPECT_EQ(recipe->parts.capacity(), 0u);
  EXPECT_EQ(recipe->partScales.capacity(), 0u);
  EXPECT_EQ(recipe->partRotations.capacity(), 0u);
  EXPECT_EQ(recipe->partOffsets.capacity(), 0u);
  EXPECT_EQ(recipe->partColourPairs.capacity(), 0u);
  EXPECT_EQ(recipe->partTexturePairs.capacity(), 0u);
  EXPECT_EQ(recipe->partLateOffsets.capacity(), 0u);
  EXPECT_EQ(recipe->recolourFind.capacity(), 0u);
  EXPECT_EQ(recipe->recolourReplace.capacity(), 0u);
  EXPECT_EQ(recipe->recolourIndexBytes.capacity(), 0u);
  EXPECT_EQ(recipe->retextureFind.capacity(), 0u);
  EXPECT_EQ(recipe->retextureReplace.capacity(), 0u);
  EXPECT_EQ(recipe->colourSlots.selectors.capacity(), 0u);
  // The slot tables return to the unwritten state, with no slots at all.
  EXPECT_EQ(recipe->colourSlots.sources.size(), 0u);
  EXPECT_EQ(recipe->colourSlots.variants.size(), 0u);
  EXPECT_EQ(recipe->textureSlots.sources.size(), 0u);
  EXPECT_EQ(recipe->textureSlots.variants.size(), 0u);
  EXPECT_EQ(recipe->forceRecolour, 1);
  EXPECT_EQ(recipe->stamp, 7);
  EXPECT_EQ(recipe->buildLevel, 3);
  EXPECT_TRUE(recipe->target);

  // Three bytes are not a model, so decoding fails. The lists must survive that, so that the
  // recipe can still be used.
  auto broken = MakeShared<ModelCompositionRecipe>();
  broken->parts = {{1, 2, 3}};
  broken->recolourFind = {11};
  broken->colourSlots.sources[2] = {5};
  broken->target = MakeShared<RenderModel>();
  ModelCompositionJob failing;
  failing.input = SharedRef<AssetObject>(broken);
  EXPECT_TRUE(IsFailed(failing.Run(nullptr)));
  EXPECT_EQ(broken->parts.size(), 1u);
  EXPECT_EQ(broken->recolourFind, (std::vector<uint16_t>{11}));
  EXPECT_EQ(broken->colourSlots.sources[2], (std::vector<uint16_t>{5}));
}

TEST(ModelComposition, JobComposesThePartsIntoTheTarget) {
  auto recipe = MakeShared<ModelCompositionRecipe>();
  recipe->parts = {PartFile({11, 12}), PartFile({13})};
  // Per-part lists may be shorter than the part list.
  recipe->partScales = {2.0f};  // the second part has no entry: not scaled
  // Pairs belong to a part by position: none for the first, 13 to 99 for the second.
  recipe->partColourPairs = {{}, {{13, 99}}};
  recipe->recolourFind = {11};
  recipe->recolourReplace = {77};
  recipe->recolourIndexBytes = {1};  // without the force flag the model-wide recolour is skipped
  recipe->target = MakeShared<RenderModel>();
  ModelCompositionJob job;
  job.input = SharedRef<AssetObject>(recipe);
  EXPECT_TRUE(IsDone(job.Run(nullptr)));
  // The job holds its result by the base type, so reaching the model takes a cast.
  auto* result = static_cast<CompositionResult*>(job.result.get());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->model.get(), recipe->target.get());
  const RenderModel& target = *recipe->target;
  // Meshes follow the order of the parts.
  ASSERT_EQ(target.meshes.size(), 2u);
  EXPECT_EQ(target.meshes[0]->geometry->faceColours, (std::vector<uint16_t>{11, 12}));
  EXPECT_EQ(target.meshes[1]->geometry->faceColours, (std::vector<uint16_t>{99}));
  // The simple mesh reaches 10 on x, doubled by the first part's scale.
  EXPECT_FLOAT_EQ(target.bounds.max.x, 20.0f);  // the scaled first part reaches 20
  EXPECT_EQ(target.drawTag, -1);
  // The job that read the part files lets go of them (on its worker).
  EXPECT_TRUE(recipe->parts.empty());
  EXPECT_EQ(recipe->parts.capacity(), 0u);

  // A part that does not decode fails the job before the target is touched;
  // without a target there is no result.
  auto broken = MakeShared<ModelCompositionRecipe>();
  // The first part is valid on purpose: it must not reach the target when a later one fails.
  broken->parts = {PartFile({11}), {1, 2, 3}};
  broken->target = MakeShared<RenderModel>();
  ModelCompositionJob failing;
  failing.input = SharedRef<AssetObject>(broken);
  EXPECT_TRUE(IsFailed(failing.Run(nullptr)));
  EXPECT_FALSE(failing.result);
  EXPECT_TRUE(broken->target->meshes.empty());
  broken->target.Reset();
  // The same job again, its parts still in place after the failure. Without a target it ends as
  // done, not failed, even though the second part still cannot be decoded.
  EXPECT_TRUE(IsDone(failing.Run(nullptr)));
  EXPECT_FALSE(failing.result);
}

}  // namespace
}  // namespace hlx
