// Mesh order, the quad-mesh merge test and what merges do with draw records
// and detail levels.
#include <gtest/gtest.h>

#include "model/RenderModel.h"

namespace hlx {
namespace {

// Every index list gets the same range, even those the mesh does not use, so a test can see what a
// merge does to the surplus ranges.
DrawRecord Record(uint8_t orderByte, int32_t material, IndexRange indices, IndexRange vertices) {
  DrawRecord r;
  r.drawByte = orderByte;
  r.materialIndex = material;
  for (auto& range : r.indexRanges) range = indices;
  r.vertexRange = vertices;
  return r;
}

// Builds one triangle over three vertices, repeated in each of the requested lists; lists beyond
// that count stay empty. The records are taken as given, so their ranges must fit three indices
// and three vertices.
MeshHandle Triangles(RenderModel& model, uint32_t lists, std::vector<DrawRecord> records, int32_t materialClass = 0) {
  MeshHandle mesh = NewMeshRenderable(&model);
  mesh->state.materialClass = materialClass;
  ModelMesh& g = *mesh->geometry;
  g.indexListCount = lists;
  for (uint32_t l = 0; l < lists; ++l) g.indexLists[l] = {0, 1, 2};
  g.positions.resize(3);
  g.attributes.resize(3);
  mesh->drawRecords = std::move(records);
  return mesh;
}

TEST(MeshOrder, KindThenRecordsThenOrderByte) {
  RenderModel model;
  model.meshes.push_back(Triangles(model, 1, {Record(5, 1, {0, 3}, {0, 3})}, 2));          // blended
  model.meshes.push_back(Triangles(model, 1, {Record(9, 1, {0, 3}, {0, 3})}, 0));          // opaque, byte 9
  model.meshes.push_back(Triangles(model, 1, {}, 1));                                       // alpha-tested, no records
  model.meshes.push_back(Triangles(model, 1, {Record(2, 1, {0, 3}, {0, 3})}, 1));          // alpha-tested
  model.meshes.push_back(Triangles(model, 1, {Record(3, 1, {0, 3}, {0, 3})}, 0));          // opaque, byte 3
  // The sort rearranges handles, not the meshes they own, so these addresses still identify each
  // mesh afterwards.
  std::vector<MeshRenderable*> before;
  for (auto& m : model.meshes) before.push_back(m.get());
  // Distinct merge groups keep every mesh apart; only the order is looked at.
  for (size_t i = 0; i < model.meshes.size(); ++i) model.meshes[i]->geometry->mergeGroup = static_cast<uint8_t>(i);
  model.SortMeshes(nullptr);
  // Class 0 comes first, with byte 3 ahead of byte 9. In class 1 the mesh without records precedes
  // the one with records, and class 2 ends the list even though its byte 5 is lower than 9.
  const std::vector<MeshRenderable*> expected = {before[4], before[1], before[2], before[3], before[0]};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(model.meshes[i].get(), expected[i]) << i;
}

TEST(MeshMerge, ContinuingRecordsExtendAndListsShrinkToTheCommonCount) {
  RenderModel model;
  MeshHandle a = Triangles(model, 3, {Record(1, 4, {0, 3}, {0, 3})});
  // The first record matches a's in order byte and material, while the second differs in material
  // and so has to stay separate. The extra two lists have no counterpart in a.
  MeshHandle b = Triangles(model, 5, {Record(1, 4, {0, 3}, {0, 3}), Record(1, 6, {0, 3}, {0, 3})});
  a->MergeFrom(*b, true);
  const ModelMesh& g = *a->geometry;
  EXPECT_EQ(g.indexListCount, 3u);
  // The indices of b are shifted by a's three vertices, so its 0, 1, 2 become 3, 4, 5.
  EXPECT_EQ(g.indexLists[2], (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(g.indexLists[3].empty());
  ASSERT_EQ(a->drawRecords.size(), 2u);  // the first record of b continued a's record
  // Shifted by three, b's range {0, 3} becomes {3, 6}, which starts exactly where a's ends, so the
  // two join as {0, 6}.
  EXPECT_EQ(a->drawRecords[0].indexRanges[0].end, 6);
  EXPECT_EQ(a->drawRecords[0].indexRanges[2].end, 6);
  // This range ended at 3 before the merge. Ranges of lists beyond the common count of three are
  // emptied, since those lists no longer hold indices.
  EXPECT_EQ(a->drawRecords[0].indexRanges[3].end, 0);
  EXPECT_EQ(a->drawRecords[0].vertexRange.end, 6);
  EXPECT_EQ(a->drawRecords[1].materialIndex, 6);
  EXPECT_EQ(a->drawRecords[1].indexRanges[1].first, 3);  // offset by the receiver's list size
  EXPECT_EQ(b->drawRecords.size(), 2u);  // the other mesh is left unchanged
}

// Pass states and their keys are dropped together when the geometry changes, while the mask of
// passes survives the merge.
TEST(MeshMerge, TheReceiverLosesItsPassStatesButKeepsItsViews) {
  RenderModel model;
  MeshHandle a = Triangles(model, 1, {Record(1, 4, {0, 3}, {0, 3})});
  MeshHandle b = Triangles(model, 1, {Record(1, 4, {0, 3}, {0, 3})});
  a->state.slots[2].state = std::make_shared<PassState>();
  a->state.slots[2].key[0] = 9;
  a->state.passMask = 0x8;
  a->MergeFrom(*b, true);
  EXPECT_FALSE(a->state.slots[2].state);
  EXPECT_EQ(a->state.slots[2].key[0], 0u);
  EXPECT_EQ(a->state.passMask, 0x8u);
}

TEST(MeshMerge, QuadMergeCodes) {
  RenderModel model;
  struct Case {
    const char* name;
    size_t indicesA, indicesB;
    // These pairs go into the next free slot numbers of the three group maps. They are not group
    // counts: with one group in slot 1, the next slot is 2.
    uint8_t bonesA, bonesB, secondA, secondB, thirdA, thirdB;
    // The bone group limit applies only with both flags set: 30 + 27 is refused in the third row
    // but passes when either flag is off. The last row shows that the other two limits also depend
    // on checkGroups.
    bool checkIndices, checkGroups;
    MeshMergeCode expected;
  };
  // Each refused row breaks a single limit, so the returned code shows which check fired. The
  // index limit is exact: 65532 + 3 = 65535 passes and one more index fails.
  const Case cases[] = {
      {"sum 65535 accepted", 65532, 3, 1, 1, 1, 1, 1, 1, true, true, kMergeOk},
      {"sum 65536", 65533, 3, 1, 1, 1, 1, 1, 1, true, true, kMergeTooManyIndices},
      {"bone groups 30 + 27", 6, 6, 30, 27, 1, 1, 1, 1, true, true, kMergeTooManyBoneGroups},
      {"bone groups unchecked without indices", 6, 6, 30, 27, 1, 1, 1, 1, false, true, kMergeOk},
      {"second class 17 + 16", 6, 6, 1, 1, 17, 16, 1, 1, true, true, kMergeTooManySecondGroups},
      {"third class 6 + 5", 6, 6, 1, 1, 1, 1, 6, 5, true, true, kMergeTooManyThirdGroups},
      {"groups without the group check", 6, 6, 30, 27, 17, 16, 6, 5, true, false, kMergeOk},
  };
  for (const Case& c : cases) {
    BillboardHandle a = NewBillboardRenderable(&model);
    BillboardHandle b = NewBillboardRenderable(&model);
    // Only the number of indices matters to the test, so their values are all zero.
    a->geometry->indices.assign(c.indicesA, 0);
    b->geometry->indices.assign(c.indicesB, 0);
    a->geometry->nextGroupSlot = c.bonesA;
    b->geometry->nextGroupSlot = c.bonesB;
    a->geometry->nextTextureSlot = c.secondA;
    b->geometry->nextTextureSlot = c.secondB;
    a->geometry->nextThirdSlot = c.thirdA;
    b->geometry->nextThirdSlot = c.thirdB;
    EXPECT_EQ(a->CanMerge(*b, c.checkIndices, c.checkGroups, BatchAtlasLayout{}, nullptr), c.expected) << c.name;
  }
}

TEST(MeshMerge, QuadRecordsContinueAndKnownGroupsKeepTheirIds) {
  RenderModel model;
  BillboardHandle a = NewBillboardRenderable(&model);
  BillboardHandle b = NewBillboardRenderable(&model);
  // Both quads are built alike, with the same order byte and both materials equal, so that b's
  // record can continue a's. Both also map file id 40 to slot 1.
  for (BillboardRenderable* q : {a.get(), b.get()}) {
    q->geometry->indices = {0, 1, 2, 0, 2, 3};
    q->geometry->vertices.resize(4);
    q->geometry->quadColours = {7};
    q->geometry->quadAlphas = {255};
    q->geometry->groupMap = {{40, 1}};
    q->geometry->nextGroupSlot = 2;
    DrawRecord r = Record(2, 3, {0, 6}, {0, 4});
    r.secondMaterialIndex = 5;
    q->drawRecords = {r};
  }
  b->geometry->vertices[0].groupSlot = 1;  // file id 40, known to a
  b->geometry->vertices[1].groupSlot = 0;  // no group stays none
  a->MergeFrom(*b, true);
  const BillboardMesh& g = *a->geometry;
  EXPECT_EQ(g.indices.size(), 12u);
  // The first index of b was 0 and moves up by a's four vertices.
  EXPECT_EQ(g.indices[6], 4);
  // The slot is translated through the file id: slot 1 in b means id 40, which a already holds in
  // slot 1. No new map entry is therefore needed.
  EXPECT_EQ(g.vertices[4].groupSlot, 1);
  EXPECT_EQ(g.vertices[5].groupSlot, 0);
  EXPECT_EQ(g.groupMap.size(), 1u);
  ASSERT_EQ(a->drawRecords.size(), 1u);
  // After the shift b's ranges are indices {6, 12} and vertices {4, 8}, which begin where a's end,
  // so one record covers both quads.
  EXPECT_EQ(a->drawRecords[0].indexRanges[0].end, 12);
  EXPECT_EQ(a->drawRecords[0].vertexRange.end, 8);
}

}  // namespace
}  // namespace hlx
