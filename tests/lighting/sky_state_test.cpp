// The sky cross-fade: new models, the same model again, turning a fade
// round, instant switches, and the drawing order of a model's meshes.
#include <gtest/gtest.h>

#include <memory>

#include "lighting/state/SkyState.h"
#include "model/RenderModel.h"
#include "model/mesh/MeshRenderable.h"

namespace hlx {
namespace {

std::shared_ptr<RenderModel> SkyModel(std::initializer_list<int> keys) {
  auto model = std::make_shared<RenderModel>();
  for (int key : keys) {
    MeshHandle mesh = NewMeshRenderable(model.get());
    if (key >= 0) {
      DrawRecord record;
      record.drawByte = static_cast<uint8_t>(key);
      mesh->drawRecords.push_back(record);
      mesh->drawRecords.push_back(DrawRecord{});  // only the first record counts
    }
    model->meshes.push_back(std::move(mesh));
  }
  return model;
}

TEST(SkyState, ANewModelFadesInOverItsDuration) {
  auto a = SkyModel({1});
  auto b = SkyModel({2});
  SkyState sky;
  sky.pendingId = 12;
  sky.pendingDuration = 500;
  sky.SetModel(a, 0, 1000);
  EXPECT_EQ(sky.previous, a);
  EXPECT_EQ(sky.next, nullptr);
  EXPECT_EQ(sky.start, 0u);
  EXPECT_EQ(sky.end, 0u);
  EXPECT_EQ(sky.pendingId, -1);
  EXPECT_EQ(sky.pendingDuration, 0u);
  sky.SetModel(b, 5000, 10000);
  EXPECT_EQ(sky.previous, a);
  EXPECT_EQ(sky.next, b);
  EXPECT_EQ(sky.start, 10000u);
  EXPECT_EQ(sky.end, 15000u);
  EXPECT_EQ(sky.lastChange, 10000u);
  EXPECT_FLOAT_EQ(sky.FadeFactor(12500), 0.5f);
  EXPECT_FLOAT_EQ(sky.FadeFactor(20000), 1.0f);
  ASSERT_EQ(sky.nextOrder.entries.size(), 1u);
  EXPECT_EQ(sky.nextOrder.entries[0].key, 2);
}

TEST(SkyState, TheSameModelAgainKeepsTheProgressUnderTheNewDuration) {
  auto a = SkyModel({1});
  auto b = SkyModel({2});
  SkyState sky;
  sky.SetModel(a, 0, 0);
  sky.SetModel(b, 1000, 10000);
  sky.SetModel(b, 2000, 10400);  // 40 %
  EXPECT_EQ(sky.start, 10400u - 800u);
  EXPECT_EQ(sky.end, 10400u - 800u + 2000u);
  EXPECT_NEAR(sky.FadeFactor(10400), 0.4f, 1e-6f);
  EXPECT_EQ(sky.previous, a);
  // After the end the fade stays complete.
  sky.SetModel(b, 3000, 50000);
  EXPECT_FLOAT_EQ(sky.FadeFactor(50000), 1.0f);
  EXPECT_EQ(sky.end, 50000u);
}

TEST(SkyState, ThePreviousModelDuringAFadeTurnsItRound) {
  auto a = SkyModel({1});
  auto b = SkyModel({2});
  SkyState sky;
  sky.SetModel(a, 0, 0);
  sky.SetModel(b, 1000, 10000);
  sky.SetModel(a, 1000, 10400);  // A -> B at 40 % becomes B -> A at 60 %
  EXPECT_EQ(sky.previous, b);
  EXPECT_EQ(sky.next, a);
  EXPECT_NEAR(sky.FadeFactor(10400), 0.6f, 1e-6f);
  EXPECT_EQ(sky.end - sky.start, 1000u);
  // A third model starts from nothing and the current next becomes the previous.
  auto c = SkyModel({3});
  sky.SetModel(c, 1000, 10500);
  EXPECT_EQ(sky.previous, a);
  EXPECT_EQ(sky.next, c);
  EXPECT_FLOAT_EQ(sky.FadeFactor(10500), 0.0f);
  // Fading to nothing.
  sky.SetModel(nullptr, 1000, 20000);
  EXPECT_EQ(sky.previous, c);
  EXPECT_EQ(sky.next, nullptr);
  EXPECT_TRUE(sky.nextOrder.entries.empty());
  // Once faded out, the next model fades in from nothing: the faded model
  // does not come back under it.
  sky.SetModel(b, 1000, 21000);
  EXPECT_EQ(sky.previous, nullptr);
  EXPECT_EQ(sky.next, b);
  EXPECT_TRUE(sky.previousOrder.entries.empty());
  EXPECT_FLOAT_EQ(sky.FadeFactor(21000), 0.0f);
}

TEST(SkyState, MeshesAreOrderedByTheirFirstDrawRecordsKey) {
  auto model = SkyModel({5, -1, 2, 9});
  MeshOrder order;
  order.Build(model.get());
  ASSERT_EQ(order.entries.size(), 4u);
  EXPECT_EQ(order.entries[0].mesh, 1);
  EXPECT_EQ(order.entries[0].key, -1);  // no draw records: first
  EXPECT_EQ(order.entries[1].mesh, 2);
  EXPECT_EQ(order.entries[2].mesh, 0);
  EXPECT_EQ(order.entries[3].mesh, 3);
  // A smaller model keeps the first entries' storage and shrinks.
  auto small = SkyModel({7});
  order.Build(small.get());
  ASSERT_EQ(order.entries.size(), 1u);
  EXPECT_EQ(order.entries[0].key, 7);
}

}  // namespace
}  // namespace hlx
