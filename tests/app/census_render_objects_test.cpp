// The map squares' ground in the running client: once the world has built
// the squares around the player, every world frame the main view's
// submission turns each visible square's level meshes into scene geometry
// objects (uploaded once, kept with their meshes) whose records fill the
// main view's draw lists.
#include "app/init/SceneRendererWiring.h"
#include "app/init/WorldWiring.h"
#include "lighting/scene/Scene.h"
#include "renderer/objects/MapSquareGeometry.h"
#include "renderer/views/SceneView.h"
#include "scene/mapsquare/MapSquareSceneNode.h"
#include "tests/app/InWorldClient.h"

namespace hlx {
namespace {

TEST_F(HostCensus, EveryWorldFrameTheVisibleSquaresGroundSubmitsDrawRecords) {
  auto* holder = dynamic_cast<ClientSceneRenderer*>(ClientSceneEntry(App()));
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  auto submitted = [holder] {
    return holder->sceneView != nullptr && holder->sceneView->renderObjects.lastGeometryObjects > 0 &&
           holder->sceneView->renderObjects.lastRecords > 0;
  };
  ASSERT_TRUE(Client().RunUntil(submitted, 180)) << "no world frame submitted a square's ground";
  const RenderObjectList& objects = holder->sceneView->renderObjects;
  const uint64_t before = objects.submissions;
  ASSERT_TRUE(Client().RunUntil([&] { return objects.submissions > before + 2; }, 30));
  EXPECT_TRUE(submitted()) << "the ground keeps submitting frame after frame";

  // Each submitting square's meshes hold their uploaded objects.
  Scene* scene = holder->sceneView->scene;
  ASSERT_NE(scene, nullptr);
  int32_t withObjects = 0;
  for (const VisibleEntry& entry : scene->viewState.visible) {
    auto* node = dynamic_cast<MapSquareSceneNode*>(entry.component);
    if (node == nullptr) continue;
    for (const auto& mesh : node->levelMeshes) {
      if (!mesh || !mesh->renderObject) continue;
      auto* object = static_cast<SceneGeometryObject*>(mesh->renderObject.get());
      EXPECT_TRUE(object->HasGeometry());
      EXPECT_GT(object->triangleCount, 0);
      ++withObjects;
    }
  }
  EXPECT_GT(withObjects, 0);
}

}  // namespace
}  // namespace hlx
