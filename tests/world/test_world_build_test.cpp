// The test world's map squares (written by tools/defgen/mapgen.py) decoded,
// built into meshes on the asset workers and uploaded on Mesa, with the
// buffers and the drawn pixels read back.
#include <gtest/gtest.h>
#include <json/json.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "assets/pool/AssetWorkerPool.h"
#include "tests/render/GlTestSupport.h"
#include "world/mapsquare/LocationFile.h"
#include "world/mapsquare/TerrainBuildRequest.h"
#include "world/mapsquare/TerrainMeshUpload.h"
#include "tests/support/GeneratedSquares.h"

namespace hlx {
namespace {

const test::GeneratedSquares& BuiltTestWorld() {
  const test::GeneratedSquares& world = test::TestWorldSquares();
  EXPECT_TRUE(world.written) << "the generator writes the test world's squares";
  return world;
}

// The name joins the kind and the square's coordinates, so kind "terrain" at x 3, y 7 reads
// terrain_3_7.dat.
std::vector<uint8_t> ReadFile(const std::string& kind, const Json::Value& square) {
  const std::string name = kind + "_" + std::to_string(square["x"].asInt()) + "_" + std::to_string(square["y"].asInt()) + ".dat";
  return BuiltTestWorld().File(name);
}

// Takes the definitions from the generator's JSON and the terrain and volumes from its binary
// files. Terrain goes in still encoded, while the volumes are decoded here. Each call makes a new
// input and a new volume list, so repeated builds of a square don't share them.
SharedRef<SceneBuildInput> InputFor(const Json::Value& square) {
  const Json::Value& json = BuiltTestWorld().json;
  auto in = MakeShared<SceneBuildInput>();
  in->squareX = square["x"].asInt();
  in->squareY = square["y"].asInt();
  in->terrainFiles.push_back(ReadFile("terrain", square));
  for (const auto& u : json["underlays"]) {
    TerrainUnderlay d;
    d.id = u["id"].asInt();
    d.textureId = u["texture"].asInt();
    d.textureScale = u["scale"].asFloat();
    in->underlayDefinitions.push_back(d);
  }
  for (const auto& o : json["overlays"]) {
    TerrainOverlay d;
    d.id = o["id"].asInt();
    d.colour = o["colour"].asUInt();
    d.textureId = o["texture"].asInt();
    d.textureScale = o["scale"].asFloat();
    d.overlayValue = o["value"].asInt();
    in->overlayDefinitions.push_back(d);
  }
  const std::vector<uint8_t> volumes = ReadFile("volumes", square);
  auto list = MakeShared<std::vector<MapVolume>>();
  std::vector<uint16_t> ids;
  const float reference[3] = {0.0f, 0.0f, 1.0f};
  EXPECT_TRUE(DecodeMapVolumeFile(volumes.data(), volumes.size(), *list, ids, reference));
  in->volumes = list;
  return in;
}

// Pumps the pool from the calling thread until done() holds. The limit counts rounds, not time, so
// a build that doesn't finish ends in false and a failed expectation instead of an endless wait.
// The yield gives the workers a chance at the processor.
template <typename Done>
bool UpdateUntil(AssetWorkerPool& pool, Done done) {
  for (int64_t i = 0; i < 20000000; ++i) {
    pool.Update();
    if (done()) return true;
    std::this_thread::yield();
  }
  return false;
}

// Every square built on four workers; the results of each square checked
// against what the generator says.
std::vector<SharedRef<TerrainBuildRequest>> BuildAll() {
  const Json::Value& squares = BuiltTestWorld().json["squares"];
  AssetWorkerPool pool(nullptr, nullptr, 4);
  std::vector<SharedRef<TerrainBuildRequest>> requests;
  // Queues each square three times, so equal builds can overlap on the workers. With 2 squares the
  // order is 0, 1, 0, 1, 0, 1, and a request's square is its index modulo 2.
  for (int copy = 0; copy < 3; ++copy) {
    for (const auto& square : squares) {
      requests.push_back(MakeTerrainBuildRequest(5, InputFor(square)));
      // Set before Submit, as a worker may take up the request from then on. Level 0 alone gets an
      // attachment, so a test can tell that it reaches that mesh and that level 1 stays without
      // one.
      requests.back()->levelAttachments[0] = MakeShared<AssetObject>();
    }
  }
  for (auto& r : requests) pool.Submit(r);
  EXPECT_TRUE(UpdateUntil(pool, [&] {
    for (auto& r : requests) {
      if (r->State() != kAssetStateFinished) return false;
    }
    return true;
  }));
  // The pool is local and is stopped before it goes out of scope; the callers read the results
  // from the shared requests afterwards.
  pool.Stop();
  return requests;
}

TEST(TestWorldSquares, FilesDecodeAsTheGeneratorWrote) {
  for (const auto& square : BuiltTestWorld().json["squares"]) {
    const std::vector<uint8_t> terrain = ReadFile("terrain", square);
    TerrainSquare decoded;
    ASSERT_TRUE(DecodeTerrainFile(terrain.data(), terrain.size(), decoded));
    for (int32_t level = 0; level < 4; ++level) {
      // A level must be empty exactly when the JSON doesn't name it: with levels [0, 1], named
      // stays false for 2 and 3, and both have to be empty.
      bool named = false;
      for (const auto& l : square["levels"]) named |= l.asInt() == level;
      EXPECT_EQ(decoded.levels[level].empty(), !named);
    }
    for (const auto& t : square["tiles"]) {
      const TerrainTile& tile = decoded.levels[0][t["x"].asInt()][t["z"].asInt()];
      EXPECT_EQ(tile.height, t["height"].asInt());
      EXPECT_EQ(tile.hasWater != 0, t["water"].asBool());
      EXPECT_EQ(tile.overlayId, t["overlay"].asInt());
    }
    const std::vector<uint8_t> locations = ReadFile("locations", square);
    LocationPlacementList list;
    WallTileTable walls;
    DecorationList decorations;
    ASSERT_TRUE(DecodeLocationFile(locations.data(), locations.size(), 0, list, walls, decorations));
    const Json::Value& want = square["placements"];
    // Ends the test before the loop could index past a shorter list. Placements are compared
    // position by position, so the decoder has to keep the generator's order; walls and
    // decorations are passed in but not compared.
    ASSERT_EQ(list.size(), want.size());
    for (Json::ArrayIndex i = 0; i < want.size(); ++i) {
      EXPECT_EQ(list[i]->id, want[i]["id"].asInt());
      EXPECT_EQ(list[i]->level, want[i]["level"].asInt());
      EXPECT_EQ(list[i]->x, want[i]["x"].asInt());
      EXPECT_EQ(list[i]->y, want[i]["y"].asInt());
      EXPECT_EQ(list[i]->type, want[i]["type"].asInt());
      EXPECT_EQ(list[i]->rotation, want[i]["rotation"].asInt());
    }
    const auto input = InputFor(square);
    ASSERT_EQ(input->volumes->size(), square["volumes"].size());
    EXPECT_FLOAT_EQ((*input->volumes)[0].positionX, square["volumes"][0]["position_x"].asFloat());
    EXPECT_FLOAT_EQ((*input->volumes)[0].directionX, square["volumes"][0]["direction_x"].asFloat());
  }
}

TEST(TestWorldSquares, BuiltOnTheAssetWorkers) {
  const Json::Value& squares = BuiltTestWorld().json["squares"];
  const auto requests = BuildAll();
  for (size_t i = 0; i < requests.size(); ++i) {
    // Follows the order BuildAll queued in: with 2 squares, request 5 is the third copy of square
    // 1.
    const Json::Value& square = squares[static_cast<Json::ArrayIndex>(i % squares.size())];
    const auto& r = requests[i];
    ASSERT_EQ(r->Error(), kAssetErrorNone);
    SceneBuildResult* result = r->Result();
    ASSERT_NE(result, nullptr);
    // A mesh for every level the square's terrain holds, and none for the others.
    for (int32_t level = 0; level < 4; ++level) {
      bool named = false;
      for (const auto& l : square["levels"]) named |= l.asInt() == level;
      EXPECT_EQ(static_cast<bool>(result->meshes[level]), named) << "level " << level;
    }
    ASSERT_TRUE(result->meshes[0]);
    ASSERT_TRUE(result->meshes[1]);
    const TerrainMesh& ground = *result->meshes[0];
    // Compares identity, not content: the object BuildAll put on the request has to be the one the
    // level 0 mesh carries.
    EXPECT_EQ(ground.attachment.get(), r->levelAttachments[0].get());
    EXPECT_FALSE(result->meshes[1]->attachment);
    // A plain tile is two triangles or six vertices, so 64 x 64 tiles give 24576. The bound lets 7
    // x 7 tiles, 294 vertices, be absent, which leaves 24282. It is a lower bound because shaped
    // tiles can take more than two triangles.
    EXPECT_GE(ground.vertices.size(), 64u * 64u * 6u - 7u * 7u * 6u);
    EXPECT_EQ(ground.vertices.size() % 3, 0u);
    for (const auto& t : square["tiles"]) {
      EXPECT_EQ((*ground.cornerHeights)[t["x"].asInt()][t["z"].asInt()], t["corner_height"].asInt());
    }
    // The pond: water triangles with flow where the volume lies.
    ASSERT_TRUE(result->water);
    EXPECT_FALSE(result->water->vertices.empty());
    bool flowing = false;
    for (const WaterVertex& w : result->water->vertices) flowing |= w.flowX == 2047;
    EXPECT_TRUE(flowing);
    // The house floor over the roofed tiles is one roof region on level 1,
    // the overlay-only roof (where the square has one) the next; level 1
    // holds those, the bridge's deck and the upper building's floor, each
    // cell a full tile.
    const TerrainMesh& floor = *result->meshes[1];
    ASSERT_NE(floor.regions.Find(2), nullptr);
    EXPECT_EQ(floor.regions.Find(2)->cellCount, square["roofed_tiles"].asInt());
    if (square["overlay_roof_tiles"].asInt() > 0) {
      ASSERT_NE(floor.regions.Find(3), nullptr) << "the overlay-only roof is a roof region";
      EXPECT_EQ(floor.regions.Find(3)->cellCount, square["overlay_roof_tiles"].asInt());
    }
    // Six vertices per full tile and nothing else on the level: 10 surface tiles would need
    // exactly 60.
    EXPECT_EQ(floor.vertices.size(), static_cast<size_t>(6 * square["level1_surface_tiles"].asInt()));
    // The building standing on level 1: its level-2 tiles and its level-3
    // tile are each one roof region of their level (ids restart per level),
    // every tile of them drawn with triangles.
    for (int32_t level = 2; level < 4; ++level) {
      if (!result->meshes[level]) continue;
      const TerrainMesh& upper = *result->meshes[level];
      const int32_t tiles = square["upper_tiles"][level].asInt();
      ASSERT_NE(upper.regions.Find(2), nullptr) << "level " << level;
      EXPECT_EQ(upper.regions.Find(2)->cellCount, tiles) << "level " << level;
      EXPECT_GE(upper.regions.Find(2)->triangleCount, 2 * tiles) << "level " << level;
      // With 9 tiles the region needs at least 18 triangles, and at 18 the mesh must hold 54
      // vertices. The equality also shows that no triangle of the level lies outside region 2.
      EXPECT_EQ(upper.vertices.size(), static_cast<size_t>(3 * upper.regions.Find(2)->triangleCount));
    }
  }
}

class TestWorldGlTest : public test::GlTest {};

// Uses EXPECT because ASSERT returns without a value and so doesn't compile in a function that
// returns one. A shader that failed to compile is still returned, with the test marked as failed.
GLuint Compile(GLenum stage, const char* text) {
  GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  EXPECT_EQ(ok, GL_TRUE);
  return shader;
}

// Square-local x and z (minus 16383) over clip space, the vertex colour passed on.
GLuint GroundProgram() {
  // Dividing by 16384 brings x and z into -1 to 1: 8192 lands at 0.5. z becomes the vertical axis
  // and the height is dropped, which gives the view from above with depth 0 at each vertex.
  const char* vertex =
      "#version 120\nattribute vec3 aPosition;\nattribute vec4 aColour;\nvarying vec4 vColour;\n"
      "void main() { vColour = aColour; gl_Position = vec4(aPosition.x / 16384.0, aPosition.z / 16384.0, 0.0, 1.0); }\n";
  const char* fragment = "#version 120\nvarying vec4 vColour;\nvoid main() { gl_FragColor = vec4(vColour.rgb, 1.0); }\n";
  GLuint program = glCreateProgram();
  GLuint vs = Compile(GL_VERTEX_SHADER, vertex);
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment);
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  // Attribute locations take effect at the next link, so they are bound before it. The draw relies
  // on 0 being the position and 1 the colour.
  glBindAttribLocation(program, 0, "aPosition");
  glBindAttribLocation(program, 1, "aColour");
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  return program;
}

TEST_F(TestWorldGlTest, BuiltSquaresUploadAndDraw) {
  const auto requests = BuildAll();
  ReadyMainContext();
  // result and ground refer into requests[0], so the vector has to outlive them.
  const SceneBuildResult& result = *requests[0]->Result();
  const TerrainMesh& ground = *result.meshes[0];
  VertexBuffer vertices;
  ASSERT_TRUE(UploadTerrainMesh(ground, vertices));
  ASSERT_NE(vertices.name, 0u);
  VertexBuffer waterVertices;
  IndexBuffer waterIndices;
  ASSERT_TRUE(UploadWaterMesh(*result.water, waterVertices, waterIndices));

  // The buffers hold exactly the built bytes.
  std::vector<uint8_t> back(ground.vertices.size() * sizeof(TerrainVertex));
  glBindBuffer(GL_ARRAY_BUFFER, vertices.name);
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(back.size()), back.data());
  EXPECT_EQ(std::memcmp(back.data(), ground.vertices.data(), back.size()), 0);
  std::vector<uint16_t> indices(result.water->indices.size());
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, waterIndices.name);
  glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(indices.size() * 2), indices.data());
  EXPECT_EQ(indices, result.water->indices);

  // Drawn from above, the ground covers the view with its vertex colours.
  const GLuint program = GroundProgram();
  glViewport(0, 0, kWidth, kHeight);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(program);
  // glVertexAttribPointer records the buffer bound at the time of the call, and its last argument
  // is a byte offset into that buffer, so this binding has to come first.
  glBindBuffer(GL_ARRAY_BUFFER, vertices.name);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_SHORT, GL_FALSE, sizeof(TerrainVertex), nullptr);
  glEnableVertexAttribArray(1);
  // Normalised, so colour bytes 0 to 255 arrive as 0 to 1; the position shorts are passed
  // unscaled, as the shader divides them itself.
  glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TerrainVertex),
                        reinterpret_cast<const void*>(offsetof(TerrainVertex, colour)));
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(ground.vertices.size()));
  glFinish();
  // Samples sit at 4, 12 and so on up to 60, which on a 64 x 64 view makes 8 per axis and 64 in
  // all, so the expected count leaves none black. The clear colour is black, so any non-zero
  // channel means something was drawn.
  int32_t lit = 0;
  for (int y = 4; y < kHeight; y += 8) {
    for (int x = 4; x < kWidth; x += 8) {
      const std::vector<uint8_t> p = ReadPixel(x, y);
      if (p[0] + p[1] + p[2] > 0) ++lit;
    }
  }
  glDisableVertexAttribArray(0);
  glDisableVertexAttribArray(1);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glUseProgram(0);
  glDeleteProgram(program);
  EXPECT_EQ(lit, 64);
  VertexBuffer::Release(vertices);
  VertexBuffer::Release(waterVertices);
  IndexBuffer::Release(waterIndices);
}

}  // namespace
}  // namespace hlx
