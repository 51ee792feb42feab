// Colour, material, lightness and geometry operations on decoded models.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/Quaternion.h"
#include "definitions/types/GroundDefinitions.h"
#include "model/RenderModel.h"
#include "tests/model/ModelFileWriter.h"

namespace hlx {
namespace {

using test::MeshSpec;
using test::ModelFileWriter;
using test::SimpleMesh;

// Returns void because ASSERT_TRUE needs a void function. A failed decode leaves this helper but
// not the test that called it, which then goes on with whatever the model holds.
void Decode(RenderModel& model, const ModelFileWriter& writer) {
  ByteBuffer buffer;
  ModelFileWriter::Fill(buffer, writer.Bytes());
  ASSERT_TRUE(model.Decode(buffer));
}

// One mesh whose faces carry the given colours, plus one billboard quad.
void ColouredModel(RenderModel& model, std::vector<uint16_t> colours) {
  ModelFileWriter writer;
  // One face per colour, so face i carries colours[i].
  MeshSpec m = SimpleMesh(static_cast<uint16_t>(colours.size()), 0x01);
  m.colours = colours;
  writer.meshes.push_back(m);
  test::BillboardSpec b;
  b.quads.resize(1);
  // The quad shares the first face's colour, so a test can expect the same result from quad 0 as
  // from face 0. An empty list falls back to 0 instead of reading past the end.
  b.quads[0].colour = colours.empty() ? 0 : colours[0];
  writer.billboards.push_back(b);
  Decode(model, writer);
}

// Each find/replace pair works on the result of the pair before it. With A to B and then B to C,
// the first face goes A, B, C and the second goes B, C. Where the lists differ in length, the
// entries without a partner have no effect. The face coloured 7 is in no find list and has to stay
// as it is.
TEST(ModelColour, RecolourPairsActInTurn) {
  const uint16_t A = 100, B = 200, C = 300;
  struct Case {
    std::vector<uint16_t> find, replace, want;
  } cases[] = {
      {{A, B}, {B, C}, {C, C, 7}},
      {{A}, {B, C}, {B, B, 7}},
      {{A}, {}, {A, B, 7}},
      {{}, {C}, {A, B, 7}},
  };
  for (const Case& c : cases) {
    RenderModel model;
    ColouredModel(model, {A, B, 7});
    model.Recolour(c.find, c.replace);
    EXPECT_EQ(model.meshes[0]->geometry->faceColours, c.want);
    EXPECT_EQ(model.billboards[0]->geometry->quadColours[0], c.want[0]);
  }
}

TEST(ModelColour, RetextureTreatsFFFFAsNone) {
  RenderModel model;
  ColouredModel(model, {1});
  EXPECT_EQ(model.meshes[0]->drawRecords[0].materialIndex, -1);
  // On the find side 0xFFFF matches an index of -1, which is what the decoded records start with.
  model.Retexture({0xFFFF}, {5});
  EXPECT_EQ(model.meshes[0]->drawRecords[0].materialIndex, 5);
  // Both billboard material indices were -1: both change independently.
  EXPECT_EQ(model.billboards[0]->drawRecords[0].materialIndex, 5);
  EXPECT_EQ(model.billboards[0]->drawRecords[0].secondMaterialIndex, 5);
  // On the replace side 0xFFFF writes -1, so this call undoes the one above.
  model.Retexture({5}, {0xFFFF});
  EXPECT_EQ(model.meshes[0]->drawRecords[0].materialIndex, -1);
}

// Lightness sits in the low seven bits of a colour, and a factor of 128 leaves it unchanged. The
// expected values fit lightness * factor / 128, rounded down and capped at 127: 100 * 200 / 128 is
// 156 and becomes 127, while 127 * 64 / 128 is 63.5 and becomes 63. The cap keeps the result from
// spilling into the hue and saturation bits.
TEST(ModelColour, ScaleLightness) {
  // The low seven bits are clear, so a lightness can be ORed in without disturbing the rest.
  const uint16_t hueSat = 0xAB80;
  struct Case {
    uint16_t factor, lightness, want;
  } cases[] = {{128, 100, 100}, {200, 100, 127}, {64, 127, 63}, {0, 90, 0}};
  for (const Case& c : cases) {
    RenderModel model;
    ColouredModel(model, {static_cast<uint16_t>(hueSat | c.lightness)});
    model.ScaleLightness(c.factor);
    EXPECT_EQ(model.meshes[0]->geometry->faceColours[0], hueSat | c.want) << c.factor;
    EXPECT_EQ(model.billboards[0]->geometry->quadColours[0], hueSat | c.want);
    // The factor is also kept in each draw record, unscaled and uncapped.
    EXPECT_EQ(model.meshes[0]->drawRecords[0].lightness, static_cast<int16_t>(c.factor));
    EXPECT_EQ(model.billboards[0]->drawRecords[0].lightness, static_cast<int16_t>(c.factor));
  }
}

TEST(ModelColour, ApplyMaterialColours) {
  const int32_t* palette = BuildHslPalette();
  ASSERT_NE(palette, nullptr);
  RenderModel model;
  ColouredModel(model, {0x1234});
  MeshRenderable& mesh = *model.meshes[0];
  // The mask drops the top byte, so shifting right by 16 leaves red alone.
  const uint32_t p = static_cast<uint32_t>(palette[0x1234]) & 0xFFFFFF;
  // No entry for the record's material: the palette colour twice.
  mesh.ApplyMaterialColours({});
  const VertexAttributes& a = mesh.geometry->attributes[0];
  EXPECT_EQ(a.colour[0], static_cast<uint8_t>(p >> 16));
  EXPECT_EQ(a.baseColour[0], static_cast<uint8_t>(p >> 16));
  EXPECT_EQ(a.colour[3], 255);
  // Blend fraction 0.25 with the first flag set: amount 191 towards grey 128.
  MaterialEntry entry;
  entry.alternateMode = 1;
  entry.blendFraction = 0.25f;
  // The record's index has to equal the key in the map below, or the entry would not be found and
  // the plain palette colour would be used again.
  mesh.drawRecords[0].materialIndex = 3;
  mesh.ApplyMaterialColours({{3, entry}});
  const int32_t red = static_cast<int32_t>(p >> 16);
  // The weights 191 and 65 add up to 256, hence the shift by 8. A red of 200 would give (191 * 128
  // + 65 * 200) >> 8 = 146.
  EXPECT_EQ(mesh.geometry->attributes[0].colour[0], (191 * 128 + (256 - 191) * red) >> 8);
  // The base colour keeps the palette value, so the blend affects the drawn colour alone.
  EXPECT_EQ(mesh.geometry->attributes[0].baseColour[0], red);
}

TEST(ModelColour, PassStatesReadySkipsNoDrawMeshes) {
  RenderModel model;
  ColouredModel(model, {1});
  EXPECT_TRUE(model.PassStatesReady());
  // An empty slot counts as ready, but a slot holding a newly made PassState does not. Setting
  // 0x400 in the mesh flags then takes the mesh out of the check, although its slot is still not
  // ready.
  model.meshes[0]->state.slots[3].state = std::make_shared<PassState>();
  EXPECT_FALSE(model.PassStatesReady());
  model.meshes[0]->state.meshFlags |= 0x400;
  EXPECT_TRUE(model.PassStatesReady());
  RenderModel empty;
  EXPECT_TRUE(empty.PassStatesReady());
}

// Builds a single triangle with one point anchor and one triple anchor. The face list names
// vertices 0, 1 and 2, so callers pass at least three positions.
void PlainModel(RenderModel& model, std::vector<std::array<int16_t, 3>> positions) {
  ModelFileWriter writer;
  MeshSpec m;
  m.faces = 1;
  m.lists = {{0, 1, 2}};
  m.positions = positions;
  writer.meshes.push_back(m);
  test::AnchorSpec point;
  // Just the first point is written, yet the decoded point anchor has this height in all three
  // points: ScaleAndTranslate expects 4 * 2 = 8 from each of them.
  point.points[0][1] = 4;
  writer.points.push_back(point);
  test::AnchorSpec triple;
  for (auto& p : triple.points) p[1] = 1;
  writer.triples.push_back(triple);
  Decode(model, writer);
}

// The bounds are empty after Scale, and Translate does not fill them. Once ComputeBounds has run,
// Translate moves them along with the model.
TEST(ModelGeometry, ScaleAndTranslate) {
  RenderModel model;
  PlainModel(model, {{0, 5, 0}, {1, 2, 3}, {4, 6, 8}});
  model.Scale(1, 2, 1);
  EXPECT_EQ(model.meshes[0]->geometry->positions[0].y, 10.0f);
  for (const AnchorPoint& p : model.pointAnchors[0]->points) EXPECT_EQ(p.y, 8.0f);
  EXPECT_TRUE(model.bounds.IsEmpty());
  model.Translate(1, 1, 1);
  EXPECT_TRUE(model.bounds.IsEmpty());
  // A point anchor moves only its first point; a triple anchor all three.
  EXPECT_EQ(model.pointAnchors[0]->points[0].y, 9.0f);
  EXPECT_EQ(model.pointAnchors[0]->points[1].y, 8.0f);
  // The file gave 1, which Scale doubled to 2 and Translate raised to 3.
  EXPECT_EQ(model.tripleAnchors[0]->points[2].y, 3.0f);
  model.ComputeBounds();
  // A copy, because the next call changes the model's own bounds.
  const Vector3 min = model.bounds.min;
  model.Translate(10, 0, 0);
  EXPECT_EQ(model.bounds.min.x, min.x + 10);
}

TEST(ModelGeometry, QuarterTurnsAndRotation) {
  RenderModel model;
  PlainModel(model, {{3, 0, 1}, {0, 0, 0}, {0, 0, 0}});
  MeshRenderable& mesh = *model.meshes[0];
  mesh.geometry->changed = 0;
  // Zero turns return without marking the geometry as changed.
  mesh.RotateQuarterTurns(0, 1);
  EXPECT_EQ(mesh.geometry->changed, 0);
  // One turn takes (x, z) to (z, -x), so (3, 1) becomes (1, -3).
  mesh.RotateQuarterTurns(1, 1);
  EXPECT_EQ(mesh.geometry->positions[0].x, 1.0f);
  EXPECT_EQ(mesh.geometry->positions[0].z, -3.0f);
  // Three more turns go through (-3, -1) and (-1, 3) back to (3, 1). The comparison is exact, so
  // quarter turns must not gather rounding errors.
  for (int i = 0; i < 3; ++i) mesh.RotateQuarterTurns(1, 1);
  EXPECT_EQ(mesh.geometry->positions[0].x, 3.0f);
  mesh.geometry->changed = 0;
  // Four turns are not treated as none: the positions end where they began, but the geometry is
  // marked as changed.
  mesh.RotateQuarterTurns(4, 0);
  EXPECT_EQ(mesh.geometry->positions[0].x, 3.0f);
  EXPECT_EQ(mesh.geometry->changed, 1);
  // A rotation without normals leaves the normal bytes alone.
  mesh.geometry->changed = 0;
  // The sine and cosine of 45 degrees, half the angle, as a quaternion needs for a 90 degree turn
  // about y. It turns the same way as one quarter turn.
  const float s = std::sqrt(0.5f);
  mesh.Rotate(Quaternion(0, s, 0, s), 0);
  EXPECT_EQ(mesh.geometry->attributes[0].normal[1], 127);
  EXPECT_EQ(mesh.geometry->attributes[0].tangent[0], 127);
  EXPECT_EQ(mesh.geometry->changed, 1);
  EXPECT_NEAR(mesh.geometry->positions[0].z, -3.0f, 1e-4);
  // RotateQuarterTurns moves all three points of a point anchor.
  model.pointAnchors[0]->points[1].x = 2;
  model.pointAnchors[0]->RotateQuarterTurns(2, 0);
  EXPECT_EQ(model.pointAnchors[0]->points[1].x, -2.0f);
}

// The whole model turns together: meshes, billboard centres and both anchor
// lists (a location's placement orientation and a composed part's rotation).
TEST(ModelGeometry, RotateTurnsEverythingAttached) {
  const float s = std::sqrt(0.5f);
  struct Case {
    Quaternion q;
    // The three cases are no turn, a quarter turn and a half turn about y.
    float x, z;  // where (3, 0, 1) goes
  } cases[] = {{Quaternion(0, 0, 0, 1), 3.0f, 1.0f}, {Quaternion(0, s, 0, s), 1.0f, -3.0f}, {Quaternion(0, 1, 0, 0), -3.0f, -1.0f}};
  for (const Case& c : cases) {
    RenderModel model;
    PlainModel(model, {{3, 0, 1}, {0, 0, 0}, {0, 0, 0}});
    // All the anchor points get the x and z of the mesh's first vertex, so one expected pair
    // serves for everything that turns.
    for (ModelAnchor* a : {model.pointAnchors[0].get(), model.tripleAnchors[0].get()}) {
      for (AnchorPoint& p : a->points) {
        p.x = 3;
        p.z = 1;
      }
    }
    test::BillboardSpec b;
    b.quads.resize(1);
    // PlainModel makes no billboard, so the quad lives in a model of its own.
    RenderModel withQuad;
    ModelFileWriter writer;
    writer.billboards.push_back(b);
    Decode(withQuad, writer);
    // This reference is read again after Rotate, so the test relies on the vertices being turned
    // in place.
    BillboardVertex& centre = withQuad.billboards[0]->geometry->vertices[0];
    centre.centre[0] = 3;
    centre.centre[2] = 1;
    withQuad.billboards[0]->geometry->changed = 0;
    model.Rotate(c.q);
    withQuad.Rotate(c.q);
    EXPECT_NEAR(model.meshes[0]->geometry->positions[0].x, c.x, 1e-4);
    EXPECT_NEAR(model.meshes[0]->geometry->positions[0].z, c.z, 1e-4);
    EXPECT_NEAR(model.pointAnchors[0]->points[0].x, c.x, 1e-4);
    EXPECT_NEAR(model.pointAnchors[0]->points[0].z, c.z, 1e-4);
    for (const AnchorPoint& p : model.tripleAnchors[0]->points) EXPECT_NEAR(p.z, c.z, 1e-4);
    EXPECT_NEAR(centre.centre[0], c.x, 1e-4);
    EXPECT_NEAR(centre.centre[2], c.z, 1e-4);
    EXPECT_EQ(withQuad.billboards[0]->geometry->changed, 1);
  }
}

// The inner parentheses matter: they make four entries of the given height, where braces would
// make a list of two. With equal heights throughout, the expected ground does not depend on where
// the model stands.
ContourGrid Flat(int32_t height) { return ContourGrid{std::vector<std::vector<int32_t>>(4, std::vector<int32_t>(4, height))}; }

// Mode 1 drops the fraction and adds the ground: 10.7 gives 10 + 100. Mode 2 lifts the bottom
// vertex by the full ground height but leaves one halfway up alone at this threshold. Mode 5
// stretches the model between both grids, so 50 of 100 lands at 500. Mode 4 hangs the top from the
// second grid, 100 - 100 + 30, and changes nothing without that grid. Mode 9 just drops the
// fraction.
TEST(ModelGeometry, FitToGroundModes) {
  struct Case {
    int32_t mode, threshold;
    float y;
    ContourGrid a, b;
    float want;
  } cases[] = {
      {1, 0, 10.7f, Flat(100), {}, 110.0f},
      {2, 16384, 0.0f, Flat(100), {}, 100.0f},
      {2, 16384, 50.0f, Flat(100), {}, 50.0f},
      {5, 0, 100.0f, Flat(0), Flat(1000), 1000.0f},
      {5, 0, 50.0f, Flat(0), Flat(1000), 500.0f},
      {4, 0, 60.0f, {}, {}, 60.0f},
      {4, 0, 100.0f, {}, Flat(30), 30.0f},
      {9, 0, 33.6f, {}, {}, 33.0f},
  };
  for (const Case& c : cases) {
    RenderModel model;
    PlainModel(model, {{0, 0, 0}, {0, 100, 0}, {0, 0, 0}});
    // Set after decoding because the file's positions are whole numbers and could not hold 10.7.
    // It has to come before ComputeBounds, and the second vertex keeps the top at 100 in every
    // case.
    model.meshes[0]->geometry->positions[0].y = c.y;
    model.ComputeBounds();  // top 100, height 100
    model.FitToGround(c.mode, c.threshold, 512, 512, 0, c.a, c.b, 0);
    EXPECT_EQ(model.meshes[0]->geometry->positions[0].y, c.want) << c.mode << " " << c.y;
  }
  // Mode 5 on a model 128 high: 128 maps to 1000 and 64 to 500.
  RenderModel tall;
  PlainModel(tall, {{0, 128, 0}, {0, 64, 0}, {0, 0, 0}});
  tall.ComputeBounds();
  tall.FitToGround(5, 0, 512, 512, 0, Flat(0), Flat(1000), 0);
  EXPECT_EQ(tall.meshes[0]->geometry->positions[0].y, 1000.0f);
  EXPECT_EQ(tall.meshes[0]->geometry->positions[1].y, 500.0f);
  // Anchor points move by the contour grids' point formulas: mode 1 adds the
  // ground, and without a ground grid there is nothing to add.
  RenderModel anchored;
  PlainModel(anchored, {{0, 0, 0}, {0, 100, 0}, {0, 0, 0}});
  anchored.ComputeBounds();
  anchored.FitToGround(1, 0, 512, 512, 0, Flat(100), {}, 0);
  EXPECT_EQ(anchored.pointAnchors[0]->points[0].y, 104.0f);
  EXPECT_EQ(anchored.tripleAnchors[0]->points[2].y, 101.0f);
  RenderModel bare;
  PlainModel(bare, {{0, 0, 0}, {0, 100, 0}, {0, 0, 0}});
  bare.ComputeBounds();
  bare.FitToGround(1, 0, 512, 512, 0, {}, {}, 0);
  EXPECT_EQ(bare.pointAnchors[0]->points[0].y, 4.0f);
}

// A tile is 512 units wide. The tile is held between lowest and lowest + count - 1, and then to at
// most 63: tile 9 rises to 10, tile 12 falls to 10 + 2 - 1 = 11, and tile 70 falls to 67 and then
// 63. A vertex exactly on the edge at 10 * 512 belongs to tile 10.
TEST(ModelGeometry, VertexTilesClampTo63) {
  struct Case {
    float x;
    uint8_t lowest, count, want;
  } cases[] = {{9 * 512 + 1, 10, 2, 10}, {12 * 512 + 1, 10, 2, 11}, {70 * 512 + 1, 60, 8, 63}, {10 * 512, 10, 2, 10}};
  for (const Case& c : cases) {
    RenderModel model;
    PlainModel(model, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    model.meshes[0]->geometry->positions[0].x = c.x;
    model.SetVertexTiles(2, 0, 0, c.lowest, 0, c.count, 1);
    EXPECT_EQ(model.meshes[0]->geometry->attributes[0].tileX, c.want) << c.x;
    EXPECT_EQ(model.meshes[0]->geometry->attributes[0].level, 2);
  }
}

// The footprint covers whole tiles and its far edge is inclusive. Two tiles around 1000 are tiles
// 0 and 1, ending at 2 * 512 - 1 = 1023. One tile around 1300 is tile 2, from 1024 to 1535.
TEST(ModelGeometry, Footprint) {
  RenderModel model;
  model.SetFootprint(1000, 0, 1000, 2, 2);
  EXPECT_EQ(model.footprint[0], 0.0f);
  EXPECT_EQ(model.footprint[2], 1023.0f);
  model.SetFootprint(1300, 0, 0, 1, 1);
  EXPECT_EQ(model.footprint[0], 1024.0f);
  EXPECT_EQ(model.footprint[2], 1535.0f);
}

TEST(ModelGeometry, MeshFlagStampsSerialsAndMark) {
  RenderModel model;
  PlainModel(model, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  model.SetMeshFlag(1);
  const int32_t first = model.serial;
  EXPECT_EQ(model.meshes[0]->geometry->changed, 1);
  // Clearing the flag also stamps a newer serial, while the geometry's changed value follows the
  // flag back to 0.
  model.SetMeshFlag(0);
  EXPECT_GT(model.serial, first);
  EXPECT_EQ(model.meshes[0]->geometry->changed, 0);
  model.SetMeshMark(true);
  // The mark is one bit of drawMode, so it is masked out from whatever else the mode holds.
  EXPECT_EQ(model.meshes[0]->drawMode & 8u, 8u);
  model.SetMeshMark(false);
  EXPECT_EQ(model.meshes[0]->drawMode & 8u, 0u);
}

}  // namespace
}  // namespace hlx
