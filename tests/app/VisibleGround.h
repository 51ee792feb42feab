// The ground objects of the map squares the running client's world view
// sees (its scene's visible entries), for the tests that look at what the
// world frame's ground draws with.
#pragma once

#include <vector>

#include "app/init/renderer/SceneRendererWiring.h"
#include "lighting/scene/Scene.h"
#include "renderer/objects/MapSquareGeometry.h"
#include "renderer/objects/SceneGeometryObject.h"
#include "renderer/views/SceneView.h"
#include "scene/mapsquare/MapSquareSceneNode.h"

namespace hlx {
namespace test {

inline std::vector<const SceneGeometryObject*> VisibleGroundObjects(ClientSceneRenderer& holder) {
  std::vector<const SceneGeometryObject*> objects;
  Scene* scene = holder.CurrentSceneView() != nullptr ? holder.CurrentSceneView()->scene : nullptr;
  if (scene == nullptr) return objects;
  for (const VisibleEntry& entry : scene->viewState.visible) {
    auto* node = dynamic_cast<MapSquareSceneNode*>(entry.component);
    if (node == nullptr) continue;
    for (const auto& mesh : node->levelMeshes) {
      if (mesh && mesh->renderObject) objects.push_back(static_cast<const SceneGeometryObject*>(mesh->renderObject.get()));
    }
  }
  return objects;
}

}  // namespace test
}  // namespace hlx
