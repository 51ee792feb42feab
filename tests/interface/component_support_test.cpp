// The components' support services: the camera yaw rotated sprites turn by,
// and the table of world entities by id.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "camera/CameraSystem.h"
#include "interface/CameraControl.h"
#include "interface/EntityIdTable.h"
#include "model/node/TransformNode.h"
#include "scene/node/SceneNode.h"

namespace hlx {
namespace {

struct YawPlayer : CameraEntity {
  Vector3d CameraPosition() const override { return {1000, 0, 1000}; }
  Quaterniond CameraOrientation() const override { return {}; }
  int32_t DrawnLevel() const override { return 0; }
  int32_t Plane() const override { return 0; }
};

TEST(CameraControl, TheYawIsThatOfTheControllerTheFrameDrawsWith) {
  float angle = 5.0f;
  EXPECT_FALSE(CameraControl::GetYaw(nullptr, angle));
  EXPECT_EQ(angle, 0.0f);

  uint64_t now = 1000;
  CameraSystem cameras([](int32_t, int32_t) { return std::shared_ptr<CameraEntity>(); }, [&now] { return now; });
  angle = 5.0f;
  EXPECT_FALSE(CameraControl::GetYaw(&cameras, angle));  // no view yet
  EXPECT_EQ(angle, 0.0f);

  cameras.FollowLocalPlayer(std::make_shared<YawPlayer>());
  cameras.SetAngles(200, 512);  // a quarter turn
  cameras.UpdateFrame(nullptr, 600, 800, 0.02f, nullptr);
  ASSERT_TRUE(cameras.mainCamera.IsReady());
  ASSERT_TRUE(CameraControl::GetYaw(&cameras, angle));
  EXPECT_FLOAT_EQ(angle, static_cast<float>(cameras.mainCamera.GetEyeHeading()));

  // Camera mode 6: the cutscene camera is asked, and it has no view yet.
  cameras.EnterCutscene();
  ASSERT_EQ(cameras.mainCamera.GetMode(), CameraSystem::kCutsceneMode);
  EXPECT_EQ(CameraControl::GetYaw(&cameras, angle), cameras.cutsceneCamera.IsReady());
}

TEST(EntityIdTable, RecordsStaySortedAndMissingIdsAreMadeOnlyWhenAsked) {
  std::vector<int32_t> made;
  components::EntityIdTable table([&made](int32_t id) {
    made.push_back(id);
    TransformNode* transform = TransformNode::Create(TransformNode::kInlineChildren);
    return MakeShared<SceneNode>(transform, SharedRef<SceneOwner>(), 0, 0);
  });
  // Missing with create false: the shared empty reference, no growth.
  EXPECT_FALSE(table.GetOrCreate(7, false));
  EXPECT_EQ(table.Size(), 0u);

  for (int32_t id : {40, 7, 19, -3, 100}) ASSERT_TRUE(table.GetOrCreate(id, true));
  ASSERT_EQ(table.Size(), 5u);
  std::vector<int32_t> ids;
  for (const auto& record : table.Records()) ids.push_back(record.id);
  EXPECT_EQ(ids, (std::vector<int32_t>{-3, 7, 19, 40, 100}));

  // A present id answers its own record, whatever the create flag.
  SceneNode* nineteen = table.GetOrCreate(19, false).get();
  EXPECT_EQ(table.GetOrCreate(19, true).get(), nineteen);
  EXPECT_EQ(table.Size(), 5u);
  EXPECT_EQ(made, (std::vector<int32_t>{40, 7, 19, -3, 100}));

  // A creator that fails leaves the table unchanged.
  components::EntityIdTable failing([](int32_t) { return SharedRef<SceneNode>(); });
  EXPECT_FALSE(failing.GetOrCreate(1, true));
  EXPECT_EQ(failing.Size(), 0u);
}

TEST(EntityIdTable, EntitiesOfTheSceneHaveRoomForEightChildrenInline) {
  components::EntityIdTable table{SharedRef<SceneOwner>()};
  const SharedRef<SceneNode>& entity = table.GetOrCreate(12, true);
  ASSERT_TRUE(entity);
  EXPECT_NE(entity->transform, nullptr);
  EXPECT_EQ(table.GetOrCreate(12, false).get(), entity.get());
}

}  // namespace
}  // namespace hlx
