// Draw-record ordering, mesh sorting and merging, combining models, seam
// groups, static batch planning, animation attachment and bone centres.
#include <gtest/gtest.h>

#include "model/RenderModel.h"
#include "model/build/StaticBatchBuilder.h"
#include "tests/model/ModelFileWriter.h"

namespace hlx {
namespace {

using test::MeshSpec;
using test::ModelFileWriter;
using test::SimpleMesh;

// ASSERT_TRUE returns only from this helper, which must therefore be void. The calling test still
// runs on after a failed decode, with the failure recorded.
void Decode(RenderModel& model, const ModelFileWriter& writer) {
  ByteBuffer buffer;
  ModelFileWriter::Fill(buffer, writer.Bytes());
  ASSERT_TRUE(model.Decode(buffer));
}

// A mesh of `records` single-triangle records over its own three vertices each.
MeshHandle RecordMesh(RenderModel& model, const std::vector<std::pair<uint8_t, int32_t>>& bytesAndTags) {
  // Record r owns vertices and indices 3r to 3r + 3, end exclusive, in each of the five index
  // lists: record 2 covers {6, 9} and its indices are 6, 7, 8. Since every list has the same
  // content, a test may check just one of them.
  MeshHandle mesh = NewMeshRenderable(&model);
  ModelMesh& g = *mesh->geometry;
  g.indexListCount = 5;
  for (size_t r = 0; r < bytesAndTags.size(); ++r) {
    DrawRecord record;
    record.drawByte = bytesAndTags[r].first;
    record.drawTag = bytesAndTags[r].second;
    for (int l = 0; l < 5; ++l) {
      record.indexRanges[l] = {static_cast<int32_t>(3 * r), static_cast<int32_t>(3 * r + 3)};
      for (int c = 0; c < 3; ++c) g.indexLists[l].push_back(static_cast<uint16_t>(3 * r + c));
    }
    record.vertexRange = {static_cast<int32_t>(3 * r), static_cast<int32_t>(3 * r + 3)};
    // The x of a record's vertices, its face colour and its face alpha all hold the record's
    // number at creation. After a sort these values tell where the data came from, which the draw
    // byte alone cannot when two records share it.
    for (int c = 0; c < 3; ++c) g.positions.push_back({static_cast<float>(r), 0, 0, 0, 0});
    // Attributes run parallel to positions, so they grow with them on each record.
    g.attributes.resize(g.positions.size());
    g.faceColours.push_back(static_cast<uint16_t>(r));
    g.faceAlphas.push_back(static_cast<uint8_t>(r));
    mesh->drawRecords.push_back(record);
  }
  return mesh;
}

TEST(ModelOrder, RecordsSortedByDrawByteStably) {
  RenderModel model;
  // Creation order 0 to 3 has the bytes 3, 1, 3, 0, so the sorted order is records 3, 1, 0, 2.
  model.meshes.push_back(RecordMesh(model, {{3, -1}, {1, -1}, {3, -1}, {0, -1}}));
  model.OrderDrawRecords();
  const MeshRenderable& m = *model.meshes[0];
  ASSERT_EQ(m.drawRecords.size(), 4u);
  const uint8_t bytes[4] = {0, 1, 3, 3};
  const uint16_t colours[4] = {3, 1, 0, 2};  // the two byte-3 records keep their order
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m.drawRecords[i].drawByte, bytes[i]);
    // The ranges are laid out afresh in the new order, without gaps, and the faces and vertices
    // below have moved along with their records.
    EXPECT_EQ(m.drawRecords[i].indexRanges[0].first, 3 * i);
    EXPECT_EQ(m.geometry->faceColours[i], colours[i]);
    EXPECT_EQ(m.geometry->positions[3 * i].x, static_cast<float>(colours[i]));
  }
  // Index values are renumbered to the moved vertices. Had only the index triples moved, the list
  // would begin 9, 10, 11 and point at the wrong record's vertices.
  EXPECT_EQ(m.geometry->indexLists[0], (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  // With every tag at -1 no runs are made, and with every vertex in group slot 0 no groups are
  // made.
  EXPECT_TRUE(m.tagRuns.empty());
  EXPECT_TRUE(m.geometry->groups.empty());
}

TEST(ModelOrder, TagRuns) {
  RenderModel model;
  // The bytes already ascend, so the order stays and only the tags matter. Records 1 and 2 share
  // tag 5 and form one run over indices 3 to 9. The untagged record gets a run of its own here,
  // because other records of the mesh do have tags.
  model.meshes.push_back(RecordMesh(model, {{0, -1}, {1, 5}, {2, 5}, {3, 7}}));
  model.OrderDrawRecords();
  const auto& runs = model.meshes[0]->tagRuns;
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].drawTag, -1);
  EXPECT_EQ(runs[1].drawTag, 5);
  EXPECT_EQ(runs[1].ranges[0].first, 3);
  EXPECT_EQ(runs[1].ranges[0].end, 9);
  // A run holds a range for each of the five index lists; this one reads the last list.
  EXPECT_EQ(runs[2].ranges[4].end, 12);
}

TEST(ModelOrder, BillboardRecordMovesItsQuads) {
  ModelFileWriter writer;
  test::BillboardSpec b;
  b.quads.resize(4);
  for (int q = 0; q < 4; ++q) b.quads[q].colour = static_cast<uint16_t>(q);
  writer.billboards = {b};
  RenderModel model;
  Decode(model, writer);
  BillboardRenderable& board = *model.billboards[0];
  // Both halves start as copies of the decoded record, so they keep its other fields and differ
  // only in what is set below.
  DrawRecord whole = board.drawRecords[0];
  DrawRecord first = whole, second = whole;
  first.drawByte = 2;
  // A quad takes six indices and four vertices, so two quads are indices 0 to 12 and vertices 0 to
  // 8. The four quads together give 24 indices and 16 vertices.
  first.indexRanges[0] = {0, 12};
  first.vertexRange = {0, 8};
  second.drawByte = 1;
  second.indexRanges[0] = {12, 24};
  second.vertexRange = {8, 16};
  board.drawRecords = {first, second};
  model.OrderDrawRecords();
  // The second half has the lower draw byte, so quads 2 and 3 come first. Their indices are
  // renumbered as well: the first index is 0 again, not 8.
  EXPECT_EQ(board.geometry->quadColours, (std::vector<uint16_t>{2, 3, 0, 1}));
  EXPECT_EQ(board.geometry->indices[0], 0);
  EXPECT_EQ(board.drawRecords[0].indexRanges[0].end, 12);
}

// A mesh with a given class and draw byte, and optionally group ids.
MeshHandle ClassMesh(RenderModel& model, int32_t materialClass, uint8_t drawByte, bool record = true) {
  // Two meshes made here differ only in class, draw byte and face colour, so the sort may merge
  // them unless a test sets them apart. With `record` false the geometry stays but no draw record
  // refers to it.
  MeshHandle mesh = NewMeshRenderable(&model);
  mesh->state.materialClass = materialClass;
  ModelMesh& g = *mesh->geometry;
  g.indexListCount = 5;
  for (auto& list : g.indexLists) list = {0, 1, 2};
  g.positions.resize(3);
  g.attributes.resize(3);
  g.faceColours = {static_cast<uint16_t>(drawByte)};
  g.faceAlphas = {255};
  if (record) {
    DrawRecord r;
    r.drawByte = drawByte;
    for (auto& range : r.indexRanges) range = {0, 3};
    r.vertexRange = {0, 3};
    mesh->drawRecords.push_back(r);
  }
  return mesh;
}

TEST(ModelSort, ClassesAndRecordlessFirst) {
  RenderModel model;
  // Only the addresses of these elements count; their values are never read here.
  static int params[3];
  model.meshes.push_back(ClassMesh(model, 2, 0));
  model.meshes.push_back(ClassMesh(model, 0, 0));
  model.meshes.push_back(ClassMesh(model, 1, 0));
  // Different parameters keep them from merging.
  for (int i = 0; i < 3; ++i) model.meshes[i]->state.parameters = &params[i];
  model.SortMeshes(nullptr);
  ASSERT_EQ(model.meshes.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(model.meshes[i]->state.materialClass, i);

  RenderModel second;
  // Both meshes are of class 0, so the class cannot decide their order: the one without a draw
  // record must move ahead of the one with a record.
  second.meshes.push_back(ClassMesh(second, 0, 1));
  second.meshes.push_back(ClassMesh(second, 0, 0, false));
  second.meshes[0]->state.parameters = &params[0];
  second.SortMeshes(nullptr);
  EXPECT_TRUE(second.meshes[0]->drawRecords.empty());
}

TEST(ModelSort, MergesEqualNeighbours) {
  RenderModel model;
  model.meshes.push_back(ClassMesh(model, 0, 1));
  model.meshes.push_back(ClassMesh(model, 0, 2));
  model.SortMeshes(nullptr);
  ASSERT_EQ(model.meshes.size(), 1u);
  const MeshRenderable& m = *model.meshes[0];
  // The draw bytes 1 and 2 differ, so the merged mesh keeps two records. The second mesh's indices
  // 0, 1, 2 are shifted by the three vertices before them to 3, 4, 5, and its vertex range starts
  // at 3.
  EXPECT_EQ(m.drawRecords.size(), 2u);
  EXPECT_EQ(m.geometry->indexLists[0], (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(m.drawRecords[1].vertexRange.first, 3);
}

TEST(ModelSort, ClassTwoStopsTheScan) {
  static int other;
  // The first and third mesh could merge, but the middle one lies between them. For class 0 the
  // scan looks past it and joins the third to the first, leaving two meshes; for class 2 it ends
  // at the first mismatch and all three stay.
  for (int32_t cls : {2, 0}) {
    RenderModel model;
    // Draw bytes 0, 1, 2 fix the sorted order; the middle mesh differs.
    for (uint8_t byte = 0; byte < 3; ++byte) model.meshes.push_back(ClassMesh(model, cls, byte));
    model.meshes[1]->state.parameters = &other;
    model.SortMeshes(nullptr);
    EXPECT_EQ(model.meshes.size(), cls == 2 ? 3u : 2u) << cls;
  }
}

TEST(ModelSort, LimitsKeepMeshesApart) {
  RenderModel model;
  model.meshes.push_back(ClassMesh(model, 0, 0));
  model.meshes.push_back(ClassMesh(model, 0, 0));
  // The two meshes are otherwise equal, so it is their joint size of 70002 indices that keeps them
  // apart.
  model.meshes[0]->geometry->indexLists[0].assign(40002, 0);
  model.meshes[1]->geometry->indexLists[0].assign(30000, 0);
  model.SortMeshes(nullptr);
  EXPECT_EQ(model.meshes.size(), 2u);

  // 40 + 30 group slots merge only with at least 14 shared ids.
  for (int shared : {13, 14}) {
    // Shared ids need a slot only once: 40 + 30 - 14 = 56 slots still merge, while 40 + 30 - 13 =
    // 57 do not.
    RenderModel grouped;
    grouped.meshes.push_back(ClassMesh(grouped, 0, 0));
    grouped.meshes.push_back(ClassMesh(grouped, 0, 0));
    ModelMesh& a = *grouped.meshes[0]->geometry;
    ModelMesh& b = *grouped.meshes[1]->geometry;
    a.nextGroupSlot = 40;
    b.nextGroupSlot = 30;
    // Slot 0 has no map entry, so 39 ids fill slots 1 to 39 and the next free slot is 40.
    for (uint16_t i = 0; i < 39; ++i) a.groupMap.push_back({i, static_cast<uint16_t>(i + 1)});
    for (uint16_t i = 0; i < 29; ++i) {
      // Ids that are not to be shared start above 1000, clear of the first mesh's 0 to 38.
      const uint16_t id = i < shared ? i : static_cast<uint16_t>(1000 + i);
      b.groupMap.push_back({id, static_cast<uint16_t>(i + 1)});
    }
    std::sort(b.groupMap.begin(), b.groupMap.end(), [](const SlotMapEntry& x, const SlotMapEntry& y) { return x.id < y.id; });
    grouped.SortMeshes(nullptr);
    EXPECT_EQ(grouped.meshes.size(), shared >= 14 ? 1u : 2u) << shared;
  }
}

TEST(ModelCombine, AppendStagesBoundsAndAnchors) {
  ModelFileWriter writer;
  writer.meshes = {SimpleMesh(1)};
  writer.points.resize(1);
  RenderModel part;
  Decode(part, writer);
  part.ComputeBounds();
  part.modelIds = {7};
  RenderModel whole;
  whole.Append(part);
  whole.Append(part);
  EXPECT_EQ(whole.buildStage, 1);
  EXPECT_EQ(whole.bounds.max.x, 10.0f);
  ASSERT_EQ(whole.meshes.size(), 2u);
  // Each append copies the geometry, so a change to one mesh leaves the other alone, while the
  // anchors are shared by pointer. Model ids are kept with their duplicates.
  EXPECT_NE(whole.meshes[0]->geometry, whole.meshes[1]->geometry);
  EXPECT_EQ(whole.pointAnchors[0].get(), whole.pointAnchors[1].get());
  EXPECT_EQ(whole.modelIds, (std::vector<uint32_t>{7, 7}));
  RenderModel finished;
  // Appending a decoded part takes a model at stage 4 back to 1; appending an empty model, as
  // below, leaves the stage at 4.
  finished.buildStage = 4;
  finished.Append(part);
  EXPECT_EQ(finished.buildStage, 1);
  RenderModel fresh;
  RenderModel built;
  built.buildStage = 4;
  built.Append(fresh);
  EXPECT_EQ(built.buildStage, 4);
}

// A build's decoded parts joined by taking them over give the model that
// copying them gives, but the renderables and anchors are the parts' own and
// the parts are left without them.
TEST(ModelCombine, AppendTakingOverMovesThePartsMeshesAndMatchesAppend) {
  const std::vector<std::vector<MeshSpec>> partMeshes = {{SimpleMesh(1)}, {SimpleMesh(3), SimpleMesh(2)}};
  RenderModel copied;
  RenderModel taken;
  std::vector<const MeshRenderable*> partRenderables;
  std::vector<const ModelMesh*> partGeometry;
  std::vector<const void*> partAnchors;
  for (size_t p = 0; p < partMeshes.size(); ++p) {
    ModelFileWriter writer;
    writer.meshes = partMeshes[p];
    writer.points.resize(p + 1);
    // Copying and taking over each get their own decode of the same bytes, because taking over
    // empties its part.
    RenderModel forCopy;
    RenderModel forTaking;
    Decode(forCopy, writer);
    Decode(forTaking, writer);
    for (RenderModel* part : {&forCopy, &forTaking}) {
      // The parts are offset by 0 and 10, so the joined bounds come out right only if both parts
      // count. The bounds are computed after the move, since they describe the moved vertices.
      part->Translate(static_cast<float>(10 * p), 0, 0);
      part->ComputeBounds();
      part->modelIds = {static_cast<uint32_t>(p + 5)};
    }
    // The addresses are noted before the parts are taken over, as the part's lists are empty
    // afterwards.
    for (const MeshHandle& mesh : forTaking.meshes) {
      partRenderables.push_back(mesh.get());
      partGeometry.push_back(mesh->geometry.get());
    }
    for (const AnchorRef& anchor : forTaking.pointAnchors) partAnchors.push_back(anchor.get());
    copied.Append(forCopy);
    taken.AppendTakingOver(forTaking);
    EXPECT_TRUE(forTaking.meshes.empty());
    EXPECT_TRUE(forTaking.pointAnchors.empty());
    EXPECT_EQ(forCopy.meshes.size(), partMeshes[p].size());
  }
  EXPECT_EQ(taken.buildStage, copied.buildStage);
  EXPECT_EQ(taken.bounds.min.x, copied.bounds.min.x);
  EXPECT_EQ(taken.bounds.max.x, copied.bounds.max.x);
  EXPECT_EQ(taken.bounds.radius, copied.bounds.radius);
  EXPECT_EQ(taken.modelIds, copied.modelIds);
  ASSERT_EQ(taken.meshes.size(), 3u);
  ASSERT_EQ(copied.meshes.size(), 3u);
  for (size_t m = 0; m < taken.meshes.size(); ++m) {
    SCOPED_TRACE(m);
    const MeshRenderable& t = *taken.meshes[m];
    const MeshRenderable& c = *copied.meshes[m];
    // The same address means that the renderable itself changed hands; only its owner is set anew.
    EXPECT_EQ(&t, partRenderables[m]);
    EXPECT_EQ(t.geometry.get(), partGeometry[m]);
    EXPECT_EQ(t.owner, &taken);
    EXPECT_EQ(c.owner, &copied);
    EXPECT_EQ(t.drawMode, c.drawMode);
    EXPECT_EQ(t.drawRecords.size(), c.drawRecords.size());
    EXPECT_EQ(t.state.meshFlags, c.state.meshFlags);
    ASSERT_EQ(t.geometry->positions.size(), c.geometry->positions.size());
    for (size_t v = 0; v < t.geometry->positions.size(); ++v) {
      EXPECT_EQ(t.geometry->positions[v].x, c.geometry->positions[v].x);
    }
  }
  ASSERT_EQ(taken.pointAnchors.size(), 3u);
  ASSERT_EQ(copied.pointAnchors.size(), 3u);
  for (size_t a = 0; a < taken.pointAnchors.size(); ++a) EXPECT_EQ(taken.pointAnchors[a].get(), partAnchors[a]);
}

TEST(ModelCombine, UnifySeamGroups) {
  RenderModel model;
  for (int m = 0; m < 2; ++m) {
    MeshHandle mesh = NewMeshRenderable(&model);
    ModelMesh& g = *mesh->geometry;
    // The fourth value is the group slot. Vertex 0 lies at the same place in both meshes, vertex 1
    // at x 9 in one and 10 in the other, and vertex 2 at the same place again but with slot 0 in
    // the first mesh and slot 1 in the second.
    g.positions = {{1, 2, 3, 1, 0}, {static_cast<float>(9 + m), 0, 0, 1, 0}, {5, 5, 5, static_cast<uint8_t>(m == 0 ? 0 : 1), 0}};
    g.groupMap = {{static_cast<uint16_t>(m == 0 ? 40 : 50), 1}};
    g.nextGroupSlot = 2;
    model.meshes.push_back(std::move(mesh));
  }
  model.UnifySeamGroups();
  const ModelMesh& second = *model.meshes[1]->geometry;
  // The seam vertex takes group 40 through a new slot of the second mesh.
  EXPECT_EQ(FindSlot(second.groupMap, 40), 2);
  // Slots are local to a mesh: group 40 is slot 1 in the first mesh, but here slot 1 is group 50,
  // so group 40 takes the next free slot, 2. Vertex 1 has no counterpart in the other mesh and
  // stays with group 50.
  EXPECT_EQ(second.positions[0].groupSlot, 2);
  EXPECT_EQ(second.positions[1].groupSlot, 1);
  // A position first met with slot 0 forces slot 0.
  EXPECT_EQ(second.positions[2].groupSlot, 0);
}

TEST(ModelCombine, StaticBatchPlanning) {
  RenderModel target;
  target.meshes.push_back(ClassMesh(target, 0, 0));
  RenderModel placed;
  placed.sourceKey = 12;
  placed.buildStage = 1;
  placed.meshes.push_back(ClassMesh(placed, 0, 0));
  placed.meshes.push_back(ClassMesh(placed, 1, 0));
  // The buckets point at the placed model's own meshes, so `placed` must keep them until
  // MergeBuckets has run.
  StaticBatchBuilder builder(target, true);
  builder.AddModel(placed, nullptr, false);
  ASSERT_EQ(target.meshes.size(), 2u);  // the class-1 mesh was copied in
  // The class-0 mesh waits as a member of the target mesh's bucket; the copied class-1 mesh has a
  // bucket of its own.
  EXPECT_EQ(builder.MeshBuckets().size(), 2u);
  EXPECT_EQ(builder.MeshBuckets()[0].members.size(), 1u);
  EXPECT_EQ(builder.MeshBuckets()[0].representative, placed.meshes[0].get());  // target tag -1: first member
  EXPECT_EQ(target.mergedSourceKeys, (std::vector<uint32_t>{12}));
  EXPECT_EQ(target.buildStage, 1);
  builder.MergeBuckets();
  // The merged mesh's record carries on the receiver's equal record: one record spans both.
  ASSERT_EQ(target.meshes[0]->drawRecords.size(), 1u);
  // 3 + 3 indices and vertices. Both records have draw byte 0, unlike in MergesEqualNeighbours,
  // where different bytes keep two records.
  EXPECT_EQ(target.meshes[0]->drawRecords[0].indexRanges[0].end, 6);
  EXPECT_EQ(target.meshes[0]->drawRecords[0].vertexRange.end, 6);
  EXPECT_EQ(builder.MeshBuckets()[0].target, nullptr);

  // With slot limits, 30 group entries do not join a bucket whose total is 30.
  RenderModel full;
  full.meshes.push_back(ClassMesh(full, 0, 0));
  for (uint16_t i = 0; i < 29; ++i) full.meshes[0]->geometry->groupMap.push_back({i, static_cast<uint16_t>(i + 1)});
  RenderModel heavy;
  heavy.meshes.push_back(ClassMesh(heavy, 0, 0));
  // Ids 0 to 28 are in both meshes, so together they name only 30 groups. The heavy mesh is still
  // copied in separately: shared ids are not taken off the total here, as they are when SortMeshes
  // merges.
  for (uint16_t i = 0; i < 30; ++i) heavy.meshes[0]->geometry->groupMap.push_back({i, static_cast<uint16_t>(i + 1)});
  StaticBatchBuilder limited(full, true);
  limited.AddModel(heavy, nullptr, false);
  EXPECT_EQ(full.meshes.size(), 2u);
}

class CountingPlayer : public ModelAnimationPlayer {
 public:
  // Both meshes of the test share one player, so a count of 1 after a tick shows that it is
  // updated once per tick and not once per mesh.
  int updates = 0;
  void Update(int32_t tick, const BoneCentre*, uint64_t, const float*) override {
    ++updates;
    requestedTick = tick;
  }
};

TEST(ModelAnimation, AttachAndUpdate) {
  RenderModel model;
  model.meshes.push_back(ClassMesh(model, 0, 0));
  model.meshes.push_back(ClassMesh(model, 0, 0));
  model.billboards.push_back(NewBillboardRenderable(&model));
  CountingPlayer idle;
  // A player in state 2 is not attached: the meshes get no player, their key bits stay 0 and
  // `ready` is not set.
  idle.state = 2;
  model.SetAnimationPlayer(&idle);
  EXPECT_EQ(model.meshes[0]->player, nullptr);
  EXPECT_EQ(model.meshes[0]->state.stateKey[1] & 3, 0u);
  EXPECT_EQ(idle.ready, 0);
  CountingPlayer player;
  player.state = 0;
  model.SetAnimationPlayer(&player);
  EXPECT_EQ(model.meshes[1]->player, &player);
  EXPECT_EQ(model.meshes[0]->state.stateKey[1] & 3, 1u);
  // The billboard gets no player, yet its key bits are set like those of the meshes.
  EXPECT_EQ(model.billboards[0]->player, nullptr);
  EXPECT_EQ(model.billboards[0]->state.stateKey[1] & 3, 1u);
  EXPECT_EQ(player.ready, 1);
  model.UpdateAnimation(5, 0);
  model.UpdateAnimation(5, 0);
  EXPECT_EQ(player.updates, 1);
  model.UpdateAnimation(6, 0);
  EXPECT_EQ(player.updates, 2);
  model.ClearAnimationPlayer();
  EXPECT_EQ(model.meshes[0]->player, nullptr);

  // Start time and value, end time and value, then the current value. The -1 is overwritten by the
  // next update.
  model.animated = {100, 1.0f, 200, 3.0f, -1.0f};
  model.UpdateAnimation(7, 200);
  EXPECT_EQ(model.animated.current, 3.0f);
  // Halfway from 100 to 200: 1 + (3 - 1) * 50 / 100 = 2. Going back from 200 works because the
  // value is worked out from the time given, not carried on from the last update.
  model.UpdateAnimation(7, 150);
  EXPECT_FLOAT_EQ(model.animated.current, 2.0f);
  // Start and end coincide, so there is no span to divide by; a time before them gives the start
  // value.
  model.animated = {300, 1.0f, 300, 3.0f, -1.0f};
  model.UpdateAnimation(7, 10);
  EXPECT_EQ(model.animated.current, 1.0f);
}

// Billboard quads count towards the bone centres by their centres, beside
// the meshes' vertices; vertices a group names past the geometry's end
// count for nothing.
TEST(ModelAnimation, BoneCentresTakeBillboardCentresToo) {
  RenderModel model;
  MeshHandle mesh = NewMeshRenderable(&model);
  mesh->geometry->positions = {{4, 0, 0, 1, 0}};
  mesh->geometry->groupMap = {{2, 1}};
  // Slot 1 stands for group 2 and names vertices 0 and 7, but the mesh has one vertex, so 7 is
  // skipped. The billboard's 9 below is skipped likewise.
  mesh->geometry->groups = {MeshGroup{1, {0, 7}}};
  mesh->geometry->nextGroupSlot = 2;
  model.meshes.push_back(std::move(mesh));
  BillboardHandle quad = NewBillboardRenderable(&model);
  BillboardMesh& g = *quad->geometry;
  g.vertices.resize(2);
  g.vertices[0].centre[0] = 0.0f;
  g.vertices[0].centre[1] = 8.0f;
  g.vertices[1].centre[2] = -6.0f;
  g.groupMap = {{2, 1}, {4, 2}};
  g.groups = {MeshGroup{1, {0, 9}}, MeshGroup{2, {1}}};
  g.nextGroupSlot = 3;
  model.billboards.push_back(std::move(quad));
  model.ComputeBoneCentres();
  // The list is indexed by group id, so the highest id, 4, makes five entries; group 3, which
  // nothing uses, keeps weight 0.
  ASSERT_EQ(model.boneCentres.size(), 5u);
  // One mesh vertex at (4, 0, 0) and one billboard centre at (0, 8, 0) average to (2, 4, 0) with
  // weight 2.
  EXPECT_EQ(model.boneCentres[2].weight, 2);
  EXPECT_EQ(model.boneCentres[2].x, 2.0f);
  EXPECT_EQ(model.boneCentres[2].y, 4.0f);
  EXPECT_EQ(model.boneCentres[4].weight, 1);
  EXPECT_EQ(model.boneCentres[4].z, -6.0f);
  EXPECT_EQ(model.boneCentres[3].weight, 0);
}

TEST(ModelAnimation, BoneCentres) {
  RenderModel model;
  for (int m = 0; m < 2; ++m) {
    MeshHandle mesh = NewMeshRenderable(&model);
    ModelMesh& g = *mesh->geometry;
    g.positions = {{0, 0, 0, 1, 0}, {2, 4, 6, 1, 0}};
    // The second mesh has the lower id, so the list must be sized by the highest id of all meshes,
    // not by the last one's.
    g.groupMap = {{static_cast<uint16_t>(m == 0 ? 5 : 3), 1}};
    g.groups = {MeshGroup{1, {0, 1}}};
    g.nextGroupSlot = 2;
    model.meshes.push_back(std::move(mesh));
  }
  model.ComputeBoneCentres();
  ASSERT_EQ(model.boneCentres.size(), 6u);
  // The mean of (0, 0, 0) and (2, 4, 6) is (1, 2, 3), the same for groups 5 and 3.
  EXPECT_EQ(model.boneCentres[5].x, 1.0f);
  EXPECT_EQ(model.boneCentres[5].z, 3.0f);
  EXPECT_EQ(model.boneCentres[5].weight, 2);
  EXPECT_EQ(model.boneCentres[3].y, 2.0f);
  EXPECT_EQ(model.boneCentres[0].weight, 0);
  // A model without renderables leaves the centres it already has untouched.
  RenderModel none;
  none.boneCentres.resize(2);
  none.ComputeBoneCentres();
  EXPECT_EQ(none.boneCentres.size(), 2u);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

TEST(ModelCombine, MoveConstructTakesOverGeometryAndRecords) {
  RenderModel from;
  RenderModel to;
  MeshHandle source = ClassMesh(from, 1, 4);
  source->state.meshFlags = 0x180;  // bits 7 and 8
  source->state.slots[2].state = std::make_shared<PassState>();
  source->textureBindings.resize(1);
  source->tagRuns.resize(2);
  source->pose.Reserve(2, 0, 0);
  // This second reference keeps the geometry to compare with once the source has given its own up.
  const std::shared_ptr<ModelMesh> geometry = source->geometry;
  // MoveConstruct builds the renderable in raw, suitably aligned memory. Nothing destroys it on
  // its own, so the test must call the destructor at its end, or the geometry and pass state it
  // holds would never be released.
  alignas(MeshRenderable) unsigned char storage[sizeof(MeshRenderable)];
  auto* moved = reinterpret_cast<MeshRenderable*>(storage);
  MeshRenderable::MoveConstruct(moved, *source, &to);
  EXPECT_EQ(moved->geometry, geometry);
  EXPECT_FALSE(source->geometry);
  EXPECT_EQ(moved->drawRecords.size(), 1u);
  EXPECT_TRUE(source->drawRecords.empty());
  EXPECT_EQ(moved->tagRuns.size(), 2u);
  // The source had one texture binding; bindings are not carried over, unlike the records and tag
  // runs.
  EXPECT_TRUE(moved->textureBindings.empty());
  EXPECT_EQ(moved->state.materialClass, 1);
  // The pass state is shared rather than moved: source and new renderable each hold a reference.
  EXPECT_EQ(moved->state.slots[2].state.use_count(), 2);
  // Flag bits 7 and 8 show up as the low two bits of the draw mode: 0x180 >> 7 = 3.
  EXPECT_EQ(moved->drawMode & 3u, 3u);
  EXPECT_EQ(moved->owner, &to);
  EXPECT_EQ(moved->pose.bones, 2u);
  moved->~MeshRenderable();
}

}  // namespace
}  // namespace hlx
