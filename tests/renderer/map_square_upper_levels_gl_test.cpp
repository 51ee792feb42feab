// The upper levels of a map square in the scene view's frame on Mesa: a
// square whose ground is green holds a house, roofed tiles of level 0 under
// a red floor of level 1, both built by the scene-build job from a terrain
// file and loaded into the square's scene node as the world's squares are.
// Seen from above, the house's upper floor is drawn while the local player
// stands outside, is left out while the player stands under its roof (the
// world's roof hiding marks it), and with roof hiding off is drawn for a
// player on level 1 and left out for one on level 0.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera/WorldViewFrame.h"
#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/scene/SceneManager.h"
#include "model/node/TransformNode.h"
#include "render/gl/RenderContext.h"
#include "render/textures/RenderTarget.h"
#include "render/views/ViewMatrices.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/objects/MapSquareGeometry.h"
#include "renderer/objects/SceneGeometryObject.h"
#include "renderer/views/SceneView.h"
#include "scene/mapsquare/WorldObjectPools.h"
#include "scene/node/RoofMask.h"
#include "tests/render/GlTestSupport.h"
#include "tests/renderer/MinimapFlatScenes.h"
#include "tests/renderer/SceneRendererGlTest.h"
#include "tests/scene/TiledSceneOwner.h"
#include "tests/world/TerrainTestData.h"
#include "world/mapsquare/MapSquareSceneRequest.h"
#include "world/mapsquare/SceneBuildJob.h"
#include "world/update/MapSquareNode.h"
#include "world/update/World.h"

namespace hlx::test {
namespace {

constexpr uint64_t kUpperLevelsBuild = 0x0000000065A1B2C5ull;
constexpr int32_t kSquare = 1;  // the square (1, 1): world units 32768 .. 65536
constexpr float kSquareUnits = 32768.0f;
// The house in the square's tiles: wider in x than in z, so that a grid
// read the wrong way round would miss it.
constexpr int32_t kHouseX0 = 20, kHouseX1 = 27, kHouseZ0 = 30, kHouseZ1 = 33;
constexpr uint8_t kRoofedLand = 0x0A;  // attribute byte: flags 1 and the roof bit
constexpr uint8_t kPlainLand = 0x02;

bool InHouse(int32_t x, int32_t z) { return x >= kHouseX0 && x <= kHouseX1 && z >= kHouseZ0 && z <= kHouseZ1; }

float TileCentre(int32_t tile) { return kSquare * kSquareUnits + static_cast<float>(tile) * 512.0f + 256.0f; }

// The square's scene as the scene-build job makes it: level 0 green land,
// roofed under the house; level 1 a red floor over the house only.
SharedRef<MapSquareSceneResult> HouseSquareScene() {
  auto in = MakeShared<SceneBuildInput>();
  std::vector<uint8_t> file;
  // The file's tiles carry a one-tile border: tile t of the square is t + 1.
  AppendLevel(file, 0, [](int32_t x, int32_t z) {
    return LandTile(InHouse(x - 1, z - 1) ? kRoofedLand : kPlainLand, 5, 1, kFlatGreenHsl);
  });
  AppendLevel(file, 1, [](int32_t x, int32_t z) {
    return InHouse(x - 1, z - 1) ? LandTile(kPlainLand, 5, 1, kFlatRedHsl) : FlatTile(0);
  });
  in->terrainFiles = {file};
  TerrainUnderlay ground;
  ground.id = 0;
  in->underlayDefinitions = {ground};
  auto job = MakeShared<SceneBuildJob>();
  job->input = SharedRef<AssetObject>(in);
  if (!IsDone(job->Run(nullptr))) return {};
  auto* built = static_cast<SceneBuildResult*>(job->result.get());
  if (built == nullptr) return {};
  return MakeMapSquareSceneResult(*built);
}

// The scene request of the square, finished at once with the house's scene.
class HouseRequest final : public AssetRequest {
 public:
  explicit HouseRequest(SharedRef<MapSquareSceneResult> scene) : AssetRequest(kAssetJobSceneBuild, 0) {
    result = SharedRef<AssetObject>(scene);
    state.store(kAssetStateFinished);
  }
  const AssetStatus& Poll(ArchiveSet*, AssetDefinitionContext*) override { return kAssetDone; }
  SharedRef<AssetJob> CreateJob() override { return {}; }
};

class HouseRequester final : public MapSquareSceneRequester {
 public:
  bool HasRoom(int32_t) override { return true; }
  SharedRef<AssetRequest> Submit(const MapSquareSceneParameters&, int32_t) override {
    return SharedRef<AssetRequest>(MakeShared<HouseRequest>(HouseSquareScene()));
  }
};

class MapSquareUpperLevelsGlTest : public SceneRendererGlTest {
 protected:
  void SetUp() override {
    SceneRendererGlTest::SetUp();
    if (HasFatalFailure()) return;
    host.now = 1000;
    StartRenderer(4, kUpperLevelsBuild);
    if (HasFatalFailure()) return;
    EffectDefineSet& defines = renderer->effectDefines;
    defines.Enable(kViewTransforms);
    defines.Enable(kSunlightDirectLighting);
    for (int32_t x = kHouseX0; x <= kHouseX1; ++x) {
      for (int32_t z = kHouseZ0; z <= kHouseZ1; ++z) tiles->flags[{0, kSquare * 64 + x, kSquare * 64 + z}] = 4;
    }
    scenes = std::make_unique<SceneManager>();
    scene = scenes->CreateScene(nullptr, 0, 0, 4, 4).get();
    ASSERT_NE(scene, nullptr);
    // The square's node, placed at its corner under the scene's root, loads
    // the house's scene through its own request.
    TransformNode* t = TransformNode::Create(0);
    t->position[0] = kSquare * kSquareUnits;
    t->position[2] = kSquare * kSquareUnits;
    TransformNode::MarkDirty(t);
    TransformNode::AddChild(scene->root, t);
    node = CreateMapSquareSceneNode(t, SharedRef<SceneOwner>(tiles), kSquare, kSquare, 0);
    ASSERT_TRUE(node);
    node->ownsTransform = true;
    node->stageTarget = 0;
    HouseRequester requester;
    node->UpdateLoad(requester, 0, true, true, 0);
    ASSERT_TRUE(node->UpdateLoad(requester, 0, true, true, 0)) << "the house's scene did not load";
    node->stage = 0;
    ASSERT_EQ(node->levelMeshes.size(), 4u);
    ASSERT_TRUE(node->levelMeshes[0]) << "no ground";
    ASSERT_TRUE(node->levelMeshes[1]) << "no upper floor";
    ASSERT_GT(node->levelMeshes[1]->groups.size(), 1u) << "the upper floor has no building group";
    // The world whose square it is, centred on it.
    world = std::make_unique<World>(WorldServices{}, 0, 0, 4, 4, 0, 2);
    world->focusSquareX = world->focusSquareY = kSquare;
    MapCell* cell = world->Cells().FindCell(kSquare, kSquare);
    ASSERT_NE(cell, nullptr);
    cell->node = MakeShared<MapSquareNode>(kSquare, kSquare, SharedRef<MapRegionLayout>());
    cell->node->sceneNode = node;
    sceneView = std::make_unique<SceneView>(renderer.get());
    sceneView->scene = scene;
  }
  void TearDown() override {
    sceneView.reset();
    if (world) {
      if (MapCell* cell = world->Cells().FindCell(kSquare, kSquare)) cell->node.Reset();
    }
    world.reset();
    if (node) TransformNode::RemoveChild(scene->root, node->transform);
    node.Reset();
    scenes.reset();
    SceneRendererGlTest::TearDown();
  }

  // The player at a tile of the square on a level: the world view's level,
  // roof-removal mode and this frame's roof hiding round the player, with
  // the game's camera a few tiles south of the player looking at it.
  void PlacePlayer(int32_t tileX, int32_t tileZ, int32_t level, bool roofHiding) {
    world->view.playerLevel = level;
    world->view.roofMode2 = roofHiding ? 1 : 0;
    const float x = TileCentre(tileX), z = TileCentre(tileZ);
    const float lookAt[3] = {x, 0.0f, z};
    const float eye[3] = {x, 3000.0f, z - 4 * 512.0f};
    if (roofHiding) world->MarkRoofHiding(*tiles, ++roofFrame, false, level, x, z, lookAt, eye);
  }

  // Straight down onto the house's centre from high above it.
  ViewMatrices Camera() const {
    Matrix look;
    const float x = TileCentre((kHouseX0 + kHouseX1 + 1) / 2), z = TileCentre((kHouseZ0 + kHouseZ1 + 1) / 2);
    LookAtMatrix(look, Vector3(x, 9000.0f, z), Vector3(x, 0.0f, z), Vector3(0.0f, 0.0f, 1.0f), 0.0f);
    ViewMatrices camera;
    ViewMatrices::FromViewProjection(camera, look, WorldViewFrame::Perspective(1.0f, 1.0f, 50.0f, 100000.0f));
    return camera;
  }

  // Frames of the world's scene view until the ground's program is ready;
  // the colour at the screen's centre, over the house.
  std::vector<uint8_t> HouseColour() {
    RenderTarget& target = *renderer->forwardTarget;
    const Viewport full{0, 0, static_cast<int32_t>(target.width), static_cast<int32_t>(target.height), 0.0f, 1.0f};
    std::vector<uint8_t> centre;
    for (int frame = 0; frame < 30; ++frame) {
      context->BeginFrame();
      SceneView::Render(*sceneView, &target, world.get(), frameNumber++, -1, renderer->effectDefines, Camera(), full,
                        0);
      glFinish();
      glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer.load());
      centre = ReadPixel(static_cast<int>(target.width / 2), static_cast<int>(target.height / 2));
      context->cache.BindFramebuffer(nullptr);
      context->EndFrame();
      if (frame >= 2 && Ready()) break;
    }
    return centre;
  }
  bool Ready() const {
    for (const auto& mesh : node->levelMeshes) {
      if (!mesh || !mesh->renderObject) continue;
      if (!static_cast<SceneGeometryObject*>(mesh->renderObject.get())->material.slots[kForwardPassId].Ready()) return false;
    }
    return node->levelMeshes[0]->renderObject != nullptr;
  }

  SharedRef<TiledSceneOwner> tiles = MakeShared<TiledSceneOwner>();
  std::unique_ptr<SceneManager> scenes;
  Scene* scene = nullptr;
  SharedRef<MapSquareSceneNode> node;
  std::unique_ptr<World> world;
  std::unique_ptr<SceneView> sceneView;
  int32_t roofFrame = 0;
  int32_t frameNumber = 100;
};

std::string Rgb(const std::vector<uint8_t>& p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}
bool Red(const std::vector<uint8_t>& p) { return p.size() >= 3 && p[0] > p[1] + 10 && p[0] > p[2] + 10; }
bool Green(const std::vector<uint8_t>& p) { return p.size() >= 3 && p[1] > p[0] + 10 && p[1] > p[2] + 10; }

TEST_F(MapSquareUpperLevelsGlTest, TheHousesUpperFloorIsLeftOutOnlyWhileThePlayerStandsUnderItsRoof) {
  // Out in the open on level 0: the upper floor is drawn over the ground.
  PlacePlayer(10, 10, 0, true);
  EXPECT_EQ(world->roofMask.markedCount, 0);
  const std::vector<uint8_t> outside = HouseColour();
  EXPECT_TRUE(Red(outside)) << "the upper floor is not drawn while the player is outside: " << Rgb(outside);

  // Under the roof: the world marks the house and its floor is left out.
  PlacePlayer(23, 31, 0, true);
  EXPECT_GT(world->roofMask.markedCount, 0);
  const std::vector<uint8_t> under = HouseColour();
  EXPECT_TRUE(Green(under)) << "the upper floor is drawn over the player under its roof: " << Rgb(under);

  // Back outside: drawn again.
  PlacePlayer(10, 10, 0, true);
  const std::vector<uint8_t> again = HouseColour();
  EXPECT_TRUE(Red(again)) << "the upper floor did not come back: " << Rgb(again);
}

TEST_F(MapSquareUpperLevelsGlTest, WithRoofHidingOffTheUpperFloorIsDrawnForAPlayerOnItsLevel) {
  PlacePlayer(23, 31, 1, false);
  const std::vector<uint8_t> upstairs = HouseColour();
  EXPECT_TRUE(Red(upstairs)) << "the floor a player on level 1 stands on is not drawn: " << Rgb(upstairs);
  PlacePlayer(23, 31, 0, false);
  const std::vector<uint8_t> downstairs = HouseColour();
  EXPECT_TRUE(Green(downstairs)) << "the floor above a player on level 0 is drawn: " << Rgb(downstairs);
}

}  // namespace
}  // namespace hlx::test
