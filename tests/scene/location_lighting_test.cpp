// The game tick lights a location's model as the map square it stands on:
// a location entity's model at its node's world position, a location
// batch's merged model at its first record's footprint centre, each with
// the square's ambient lighting as it blends at the world's frame time.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "scene/locations/LocationBatch.h"
#include "scene/node/AmbientTransition.h"
#include "scene/node/ModelHandle.h"
#include "tests/scene/TiledSceneOwner.h"

namespace hlx {
namespace {

// A world whose map squares all blend between two lighting blocks from
// 1000 to 2000 ms; it notes where it was asked.
class LitSquares final : public test::TiledSceneOwner {
 public:
  LitSquares() {
    for (int v = 0; v < 7; ++v) {
      for (int c = 0; c < 4; ++c) {
        transition.start.vectors[v][c] = 0.0f;
        transition.end.vectors[v][c] = static_cast<float>(v * 4 + c + 1);
      }
    }
    transition.startTime = 1000;
    transition.endTime = 2000;
  }
  const AmbientTransition* GetAmbientAt(float x, float z) override {
    asked.push_back({x, z});
    return squares ? &transition : nullptr;
  }
  uint64_t FrameTimeNs() override { return nowMs * 1000000u; }

  AmbientTransition transition;
  std::vector<std::pair<float, float>> asked;
  bool squares = true;
  uint64_t nowMs = 1500;
};

bool SameBlock(const AmbientLighting& a, const AmbientLighting& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(LocationLighting, TheTickLightsAnEntitysModelAsItsSquare) {
  auto world = MakeShared<LitSquares>();
  LocationShapePlacement placement;
  placement.shape = 10;
  SharedRef<LocationEntity> e = LocationEntity::Create(SharedRef<SceneOwner>(world), 0, 7, placement, 3, 4, 3, 4);
  ASSERT_TRUE(e);
  e->transform->position[0] = 1792.0f;
  e->transform->position[2] = 2304.0f;
  TransformNode::UpdateWorldTransform(e->transform);
  e->Tick(5);
  EXPECT_TRUE(world->asked.empty()) << "no model: nothing to light";

  e->model.model = MakePooledModel();
  ASSERT_TRUE(e->model.model);
  e->Tick(6);
  ASSERT_EQ(world->asked.size(), 1u);
  EXPECT_EQ(world->asked[0], (std::pair<float, float>{1792.0f, 2304.0f}));
  EXPECT_TRUE(SameBlock(e->model.model->ambient, world->transition.ValueAt(1500))) << "half way through the blend";
  world->nowMs = 2500;
  e->Tick(7);
  EXPECT_TRUE(SameBlock(e->model.model->ambient, world->transition.end));

  // Outside the squares the world holds, the model keeps its block.
  world->squares = false;
  world->transition.end.vectors[0][0] = 99.0f;
  e->Tick(8);
  EXPECT_EQ(e->model.model->ambient.vectors[0][0], 1.0f);
}

TEST(LocationLighting, TheTickLightsABatchsMergedModelAtItsFirstRecord) {
  auto world = MakeShared<LitSquares>();
  std::vector<BatchedLocation> records(2);
  records[0].x = 10;
  records[0].y = 20;
  records[0].width = 2;
  records[0].length = 1;
  records[1].x = 30;
  records[1].y = 40;
  SharedRef<RenderModel> merged = MakePooledModel();
  ASSERT_TRUE(merged);
  auto batch = MakeShared<LocationBatch>(TransformNode::Create(8), SharedRef<SceneOwner>(world), 0, 0, merged,
                                         records, false, 0);
  batch->Tick(3);
  ASSERT_EQ(world->asked.size(), 1u);
  EXPECT_EQ(world->asked[0], (std::pair<float, float>{10 * 512 + 512.0f, 20 * 512 + 256.0f}));
  EXPECT_TRUE(SameBlock(merged->ambient, world->transition.ValueAt(1500)));

  // A batch without records has no square to take its lighting from.
  auto empty = MakeShared<LocationBatch>(TransformNode::Create(8), SharedRef<SceneOwner>(world), 0, 0,
                                         MakePooledModel(), std::vector<BatchedLocation>{}, false, 0);
  empty->Tick(4);
  EXPECT_EQ(world->asked.size(), 1u);
}

// A batch draws its merged model and nothing else of its own, so every tick
// leaves its node to the views' size test, as an actor's: with a world or
// without, with a model or without, whatever the node's flag was before.
TEST(LocationLighting, EveryTickLeavesABatchsNodeToTheViewsSizeTest) {
  auto world = MakeShared<LitSquares>();
  std::vector<BatchedLocation> records(1);
  const struct {
    bool withWorld;
    bool withModel;
  } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "world " << c.withWorld << " model " << c.withModel);
    auto batch = MakeShared<LocationBatch>(TransformNode::Create(8),
                                           c.withWorld ? SharedRef<SceneOwner>(world) : SharedRef<SceneOwner>(), 0, 0,
                                           c.withModel ? MakePooledModel() : SharedRef<RenderModel>(), records,
                                           false, 0);
    ASSERT_NE(batch->transform, nullptr);
    const uint8_t others = batch->transform->Flags() & static_cast<uint8_t>(~TransformNode::kSizeTested);
    batch->transform->SetFlags(others);
    batch->Tick(3);
    EXPECT_NE(batch->transform->Flags() & TransformNode::kSizeTested, 0);
    EXPECT_EQ(batch->transform->Flags() & static_cast<uint8_t>(~TransformNode::kSizeTested), others)
        << "the node's other flags are its own";
    batch->Tick(4);
    EXPECT_NE(batch->transform->Flags() & TransformNode::kSizeTested, 0);
  }
}

}  // namespace
}  // namespace hlx
