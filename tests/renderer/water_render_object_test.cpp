// Water render objects on Mesa: a water body submitted to a view with the
// forward pass files one record there, and the record draws the body's
// triangles with the water program (read back pixel by pixel), in the
// colour its water overlay definition gives it; a body
// without triangles or disabled files nothing; the pools' limits.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "renderer/passes/ReflectionPass.h"
#include "core/buffer/ByteBuffer.h"
#include "definitions/types/GroundDefinitions.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "render/device/DeviceReset.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"
#include "model/draw/DrawProgram.h"
#include "render/shaders/SharedProgramCache.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/objects/WaterRenderObject.h"
#include "renderer/passes/ForwardPass.h"
#include "renderer/minimap/MinimapPass.h"
#include "renderer/passes/SceneDrawContext.h"
#include "tests/render/GlTestSupport.h"
#include "tests/support/CacheGen.h"
#include "tests/renderer/SceneRendererGlTest.h"
#include "tests/renderer/WaterTestSupport.h"

namespace hlx::test {
namespace {

void QuadLists(std::vector<uint16_t>& indices, std::vector<WaterVertex>& vertices) { WaterQuadLists(indices, vertices); }

WaterBounds QuadBounds() { return WaterQuadBounds(); }

// Starts a renderer for each test and wraps the shared water helpers, so that a test names just
// the body, the lists, the view and the pass id.
class WaterRenderObjectTest : public SceneRendererGlTest {
 protected:
  void SetUp() override {
    SceneRendererGlTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so the failure has to
    // be checked here before the renderer is started on a missing context.
    if (HasFatalFailure()) return;
    StartRenderer(4);
  }
  // Returns void because ASSERT_TRUE can be used only in functions that return nothing.
  void TopDownView(RenderView& view) { ASSERT_TRUE(TopDownWaterView(*renderer, view)); }

  bool SubmitWhenReady(WaterRenderObject& water, DrawQueueTable& lists, RenderView& view, int32_t passId) {
    return SubmitWaterWhenReady(*renderer, water, lists, view, passId);
  }

  // The window's framebuffer over the whole window, cleared to the colour.
  void ClearWindow(float r, float g, float b) {
    // The raw bind goes past the context's cache, so the cache is given the same binding on the
    // next line. Otherwise it could go on believing that an earlier target is bound and skip a
    // bind that a later draw needs.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    context->cache.BindFramebuffer(nullptr);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(r, g, b, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // Callers first check that the pass's queue holds exactly one record, so the first record is the
  // body's.
  void DrawFirstRecord(DrawQueueTable& lists, RenderView& view, int32_t passId) {
    DrawFirstWaterRecord(*renderer, lists, view, passId, kWidth, kHeight);
  }
};

// Follows one body through the whole forward path: creation, submission into queue (3, 3), the
// defines its material slot ends up with, the draw, and the pixels in the window. Pass id 3 names
// the view's pass, the first queue index and the material slot alike.
TEST_F(WaterRenderObjectTest, AForwardViewFilesOneRecordThatDrawsTheBody) {
  EffectDefineSet& defines = renderer->effectDefines;
  defines.Set(kViewTransforms, true);
  defines.Set(kWaterParameters, true);
  defines.Set(kDebugNormals, true);  // a flat body shows its up normal: (0.5, 1, 0.5)
  defines.Set(kRefraction, false);
  std::vector<uint16_t> indices;
  std::vector<WaterVertex> vertices;
  QuadLists(indices, vertices);
  SharedRef<WaterRenderObject> water =
      WaterRenderObject::Create(nullptr, QuadBounds(), 1, WaterDefinition{}, indices, vertices, nullptr);
  ASSERT_TRUE(water);
  EXPECT_TRUE(indices.empty()) << "the lists move into the object";
  // Twelve 16-bit indices make four triangles and take 12 * 2 = 24 bytes, the figure checked next.
  EXPECT_EQ(water->indices.size(), 12u);
  EXPECT_EQ(water->indexBytes, 24);
  EXPECT_NE(water->vertexBuffer.name, 0u);
  EXPECT_EQ(water->passMask, WaterRenderObject::kPassMask);
  EXPECT_EQ(water->flags, 2u);
  EXPECT_FLOAT_EQ(water->fade, -1.0f);

  RenderView view;
  TopDownView(view);
  DrawQueueTable lists;
  ASSERT_TRUE(SubmitWhenReady(*water, lists, view, 3)) << "the water program for the forward pass";
  ASSERT_EQ(lists.Queue(3, 3).Size(), 1u);
  // Together with the queue size above, this shows that the single record is the only one in the
  // table, so the body filed nothing for another pass or sub-list.
  EXPECT_EQ(lists.EntryCount(), 1u);
  // The priority sits in the top byte of the 64-bit sort key, so it outweighs everything in the
  // lower 56 bits when keys are compared.
  EXPECT_EQ(lists.Queue(3, 3).entries[0].key >> 56, 2u) << "water sorts with priority 2";
  EXPECT_TRUE(water->material.slots[3].effective.Has(kWaterParameters));
  EXPECT_FALSE(water->material.slots[3].effective.Has(kWaterNormalMaps)) << "no flow map is bound";

  // Black, so that any pixel the body does not cover reads as a sum of 0 below.
  ClearWindow(0, 0, 0);
  DrawFirstRecord(lists, view, 3);
  const std::vector<uint8_t> centre = ReadPixel(kWidth / 2, kHeight / 2);
  // The normal's 0.5 becomes 0.5 * 255 = 127.5 in an 8-bit channel, hence 128. The tolerance of 2
  // leaves room for rounding.
  EXPECT_NEAR(centre[0], 128, 2);
  EXPECT_NEAR(centre[1], 255, 2);
  EXPECT_NEAR(centre[2], 128, 2);
  // Two pixels inside the quarter point keeps the sample off the body's edge, where coverage
  // depends on rasterisation.
  const std::vector<uint8_t> inside = ReadPixel(kWidth / 4 + 2, kHeight / 4 + 2);
  EXPECT_NEAR(inside[1], 255, 2) << "the body reaches a quarter of the way in";
  const std::vector<uint8_t> outside = ReadPixel(3, 3);
  EXPECT_EQ(outside[0] + outside[1] + outside[2], 0) << "nothing beyond the body";
  lists.ReleaseAll();
  RenderView::Release(view);
}

// What a water tile's overlay definition makes of the body: the scene
// build gives the water vertices the overlay's palette colour in linear
// light, and the unlit forward variant shows twice that colour. An overlay
// file without a colour opcode leaves the colour 0, which is the black
// water of a world whose overlay definitions are empty.
struct OverlayWaterCase {
  const char* name;
  std::vector<uint8_t> definition;
  bool coloured;
};

// Takes each definition from its encoded bytes to the drawn pixel: decode, convert the colour to
// linear light, build the quad with it, submit, draw and read back. Both cases go through the same
// steps, and differ in the colour expected at the centre.
TEST_F(WaterRenderObjectTest, TheForwardBodyShowsItsOverlaysColour) {
  const OverlayWaterCase cases[] = {
      {"blue water overlay", {1, 0x20, 0x50, 0xB0, 11, 0, 0}, true},
      {"overlay without colour", {0}, false},
  };
  EffectDefineSet& defines = renderer->effectDefines;
  defines.Set(kViewTransforms, true);
  defines.Set(kWaterParameters, true);
  // These features would add light, reflections, fog or debug output to the pixel. With them off,
  // the centre depends on the vertex colour alone and can be predicted exactly.
  for (int32_t id : {kDebugNormals, kDebugAlbedo, kSunlightDirectLighting, kSunlightShadows, kReflection, kRefraction,
                     kGlobalEnvironmentmapping, kFogDistance, kLightScattering, kSpecularLighting}) {
    defines.Set(id, false);
  }
  for (const OverlayWaterCase& c : cases) {
    SCOPED_TRACE(c.name);
    GroundOverlayDefinition overlay(nullptr, 2);
    ByteBuffer buffer = ToBuffer(c.definition);
    ASSERT_TRUE(IsDone(overlay.Decode(buffer)));
    EXPECT_EQ(overlay.colour != 0, c.coloured);
    uint8_t linear[3];
    for (int k = 0; k < 3; ++k) {
      // The colour's three channels lie in its upper bytes: k = 0, 1, 2 shifts by 24, 16 and 8,
      // and the lowest byte is never read.
      const float channel = static_cast<float>((overlay.colour >> (24 - 8 * k)) & 0xFF) / 255.0f;
      // The power 2.2 turns the stored channel into linear light, and the cast drops the fraction.
      // A channel of 0xB0 is 176 / 255 = 0.690, which gives 0.442 and so 112.
      linear[k] = static_cast<uint8_t>(255.0f * std::pow(channel, 2.2f));
    }
    SharedRef<WaterRenderObject> water = QuadWater(1, linear);
    ASSERT_TRUE(water);
    RenderView view;
    TopDownView(view);
    DrawQueueTable lists;
    ASSERT_TRUE(SubmitWhenReady(*water, lists, view, 3)) << "the water program for the forward pass";
    ASSERT_EQ(lists.Queue(3, 3).Size(), 1u);
    // Checks the define set the material slot really used, because the expected colour holds only
    // for the unlit variant.
    EXPECT_FALSE(water->material.slots[3].effective.Has(kSunlightDirectLighting));

    // Magenta rather than black: the colourless overlay must give a black centre, and on a black
    // window that would look the same as a body that was never drawn.
    ClearWindow(1, 0, 1);
    DrawFirstRecord(lists, view, 3);
    const std::vector<uint8_t> centre = ReadPixel(kWidth / 2, kHeight / 2);
    // The doubled value is capped because an 8-bit channel saturates: 112 reads back as 224, while
    // a linear value of 200 would read back as 255 and not 400.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(centre[k], std::min(2 * linear[k], 255), 2) << "channel " << k;
    if (c.coloured) {
      EXPECT_GT(centre[2], centre[0] + 40) << "blue water";
      EXPECT_GT(centre[2], centre[1]) << "blue water";
    } else {
      EXPECT_EQ(centre[0] + centre[1] + centre[2], 0) << "no colour: black water";
    }
    lists.ReleaseAll();
    RenderView::Release(view);
  }
}

// Drives a MinimapPass by hand through Begin and Execute instead of drawing a single record, so
// the pass's own walk over its queue is tested along with the body.
TEST_F(WaterRenderObjectTest, AMinimapViewDrawsTheBodyThroughTheMinimapPass) {
  EffectDefineSet& defines = renderer->effectDefines;
  defines.Set(kViewTransforms, true);
  defines.Set(kWaterParameters, true);
  SharedRef<WaterRenderObject> water = QuadWater();
  MinimapPass pass;
  RenderView view;
  TopDownView(view);
  // The helper's view comes with a pass already in it. Taking that one out leaves the minimap pass
  // as the one the body is submitted for, and its records are then looked up under id 4.
  RenderView::PopPass(view);
  RenderView::AddPass(view, &pass);
  const Viewport full{0, 0, kWidth, kHeight, 0.0f, 1.0f};
  view.viewports.push_back(full);
  view.clearFlags = RenderView::kClearColour | RenderView::kClearDepth;
  view.clearColour[3] = 1.0f;
  DrawQueueTable lists;
  // The record must be in the table before Begin and Execute run, since those are handed the same
  // lists and draw from them.
  ASSERT_TRUE(SubmitWhenReady(*water, lists, view, 4)) << "the water program of the minimap pass";
  ASSERT_EQ(lists.Queue(4, 3).Size(), 1u) << "water goes to the minimap block's blended sub-list";
  EXPECT_EQ(lists.EntryCount(), 1u);
  EXPECT_TRUE(water->material.slots[4].effective.Has(kViewTransforms));
  EXPECT_FALSE(water->material.slots[4].effective.Has(kDebugNormals)) << "the minimap slot asks only for two defines";

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  context->cache.BindFramebuffer(nullptr);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  PipelineState state;
  pass.Begin(state, context, &defines, view, lists);
  pass.Execute(renderer.get(), state, &defines, view, lists);
  state.Release();
  // Waits for the GL to complete the drawing before the window is read.
  glFinish();
  EXPECT_EQ(pass.lastDrawn, 1u);
  // Unlike the pass's counter, this flag is on the object itself, so it ties the draw to this
  // body.
  EXPECT_TRUE(water->flags & kDrawExecutedFlag);
  const std::vector<uint8_t> centre = ReadPixel(kWidth / 2, kHeight / 2);
  // The lit colour is not fixed by this test, so anything brighter than the black clear counts as
  // drawn.
  EXPECT_GT(centre[0] + centre[1] + centre[2], 0) << "the body is drawn in the middle";
  const std::vector<uint8_t> outside = ReadPixel(3, 3);
  EXPECT_EQ(outside[0] + outside[1] + outside[2], 0) << "the cleared target beyond the body";
  lists.ReleaseAll();
  RenderView::Release(view);
}

// The caustics pass draws the body with the caustics map: written through
// image unit 0 by the plain variant, sampled on the water's caustics unit by
// the stencil variant.
TEST_F(WaterRenderObjectTest, TheCausticsPassBindsTheCausticsMapAsImageOrSampler) {
  // The defines are set before the body is submitted because they decide which program variant its
  // slot takes. The plain variant comes first, with the stencil define off.
  EffectDefineSet& defines = renderer->effectDefines;
  defines.Set(kViewTransforms, true);
  defines.Set(kWaterParameters, true);
  defines.Set(kCaustics, true);
  defines.Set(kCausticsStencil, false);
  // A requested feature can still be refused by the device, in which case there is no caustics map
  // to look for and the test is skipped rather than failed.
  if (!defines.IsRequested(kCaustics)) GTEST_SKIP() << "no caustics on this device";
  auto* caustics = defines.BlockAs<CausticsBlock>(kCaustics);
  ASSERT_NE(caustics, nullptr);
  // Configured before the targets are read, since the map's name is compared with the GL bindings
  // afterwards and must belong to the targets in use.
  caustics->Configure(1);
  GlTexture* map = FirstColourTexture(caustics->targets.integerTarget.get());
  ASSERT_NE(map, nullptr) << "the caustics targets";
  SharedRef<WaterRenderObject> water = QuadWater();
  ASSERT_TRUE(water);
  RenderView view;
  TopDownView(view);
  RenderView::PopPass(view);
  RenderView::AddPass(view, renderer->causticsPass.get());
  DrawQueueTable lists;
  // Reports success as a bool so that the caller can assert with its own message. The lists are
  // released after the draw, so the second call starts from an empty queue and its check for
  // exactly one record still holds.
  auto drawCausticsRecord = [&]() {
    if (!SubmitWhenReady(*water, lists, view, 6) || lists.Queue(6, 3).Size() != 1u) return false;
    DrawFirstRecord(lists, view, 6);
    lists.ReleaseAll();
    return true;
  };
  ASSERT_TRUE(drawCausticsRecord()) << "the water program of the caustics pass";
  EXPECT_FALSE(water->material.slots[6].effective.Has(kCausticsStencil));
  GLint image = 0;
  // Image bindings stay in the context after the draw, so asking the GL afterwards shows what the
  // record bound.
  glGetIntegeri_v(GL_IMAGE_BINDING_NAME, 0, &image);
  EXPECT_EQ(static_cast<GLuint>(image), map->name) << "the plain variant writes the map through image unit 0";
  GLint access = 0;
  glGetIntegeri_v(GL_IMAGE_BINDING_ACCESS, 0, &access);
  EXPECT_EQ(access, GL_READ_WRITE);

  // The stencil variant samples the map on the water's caustics unit.
  glBindImageTexture(0, 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32UI);
  // Image unit 0 has just been emptied, so a name found there after the next draw could come only
  // from the stencil variant and not be left over from the plain one.
  defines.Set(kCausticsStencil, true);
  // Asserted because element 4 is read below.
  ASSERT_TRUE(renderer->waterHolder->textureUnits.size() > 4) << "the caustics unit";
  ASSERT_TRUE(drawCausticsRecord()) << "the stencil variant of the caustics program";
  ASSERT_TRUE(water->material.slots[6].effective.Has(kCausticsStencil));
  glGetIntegeri_v(GL_IMAGE_BINDING_NAME, 0, &image);
  EXPECT_EQ(image, 0) << "no image binding for the stencil variant";
  // The 2D binding query answers for the active unit, so the unit must be selected first. It is
  // one above the stored number: a stored 6 means looking at unit 7. Unit 0 is made active again
  // afterwards.
  glActiveTexture(GL_TEXTURE0 + renderer->waterHolder->textureUnits[4] + 1);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glActiveTexture(GL_TEXTURE0);
  EXPECT_EQ(static_cast<GLuint>(bound), map->name) << "the map sampled on the caustics unit";
  RenderView::Release(view);
}

// A device reset throws the GL context away with every buffer in it: the
// body makes its index and vertex buffers again from the lists it keeps and
// draws the same picture as before.
TEST_F(WaterRenderObjectTest, ADeviceResetMakesTheBodysBuffersAgainAndItDrawsTheSameBody) {
  // Compares the body before and after the reset in two ways: the bytes in its new buffers against
  // the lists it keeps, and the whole window pixel by pixel.
  EffectDefineSet& defines = renderer->effectDefines;
  defines.Set(kViewTransforms, true);
  defines.Set(kWaterParameters, true);
  defines.Set(kDebugNormals, true);
  defines.Set(kRefraction, false);
  SharedRef<WaterRenderObject> water = QuadWater();
  ASSERT_TRUE(water);
  // Builds a new view and new lists on each call, so no record made before the reset is drawn
  // after it. The checks inside are EXPECTs because a lambda that returns a value cannot use
  // ASSERT.
  auto drawWindow = [&]() {
    RenderView view;
    TopDownView(view);
    DrawQueueTable lists;
    EXPECT_TRUE(SubmitWhenReady(*water, lists, view, 3)) << "the water program for the forward pass";
    ClearWindow(0, 0, 0);
    // Without a record the window stays black, which the checks on the returned pixels then
    // report.
    if (lists.Queue(3, 3).Size() == 1u) DrawFirstRecord(lists, view, 3);
    glFinish();
    // Four bytes a pixel, matching the RGBA bytes read below.
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    lists.ReleaseAll();
    RenderView::Release(view);
    return pixels;
  };
  // The bytes a buffer of the current context holds (empty: no such buffer).
  auto contents = [](GLenum target, uint32_t name, size_t bytes) {
    std::vector<uint8_t> data;
    // Returning no data for a missing buffer makes the comparison with the body's lists fail
    // cleanly, without asking the GL to read from a name it does not know.
    if (name == 0 || glIsBuffer(name) != GL_TRUE) return data;
    data.resize(bytes);
    glBindBuffer(target, name);
    glGetBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data.data());
    glBindBuffer(target, 0);
    return data;
  };
  const std::vector<uint8_t> before = drawWindow();
  // Byte offset of the middle pixel: full rows below it, plus half a row, times four bytes. Adding
  // 1 selects green, which the up normal drives to 255.
  const size_t centre = (static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2) * 4;
  // Two black windows would also be equal, so the first picture has to show the body for the final
  // comparison to mean anything.
  ASSERT_NEAR(before[centre + 1], 255, 2) << "the body is drawn before the reset";

  // The context's own description is passed back in, so the new context is set up like the old one
  // and the two pictures can be compared.
  ASSERT_TRUE(DeviceReset(*context, context->Desc()));
  // The debug callback belongs to a context, so it has to be installed again in the new one.
  InstallErrorCallback();
  const size_t indexBytes = water->indices.size() * sizeof(uint16_t);
  const size_t vertexBytes = water->vertices.size() * sizeof(WaterVertex);
  // Viewed as bytes so that the lists can be compared directly with what glGetBufferSubData
  // returns.
  const auto* indexData = reinterpret_cast<const uint8_t*>(water->indices.data());
  const auto* vertexData = reinterpret_cast<const uint8_t*>(water->vertices.data());
  EXPECT_EQ(water->indexBytes, static_cast<int32_t>(indexBytes));
  EXPECT_EQ(contents(GL_ELEMENT_ARRAY_BUFFER, water->indexBuffer.name, indexBytes),
            std::vector<uint8_t>(indexData, indexData + indexBytes))
      << "the index buffer of the new context holds the body's indices";
  EXPECT_EQ(contents(GL_ARRAY_BUFFER, water->vertexBuffer.name, vertexBytes),
            std::vector<uint8_t>(vertexData, vertexData + vertexBytes))
      << "the vertex buffer of the new context holds the body's vertices";
  EXPECT_EQ(drawWindow(), before) << "the same body after the reset";
}

// Covers the two reasons a body files nothing, one at a time: the first has triangles but is
// created with 0 where the other tests pass 1, the second is enabled but has no triangles.
TEST_F(WaterRenderObjectTest, ADisabledBodyOrOneWithoutTrianglesFilesNothing) {
  EffectDefineSet& defines = renderer->effectDefines;
  RenderView view;
  TopDownView(view);
  DrawQueueTable lists;
  SharedRef<WaterRenderObject> disabled = QuadWater(0);
  // Submitted once and directly, not through the helper that waits for a record, since none is
  // expected.
  disabled->Submit(lists, *renderer, view, defines);
  std::vector<uint16_t> noIndices;
  std::vector<WaterVertex> noVertices;
  SharedRef<WaterRenderObject> empty =
      WaterRenderObject::Create(nullptr, QuadBounds(), 1, WaterDefinition{}, noIndices, noVertices, nullptr);
  EXPECT_EQ(empty->vertexBuffer.name, 0u) << "an empty vertex list makes no buffer";
  empty->Submit(lists, *renderer, view, defines);
  // Checked once after both submissions, so a record from either body would make the count differ
  // from 0.
  EXPECT_EQ(lists.EntryCount(), 0u);
  RenderView::Release(view);
}

// Fills the pool to its last slot, creates one more object, then releases everything and checks
// that the count returns to where it started.
TEST_F(WaterRenderObjectTest, The197thObjectComesFromTheHeap) {
  std::vector<SharedRef<WaterRenderObject>> objects;
  const int32_t before = WaterRenderObject::PooledCount();
  // Slots already taken when the test starts are subtracted: with 4 in use, the loop creates 4
  // fewer objects and still ends with a full pool. The vector holds a reference to each, so no
  // slot is freed early.
  for (int32_t i = 0; i < WaterRenderObject::kPoolSlots - before; ++i) {
    std::vector<uint16_t> indices;
    std::vector<WaterVertex> vertices;
    objects.push_back(WaterRenderObject::Create(nullptr, QuadBounds(), 1, WaterDefinition{}, indices, vertices, nullptr));
    EXPECT_TRUE(WaterRenderObject::IsPooled(objects.back().get()));
  }
  std::vector<uint16_t> indices;
  std::vector<WaterVertex> vertices;
  SharedRef<WaterRenderObject> extra =
      WaterRenderObject::Create(nullptr, QuadBounds(), 1, WaterDefinition{}, indices, vertices, nullptr);
  ASSERT_TRUE(extra);
  EXPECT_FALSE(WaterRenderObject::IsPooled(extra.get()));
  // The heap object is not counted, so the count stays at the number of slots.
  EXPECT_EQ(WaterRenderObject::PooledCount(), WaterRenderObject::kPoolSlots);
  extra = SharedRef<WaterRenderObject>();
  // Dropping the last references gives the slots back, which the next line confirms.
  objects.clear();
  EXPECT_EQ(WaterRenderObject::PooledCount(), before);
}

}  // namespace
}  // namespace hlx::test
