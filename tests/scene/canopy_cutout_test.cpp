// Canopy cutout: the visibility statistics and real occlusion queries on
// Mesa under the test's X server, and the measured box across a device
// reset.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/device/DeviceReset.h"
#include "render/gl/RenderContext.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "scene/canopy/CanopyCutout.h"
#include "scene/canopy/OcclusionBoxDraw.h"
#include "tests/render/GlTestSupport.h"

namespace hlx {
namespace {

TEST(CanopyCutoutTest, SamplesSmoothingAndScale) {
  CanopyViewport origin;
  EXPECT_EQ(CanopySample(0, CanopyScreenRect{}, origin, 0, 0), 1.0f);
  CanopyVisibilityStats stats;
  for (int i = 0; i < 30; ++i) stats.AddSample(1.0f);
  for (int i = 0; i < 10; ++i) stats.AddSample(0.0f);
  EXPECT_EQ(stats.average, 0.0f);
  stats.smoothed = 1.0f;
  stats.Smooth(0.1f);
  EXPECT_FLOAT_EQ(stats.smoothed, 0.5f);  // falls at rate 5
  stats.average = 1.0f;
  stats.Smooth(0.1f);
  EXPECT_FLOAT_EQ(stats.smoothed, 0.6f);  // rises at rate 2
  struct Case {
    float distance, scale;
  };
  for (const Case& c : {Case{1000, 1.0f}, Case{2000, 1.0f}, Case{4000, 0.5f}, Case{80000, 0.05f}})
    EXPECT_FLOAT_EQ(CanopyScale(c.distance), c.scale) << c.distance;
  // Without occlusion queries the character holds no set.
  SharedObjectPool pool;
  std::shared_ptr<OcclusionQuerySet> holder;
  CanopyFrame frame;
  frame.viewport = CanopyViewport{0, 0, 64, 64, 6, 1, 1};
  frame.queriesSupported = false;
  CanopyCutout::Update(stats, true, holder, pool, frame);
  EXPECT_FALSE(holder);
  EXPECT_TRUE(pool.Entries().empty());
}

class CanopyGlTest : public test::GlTest {};

void CanopyQuad(float x0, float x1, float z) {
  glBegin(GL_QUADS);
  glVertex3f(x0, -1.0f, z);
  glVertex3f(x1, -1.0f, z);
  glVertex3f(x1, 1.0f, z);
  glVertex3f(x0, 1.0f, z);
  glEnd();
}

// The count of a query arrives with the renderer's frame end once the
// ring's three newer queries went out: four measured frames, then the read.
void MeasureFrames(RenderContext& context, SharedObjectPool& pool, GpuQuerySet& record) {
  for (int i = 0; i < 4; ++i) {
    OcclusionBoxDraw::Measure(context, record, [](RenderContext&) { CanopyQuad(-1.0f, 0.0f, 0.5f); });
  }
  pool.ReadPendingQueries(context);
}

TEST_F(CanopyGlTest, OcclusionQueriesMeasureTheVisibleCharacter) {
  RenderContext& context = ReadyMainContext();
  SharedObjectPool pool;
  std::shared_ptr<OcclusionQuerySet> holder;
  CanopyVisibilityStats stats;
  CanopyFrame frame;
  frame.viewport = CanopyViewport{0, 0, kWidth, kHeight, 6, 1, 1};
  frame.targetWidth = kWidth;
  frame.targetHeight = kHeight;
  frame.rect = CanopyScreenRect{true, 0, 0, kWidth / 2, kHeight, 0};
  frame.bounds = Aabb(Vector3{-1, 0, -1}, Vector3{1, 10, 1});
  frame.camera = Vector3{0, 5, 50};
  frame.dt = 0.02f;
  // The first measured frame takes a query set from the renderer's pool.
  CanopyCutout::Update(stats, true, holder, pool, frame);
  ASSERT_TRUE(holder);
  ASSERT_EQ(pool.Entries().size(), 1u);
  EXPECT_EQ(pool.Entries()[0], holder);
  GpuQuerySet& record = holder->AddRecord(context);
  glViewport(0, 0, kWidth, kHeight);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Unoccluded: the character covers the left half of the window.
  MeasureFrames(context, pool, record);
  EXPECT_EQ(holder->VisibleSamples(), kWidth / 2 * kHeight);
  CanopyCutout::Update(stats, true, holder, pool, frame);
  EXPECT_EQ(stats.samples[0], 1.0f);
  // Behind foliage: a nearer quad over the whole window hides it.
  glClear(GL_DEPTH_BUFFER_BIT);
  CanopyQuad(-1.0f, 1.0f, -0.5f);
  MeasureFrames(context, pool, record);
  EXPECT_EQ(holder->VisibleSamples(), 0);
  stats.sampleTimer = 0.0f;
  const float before = stats.smoothed;
  CanopyCutout::Update(stats, true, holder, pool, frame);
  EXPECT_EQ(stats.samples[1], 0.0f);
  EXPECT_LT(stats.smoothed, before);
  // The setting off: visibility 1.0 and the set goes back to the pool.
  frame.setting = 0;
  const auto out = CanopyCutout::Update(stats, true, holder, pool, frame);
  EXPECT_EQ(stats.smoothed, 1.0f);
  EXPECT_EQ(out[3], 1.0f);
  EXPECT_FALSE(holder);
  EXPECT_EQ(pool.Entries()[0].use_count(), 1);
  // Measuring again takes the same set, emptied: its old queries are gone.
  frame.setting = 1;
  CanopyCutout::Update(stats, true, holder, pool, frame);
  EXPECT_EQ(holder, pool.Entries()[0]);
  EXPECT_TRUE(holder->records.empty());
  EXPECT_FALSE(holder->HasCount());
  holder.reset();
  pool.DropAll();  // releases the names through a render command
  glFinish();
}

// The box over a target of the given size, measured in
// four frames against the target's cleared depth: the samples that passed.
int64_t MeasureBox(RenderContext& context, SharedObjectPool& pool, const std::shared_ptr<OcclusionBoxDraw>& box,
                   const std::shared_ptr<RenderTarget>& target, int32_t width, int32_t height) {
  std::shared_ptr<OcclusionQuerySet> holder;
  CanopyVisibilityStats stats;
  CanopyFrame frame;
  frame.viewport = CanopyViewport{0, 0, width, height, 6, 1, 1};
  frame.targetWidth = width;
  frame.targetHeight = height;
  CanopyCutout::Update(stats, true, holder, pool, frame);
  if (!holder) return -1;
  GpuQuerySet& record = holder->AddRecord(context);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, target->framebuffer.load());
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  const Aabb inView(Vector3{-1.0f, -1.0f, -0.5f}, Vector3{0.0f, 1.0f, 0.5f});
  for (int i = 0; i < 4; ++i) {
    OcclusionBoxDraw::Measure(context, record, OcclusionBoxDraw::Box(box, target, inView, Matrix::kIdentity));
  }
  pool.ReadPendingQueries(context);
  const int64_t samples = holder->VisibleSamples();
  holder.reset();
  pool.DropAll();
  glFinish();
  return samples;
}

// A device reset takes the box's program, vertex array and buffer with the
// old GL context. The next measurement makes them on the new context and
// counts as before, and it never writes into an object of the new context
// that got the number the box's buffer had.
TEST_F(CanopyGlTest, AfterADeviceResetTheBoxMakesItsObjectsAgainAndLeavesTheNewContextsBuffersAlone) {
  RenderContext& context = ReadyMainContext();
  GlobalRTManager manager;
  TextureDesc colour;
  colour.width = kWidth;
  colour.height = kHeight;
  colour.format = 7;
  TextureDesc depth = colour;
  depth.format = 14;
  auto target = manager.CreateNamedRenderTarget("CanopyDepthRT", GL_TEXTURE_2D, &colour, 1, depth, RenderTargetFlags::kDiscardContents);
  ASSERT_TRUE(target);
  SharedObjectPool pool;
  auto box = std::make_shared<OcclusionBoxDraw>();
  const int64_t counted = MeasureBox(context, pool, box, target, kWidth, kHeight);
  ASSERT_GT(counted, 0);
  ASSERT_NE(box->buffer, 0u);
  const uint32_t oldBuffer = box->buffer;
  manager.Release(target);

  ASSERT_TRUE(DeviceReset(context, context.Desc()));
  InstallErrorCallback();
  target = manager.CreateNamedRenderTarget("CanopyDepthRT", GL_TEXTURE_2D, &colour, 1, depth, RenderTargetFlags::kDiscardContents);
  ASSERT_TRUE(target);
  // A buffer of the new context under the old buffer's number, holding a
  // pattern.
  std::vector<GLuint> names(4096, 0);
  glGenBuffers(static_cast<GLsizei>(names.size()), names.data());
  GLuint mine = 0;
  for (GLuint& name : names) {
    if (name == oldBuffer) std::swap(mine, name);
  }
  glDeleteBuffers(static_cast<GLsizei>(names.size()), names.data());
  ASSERT_EQ(mine, oldBuffer) << "the new context hands out the old number again";
  const std::vector<uint8_t> pattern(1024, 0x5A);
  glBindBuffer(GL_ARRAY_BUFFER, mine);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(pattern.size()), pattern.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);

  EXPECT_EQ(MeasureBox(context, pool, box, target, kWidth, kHeight), counted) << "the box counts as before the reset";
  EXPECT_EQ(box->backendId, context.BackendId());
  EXPECT_EQ(glIsProgram(box->program), GL_TRUE);
  EXPECT_NE(box->buffer, mine) << "the box made a buffer of its own";
  std::vector<uint8_t> kept(pattern.size(), 0);
  glBindBuffer(GL_ARRAY_BUFFER, mine);
  GLint size = 0;
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  if (size == static_cast<GLint>(kept.size())) {
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(kept.size()), kept.data());
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  EXPECT_EQ(kept, pattern) << "the buffer of the new context keeps its contents";
  glDeleteBuffers(1, &mine);
  box.reset();
  manager.Release(target);
  glFinish();
}

}  // namespace
}  // namespace hlx
