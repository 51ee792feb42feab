/*
 * Draws a model that carries a query list, on a real GL context, and checks that each mesh gets
 * one query set. Sets are made while drawing, so the list follows the mesh count: later draws add
 * sets for new meshes and leave existing ones alone.
 */
#include <gtest/gtest.h>

#include "model/RenderModel.h"
#include "model/draw/DrawQueueTable.h"
#include "tests/model/DrawTestHost.h"
#include "tests/render/GlTestSupport.h"

namespace hlx {
namespace {

class GpuQueryListGlTest : public test::GlTest {};

TEST_F(GpuQueryListGlTest, DrawingCreatesOneQuerySetPerMeshOnce) {
  RenderContext& context = ReadyMainContext();
  test::TestSceneHost host;
  host.context = &context;
  RenderModel model;
  for (int i = 0; i < 2; ++i) {
    model.meshes.push_back(NewMeshRenderable(&model));
    model.meshes.back()->state.passMask = 0x8;
  }
  // The list starts empty; the first Draw fills it to match the two meshes.
  model.drawFields.queries = std::make_unique<GpuQueryList>(0);
  RenderView view;
  view.passes.push_back({3, 0, 0});
  view.passMask = 0x8;
  DrawQueueTable table;
  model.Draw(table, host, view, FeatureSet{}, nullptr);
  GpuQueryList& list = *model.drawFields.queries;
  ASSERT_EQ(list.sets.size(), 2u);
  for (const auto& set : list.sets) {
    EXPECT_TRUE(set->created);
    EXPECT_NE(set->names[0], 0u);
    EXPECT_EQ(set->type, 0u);
    EXPECT_EQ(set->target, 0x8C2Fu);  // any samples passed
  }
  for (int i = 0; i < 3; ++i) {
    model.meshes.push_back(NewMeshRenderable(&model));
    model.meshes.back()->state.passMask = 0x8;
  }
  const uint32_t before = list.creationCommands;
  const uint32_t firstName = list.sets[0]->names[0];
  model.Draw(table, host, view, FeatureSet{}, nullptr);
  model.Draw(table, host, view, FeatureSet{}, nullptr);
  // Two draws follow the growth from two to five meshes, yet only three creation commands are
  // issued: one per new mesh, none on the repeat.
  EXPECT_EQ(list.creationCommands - before, 3u);
  EXPECT_EQ(list.sets[0]->names[0], firstName);
  // Needs the context the queries were created on, so it runs while that is still current.
  list.ReleaseAll(&context);
  EXPECT_TRUE(list.sets.empty());
  table.ReleaseAll();
}

}  // namespace
}  // namespace hlx
