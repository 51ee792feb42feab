// The local player's actor asks for the camera reset once per entry into a
// game world; other players never do.
#include <gtest/gtest.h>

#include <vector>

#include "model/node/TransformNode.h"
#include "scene/actors/Actor.h"
#include "scene/actors/PlayerCameraReset.h"
#include "tests/scene/FlatSceneOwner.h"

namespace hlx {
namespace {

using ResetTestWorld = test::FlatSceneOwner;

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
