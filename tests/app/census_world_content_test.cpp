// The test world played as a game: the arrow keys at the window turn and tilt
// the camera through the game frame's key script; the world the camera
// looks at has hills, a house whose roof shows where it stands and
// locations whose frames move them (tools/defgen/mapgen.py).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/init/world/EntityWiring.h"
#include "app/init/renderer/GameViewWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/world/WorldLocationWiring.h"
#include "app/init/world/WorldWiring.h"
#include "camera/CameraController.h"
#include "camera/CameraFocus.h"
#include "camera/CameraSystem.h"
#include "protocol/LocalPlayer.h"
#include "protocol/ProtocolClient.h"
#include "scene/actors/Actor.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/GameViewProjection.h"
#include "tests/app/GroundTexture.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/RoofRemovalSetting.h"
#include "tests/app/WorldCameraMoves.h"
#include "world/update/LocationBlock.h"
#include "world/update/MapCellGrid.h"
#include "world/update/MapSquareNode.h"
#include "world/update/World.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

// Census checks of the test world's content: hills, the house and its roof,
// the rocking cube, the trees on the slopes, the arrow keys' camera turn:
// among the longest of the census, in a suite of their own on a client of
// their own, so that they run beside the rest of the census instead of after
// it in one long process.
class HostCensusWorldContent : public HostCensus {
 protected:
  static void SetUpTestSuite() { StartClient(test::TestWorldMotion::kMoving, test::kSmallTestWindow); }
};

using test::LookFrom;
using test::SettleCamera;
using test::TapArrowKey;
using test::TileCentre;

// The active camera's pitch and yaw (2048 units to a turn).
bool CameraAngles(CameraSystem& cameras, int32_t& pitch, int32_t& yaw) {
  Quaterniond orientation;
  return cameras.Active().GetViewAngles(orientation, pitch, yaw);
}

// The yaw difference b - a, wrapped to -1024..1023.
int32_t YawTurned(int32_t a, int32_t b) { return ((b - a) % 2048 + 3072) % 2048 - 1024; }

TEST_F(HostCensusWorldContent, TheArrowKeysTurnAndTiltTheCameraThroughTheGameFramesKeyScript) {
  CameraSystem* cameras = Members().cameraSystem.get();
  ASSERT_NE(cameras, nullptr);
  Client().RunFor(300);
  int32_t pitch0 = 0, yaw0 = 0;
  ASSERT_TRUE(CameraAngles(*cameras, pitch0, yaw0)) << "the camera has a view";

  TapArrowKey(Client(), SDLK_LEFT, SDL_SCANCODE_LEFT);
  int32_t pitch1 = 0, yaw1 = 0;
  ASSERT_TRUE(CameraAngles(*cameras, pitch1, yaw1));
  const int32_t left = YawTurned(yaw0, yaw1);
  EXPECT_GE(std::abs(left), 20) << "left turned the camera: yaw " << yaw0 << " -> " << yaw1;

  TapArrowKey(Client(), SDLK_RIGHT, SDL_SCANCODE_RIGHT);
  int32_t pitch2 = 0, yaw2 = 0;
  ASSERT_TRUE(CameraAngles(*cameras, pitch2, yaw2));
  const int32_t right = YawTurned(yaw1, yaw2);
  EXPECT_GE(std::abs(right), 20) << "right turned the camera: yaw " << yaw1 << " -> " << yaw2;
  EXPECT_LT(static_cast<int64_t>(left) * right, 0) << "left and right turn opposite ways";
  EXPECT_NEAR(YawTurned(yaw0, yaw2), 0, 8) << "as far back as it went";

  TapArrowKey(Client(), SDLK_UP, SDL_SCANCODE_UP);
  int32_t pitch3 = 0, yaw3 = 0;
  ASSERT_TRUE(CameraAngles(*cameras, pitch3, yaw3));
  TapArrowKey(Client(), SDLK_DOWN, SDL_SCANCODE_DOWN);
  int32_t pitch4 = 0, yaw4 = 0;
  ASSERT_TRUE(CameraAngles(*cameras, pitch4, yaw4));
  EXPECT_NE(pitch3, pitch2) << "up tilted the camera";
  EXPECT_NE(pitch4, pitch3) << "down tilted the camera";
  EXPECT_LT(static_cast<int64_t>(pitch3 - pitch2) * (pitch4 - pitch3), 0) << "up and down tilt opposite ways";
  EXPECT_NEAR(YawTurned(yaw2, yaw4), 0, 8) << "the tilt keeps the heading";
}


TEST_F(HostCensusWorldContent, TheTestWorldsSquareHasHillsWhoseGroundRisesAboveTheLowland) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  const World& world = *Members().world->Get();
  int32_t top = 0, foot = 0, lowland = 0;
  // The first hill's top (12, 7), its foot seven tiles east and the open ground by the player.
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        return world.GroundHeightAt(0, TileCentre(12), TileCentre(7), top) &&
               world.GroundHeightAt(0, TileCentre(19), TileCentre(7), foot) &&
               world.GroundHeightAt(0, TileCentre(36), TileCentre(30), lowland);
      },
      60));
  EXPECT_GE(top - foot, 600) << "the hill stands " << top - foot << " over its foot";
  EXPECT_GE(top - lowland, 600) << "and over the lowland";
  EXPECT_LE(std::abs(foot - lowland), 250) << "the lowland is nearly level";
}

TEST_F(HostCensusWorldContent, TheHousesRoofIsDrawnWhereTheHouseStands) {
  CameraSystem* cameras = Members().cameraSystem.get();
  ASSERT_NE(cameras, nullptr);
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  // The ground textured, as the client normally runs.
  test::TurnTexturingOn(App(), Client());
  // The player's camera, whatever an earlier test left in charge.
  cameras->Reset(false);
  Client().RunFor(500);
  // Roofs always shown: the camera's line to the house would hide the roof
  // it crosses otherwise (the roof-hiding test looks at that).
  ASSERT_NE(Inside(App()).clientSettings.graphicsSettings, nullptr);
  const int32_t removeRoof = Inside(App()).clientSettings.graphicsSettings->Get(GraphicsSettingId::RemoveRoof).GetValue();
  ASSERT_TRUE(test::ChooseRemoveRoof(App(), 0));
  // The house (tiles 40-45 x 10-14): seen from the south-west, high over
  // the ground, looking down at the middle of its roof.
  const int32_t midX = (TileCentre(40) + TileCentre(45)) / 2, midZ = TileCentre(12);
  LookFrom(Client(), *cameras, midX - 1024, midZ - 3072, 5000, midX, midZ, 1600);
  int32_t ground = 0;
  ASSERT_TRUE(Members().world->Get()->GroundHeightAt(0, midX, midZ, ground));
  // The roof slab's top: a storey over the ground floor, 800 + 96 over the upper floor.
  const float roofTop = static_cast<float>(ground + 960 + 800 + 96);
  int32_t x = 0, y = 0, gx = 0, gy = 0;
  ASSERT_TRUE(test::GameViewWindowPoint(App(), static_cast<float>(midX), roofTop, static_cast<float>(midZ), x, y))
      << "the roof is out of the view";
  // Open ground two tiles off the house, for comparison: the first side in view.
  bool groundSeen = false;
  for (const auto& [ox, oz] : {std::pair{midX, TileCentre(8)}, std::pair{midX, TileCentre(16)},
                               std::pair{TileCentre(38), midZ}, std::pair{TileCentre(47), midZ}}) {
    if (!groundSeen) groundSeen = test::GameViewWindowPoint(App(), static_cast<float>(ox), static_cast<float>(ground),
                                              static_cast<float>(oz), gx, gy);
  }
  ASSERT_TRUE(groundSeen) << "no open ground round the house in the view; the roof at " << x << ", " << y;
  int32_t width = 0, height = 0;
  const std::vector<uint8_t> pixels = Client().DrawnWindow(width, height);
  ASSERT_FALSE(pixels.empty());
  // The frame kept for a look in the folder HLX_SCREENSHOTS names.
  const char* keep = std::getenv("HLX_SCREENSHOTS");
  if (std::FILE* f = keep != nullptr ? std::fopen((std::string(keep) + "/house.ppm").c_str(), "wb") : nullptr) {
    std::fprintf(f, "P6 %d %d 255\n", width, height);
    for (int32_t yy = height - 1; yy >= 0; --yy) {
      for (int32_t xx = 0; xx < width; ++xx) std::fwrite(&pixels[(static_cast<size_t>(yy) * width + xx) * 4], 1, 3, f);
    }
    std::fclose(f);
  }
  // The same view with the levels above the player's hidden: the roof goes,
  // the ground beside the house stays as it was.
  ASSERT_TRUE(test::ChooseRemoveRoof(App(), 1));
  Client().RunFor(1000);
  const std::vector<uint8_t> hidden = Client().DrawnWindow(width, height);
  ASSERT_EQ(hidden.size(), pixels.size());
  const auto changedAround = [&](int32_t cx, int32_t cy) {
    int32_t n = 0;
    for (int32_t yy = cy - 5; yy <= cy + 5; ++yy) {
      for (int32_t xx = cx - 5; xx <= cx + 5; ++xx) {
        if (xx < 0 || yy < 0 || xx >= width || yy >= height) continue;
        const size_t k = (static_cast<size_t>(height - 1 - yy) * width + xx) * 4;
        int32_t d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(pixels[k + c] - hidden[k + c]));
        n += d > 24 ? 1 : 0;
      }
    }
    return n;
  };
  // The roof's slate blue: bluer than what lies under it.
  const auto blueOverRed = [&](const std::vector<uint8_t>& rgba, int32_t cx, int32_t cy) {
    int64_t sum = 0;
    for (int32_t yy = cy - 5; yy <= cy + 5; ++yy) {
      for (int32_t xx = cx - 5; xx <= cx + 5; ++xx) {
        const size_t k = (static_cast<size_t>(height - 1 - yy) * width + xx) * 4;
        sum += rgba[k + 2] - rgba[k];
      }
    }
    return sum / 121;
  };
  EXPECT_GE(changedAround(x, y), 121 * 3 / 4) << "the roof drawn at " << x << ", " << y;
  // Of the open ground round the house in view, some is seen past the
  // house's upper storey and stays as it was (a side behind the house from
  // where the camera stands may be covered by it).
  int32_t steady = 0, seen = 0;
  for (const auto& [ox, oz] : {std::pair{midX, TileCentre(8)}, std::pair{midX, TileCentre(16)},
                               std::pair{TileCentre(38), midZ}, std::pair{TileCentre(47), midZ}}) {
    if (!test::GameViewWindowPoint(App(), static_cast<float>(ox), static_cast<float>(ground), static_cast<float>(oz),
                                   gx, gy)) {
      continue;
    }
    ++seen;
    steady += changedAround(gx, gy) <= 121 / 10 ? 1 : 0;
  }
  EXPECT_GE(steady, 1) << "of " << seen << " open ground points round the house, none stayed as it was";
  EXPECT_GT(blueOverRed(pixels, x, y), blueOverRed(hidden, x, y) + 20) << "the roof's slate blue";
  ASSERT_TRUE(test::ChooseRemoveRoof(App(), removeRoof));
  cameras->Reset(false);
  Client().RunFor(1000);
}

// With roofs hidden round the player (the third roof-removal mode), the
// house's roof shows while the local player stands beside the house across
// the camera's view (the camera's line to the player then crosses no roof),
// and goes while the player stands under it; the player's camera follows
// the player, tilted down with the up arrow key as a player tilts it.
TEST_F(HostCensusWorldContent, TheHousesRoofIsHiddenWhileThePlayerStandsUnderIt) {
  CameraSystem* cameras = Members().cameraSystem.get();
  ASSERT_NE(cameras, nullptr);
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  test::TurnTexturingOn(App(), Client());
  cameras->Reset(false);
  ASSERT_NE(Inside(App()).clientSettings.graphicsSettings, nullptr);
  const int32_t removeRoof = Inside(App()).clientSettings.graphicsSettings->Get(GraphicsSettingId::RemoveRoof).GetValue();
  ASSERT_TRUE(test::ChooseRemoveRoof(App(), 2));
  const SharedRef<PlayerActor>& player =
      Members().entities->players.Find(Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex);
  ASSERT_TRUE(player);
  const float startX = player->tickPosition[0], startZ = player->tickPosition[2];
  Client().RunFor(1000);
  // Looking down on the two-storey house rather than along its walls.
  for (int i = 0; i < 3; ++i) TapArrowKey(Client(), SDLK_UP, SDL_SCANCODE_UP);
  Vector3d eye, focus;
  ASSERT_TRUE(cameras->Active().GetEyePoint3d(eye));
  ASSERT_TRUE(cameras->Active().GetFocusPosition3d(focus));
  const double awayX = eye.x - focus.x, awayZ = eye.z - focus.z;
  const double away = std::sqrt(awayX * awayX + awayZ * awayZ);
  ASSERT_GT(away, 256.0) << "the camera stands over the player";
  // The house (tiles 40-45 x 10-14); beside it: five tiles from its middle
  // across the camera's view. The roof's point looked at: two tiles from its
  // middle towards the player beside it.
  const int32_t midX = (TileCentre(40) + TileCentre(45)) / 2, midZ = TileCentre(12);
  const double sideX = -awayZ / away, sideZ = awayX / away;
  const float besideX = static_cast<float>(midX + sideX * 5 * 512);
  const float besideZ = static_cast<float>(midZ + sideZ * 5 * 512);
  const float roofX = static_cast<float>(midX + sideX * 2 * 512), roofZ = static_cast<float>(midZ + sideZ * 2 * 512);
  int32_t ground = 0;
  ASSERT_TRUE(Members().world->Get()->GroundHeightAt(0, midX, midZ, ground));
  // The roof slab's top: a storey over the ground floor, 800 + 96 over the upper floor.
  const float roofTop = static_cast<float>(ground + 960 + 800 + 96);
  // The roof's slate blue against what lies under it: blue less red round
  // the roof's point (none: out of the view).
  auto blueOverRed = [&]() -> std::optional<int64_t> {
    int32_t x = 0, y = 0;
    if (!test::GameViewWindowPoint(App(), roofX, roofTop, roofZ, x, y)) return std::nullopt;
    int32_t width = 0, height = 0;
    const std::vector<uint8_t> pixels = Client().DrawnWindow(width, height);
    int64_t sum = 0, n = 0;
    for (int32_t yy = y - 5; yy <= y + 5; ++yy) {
      for (int32_t xx = x - 5; xx <= x + 5; ++xx) {
        if (xx < 0 || yy < 0 || xx >= width || yy >= height) continue;
        const size_t k = (static_cast<size_t>(height - 1 - yy) * width + xx) * 4;
        sum += pixels[k + 2] - pixels[k];
        ++n;
      }
    }
    if (n == 0) return std::nullopt;
    return sum / n;
  };
  struct Case {
    const char* name;
    float x, z;
  };
  const Case cases[] = {{"beside the house", besideX, besideZ},
                        {"under its roof", static_cast<float>(midX), static_cast<float>(midZ)},
                        {"beside it again", besideX, besideZ}};
  // The camera follows the player at the pace of the client's frames, and
  // the roof's hiding follows the player's tile in the frames after: the
  // picture is taken once the camera is at rest and a few frames more are
  // drawn (a loaded machine draws only a handful of frames a second).
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr);
  int64_t blue[3] = {0, 0, 0};
  for (size_t i = 0; i < 3; ++i) {
    player->MoveTo(Step{player->level, cases[i].x, 0.0f, cases[i].z, &MoveKind::None}, true);
    Client().RunFor(3000);
    ASSERT_TRUE(SettleCamera(Client(), *cameras, *holder)) << cases[i].name << ": the camera never came to rest";
    const std::optional<int64_t> seen = blueOverRed();
    ASSERT_TRUE(seen.has_value()) << cases[i].name << ": the roof is out of the view";
    blue[i] = *seen;
  }
  // Beside the house nothing over the player's tile is roofed, and the
  // camera's line to the player crosses no roofed tile nor one beside a
  // roofed tile: nothing is marked, and the roof's slate blue shows there
  // (bluer than red, where the grey upper floor under it and the ground
  // are not).
  EXPECT_GE(blue[0], 25) << "the roof drawn beside the house (blue less red " << blue[0] << ")";
  EXPECT_GE(blue[2], 25) << "the roof drawn beside it again (blue less red " << blue[2] << ")";
  EXPECT_GT(blue[0], blue[1] + 20) << "the roof shown beside the house (" << blue[0] << "), hidden under it ("
                                   << blue[1] << ")";
  EXPECT_GT(blue[2], blue[1] + 20) << "and shown again beside it (" << blue[2] << ")";
  // Back as the tests after this one find the client: the player where it
  // stood, the camera tilted back.
  player->MoveTo(Step{player->level, startX, 0.0f, startZ, &MoveKind::None}, true);
  for (int i = 0; i < 3; ++i) TapArrowKey(Client(), SDLK_DOWN, SDL_SCANCODE_DOWN);
  ASSERT_TRUE(test::ChooseRemoveRoof(App(), removeRoof));
  cameras->Reset(false);
  Client().RunFor(1000);
}

TEST_F(HostCensusWorldContent, TheRockingCubesFramesMoveItOnScreen) {
  CameraSystem* cameras = Members().cameraSystem.get();
  ASSERT_NE(cameras, nullptr);
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  // The rocking cube (location 110 at (10, 52), its model's vertices in the
  // group its animation's frames move along x), seen from close by.
  const int32_t cubeX = TileCentre(10), cubeZ = TileCentre(52);
  LookFrom(Client(), *cameras, cubeX, cubeZ - 1200, 500, cubeX, cubeZ, 64);
  int32_t ground = 0;
  ASSERT_TRUE(Members().world->Get()->GroundHeightAt(0, cubeX, cubeZ, ground));
  int32_t x = 0, y = 0, gx = 0, gy = 0;
  ASSERT_TRUE(test::GameViewWindowPoint(App(), static_cast<float>(cubeX), static_cast<float>(ground + 64),
                          static_cast<float>(cubeZ), x, y));
  // The ground a little east of it, where nothing moves.
  ASSERT_TRUE(test::GameViewWindowPoint(App(), static_cast<float>(cubeX + 450), static_cast<float>(ground),
                          static_cast<float>(cubeZ - 200), gx, gy));
  // Frames a tenth of a second apart: the pixels round the cube change
  // from one to the next as its frames move it, the ground's beside it do not.
  int32_t width = 0, height = 0;
  std::vector<uint8_t> last = Client().DrawnWindow(width, height);
  ASSERT_FALSE(last.empty());
  int32_t movedMost = 0, stillMost = 0;
  for (int i = 0; i < 12; ++i) {
    Client().RunFor(100);
    const std::vector<uint8_t> now = Client().DrawnWindow(width, height);
    ASSERT_EQ(now.size(), last.size());
    const auto changed = [&](int32_t cx, int32_t cy, int32_t r) {
      int32_t n = 0;
      for (int32_t yy = cy - r; yy <= cy + r; ++yy) {
        for (int32_t xx = cx - r; xx <= cx + r; ++xx) {
          if (xx < 0 || yy < 0 || xx >= width || yy >= height) continue;
          const size_t k = (static_cast<size_t>(height - 1 - yy) * width + xx) * 4;
          int32_t d = 0;
          for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(now[k + c] - last[k + c]));
          n += d > 32 ? 1 : 0;
        }
      }
      return n;
    };
    movedMost = std::max(movedMost, changed(x, y, 40));
    stillMost = std::max(stillMost, changed(gx, gy, 12));
    last = now;
  }
  EXPECT_GE(movedMost, 20) << "the cube at " << x << ", " << y << " did not move between frames";
  EXPECT_LE(stillMost, 4) << "the still ground at " << gx << ", " << gy << " changed";
  cameras->Reset(false);
  Client().RunFor(1000);
}

// The trees on the hill's slopes (location 116, ground mode 3) stand on
// their own as location entities, their swaying animation playing, and
// their models are tilted to the slope under them.
TEST_F(HostCensusWorldContent, TheTreesOnTheHillsSlopesAreTiltedToTheGround) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World& world = *Members().world->Get();
  WorldLocationWiring* locations = Members().world->Locations();
  ASSERT_NE(locations, nullptr);
  constexpr int32_t kTree = 116;
  int32_t trees = 0, tilted = 0;
  const auto look = [&] {
    trees = tilted = 0;
    const MapCell& cell = world.Cells().GetCell(50, 50);
    if (!cell.node) return false;
    for (const SharedRef<LocationBlock>& block : cell.node->blocks) {
      if (!block) continue;
      for (const SharedRef<LocationEntity>& e : block->standaloneEntities) {
        if (!e || e->id != kTree) continue;
        ++trees;
        const LocationEntityModel* record = locations->entities.ModelOf(*e);
        if (record == nullptr || record->fitted == 0) continue;
        // A turned upright axis: the tilt's y column leans off (0, 1, 0).
        if (std::abs(record->tilt[4]) > 0.01f || std::abs(record->tilt[6]) > 0.01f) ++tilted;
      }
    }
    return trees == 4 && tilted >= 2;
  };
  EXPECT_TRUE(Client().RunUntil(look, 120)) << trees << " trees, " << tilted << " of them tilted";
}

}  // namespace
}  // namespace hlx
