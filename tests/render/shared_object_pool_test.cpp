// The renderer's pool of occlusion query sets: free sets are reused, a device
// loss empties the pool, and on Mesa the query commands run the ring of four
// queries whose oldest result the frame end reads back for the sets in use.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "render/gl/RenderContext.h"
#include "render/resources/SharedObjectPool.h"
#include "tests/render/GlTestSupport.h"

namespace hlx::test {
namespace {

TEST(SharedObjectPool, FreeEntriesAreReusedAndALossEmptiesThePool) {
  SharedObjectPool pool;
  std::shared_ptr<OcclusionQuerySet> a = pool.Take();
  std::shared_ptr<OcclusionQuerySet> b = pool.Take();
  std::shared_ptr<OcclusionQuerySet> c = pool.Take();
  OcclusionQuerySet* second = b.get();
  b.reset();
  std::shared_ptr<OcclusionQuerySet> again = pool.Take();
  EXPECT_EQ(again.get(), second) << "the free second entry is taken";
  EXPECT_EQ(pool.Entries().size(), 3u);
  std::shared_ptr<OcclusionQuerySet> fourth = pool.Take();
  EXPECT_EQ(pool.Entries().size(), 4u) << "none free: a fourth entry";
  EXPECT_TRUE(pool.Holds(fourth.get()));
  pool.OnDeviceReset(1);
  EXPECT_EQ(pool.Entries().size(), 4u) << "a restore keeps the entries";
  pool.OnDeviceReset(0);
  EXPECT_TRUE(pool.Entries().empty());
  EXPECT_FALSE(pool.Holds(fourth.get())) << "a set held across a loss is no longer the pool's";
  EXPECT_GE(pool.Capacity(), SharedObjectPool::kReservedEntries);
  EXPECT_TRUE(a) << "users keep their objects";
}

using SharedObjectPoolGlTest = GlTest;

// The pool is a registered device resource: the device's own reset walk
// empties it (a restore leaves it as it is) without giving up its room, an
// object a user still holds lives on, and the next object taken is the
// pool's first entry again. Releasing an empty pool changes nothing.
TEST_F(SharedObjectPoolGlTest, TheDevicesResetWalkEmptiesThePoolAndKeepsItsRoom) {
  ReadyMainContext();
  SharedObjectPool pool;
  EXPECT_TRUE(pool.Registered());
  EXPECT_GE(pool.Capacity(), SharedObjectPool::kReservedEntries);
  std::vector<std::shared_ptr<OcclusionQuerySet>> users;
  for (int i = 0; i < 12; ++i) users.push_back(pool.Take());
  std::shared_ptr<OcclusionQuerySet> held = users[3];
  users.clear();  // all but one given back
  device->WalkReset(1);
  EXPECT_EQ(pool.Entries().size(), 12u) << "a restore keeps every entry";
  const size_t capacity = pool.Capacity();
  device->WalkReset(0);
  EXPECT_TRUE(pool.Entries().empty());
  EXPECT_EQ(pool.Capacity(), capacity);
  EXPECT_EQ(held.use_count(), 1) << "the user's reference keeps its object alive";
  std::shared_ptr<OcclusionQuerySet> next = pool.Take();
  ASSERT_EQ(pool.Entries().size(), 1u);
  EXPECT_EQ(pool.Entries()[0], next) << "the next object is the first entry";
  EXPECT_NE(next, held);
  next.reset();
  pool.ReleaseGpuObjects();
  pool.ReleaseGpuObjects();
  EXPECT_TRUE(pool.Entries().empty());
  EXPECT_EQ(pool.Capacity(), capacity);
}

// One query over a quad covering the window's first `columns` columns.
void QueryColumns(RenderContext& context, GpuQuerySet& record, int columns) {
  context.BeginQuery(&record);
  context.Submit([columns](RenderContext&) {
    const float right = -1.0f + 2.0f * static_cast<float>(columns) / 64.0f;
    glBegin(GL_QUADS);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(right, -1.0f);
    glVertex2f(right, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
  });
  context.EndQuery(&record);
}

TEST_F(SharedObjectPoolGlTest, TheFrameEndReadsTheOldestQueryOfTheSetsInUse) {
  RenderContext& context = ReadyMainContext();
  glViewport(0, 0, kWidth, kHeight);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  SharedObjectPool pool;
  std::shared_ptr<OcclusionQuerySet> held = pool.Take();
  std::shared_ptr<OcclusionQuerySet> dropped = pool.Take();
  GpuQuerySet& record = held->AddRecord(context);
  GpuQuerySet& other = dropped->AddRecord(context);
  ASSERT_TRUE(record.created);
  ASSERT_EQ(record.type, OcclusionQuerySet::kQueryType);
  ASSERT_EQ(record.target, static_cast<uint32_t>(GL_SAMPLES_PASSED));
  ASSERT_NE(record.names[0], 0u);

  // Query k covers 8 * k columns. Until every name was used once nothing is
  // read: the newest queries may still be running on the GPU.
  struct Step {
    int columns;
    uint32_t position;  // the name the next begin takes
    bool wrapped;
    bool valid;
    int32_t result;  // read at the frame end after the query
  };
  const Step steps[] = {{8, 1, false, false, 0},   {16, 2, false, false, 0},  {24, 3, false, false, 0},
                        {32, 0, true, true, 8 * 64}, {40, 1, true, true, 16 * 64}};
  for (const Step& step : steps) {
    QueryColumns(context, record, step.columns);
    QueryColumns(context, other, step.columns);
    EXPECT_EQ(record.position, step.position) << step.columns;
    EXPECT_EQ(record.wrapped, step.wrapped) << step.columns;
    if (step.columns == 32) dropped.reset();  // back in the pool, its queries ended
    pool.ReadPendingQueries(context);
    EXPECT_EQ(record.resultValid, step.valid) << step.columns;
    EXPECT_EQ(record.result, step.result) << step.columns;
    EXPECT_EQ(record.ended, !step.valid) << "a read takes the pending result: " << step.columns;
  }
  EXPECT_TRUE(held->HasCount());
  EXPECT_EQ(held->VisibleSamples(), 16 * 64);
  EXPECT_FALSE(other.resultValid) << "a free set's results are not read";
  // A frame end with no new query reads nothing again.
  pool.ReadPendingQueries(context);
  EXPECT_EQ(record.result, 16 * 64);

  // Given back and taken again: the set is emptied and its queries deleted.
  uint32_t names[4];
  std::copy(record.names, record.names + 4, names);
  held.reset();
  std::shared_ptr<OcclusionQuerySet> reused = pool.Take();
  EXPECT_EQ(reused, pool.Entries()[0]);
  EXPECT_TRUE(reused->records.empty());
  for (uint32_t name : names) EXPECT_EQ(glIsQuery(name), GL_FALSE) << name;
  reused.reset();
  pool.DropAll();
  glFinish();
}

}  // namespace
}  // namespace hlx::test
