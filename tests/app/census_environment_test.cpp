// The environment of the camera's area in the running client: the world
// frames apply the record of the square under the camera to the renderer's
// distance fog, whose colour the main draw clears to, and hand the blend of
// its colour-grading tables to the post-process settings; the server's
// override reaches the scene through the world and blends over its time.
// The areas' records are kept per floor: the world frame's focus names the
// floor whose record applies. Each world frame also runs the global
// environment cube's fade for the sky box's cube.
#include <memory>
#include <utility>

#include "app/init/world/WorldWiring.h"
#include "app/init/ClientInit.h"
#include "app/init/ClientServiceWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "camera/WorldViewFrame.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "lighting/state/EnvironmentCubeFade.h"
#include "lighting/state/SkyPass.h"
#include "model/draw/SkyBoxRenderObject.h"
#include "renderer/core/EffectDefineSet.h"
#include "lighting/state/EnvironmentTransition.h"
#include "lighting/state/SceneEnvironment.h"
#include "postfx/PostEffects.h"
#include "renderer/core/SceneRenderer.h"
#include "render/views/ViewMatrices.h"
#include "renderer/views/SceneView.h"
#include "tests/app/InWorldClient.h"
#include "world/update/EnvironmentOverride.h"
#include "world/update/World.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

TEST_F(HostCensus, TheWorldFramesTakeTheFogOfTheCamerasAreaForTheMainClear) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  const uint32_t start = holder->frameNumber;
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        return holder->frameNumber >= start + 2 && holder->CurrentSceneView() != nullptr &&
               static_cast<bool>(holder->CurrentSceneView()->environment.applied);
      },
      120))
      << "no world frame applied the environment of the camera's square";
  const EnvironmentRecord& record = *holder->CurrentSceneView()->environment.applied;
  auto* fog = holder->renderer->effectDefines.BlockAs<DistanceFogBlock>(kFogDistance);
  ASSERT_NE(fog, nullptr);
  float colour[3];
  SceneEnvironment::Colour(record.fogColour, holder->CurrentSceneView()->environment.linearLighting, colour);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(fog->colour.endValue[i], colour[i]) << "the fog heads for the area's";
  float clear[4];
  SceneView::MainClearColour(holder->renderer->effectDefines, clear);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(clear[i], fog->evaluatedColour[i]) << "the main clear is the fog's";
  // The grading blend heads for the area's tables, and the settings the
  // chain runs with carry the blend of the last world frame.
  const EnvironmentTransition& grading = holder->renderer->environmentTransition;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(grading.to[i].id, record.pairList[i].id);
    EXPECT_FLOAT_EQ(grading.to[i].weight, record.pairList[i].value);
    const ColourRemap& remap = holder->renderer->postSettings.Top().colourGrading.remaps[i];
    EXPECT_EQ(remap.textureId, grading.current[i].id >= 0 ? grading.current[i].id : -1);
    EXPECT_FLOAT_EQ(remap.weight, grading.current[i].id >= 0 ? grading.current[i].weight : 0.0f);
  }
}

TEST_F(HostCensus, TheServersEnvironmentOverrideBlendsTheWorldFramesFog) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  ASSERT_TRUE(Inside(App()).clientMembers && Inside(App()).clientMembers->clientServices);
  ASSERT_TRUE(Client().RunUntil(
      [&] { return holder->CurrentSceneView() != nullptr && static_cast<bool>(holder->CurrentSceneView()->environment.applied); }, 120))
      << "no world frame applied the environment of the camera's square";
  // What the override packet's handler hands the client: a fog colour over
  // 3000 ms.
  auto record = std::make_unique<EnvironmentOverride>();
  record->present[6] = 1;
  record->groupPresent[1] = 1;
  record->colourB = 0x2080E0FFu;
  record->transitionDuration = 3000;
  record->nonEmpty = 1;
  ASSERT_TRUE(Inside(App()).clientMembers->clientServices->SetEnvironmentOverride(std::move(record)));
  ASSERT_TRUE(Client().RunUntil([&] { return holder->CurrentSceneView()->environment.serverOverride != nullptr; }, 30))
      << "no world frame took the override";
  auto* fog = holder->renderer->effectDefines.BlockAs<DistanceFogBlock>(kFogDistance);
  ASSERT_NE(fog, nullptr);
  float colour[3];
  SceneEnvironment::Colour(0x2080E0FFu, holder->CurrentSceneView()->environment.linearLighting, colour);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(fog->colour.endValue[i], colour[i]) << "the fog heads for the override's";
  EXPECT_EQ(fog->colour.endTime - fog->colour.startTime, 3000u) << "over the override's own time";
  // An empty override ends it at once, so the suite's client goes on with
  // the area's own environment.
  auto none = std::make_unique<EnvironmentOverride>();
  ASSERT_TRUE(Inside(App()).clientMembers->clientServices->SetEnvironmentOverride(std::move(none)));
  World* world = Inside(App()).clientMembers->world ? Inside(App()).clientMembers->world->Get() : nullptr;
  ASSERT_NE(world, nullptr);
  ASSERT_TRUE(Client().RunUntil([&] { return world->environmentOverride.changed == 0; }, 30));
  EXPECT_EQ(holder->CurrentSceneView()->environment.serverOverride, nullptr);
  SceneEnvironment::Colour(holder->CurrentSceneView()->environment.applied->fogColour,
                           holder->CurrentSceneView()->environment.linearLighting, colour);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(fog->colour.endValue[i], colour[i]) << "back to the area's fog";
}

// Every world frame with a sky box and environment mapping on runs the
// global environment cube's fade for the sky box's cube id through the
// client's textures; no environment names a sky cube, so the cube map
// shows its faces cleared to the sky colour. A new id starts a 5000 ms
// fade; with environment mapping off the step is left out.
TEST_F(HostCensus, EveryWorldFrameRunsTheGlobalEnvironmentCubesFade) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  EffectDefineSet& defines = holder->renderer->effectDefines;
  ASSERT_TRUE(defines.IsRequested(kGlobalEnvironmentmapping)) << "the boot turns environment mapping on";
  auto* block = defines.BlockAs<GlobalEnvironmentMappingBlock>(kGlobalEnvironmentmapping);
  ASSERT_NE(block, nullptr);
  ASSERT_TRUE(Client().RunUntil(
      [&] { return holder->CurrentSceneView() != nullptr && holder->CurrentSceneView()->environmentCubeSteps > 0; }, 120))
      << "no world frame ran the environment cube's fade";
  ASSERT_NE(holder->skyPass, nullptr);
  SkyBoxRenderObject& skyBox = *holder->skyPass->Object();
  EXPECT_EQ(skyBox.cubeId, -1);
  const uint64_t steps = holder->CurrentSceneView()->environmentCubeSteps;
  const uint32_t frames = holder->frameNumber;
  ASSERT_TRUE(Client().RunUntil([&] { return holder->frameNumber >= frames + 3; }, 30));
  EXPECT_GE(holder->CurrentSceneView()->environmentCubeSteps, steps + 3) << "one step a world frame";
  const EnvironmentCubeFade& fade = block->fade;
  EXPECT_EQ(fade.currentId, -1);
  EXPECT_TRUE(fade.facesCleared) << "the cube's faces were cleared to the sky colour";
  EXPECT_EQ(fade.Exposed(), fade.TargetTexture()) << "no sky cube: the shaders sample the cleared target";
  EXPECT_EQ(block->ExposedTexture(), fade.TargetTexture());
  EXPECT_FLOAT_EQ(block->parameters[1], 8192.0f) << "the block hands on the fade's parameters";
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(fade.clearColour[i], holder->CurrentSceneView()->environment.skyColour[i]) << "the scene's sky colour";
  }

  // Another cube id starts a fade (the test world has no such cube: the
  // cleared target stays shown).
  skyBox.cubeId = 7;
  const uint64_t before = holder->renderer->FrameTime();
  ASSERT_TRUE(Client().RunUntil([&] { return fade.currentId == 7; }, 30)) << "the fade never took the new id";
  EXPECT_GE(fade.start, before);
  EXPECT_EQ(fade.end - fade.start, EnvironmentCubeFade::kFadeMilliseconds);
  EXPECT_EQ(fade.next, nullptr);
  EXPECT_EQ(block->ExposedTexture(), fade.TargetTexture());
  skyBox.cubeId = -1;
  ASSERT_TRUE(Client().RunUntil([&] { return fade.currentId == -1; }, 30));

  // Environment mapping off: the frames leave the cube alone.
  defines.Set(kGlobalEnvironmentmapping, false);
  const uint32_t offFrames = holder->frameNumber;
  ASSERT_TRUE(Client().RunUntil([&] { return holder->frameNumber >= offFrames + 1; }, 30));
  const uint64_t offSteps = holder->CurrentSceneView()->environmentCubeSteps;
  ASSERT_TRUE(Client().RunUntil([&] { return holder->frameNumber >= offFrames + 4; }, 30));
  EXPECT_EQ(holder->CurrentSceneView()->environmentCubeSteps, offSteps) << "no step while environment mapping is off";
  defines.Set(kGlobalEnvironmentmapping, true);
  const uint32_t onFrames = holder->frameNumber;
  ASSERT_TRUE(Client().RunUntil([&] { return holder->frameNumber >= onFrames + 2; }, 30));
  EXPECT_GT(holder->CurrentSceneView()->environmentCubeSteps, offSteps);
}

// A new environment in the running client: once the sky has faded to its
// model, the world's squares are asked once to capture their lighting again
// (the world view's lighting-refresh flag is set), and the change is done.
TEST_F(HostCensus, TheWorldsSquaresRefreshTheirLightingOnceTheSkyHasFaded) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  ASSERT_TRUE(Inside(App()).clientMembers && Inside(App()).clientMembers->clientServices);
  World* world = Inside(App()).clientMembers->world ? Inside(App()).clientMembers->world->Get() : nullptr;
  ASSERT_NE(world, nullptr);
  ASSERT_TRUE(Client().RunUntil(
      [&] { return holder->CurrentSceneView() != nullptr && static_cast<bool>(holder->CurrentSceneView()->environment.applied); }, 120))
      << "no world frame applied the environment of the camera's square";
  SceneEnvironment& environment = holder->CurrentSceneView()->environment;
  EXPECT_TRUE(environment.lightingRefresh);
  EXPECT_EQ(holder->CurrentSceneView()->squareLighting, &world->probes);
  // A forced transition over 200 ms (an override of the fog alone).
  auto record = std::make_unique<EnvironmentOverride>();
  record->present[6] = 1;
  record->groupPresent[1] = 1;
  record->colourB = 0x406080FFu;
  record->transitionDuration = 200;
  record->nonEmpty = 1;
  const uint64_t before = world->probes.refreshesRequested;
  ASSERT_TRUE(Inside(App()).clientMembers->clientServices->SetEnvironmentOverride(std::move(record)));
  ASSERT_TRUE(Client().RunUntil([&] { return environment.serverOverride != nullptr; }, 30))
      << "no world frame took the override";
  ASSERT_TRUE(Client().RunUntil([&] { return !environment.changed; }, 120))
      << "the sky never finished its fade to the new environment";
  EXPECT_EQ(world->probes.refreshesRequested, before + 1) << "one refresh once the sky has faded";
  // Back to the area's own environment.
  ASSERT_TRUE(
      Inside(App()).clientMembers->clientServices->SetEnvironmentOverride(std::make_unique<EnvironmentOverride>()));
  ASSERT_TRUE(Client().RunUntil([&] { return environment.serverOverride == nullptr && !environment.changed; }, 120));
}

TEST_F(HostCensus, TheWorldFramesFocusFloorPicksTheAreasEnvironmentRecord) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  World* world = Inside(App()).clientMembers->world ? Inside(App()).clientMembers->world->Get() : nullptr;
  ASSERT_NE(world, nullptr);
  ASSERT_TRUE(Client().RunUntil([&] { return holder->CurrentSceneView() != nullptr; }, 120)) << "no world frame was drawn";
  // A world frame as the world view hands it over, its focus on a floor;
  // a focus without a floor stands on the ground floor.
  WorldFrameDraw frame;
  frame.world = world;
  const Vector3 eye(3200.0f * 16.0f, 3000.0f, 3200.0f * 16.0f);
  LookAtMatrix(frame.view, eye, Vector3(eye.x, 0.0f, eye.z + 1000.0f), Vector3(0.0f, 1.0f, 0.0f), 0.0f);
  frame.projection = WorldViewFrame::Perspective(1.0f, 1.0f, 50.0f, 20000.0f);
  frame.hasProjection = true;
  frame.output = ViewRect{0, 0, 64, 64};
  for (const int32_t floor : {2, 1, -1, 0}) {
    frame.focus.level = floor;
    holder->DrawWorldFrame(frame);
    EXPECT_EQ(holder->CurrentSceneView()->environment.level, floor < 0 ? 0 : floor) << "focus floor " << floor;
  }
}

}  // namespace
}  // namespace hlx
