// Distance fog in the running client's world frames: the lighting setting
// switches the fog define on for the scene, so the ground the main view
// draws gets a program that reads the fog's uniforms and fades towards the
// fog colour with distance, not only the clear behind it.
#include "app/init/renderer/SceneRendererWiring.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/scene/Scene.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/objects/MapSquareGeometry.h"
#include "renderer/views/SceneView.h"
#include "scene/mapsquare/MapSquareSceneNode.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/VisibleGround.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

// The forward-pass slot of a visible square's ground whose program is ready;
// null while none is.
const MaterialSlot* ReadyForwardGroundSlot(ClientSceneRenderer& holder) {
  for (const SceneGeometryObject* object : test::VisibleGroundObjects(holder)) {
    if (object->material.slots[3].Ready()) return &object->material.slots[3];
  }
  return nullptr;
}

TEST_F(HostCensus, TheWorldFramesGroundProgramReadsTheDistanceFog) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  EXPECT_TRUE(renderer->effectDefines.IsEffective(kFogDistance)) << "the scene asks for the distance fog";
  ASSERT_TRUE(Client().RunUntil([&] { return ReadyForwardGroundSlot(*holder) != nullptr; }, 180))
      << "no world frame prepared a square's ground program";
  const uint64_t before = holder->CurrentSceneView()->renderObjects.submissions;
  ASSERT_TRUE(Client().RunUntil([&] { return holder->CurrentSceneView()->renderObjects.submissions > before + 2; }, 30));
  const MaterialSlot* slot = ReadyForwardGroundSlot(*holder);
  ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(slot->effective.Has(kFogDistance)) << "the ground's forward program carries the fog define";
  ASSERT_NE(slot->program, nullptr);
}

}  // namespace
}  // namespace hlx
