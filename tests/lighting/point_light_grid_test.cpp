// The point-light grid of a map square: texture units by key, the index
// cells and light data of the grid image, the test world's lights decoded
// from mapgen's files and published to a real texture on Mesa, and a ground
// quad lit through the grid.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lighting/shadows/MapSquareLighting.h"
#include "render/shaders/SceneShaderSources.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSource.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"
#include "script/vm/HslColourTable.h"
#include "tests/lighting/LightingTestHost.h"
#include "tests/render/GlTestSupport.h"
#include "world/update/MapSquareLightLoader.h"
#include "tests/support/GeneratedSquares.h"

namespace hlx {
namespace {

uint32_t Texel(const std::vector<uint8_t>& image, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * 256 + static_cast<size_t>(x)) * 4;
  return uint32_t{image[at]} << 24 | uint32_t{image[at + 1]} << 16 | uint32_t{image[at + 2]} << 8 | image[at + 3];
}

PointLight MakeLight(int level, float x, float z, std::vector<uint32_t> spans) {
  PointLight light;
  light.level = level;
  light.x = x;
  light.z = z;
  light.y = 77.9f;
  light.radius = 1280;
  light.colour = 0x336699;
  light.spans = std::move(spans);
  return light;
}

int CountCells(const std::vector<uint8_t>& image) {
  int count = 0;
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) count += Texel(image, x, y) != 0 ? 1 : 0;
  }
  return count;
}

TEST(PointLightGridImage, OneTileLightMarksOneCellAndWritesItsData) {
  const PointLight light = MakeLight(2, 10 * 512 + 100, 20 * 512 + 7, {0x0001});
  const std::vector<uint8_t> image = BuildPointLightGridImage(3, 4, {&light}, 1, {});
  EXPECT_EQ(Texel(image, 10, 84), 0x01000000u);  // red byte 1
  EXPECT_EQ(CountCells(image), 1);
  EXPECT_EQ(Texel(image, 128, 1), static_cast<uint32_t>(3 * 32768 + 10 * 512 + 100));
  EXPECT_EQ(Texel(image, 129, 1), 77u);
  EXPECT_EQ(Texel(image, 130, 1), static_cast<uint32_t>(4 * 32768 + 20 * 512 + 7));
  EXPECT_EQ(Texel(image, 131, 1), 1280u);
  EXPECT_EQ(Texel(image, 132, 1), 0x336699FFu);
  EXPECT_EQ(Texel(image, 133, 1), 0u);
}

TEST(PointLightGridImage, LightsFrom128OnKeepTheirDataInTheSecondBlock) {
  std::vector<PointLight> lights(130, MakeLight(0, 512 * 5, 512 * 5, {0x0001}));
  std::vector<const PointLight*> list;
  for (const PointLight& l : lights) list.push_back(&l);
  const std::vector<uint8_t> image = BuildPointLightGridImage(0, 0, list, list.size(), {});
  EXPECT_EQ(Texel(image, 131, 127), 1280u);  // light 127
  EXPECT_EQ(Texel(image, 195, 0), 1280u);    // light 128
  EXPECT_EQ(Texel(image, 195, 2), 1280u);    // light 130
  EXPECT_EQ(Texel(image, 195, 3), 0u);
  // Only the first four reach the shared tile.
  EXPECT_EQ(Texel(image, 5, 5), 0x01020304u);
}

TEST(PointLightGridImage, FootprintsAreClippedAtTheEdgeAndLevelsFollowTheFlags) {
  // A 3 x 3 footprint centred on tile (0, 0): the row and column before the
  // edge are dropped, the rest keep their places.
  PointLight corner = MakeLight(1, 100, 100, {0x0003, 0x0001, 0x0203});
  corner.fromGround = 1;
  const std::vector<uint8_t> image = BuildPointLightGridImage(0, 0, {&corner}, 1, {});
  // Mask row 1 (tile row 0) has only column 0 (tile column -1): nothing.
  EXPECT_EQ(Texel(image, 0, 0), 0u);
  // Mask row 2 (tile row 1): columns 2 only (tile column 1).
  EXPECT_EQ(Texel(image, 1, 1), 0x01000000u);
  EXPECT_EQ(Texel(image, 0, 1), 0u);
  // Level 1 with reaches-down: levels 0 and 1, nothing on 2 or 3.
  EXPECT_EQ(Texel(image, 64 + 1, 1), 0x01000000u);
  EXPECT_EQ(CountCells(image), 2);
  // Reaching up from level 1: levels 1, 2 and 3.
  PointLight up = MakeLight(1, 5 * 512, 5 * 512, {0x0001});
  up.toTop = 1;
  const std::vector<uint8_t> upImage = BuildPointLightGridImage(0, 0, {&up}, 1, {});
  EXPECT_EQ(Texel(upImage, 5, 5), 0u);
  EXPECT_NE(Texel(upImage, 64 + 5, 5), 0u);
  EXPECT_NE(Texel(upImage, 5, 64 + 5), 0u);
  EXPECT_NE(Texel(upImage, 64 + 5, 64 + 5), 0u);
  // A borrowed light from the west neighbour: tile 63 there is tile -1 here,
  // so of its 3-wide footprint only tile column 0 remains.
  PointLight west = MakeLight(0, 63 * 512 + 10, 10 * 512, {0x0003, 0x0003, 0x0003});
  const std::vector<uint8_t> borrowed = BuildPointLightGridImage(7, 7, {&west}, 0, {{-64, 0}});
  EXPECT_EQ(Texel(borrowed, 0, 10), 0x01000000u);
  EXPECT_EQ(Texel(borrowed, 1, 10), 0u);
  EXPECT_EQ(CountCells(borrowed), 3);
  EXPECT_EQ(Texel(borrowed, 128, 1), static_cast<uint32_t>(7 * 32768 - 64 * 512 + 63 * 512 + 10));
}

TEST(PointLightGridImage, AFullCellDropsLaterLightsOnlyWhereItIsFull) {
  // Lights on tile (5, 5) by level; the last light of each case is the one
  // that may find a full cell. It is dropped from a full cell of its level
  // only: its other tiles and levels still list it, and its data is written.
  struct Placed {
    int level;
    int column;
    int row;
    std::vector<uint32_t> spans;
    uint8_t fromGround = 0;
  };
  struct Cell {
    int x;
    int y;
    uint32_t indices;
  };
  struct Case {
    const char* name;
    std::vector<Placed> lights;
    std::vector<Cell> cells;
  };
  const std::vector<uint32_t> one = {0x0001};
  // Three rows (radius 1) centred on tile (6, 5), middle row columns 0..1:
  // tiles (5, 5) and (6, 5).
  const std::vector<uint32_t> leftPair = {0x0000, 0x0002, 0x0000};
  const Placed a{0, 5, 5, one};
  const Placed b{1, 5, 5, one};
  const std::vector<Case> cases = {
      {"four lights fill the cell", {a, a, a, a}, {{5, 5, 0x01020304u}}},
      {"a fifth light is absent from the full cell", {a, a, a, a, a}, {{5, 5, 0x01020304u}}},
      {"the fifth still lights its other tile",
       {a, a, a, a, {0, 6, 5, leftPair}},
       {{5, 5, 0x01020304u}, {6, 5, 0x05000000u}}},
      {"the fifth on another level has a cell of its own",
       {a, a, a, a, b},
       {{5, 5, 0x01020304u}, {64 + 5, 5, 0x05000000u}}},
      {"reaching down, the fifth is dropped on the full level only",
       {a, a, a, a, {1, 5, 5, one, 1}},
       {{5, 5, 0x01020304u}, {64 + 5, 5, 0x05000000u}}},
      {"a light after a dropped one is dropped there too",
       {a, a, a, a, a, {0, 6, 5, leftPair}},
       {{5, 5, 0x01020304u}, {6, 5, 0x06000000u}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PointLight> lights;
    for (const Placed& p : c.lights) {
      lights.push_back(MakeLight(p.level, p.column * 512.0f + 100.0f, p.row * 512.0f + 100.0f, p.spans));
      lights.back().fromGround = p.fromGround;
      lights.back().radius = 1000 + static_cast<int>(lights.size());
    }
    std::vector<const PointLight*> list;
    for (const PointLight& l : lights) list.push_back(&l);
    const std::vector<uint8_t> image = BuildPointLightGridImage(0, 0, list, list.size(), {});
    for (const Cell& cell : c.cells) {
      EXPECT_EQ(Texel(image, cell.x, cell.y), cell.indices) << "cell (" << cell.x << ", " << cell.y << ")";
    }
    EXPECT_EQ(CountCells(image), static_cast<int>(c.cells.size()));
    for (size_t k = 0; k < lights.size(); ++k) {
      EXPECT_EQ(Texel(image, 131, static_cast<int>(k + 1)), static_cast<uint32_t>(1001 + k)) << "radius of light " << k + 1;
    }
  }
}

// ---- the test world's lights through the real decoder, on Mesa

std::vector<uint8_t> TestWorldLightFile(int x, int y) {
  const test::GeneratedSquares& world = test::TestWorldSquares();
  EXPECT_TRUE(world.written) << "the generator writes the test world's squares";
  return world.File("lights_" + std::to_string(x) + "_" + std::to_string(y) + ".dat");
}

// The test world's lights of square (50, 50), decoded from its file, as nodes.
void TestWorldLightNodes(PointLightNodeList& all) {
  const std::vector<uint8_t> file = TestWorldLightFile(50, 50);
  ASSERT_FALSE(file.empty());
  PointLightList decoded;
  ASSERT_TRUE(MapSquareLightLoader::DecodeFile(decoded, file.data(), file.size()));
  for (const SharedRef<PointLight>& light : decoded) all.push_back(MakeShared<PointLightNode>(light));
}

class PointLightGridGl : public test::GlTest {
 protected:
  void TearDown() override {
    PointLightBlockRegistry().clear();
    test::GlTest::TearDown();
  }
};

// A world's grid builder goes with its client's renderer: the blocks it
// entered in the process-wide registry go with it, so that the next world
// of the process draws its squares with blocks of its own, not with blocks
// whose textures went with the earlier renderer. Another builder's entry
// stays.
TEST_F(PointLightGridGl, ABuilderThatGoesTakesItsBlocksOutOfTheRegistry) {
  ReadyMainContext();
  PointLightNodeList all;
  ASSERT_NO_FATAL_FAILURE(TestWorldLightNodes(all));
  test::LightingTestHost host;
  MapSquarePointLights otherLights;
  SharedRef<PointLightGrid> otherGrid;
  PointLightNodeList incoming;
  PointLightGridTextureBuilder other(host);
  other.BuildMapSquarePointLightGrid(otherLights, otherGrid, 51, 50, all, all, incoming, {});
  {
    PointLightGridTextureBuilder builder(host);
    MapSquarePointLights lights;
    SharedRef<PointLightGrid> grid;
    builder.BuildMapSquarePointLightGrid(lights, grid, 50, 50, all, all, incoming, {});
    ASSERT_EQ(PointLightBlockRegistry().count(50 << 8 | 50), 1u);
  }
  EXPECT_EQ(PointLightBlockRegistry().count(50 << 8 | 50), 0u);
  EXPECT_EQ(PointLightBlockRegistry().count(50 << 8 | 51), 1u);
}

// A square whose lights start again (a new region layout) or whose node
// goes lets its grid go while the world's builder stays: its block leaves
// the registry with it, so nothing draws the old lights, and a grid built
// again for the square publishes a block of its own.
TEST_F(PointLightGridGl, ASquaresGridThatGoesTakesItsBlockOutOfTheRegistry) {
  ReadyMainContext();
  PointLightNodeList all;
  ASSERT_NO_FATAL_FAILURE(TestWorldLightNodes(all));
  test::LightingTestHost host;
  PointLightGridTextureBuilder builder(host);
  MapSquarePointLights lights;
  SharedRef<PointLightGrid> grid;
  PointLightNodeList incoming;
  builder.BuildMapSquarePointLightGrid(lights, grid, 50, 50, all, all, incoming, {});
  constexpr int32_t kKey = 50 << 8 | 50;
  ASSERT_EQ(PointLightBlockRegistry().count(kKey), 1u);
  grid.Reset();
  EXPECT_EQ(PointLightBlockRegistry().count(kKey), 0u) << "the old lights are not drawn";
  builder.BuildMapSquarePointLightGrid(lights, grid, 50, 50, all, all, incoming, {});
  ASSERT_EQ(PointLightBlockRegistry().count(kKey), 1u);
  ASSERT_TRUE(PointLightBlockRegistry()[kKey]);
  EXPECT_TRUE(PointLightBlockRegistry()[kKey]->texture) << "the new grid's block has its texture";
}

TEST_F(PointLightGridGl, TheTestWorldsLightsArePublishedInTheSquaresTexture) {
  ReadyMainContext();
  const std::vector<uint8_t> file = TestWorldLightFile(50, 50);
  ASSERT_FALSE(file.empty());
  PointLightList decoded;
  ASSERT_TRUE(MapSquareLightLoader::DecodeFile(decoded, file.data(), file.size()));
  ASSERT_EQ(decoded.size(), 3u);
  PointLightNodeList all;
  for (const SharedRef<PointLight>& light : decoded) all.push_back(MakeShared<PointLightNode>(light));

  test::LightingTestHost host;
  PointLightGridTextureBuilder builder(host);
  MapSquarePointLights lights;
  SharedRef<PointLightGrid> grid;
  PointLightNodeList incoming;
  builder.BuildMapSquarePointLightGrid(lights, grid, 50, 50, all, all, incoming, {});
  auto* record = dynamic_cast<MapSquareLighting*>(grid.get());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->lightCount, 3);
  EXPECT_EQ(lights.outputFactors.size(), 3u);
  const std::vector<uint8_t>& image = record->image;
  // Light 1: radius 2 around tile (10, 20) on level 0.
  for (int r = 18; r <= 22; ++r) {
    for (int c = 8; c <= 12; ++c) EXPECT_EQ(Texel(image, c, r) >> 24, 1u) << c << "," << r;
  }
  EXPECT_EQ(Texel(image, 13, 20), 0u);
  EXPECT_EQ(Texel(image, 64 + 10, 20), 0u) << "level 0 only";
  // Light 2: a plus around tile (30, 40) on level 1, reaching down to 0.
  for (int level : {0, 1}) {
    const int base = level * 64;
    EXPECT_EQ(Texel(image, base + 30, 40) >> 24, 2u);
    EXPECT_EQ(Texel(image, base + 30, 39) >> 24, 2u);
    EXPECT_EQ(Texel(image, base + 29, 40) >> 24, 2u);
    EXPECT_EQ(Texel(image, base + 29, 39), 0u);
  }
  // Light 3 at tile (62, 8) with radius 3: clipped at column 63.
  EXPECT_EQ(Texel(image, 63, 8) >> 24, 3u);
  EXPECT_EQ(Texel(image, 59, 5) >> 24, 3u);
  EXPECT_EQ(Texel(image, 58, 8), 0u);
  // Data of light 2 with the colour the decoder took from the HSL table.
  EXPECT_EQ(Texel(image, 128, 2), static_cast<uint32_t>(50 * 32768 + 30 * 512 + 100));
  EXPECT_EQ(Texel(image, 131, 2), 512u + 256u);
  const uint32_t rgb = static_cast<uint32_t>(GetHslColourTable()[0x1234]) & 0xFFFFFF;
  EXPECT_EQ(Texel(image, 132, 2), rgb << 8 | 0xFF);

  // The texture holds the image, with nearest filtering.
  ASSERT_NE(record->texture, nullptr);
  GlTexture& texture = *record->texture;
  EXPECT_EQ(texture.width, 256);
  EXPECT_EQ(texture.height, 128);
  EXPECT_EQ(texture.sampler, GetSamplerPreset(kPresetPointClamp));
  std::vector<uint8_t> texels(256 * 128 * 4, 0xEE);
  glBindTexture(GL_TEXTURE_2D, texture.name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(texels, image);

  // The block: unit of key 7, the square's bounds, registered by key.
  ASSERT_TRUE(record->block);
  EXPECT_EQ(record->block->textureUnit, host.units.at(7));
  EXPECT_FLOAT_EQ(record->block->bounds[0], 50 * 32768.0f + 256.0f);
  EXPECT_FLOAT_EQ(record->block->bounds[3], 51 * 32768.0f - 256.0f);
  EXPECT_EQ(record->block->texture, record->texture);
  ASSERT_EQ(PointLightBlockRegistry().count(50 << 8 | 50), 1u);
  EXPECT_EQ(PointLightBlockRegistry()[50 << 8 | 50].get(), record->block.get());

  // Rebuilt with the first light only: the same texture and block, updated in place.
  GlTexture* before = record->texture.get();
  PointLightIndicesBlock* blockBefore = record->block.get();
  const PointLightNodeList first(all.begin(), all.begin() + 1);
  builder.BuildMapSquarePointLightGrid(lights, grid, 50, 50, first, first, incoming, {});
  EXPECT_EQ(record->texture.get(), before);
  EXPECT_EQ(record->block.get(), blockBefore);
  EXPECT_EQ(PointLightBlockRegistry()[50 << 8 | 50].get(), blockBefore);
  glBindTexture(GL_TEXTURE_2D, texture.name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(Texel(texels, 30, 40), 0u) << "light 2 is gone";
  EXPECT_EQ(Texel(texels, 10, 20) >> 24, 1u);
}

// The ground of the whole square (0, 0), one tile per pixel, lit by the
// scene shaders' point-light lookup through the grid the builder makes of
// `all` (each light's intensity 1): the 64 x 64 pixels, RGBA rows from the
// bottom.
std::vector<uint8_t> GroundLitThroughTheGrid(RenderContext& context, const PointLightNodeList& all) {
  test::LightingTestHost host;
  PointLightGridTextureBuilder builder(host);
  MapSquarePointLights lights;
  SharedRef<PointLightGrid> grid;
  PointLightNodeList incoming;
  builder.BuildMapSquarePointLightGrid(lights, grid, 0, 0, all, all, incoming, {});
  auto* record = dynamic_cast<MapSquareLighting*>(grid.get());
  EXPECT_NE(record, nullptr);
  if (record == nullptr) return {};

  EffectMask effects;
  effects.Set(FindEffectId("POINT_LIGHTING"));
  ShaderSourceStream vertex(kVertexStage);
  vertex << "attribute vec3 aPos;\nattribute vec2 aTexCoord;\nout vec2 vUv;\n"
            "void main() { vUv = aTexCoord; gl_Position = vec4(aPos, 1.0); }\n";
  EffectShaderSourceStream fragment(kFragmentStage, effects, EffectMask{}, effects);
  fragment << PointLightDataSource() << GetPointLightIndicesSource()
           << "in vec2 vUv;\nvoid main() {\n  highp vec3 world = vec3(vUv.x * 32768.0, 0.0, vUv.y * 32768.0);\n"
              "  gl_FragColor = vec4(EvaluatePointLights(vec3(0.0), world, vec3(0.0, 1.0, 0.0), vec3(0.0), true), 1.0);\n}\n";
  const char* const attributes[] = {"aPos", "aTexCoord"};
  ShaderProgram program("point lights");
  EXPECT_TRUE(program.InitFromSource(vertex.str(), fragment.str(), attributes, 2, 0));
  EXPECT_EQ(program.State(), ShaderProgram::kLinked);
  if (program.State() != ShaderProgram::kLinked) return {};

  auto target = std::make_shared<RenderTarget>();
  EXPECT_TRUE(RenderTarget::CreateRenderTarget(*target, 64, 64, 7, 0, 0, 0, RenderTargetFlags::kDiscardContents));
  glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
  glViewport(0, 0, 64, 64);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(program.glName);
  const PointLightIndicesBlock& block = *record->block;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, record->texture->name);
  glUniform1i(glGetUniformLocation(program.glName, "uPointLightIndicesMap"), 0);
  glUniform1f(glGetUniformLocation(program.glName, "uPointLightIndicesLevel"), 0.0f);
  glUniform4f(glGetUniformLocation(program.glName, "uPointLightIndicesClampLimits"), block.bounds[0], block.bounds[1],
              block.bounds[2], block.bounds[3]);
  std::vector<float> intensities(256, 0.0f);
  for (size_t i = 1; i <= all.size() && i < intensities.size(); ++i) intensities[i] = 1.0f;
  glUniform1fv(glGetUniformLocation(program.glName, "uPointLightData"), 256, intensities.data());
  const float quad[] = {-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, -1, 1, 0, 0, 1, 1, 1, 0, 1, 1};
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisableVertexAttribArray(0);
  glDisableVertexAttribArray(1);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDeleteBuffers(1, &buffer);
  glUseProgram(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  std::vector<uint8_t> pixels(64 * 64 * 4, 0);
  glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  context.RestoreDefaultFramebuffer();
  return pixels;
}

std::vector<uint8_t> PixelAt(const std::vector<uint8_t>& pixels, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * 64 + static_cast<size_t>(x)) * 4;
  return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

TEST_F(PointLightGridGl, TheSceneShadersLightTheGroundThroughTheGrid) {
  RenderContext& context = ReadyMainContext();
  // One white light of radius 2 tiles, 300 units above tile (10, 20) of square (0, 0).
  SharedRef<PointLight> light = MakePointLight();
  *light = MakeLight(0, 10 * 512 + 256, 20 * 512 + 256, {0x0005, 0x0005, 0x0005, 0x0005, 0x0005});
  light->y = 300.0f;
  light->colour = 0xFFFFFF;
  light->radius = 1280;
  const std::vector<uint8_t> pixels = GroundLitThroughTheGrid(context, {MakeShared<PointLightNode>(light)});
  ASSERT_EQ(pixels.size(), 64u * 64u * 4u);
  const std::vector<uint8_t> under = PixelAt(pixels, 10, 20);
  const std::vector<uint8_t> beside = PixelAt(pixels, 11, 20);
  const std::vector<uint8_t> outside = PixelAt(pixels, 13, 20);
  const std::vector<uint8_t> far = PixelAt(pixels, 40, 40);
  // Straight below: falloff 1 - 300^2 / 1280^2.
  EXPECT_NEAR(under[0], 255.0 * (1.0 - 90000.0 / 1638400.0), 3);
  EXPECT_EQ(under[0], under[2]) << "a white light";
  // One tile over: the falloff and the slanted incidence.
  const double s = (512.0 * 512.0 + 90000.0) / 1638400.0;
  EXPECT_NEAR(beside[0], 255.0 * (1.0 - s) * (300.0 / std::sqrt(512.0 * 512.0 + 90000.0)), 3);
  EXPECT_EQ(outside[0], 0) << "beyond the footprint";
  EXPECT_EQ(far[0], 0);
  EXPECT_EQ(far[2], 0) << "every pixel is drawn";
}

// Every light a cell lists adds its own, from one light to the four a
// cell holds (a full list has no empty index to end it): lights over one
// tile, each of its own colour, and none over the tile beside it.
TEST_F(PointLightGridGl, EveryLightOfACellAddsItsOwn) {
  RenderContext& context = ReadyMainContext();
  const uint32_t colours[] = {0x800000, 0x008000, 0x000080, 0x404040};
  for (int count = 1; count <= 4; ++count) {
    PointLightNodeList all;
    for (int i = 0; i < count; ++i) {
      SharedRef<PointLight> light = MakePointLight();
      *light = MakeLight(0, 10 * 512 + 256, 20 * 512 + 256, {0x0001});
      light->y = 300.0f;
      light->colour = colours[i];
      all.push_back(MakeShared<PointLightNode>(light));
    }
    const std::vector<uint8_t> pixels = GroundLitThroughTheGrid(context, all);
    ASSERT_EQ(pixels.size(), 64u * 64u * 4u);
    const std::vector<uint8_t> under = PixelAt(pixels, 10, 20);
    const double falloff = 1.0 - 90000.0 / 1638400.0;
    double expected[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < count; ++i) {
      for (int c = 0; c < 3; ++c) expected[c] += static_cast<double>((colours[i] >> (16 - 8 * c)) & 0xFF) * falloff;
    }
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(under[c], std::min(255.0, expected[c]), 3) << count << " lights, channel " << c;
    }
    EXPECT_EQ(PixelAt(pixels, 11, 20)[0], 0) << "the footprint is one tile";
  }
}

}  // namespace
}  // namespace hlx
