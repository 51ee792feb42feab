// The location merge job: grouping limits (300 members, 16-bit index sums,
// one material, equal keys), instances, pick ids, left-out members and the
// missing model that fails the layer.
#include <gtest/gtest.h>

#include <cmath>

#include "core/buffer/ByteBuffer.h"
#include "model/ContourGrid.h"
#include "tests/model/ModelFileWriter.h"
#include "world/mapsquare/LocationMerge.h"

namespace hlx {
namespace {

std::shared_ptr<RenderModel> Model(uint16_t faces) {
  test::ModelFileWriter writer;
  writer.meshes = {test::SimpleMesh(faces)};
  ByteBuffer buffer = writer.Buffer();
  auto model = std::make_shared<RenderModel>();
  EXPECT_TRUE(model->Decode(buffer));
  return model;
}

// One face with a point anchor 100 units along x.
std::shared_ptr<RenderModel> AnchoredModel() {
  test::ModelFileWriter writer;
  writer.meshes = {test::SimpleMesh(1)};
  test::AnchorSpec point;
  point.points[0][0] = 100.0f;
  writer.points.push_back(point);
  ByteBuffer buffer = writer.Buffer();
  auto model = std::make_shared<RenderModel>();
  if (!model->Decode(buffer)) return nullptr;
  return model;
}

LocationMergePlacement Placement(int32_t id, uint8_t x = 0, uint8_t z = 0) {
  LocationMergePlacement p;
  p.locationId = id;
  p.tileX = x;
  p.tileZ = z;
  p.localX = static_cast<int16_t>(x * 512 + 256);
  p.localZ = static_cast<int16_t>(z * 512 + 256);
  return p;
}

void AddModel(LocationMergeInput& in, int32_t id, std::shared_ptr<RenderModel> model, int32_t material = -1,
              bool separate = false) {
  LocationModelEntry e;
  e.key = LocationModelKey(id, 0, 0, 10);
  e.model = std::move(model);
  e.modelKey = static_cast<int32_t>(e.key);
  e.hasMaterialId = material != -1;
  e.materialId = material;
  e.keepSeparate = separate;
  in.models[e.key] = e;
}

LocationMergeResult* RunJob(LocationMergeJob& job, SharedRef<LocationMergeInput> in, bool expectDone = true) {
  job.input = SharedRef<AssetObject>(in);
  const AssetStatus& status = job.Run(nullptr);
  EXPECT_EQ(IsDone(status), expectDone);
  return static_cast<LocationMergeResult*>(job.result.get());
}

TEST(LocationMerge, EmptyLayer) {
  LocationMergeJob job;
  LocationMergeResult* r = RunJob(job, MakeShared<LocationMergeInput>());
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->groups.empty());
  EXPECT_TRUE(r->batches.empty());
  EXPECT_TRUE(r->instances.empty());
}

TEST(LocationMerge, GroupLimits) {
  // 301 small members: the 301st starts a second group.
  auto in = MakeShared<LocationMergeInput>();
  AddModel(*in, 1, Model(1));
  for (int32_t i = 0; i < 301; ++i) in->placements.push_back(Placement(1, static_cast<uint8_t>(i % 64), static_cast<uint8_t>(i / 64)));
  LocationMergeJob job;
  LocationMergeResult* r = RunJob(job, in);
  ASSERT_EQ(r->groups.size(), 2u);
  EXPECT_EQ(r->groups[0].placements.size(), 300u);
  EXPECT_EQ(r->groups[1].placements.size(), 1u);
  ASSERT_EQ(r->batches.size(), 2u);
  EXPECT_EQ(r->batches[0].parts.size(), 300u);
  for (const auto& part : r->batches[0].parts) EXPECT_NE(part.pickId & 0x800000, 0);

  // Index sums stay below 65536: 2 x 32766 share a group, 2 x 32769 do not.
  for (const auto& [faces, groups] : {std::pair<uint16_t, size_t>{10922, 1}, {10923, 2}}) {
    auto big = MakeShared<LocationMergeInput>();
    AddModel(*big, 2, Model(faces));
    big->placements = {Placement(2), Placement(2, 1)};
    LocationMergeJob bigJob;
    EXPECT_EQ(RunJob(bigJob, big)->groups.size(), groups) << faces;
  }
}

TEST(LocationMerge, MaterialsKeysAndInstances) {
  auto in = MakeShared<LocationMergeInput>();
  AddModel(*in, 1, Model(1));          // no material
  AddModel(*in, 2, Model(1), 7);       // material 7
  AddModel(*in, 3, Model(1), 8);       // material 8
  AddModel(*in, 4, Model(1), -1, true);  // keep separate
  in->placements = {Placement(1), Placement(2, 1), Placement(3, 2), Placement(1, 3), Placement(4, 4)};
  LocationMergePlacement individual = Placement(1, 5);
  individual.individual = 1;
  in->placements.push_back(individual);
  LocationMergePlacement otherKey = Placement(1, 6);
  otherKey.firstGroupKey = 1;
  in->placements.push_back(otherKey);
  LocationMergeJob job;
  LocationMergeResult* r = RunJob(job, in);
  // Group 0: the plain one takes material 7 from its second member; 8 needs its own group.
  ASSERT_EQ(r->groups.size(), 3u);
  EXPECT_EQ(r->groups[0].materialId, 7);
  EXPECT_EQ(r->groups[0].placements.size(), 3u);
  EXPECT_EQ(r->groups[1].materialId, 8);
  EXPECT_EQ(r->groups[2].firstGroupKey, 1);
  ASSERT_EQ(r->instances.size(), 2u);
  for (const auto& instance : r->instances) {
    ASSERT_TRUE(instance.model);
    EXPECT_EQ(instance.model->drawTag & 0x800000, 0);
  }
  EXPECT_EQ(r->instances[0].locationId, 4);
  EXPECT_EQ(r->instances[1].locationId, 1);
  // The merged model sits at the members' places.
  const MergedLocationBatch& batch = r->batches[0];
  ASSERT_EQ(batch.parts.size(), 3u);
  EXPECT_FLOAT_EQ(batch.parts[1].position[0], 512.0f + 256.0f);
  // Meshes of equal state share one mesh of the merged model.
  ASSERT_EQ(batch.model->meshes.size(), 1u);
  EXPECT_EQ(batch.model->meshes[0]->geometry->indexLists[0].size(), 9u);
  // The loaded models are left as they were.
  EXPECT_EQ(in->models[LocationModelKey(1, 0, 0, 10)].model->drawTag, -1);
}

// A placement's orientation turns the whole copy, its anchors with its
// meshes: the anchor stays where the geometry went, and the part's bounds
// (which take in the anchors) follow it.
TEST(LocationMerge, OrientationTurnsAnchorsWithTheMeshes) {
  const std::shared_ptr<RenderModel> model = AnchoredModel();
  ASSERT_TRUE(model);
  auto in = MakeShared<LocationMergeInput>();
  AddModel(*in, 1, model);
  LocationMergePlacement p = Placement(1);
  const float s = std::sqrt(0.5f);
  p.orientation[1] = s;
  p.orientation[3] = s;  // a quarter turn about y: +x goes to -z
  in->placements = {p};
  LocationMergeJob job;
  LocationMergeResult* r = RunJob(job, in);
  ASSERT_EQ(r->batches.size(), 1u);
  const MergedLocationBatch& batch = r->batches[0];
  ASSERT_EQ(batch.model->pointAnchors.size(), 1u);
  const AnchorPoint& a = batch.model->pointAnchors[0]->points[0];
  EXPECT_NEAR(a.x, 256.0f, 1e-3);
  EXPECT_NEAR(a.z, 256.0f - 100.0f, 1e-3);
  EXPECT_LE(batch.parts[0].bounds.min.z, 156.0f + 1e-3f);
  // The loaded model keeps its anchor where it was.
  EXPECT_FLOAT_EQ(model->pointAnchors[0]->points[0].x, 100.0f);
}

// Ground mode 3 leans a location to the slope under its footprint: a
// merged copy's vertices (its anchors with them) are turned by the lean, a
// location kept as its own model carries it as its base matrix. A flat
// placement of the same model stays level.
TEST(LocationMerge, GroundModeThreeLeansToTheSlope) {
  const std::shared_ptr<RenderModel> model = AnchoredModel();
  ASSERT_TRUE(model);
  // Rising along x: 512 units over each 512.
  auto slope = std::make_shared<ContourGrid>(
      ContourGrid{{{0, 0, 0}, {512, 512, 512}, {1024, 1024, 1024}}});
  auto place = [&](uint8_t mode, int32_t id) {
    LocationMergePlacement p = Placement(id);
    p.groundMode = mode;
    p.groundParameter = 0x20 | (0x20 << 8);  // a 512 x 512 footprint, no angle limits
    p.heightMap = slope;
    return p;
  };
  auto in = MakeShared<LocationMergeInput>();
  AddModel(*in, 1, model);
  AddModel(*in, 2, model, -1, true);
  in->placements = {place(3, 1)};
  LocationMergeJob job;
  LocationMergeResult* r = RunJob(job, in);
  ASSERT_EQ(r->batches.size(), 1u);
  ASSERT_EQ(r->batches[0].model->pointAnchors.size(), 1u);
  const float leanedY = r->batches[0].model->pointAnchors[0]->points[0].y;

  auto level = MakeShared<LocationMergeInput>();
  AddModel(*level, 1, model);
  LocationMergePlacement flat = place(3, 1);
  flat.noGroundAdaptation = 1;
  level->placements = {flat};
  LocationMergeJob levelJob;
  LocationMergeResult* f = RunJob(levelJob, level);
  ASSERT_EQ(f->batches.size(), 1u);
  const float levelY = f->batches[0].model->pointAnchors[0]->points[0].y;
  // The anchor 100 units up the slope is lifted by the lean and the
  // footprint's mean height.
  EXPECT_GT(leanedY - levelY, 100.0f) << leanedY << " " << levelY;

  auto own = MakeShared<LocationMergeInput>();
  AddModel(*own, 2, model, -1, true);
  own->placements = {place(3, 2)};
  LocationMergeJob ownJob;
  LocationMergeResult* o = RunJob(ownJob, own);
  ASSERT_EQ(o->instances.size(), 1u);
  const Matrix& base = o->instances[0].model->matrices[2];
  EXPECT_LT(base.At(0, 0), 0.99f);   // turned about z
  EXPECT_GT(base.At(3, 1), 100.0f);  // and lifted to the ground
  // The model matrix is the base times the placement.
  Matrix expected;
  Matrix::Multiply(expected, base, o->instances[0].model->matrices[1]);
  for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(o->instances[0].model->matrices[0].m[k], expected.m[k]);
}

// The merged model holds as few meshes as the limits allow: members join
// the first mesh of equal state while its indices stay 16-bit, and the
// merged draw records cover every member's triangles.
TEST(LocationMerge, MembersJoinMeshesWithinTheIndexLimit) {
  struct Case {
    uint16_t faces;
    int32_t members;
    size_t meshes;
  };
  for (const Case& c : {Case{1, 1, 1}, Case{1, 5, 1}, Case{10000, 2, 1}}) {
    auto in = MakeShared<LocationMergeInput>();
    AddModel(*in, 1, Model(c.faces));
    for (int32_t i = 0; i < c.members; ++i) in->placements.push_back(Placement(1, static_cast<uint8_t>(i)));
    LocationMergeJob job;
    LocationMergeResult* r = RunJob(job, in);
    ASSERT_EQ(r->batches.size(), 1u) << c.faces << " x " << c.members;
    const RenderModel& merged = *r->batches[0].model;
    ASSERT_EQ(merged.meshes.size(), c.meshes) << c.faces << " x " << c.members;
    size_t indices = 0;
    for (const MeshHandle& mesh : merged.meshes) {
      indices += mesh->geometry->indexLists[0].size();
      EXPECT_LE(mesh->geometry->indexLists[0].size(), 65535u);
      int32_t drawn = 0;
      for (const auto& record : mesh->drawRecords) drawn += record.indexRanges[0].end - record.indexRanges[0].first;
      EXPECT_EQ(static_cast<size_t>(drawn), mesh->geometry->indexLists[0].size());
    }
    EXPECT_EQ(indices, size_t{3} * c.faces * static_cast<size_t>(c.members));
    // Every member's place is in the merged bounds.
    EXPECT_GE(merged.bounds.max.x, static_cast<float>((c.members - 1) * 512 + 256));
  }
}

TEST(LocationMerge, LeftOutMembersAndMissingModels) {
  auto in = MakeShared<LocationMergeInput>();
  AddModel(*in, 1, Model(1));
  LocationMergePlacement marked = Placement(1);
  marked.markFlag = 1;  // marked, with no attachment: not merged
  in->placements = {marked};
  LocationMergeJob job;
  LocationMergeResult* r = RunJob(job, in);
  EXPECT_EQ(r->groups.size(), 1u);
  EXPECT_TRUE(r->batches.empty());

  auto missing = MakeShared<LocationMergeInput>();
  AddModel(*missing, 1, Model(1));
  missing->placements = {Placement(1), Placement(9)};
  LocationMergeJob failing;
  EXPECT_EQ(RunJob(failing, missing, false), nullptr);
}

void SetNormal(ModelMesh& g, size_t i, int8_t x, int8_t y, int8_t z) {
  g.attributes[i].normal[0] = x;
  g.attributes[i].normal[1] = y;
  g.attributes[i].normal[2] = z;
}

TEST(LocationMerge, WeldingAveragesSharedPositions) {
  RenderModel merged;
  merged.Append(*Model(1));
  merged.Append(*Model(1));
  ASSERT_EQ(merged.meshes.size(), 2u);
  ModelMesh& a = *merged.meshes[0]->geometry;
  ModelMesh& b = *merged.meshes[1]->geometry;
  ASSERT_EQ(a.attributes.size(), 3u);
  ASSERT_EQ(a.positions.size(), 3u);
  SetNormal(a, 0, 127, 0, 0);
  SetNormal(a, 1, 0, 127, 0);
  SetNormal(a, 2, 0, 0, 127);
  for (size_t i = 0; i < 3; ++i) SetNormal(b, i, 0, 127, 0);  // a flat triangle
  b.positions[2].x = 50.0f;  // a's third vertex is then alone at its place
  WeldNormals(merged);
  EXPECT_EQ(a.attributes[0].normal[0], 89);  // (1, 1, 0) / sqrt 2, times 127
  EXPECT_EQ(a.attributes[0].normal[1], 89);
  EXPECT_EQ(a.attributes[0].normal[2], 0);
  EXPECT_EQ(a.attributes[1].normal[1], 127);  // (0, 1, 0) twice
  EXPECT_EQ(a.attributes[2].normal[2], 127);  // alone: kept
  EXPECT_EQ(b.attributes[0].normal[1], 127);  // flat: kept
  EXPECT_EQ(b.attributes[0].normal[0], 0);
  // Normals that cancel are not written.
  SetNormal(a, 0, 127, 0, 0);
  SetNormal(b, 0, -127, 0, 0);
  SetNormal(b, 1, 0, 0, 127);  // b no longer flat
  WeldNormals(merged);
  EXPECT_EQ(a.attributes[0].normal[0], 127);
  EXPECT_EQ(b.attributes[0].normal[0], -127);
}

}  // namespace
}  // namespace hlx
