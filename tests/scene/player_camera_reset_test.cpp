// The local player's actor asks for the camera reset once per entry into a
// game world; other players never do.
#include <gtest/gtest.h>

#include <vector>

#include "model/node/TransformNode.h"
#include "scene/actors/Actor.h"
#include "scene/actors/PlayerCameraReset.h"

namespace hlx {
namespace {

class ResetTestWorld : public SceneOwner {
 public:
  ResetTestWorld() { root = TransformNode::Create(8); }
  ~ResetTestWorld() override { TransformNode::Destroy(root); }
  int32_t GetTileFlags(int32_t, int32_t, int32_t) override { return 0; }
  uint32_t GetLoadFlags() override { return 0; }
  SceneStatus GetGroundHeight(float& h, int32_t, float, float) override {
    h = 0.0f;
    return SceneStatus::Done;
  }
  bool HasCurrentWorld() override { return true; }
  TransformNode* RootTransform() override { return root; }
  uint64_t FrameTimeNs() override { return 0; }
  int32_t TickLengthMs() override { return 20; }
  TransformNode* root = nullptr;
};

class CountingReset final : public PlayerCameraReset {
 public:
  bool ResetPendingFor(int32_t playerIndex) override { return pending && playerIndex == localIndex; }
  void ResetFor(PlayerActor& actor) override {
    resetIndices.push_back(actor.index);
    pending = false;
  }
  int32_t localIndex = 7;
  bool pending = true;
  std::vector<int32_t> resetIndices;
};

TEST(PlayerCameraReset, OnlyTheLocalPlayerResetsOncePerEntry) {
  CountingReset reset;
  BindPlayerCameraReset(&reset);
  {
    SharedRef<ResetTestWorld> world = MakeShared<ResetTestWorld>();
    SharedRef<PlayerActor> other = PlayerActor::Create(SharedRef<SceneOwner>(world), 3);
    ASSERT_TRUE(other);
    other->AttachToScene(world->RootTransform());
    EXPECT_TRUE(reset.resetIndices.empty());
    EXPECT_EQ(other->transform->Parent(), world->root);

    SharedRef<PlayerActor> local = PlayerActor::Create(SharedRef<SceneOwner>(world), 7);
    ASSERT_TRUE(local);
    local->AttachToScene(world->RootTransform());
    local->AttachToScene(world->RootTransform());  // the byte was cleared
    EXPECT_EQ(reset.resetIndices, std::vector<int32_t>{7});
    // The next entry into a game world resets again.
    reset.pending = true;
    local->AttachToScene(world->RootTransform());
    EXPECT_EQ(reset.resetIndices, (std::vector<int32_t>{7, 7}));
  }
  BindPlayerCameraReset(nullptr);
}

}  // namespace
}  // namespace hlx
