// Model file decoding: the format's own examples, malformed files refused
// whole, and the test world's models written by tools/defgen/modelgen.py.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/ModelDecodeFuzz.h"
#include "model/RenderModel.h"
#include "tests/model/ModelFileWriter.h"
#include "tests/support/CacheGen.h"

namespace hlx {
namespace {

using test::MeshSpec;
using test::ModelFileWriter;
using test::SimpleMesh;

// Feeds model files to RenderModel::Decode and checks both what comes out and what is refused.
// Files come from three places: small ones described field by field through ModelFileWriter, a set
// written by the project's generator along with a listing of expected counts, and the fuzz
// target's seeds with single bytes changed. Decoding is all or nothing: success sets stage 1 and a
// new serial, while a refused file leaves a new model at stage 0, serial -1 and without meshes.
// This helper returns the verdict instead of asserting it, so that the same path serves good and
// bad files.
bool DecodeInto(RenderModel& model, const ModelFileWriter& writer) {
  ByteBuffer buffer;
  ModelFileWriter::Fill(buffer, writer.Bytes());
  return model.Decode(buffer);
}

TEST(ModelDecode, EmptyFileGivesStageOneAndFreshSerials) {
  ModelFileWriter writer;
  RenderModel model;
  ASSERT_TRUE(DecodeInto(model, writer));
  EXPECT_EQ(model.buildStage, 1);
  EXPECT_TRUE(model.meshes.empty());
  const int32_t first = model.serial;
  EXPECT_GE(first, 0);
  // Decoding into the same model again is allowed and takes a later serial, so a reload can be
  // told from the first load.
  ASSERT_TRUE(DecodeInto(model, writer));
  EXPECT_GT(model.serial, first);
}

TEST(ModelDecode, ShortListsRepeatTheLastOne) {
  ModelFileWriter writer;
  MeshSpec m = SimpleMesh(10);
  // Ten faces make a first list of 30 indices, and this adds a second of 12. Three of the five
  // detail levels are then missing and repeat the 12.
  m.lists.push_back(std::vector<uint16_t>(12, 1));
  writer.meshes.push_back(m);
  RenderModel model;
  ASSERT_TRUE(DecodeInto(model, writer));
  ASSERT_EQ(model.meshes.size(), 1u);
  const ModelMesh& g = *model.meshes[0]->geometry;
  const size_t want[5] = {30, 12, 12, 12, 12};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(g.indexLists[k].size(), want[k]) << k;
  EXPECT_EQ(g.indexListCount, 5u);
  const DrawRecord& r = model.meshes[0]->drawRecords.at(0);
  // A record keeps one index range for each level, all over the same three vertices.
  EXPECT_EQ(r.indexRanges[0].end, 30);
  EXPECT_EQ(r.indexRanges[4].end, 12);
  EXPECT_EQ(r.vertexRange.end, 3);
  EXPECT_EQ(r.lightness, 64);
}

TEST(ModelDecode, TextureSlotsByFirstMeeting) {
  ModelFileWriter writer;
  MeshSpec m;
  // Flag 0x04 adds a texture id for each face.
  m.flags = 0x04;
  m.faces = 4;
  m.textures = {500, 0xFFFF, 500, 17};
  m.lists = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
  // Twelve vertices, none shared between faces, so every corner can carry the slot of its own
  // face.
  for (int16_t v = 0; v < 12; ++v) m.positions.push_back({v, 0, 0});
  writer.meshes.push_back(m);
  RenderModel model;
  ASSERT_TRUE(DecodeInto(model, writer));
  const ModelMesh& g = *model.meshes[0]->geometry;
  // Slot 0 is kept for 0xFFFF, no texture. 500 is met first and takes 1, its second use finds 1
  // again, and 17 takes 2, leaving 3 as the next free slot.
  const uint8_t want[4] = {1, 0, 1, 2};
  for (int f = 0; f < 4; ++f) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(g.positions[3 * f + c].textureSlot, want[f]) << f;
  }
  EXPECT_EQ(g.nextTextureSlot, 3);
  // Without face colours and alphas the defaults fill them.
  EXPECT_EQ(g.faceColours, std::vector<uint16_t>(4, 0xFFFF));
  EXPECT_EQ(g.faceAlphas, std::vector<uint8_t>(4, 0xFF));
}

TEST(ModelDecode, BigEndianTextureCoordinatesAndExtremePositions) {
  ModelFileWriter writer;
  MeshSpec m;
  m.lists = {{}};
  // The ends of the 16-bit range, which must turn into floats without wrapping or losing
  // precision.
  m.positions = {{-32768, 32767, 5}};
  // Given as raw bytes so that the test fixes their order: high byte first.
  m.uvBytes = {{0x12, 0x34}};
  writer.meshes.push_back(m);
  RenderModel model;
  ASSERT_TRUE(DecodeInto(model, writer));
  const ModelMesh& g = *model.meshes[0]->geometry;
  EXPECT_EQ(g.attributes[0].u, 0x1234);
  EXPECT_EQ(g.positions[0].x, -32768.0f);
  EXPECT_EQ(g.positions[0].y, 32767.0f);
  EXPECT_EQ(g.attributes[0].normal[1], 127);
  EXPECT_TRUE(g.groups.empty());
}

TEST(ModelDecode, GroupsAndNoDrawMesh) {
  ModelFileWriter writer;
  // Flag 0x08 adds a group id for each vertex, and 0x10 makes a mesh that is not drawn. It gets no
  // draw records but still keeps its geometry and groups.
  MeshSpec m = SimpleMesh(1, 0x08 | 0x10);
  m.groups = {7, 0xFFFF, 7};
  writer.meshes.push_back(m);
  RenderModel model;
  ASSERT_TRUE(DecodeInto(model, writer));
  const MeshRenderable& mesh = *model.meshes[0];
  EXPECT_TRUE(mesh.drawRecords.empty());
  EXPECT_TRUE(mesh.state.meshFlags & 0x400);
  const ModelMesh& g = *mesh.geometry;
  // Slot 0 stands for no group, so id 7 takes slot 1 and the next free slot is 2. Vertices 0 and 2
  // carry it, while 0xFFFF leaves vertex 1 out.
  EXPECT_EQ(g.nextGroupSlot, 2);
  ASSERT_EQ(g.groups.size(), 2u);
  EXPECT_EQ(g.groups[0].slot, 0);
  EXPECT_EQ(g.groups[1].vertices, (std::vector<uint16_t>{0, 2}));
}

TEST(ModelDecode, BillboardsAndAnchors) {
  ModelFileWriter writer;
  test::BillboardSpec empty;
  test::BillboardSpec b;
  b.drawByte = 3;
  b.material = 5;
  test::QuadSpec q;
  q.centre[1] = 100;
  q.a = 2;
  q.b = 3;
  // Texture slots are matched by the low byte of the id, here 5, but third ids are matched whole.
  q.texture = 0x0105;
  q.third = 0x0101;
  q.value = -3;
  b.quads.push_back(q);
  q.texture = 0x0205;  // same low byte: same slot
  q.third = 0x0001;    // a different whole id: a new slot
  b.quads.push_back(q);
  q.texture = 0xFFFF;
  b.quads.push_back(q);
  writer.billboards = {empty, b};
  test::AnchorSpec point;
  point.id = 4;
  point.points[0][0] = 1;
  point.points[0][1] = 2;
  point.points[0][2] = 3;
  point.values[0] = -5;
  writer.points.push_back(point);
  test::AnchorSpec triple;
  triple.id = 9;
  triple.points[2][2] = 7;
  writer.triples.push_back(triple);
  RenderModel model;
  ASSERT_TRUE(DecodeInto(model, writer));
  ASSERT_EQ(model.billboards.size(), 2u);
  ASSERT_EQ(model.billboards[0]->drawRecords.size(), 1u);
  // A billboard without quads still gets its record, with an empty range, so records and
  // billboards stay in step.
  EXPECT_EQ(model.billboards[0]->drawRecords[0].indexRanges[0].end, 0);
  const BillboardMesh& g = *model.billboards[1]->geometry;
  ASSERT_EQ(g.vertices.size(), 12u);
  // Four vertices a quad, so 0, 4 and 8 are the first corners of the three quads.
  EXPECT_EQ(g.vertices[0].textureSlot, 1);
  EXPECT_EQ(g.vertices[4].textureSlot, 1);
  EXPECT_EQ(g.vertices[8].textureSlot, 0);
  // The slot is stored doubled: the first third id has slot 1 and reads 2, the next has slot 2 and
  // reads 4.
  EXPECT_EQ(g.vertices[0].thirdSlot2, 2);
  EXPECT_EQ(g.vertices[4].thirdSlot2, 4);
  EXPECT_EQ(g.vertices[0].value, -3.0f);
  // Corners are offsets from the centre, from -a to a and from -b to b: vertex 0 lies at -2 on the
  // first axis and vertex 2 at +3 on the second.
  EXPECT_EQ(g.vertices[0].offset[0], -2.0f);
  EXPECT_EQ(g.vertices[2].offset[1], 3.0f);
  EXPECT_EQ(g.vertices[0].v, 1);
  const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
  // The second quad's indices begin at 6 and are moved up by the four vertices before it.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(g.indices[6 + k], indices[k] + 4);
  const DrawRecord& r = model.billboards[1]->drawRecords[0];
  // The file's 5 is the index plus one.
  EXPECT_EQ(r.materialIndex, 4);
  EXPECT_EQ(r.secondMaterialIndex, -1);
  // Three quads of six indices and four vertices each.
  EXPECT_EQ(r.indexRanges[0].end, 18);
  EXPECT_EQ(r.vertexRange.end, 12);
  ASSERT_EQ(model.pointAnchors.size(), 1u);
  const ModelAnchor& a = *model.pointAnchors[0];
  EXPECT_EQ(a.kind, 0);
  // A point anchor fills all three of its points with the same position and value, so it can be
  // read like a triple. Its kind of 0 tells the two apart.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a.points[i].z, 3.0f);
    EXPECT_EQ(a.points[i].value, -5);
  }
  EXPECT_EQ(model.tripleAnchors[0]->points[2].z, 7.0f);
  EXPECT_EQ(model.tripleAnchors[0]->kind, 1);
}

// Files a decoder must refuse whole: the model keeps no meshes and stays unloaded.
TEST(ModelDecode, MalformedFilesAreRefusedWhole) {
  struct Case {
    const char* name;
    ModelFileWriter writer;
  };
  std::vector<Case> cases;
  {
    ModelFileWriter w;
    MeshSpec bad = SimpleMesh(2);
    bad.forcedCount = 5;  // not a multiple of 3; the rest of the mesh must not be read as the next record
    bad.lists[0].resize(5);
    w.meshes = {bad, SimpleMesh(1)};
    cases.push_back({"index count", w});
  }
  {
    ModelFileWriter w;
    MeshSpec m = SimpleMesh(1);
    // Valid indices for three vertices are 0 to 2, so 3 is the first bad one.
    m.lists[0][2] = 3;  // past the three vertices
    w.meshes = {m};
    cases.push_back({"index past vertices", w});
  }
  {
    ModelFileWriter w;
    MeshSpec m;
    m.flags = 0x08;
    m.lists = {{}};
    // Slot 0 is reserved, which leaves 1 to 255 of a byte: 255 distinct ids fit, and the 256th
    // would need slot 256.
    for (int v = 0; v < 256; ++v) {
      m.positions.push_back({0, 0, 0});
      m.groups.push_back(static_cast<uint16_t>(v));  // 256 distinct ids: no slot for the last
    }
    w.meshes = {m};
    cases.push_back({"256 group ids", w});
  }
  {
    ModelFileWriter w;
    MeshSpec m = SimpleMesh(1);
    m.lists.clear();  // L = 0
    w.meshes = {m};
    cases.push_back({"no index list", w});
  }
  {
    ModelFileWriter w;
    MeshSpec m = SimpleMesh(2, 0x04);
    m.textures = {1, 2};
    // Two faces need six indices. With three left, the second face's texture id has no vertices to
    // be written to.
    m.lists[0].resize(3);  // list 0 does not cover the second face
    w.meshes = {m};
    cases.push_back({"texture faces beyond list", w});
  }
  // A new model for each case, so stage 0 and serial -1 mean that the decoder changed nothing.
  for (Case& c : cases) {
    RenderModel model;
    EXPECT_FALSE(DecodeInto(model, c.writer)) << c.name;
    EXPECT_TRUE(model.meshes.empty()) << c.name;
    EXPECT_EQ(model.buildStage, 0) << c.name;
    EXPECT_EQ(model.serial, -1) << c.name;
  }
  // 255 distinct ids still fit.
  ModelFileWriter w;
  MeshSpec m;
  m.flags = 0x08;
  m.lists = {{}};
  for (int v = 0; v < 255; ++v) {
    m.positions.push_back({0, 0, 0});
    m.groups.push_back(static_cast<uint16_t>(v));
  }
  w.meshes = {m};
  RenderModel model;
  EXPECT_TRUE(DecodeInto(model, w));
}

TEST(ModelDecode, EveryTruncationIsRefused) {
  ModelFileWriter writer;
  // With the billboard, triple and point below, the file has records of every kind the writer
  // takes, so the cuts fall inside each of them.
  writer.meshes = {SimpleMesh(2, 0x03)};
  test::BillboardSpec b;
  b.quads.resize(2);
  writer.billboards = {b};
  writer.triples.resize(1);
  writer.points.resize(1);
  const std::vector<uint8_t> bytes = writer.Bytes();
  // Starts with an empty file and stops one byte short of the whole one.
  for (size_t n = 0; n < bytes.size(); ++n) {
    ByteBuffer buffer;
    ModelFileWriter::Fill(buffer, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
    RenderModel model;
    EXPECT_FALSE(model.Decode(buffer)) << n;
  }
  ByteBuffer buffer;
  ModelFileWriter::Fill(buffer, bytes);
  RenderModel model;
  EXPECT_TRUE(model.Decode(buffer));
  // The position ends exactly at the size, so the decoder reads up to the last byte and no
  // further.
  EXPECT_EQ(buffer.Position(), bytes.size());
}

// Stream buffer iterators take the bytes as they are, whitespace included. A file that cannot be
// opened gives an empty vector.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The test world's models, written by the project's generator from the format.
TEST(ModelDecode, TestWorldModelsMatchTheGenerator) {
  // A folder of this run's own: another run of the generator (a second
  // checkout's tests) may write other models into a shared one.
  const test::ScratchFolder scratch;
  const std::filesystem::path dir = scratch.Path();
  // The interpreter and the source folder come from the build as string macros, so the test does
  // not depend on the working directory.
  const std::string command = std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR + "/tools/defgen/modelgen.py models --out " + dir.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream listing(dir / "models.json");
  std::string json((std::istreambuf_iterator<char>(listing)), {});
  ASSERT_FALSE(json.empty());
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // Skips models.json as well, whose name has an s where the underscore should be.
    if (name.rfind("model_", 0) != 0) continue;
    const std::string id = name.substr(6, name.find('.') - 6);
    // The listing's entry for this id (a small hand search: the test keeps no JSON library).
    const size_t at = json.find("\"" + id + "\": {");
    ASSERT_NE(at, std::string::npos) << id;
    // An entry ends at a closing brace indented by one space. Deeper braces do not match, so the
    // item holds this model and no other.
    const size_t next = json.find("\n }", at);
    const std::string item = json.substr(at, next - at);
    ByteBuffer buffer;
    ModelFileWriter::Fill(buffer, ReadFile(entry.path()));
    RenderModel model;
    const bool decoded = model.Decode(buffer);
    if (item.find("\"malformed\": true") != std::string::npos) {
      EXPECT_FALSE(decoded) << id;
      ++checked;
      continue;
    }
    ASSERT_TRUE(decoded) << id;
    // The position moves on from mesh to mesh, so each search finds the counts of the current
    // mesh. This relies on the listing giving faces, lists and vertices in that order.
    size_t pos = 0;
    for (const MeshHandle& mesh : model.meshes) {
      pos = item.find("\"faces\": ", pos);
      ASSERT_NE(pos, std::string::npos);
      // 9 is the length of the key with its quotes, colon and space, which puts stoul at the first
      // digit. The 10 and 12 below work the same way.
      EXPECT_EQ(std::stoul(item.substr(pos + 9)), mesh->geometry->faceColours.size()) << id;
      pos = item.find("\"lists\": [", pos);
      size_t p = pos + 10;
      for (int k = 0; k < 5; ++k) {
        while (item[p] == ' ' || item[p] == '\n' || item[p] == ',') ++p;
        // stoul stops at the first character that is no digit, and the loops around it step over
        // separators and then over the number just read.
        EXPECT_EQ(std::stoul(item.substr(p)), mesh->geometry->indexLists[k].size()) << id << " list " << k;
        while (isdigit(static_cast<unsigned char>(item[p]))) ++p;
      }
      pos = item.find("\"vertices\": ", pos);
      EXPECT_EQ(std::stoul(item.substr(pos + 12)), mesh->geometry->positions.size()) << id;
    }
    ++checked;
  }
  // Guards against a run that passes because the folder held nothing to compare.
  EXPECT_GE(checked, 7);
}

TEST(ModelDecode, PoolsFallBackToTheHeap) {
  // Hold every pool slot, then one more mesh still arrives, from the heap.
  std::vector<MeshHandle> held;
  held.reserve(kMeshRenderablePoolSlots + 1);
  for (int32_t i = 0; i < kMeshRenderablePoolSlots + 1; ++i) held.push_back(NewMeshRenderable(nullptr));
  // The handle's deleter remembers where the object came from, so that it goes back to the right
  // place.
  EXPECT_EQ(held.back().get_deleter().fromHeap, 1);
  EXPECT_EQ(held.front().get_deleter().fromHeap, 0);
  const int32_t inUse = MeshRenderablePool::Get().inUse();
  held.pop_back();  // a heap object leaves the pool's slots alone
  EXPECT_EQ(MeshRenderablePool::Get().inUse(), inUse);
  held.clear();
  // Counts the whole process's pool, so it also shows that no other mesh is still held.
  EXPECT_EQ(MeshRenderablePool::Get().inUse(), 0);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// Every byte of every seed file of the fuzz target changed in turn: each
// mutant is refused whole or decoded and built without reading out of bounds.
TEST(ModelDecode, MutatedSeedsNeverReadOutOfBounds) {
  const std::filesystem::path seeds = std::filesystem::path(HLX_SOURCE_DIR) / "fuzz/seeds/model_decode_fuzz";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
    std::vector<uint8_t> bytes = ReadFile(entry.path());
    // The unchanged seed goes first, so a failure further down is down to the mutation. True is
    // expected for refused input as well as for decoded input.
    ASSERT_TRUE(fuzz::DecodeAndBuildModel(bytes.data(), bytes.size())) << entry.path();
    for (size_t i = 0; i < bytes.size(); ++i) {
      const uint8_t original = bytes[i];
      // The two extremes, a step of one and a flipped top bit, aimed at counts, offsets and signs.
      // Adding one to 0xFF wraps to 0.
      for (uint8_t value : {uint8_t{0}, uint8_t{0xFF}, static_cast<uint8_t>(original + 1), static_cast<uint8_t>(original ^ 0x80)}) {
        bytes[i] = value;
        ASSERT_TRUE(fuzz::DecodeAndBuildModel(bytes.data(), bytes.size())) << entry.path() << " byte " << i;
      }
      // Puts the byte back, so that each mutant differs from the seed in one place.
      bytes[i] = original;
    }
    ++files;
  }
  // An empty seed folder would otherwise pass without testing anything.
  EXPECT_GE(files, 7);
}

}  // namespace
}  // namespace hlx
