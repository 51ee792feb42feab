// The test world's buildings made of ground tiles and its squares' shared
// edge, looked at in the window as a player would: a house roofed with
// overlay-only tiles hides its roof while the player stands under it; every
// level of a building standing on level 1 shows from outside; no view of
// the world shows the background below the horizon, also along the edge
// between its two squares (tools/defgen/mapgen.py). Every window point is
// projected here from the camera's eye, the point it looks at and its field
// of view (tests/app/CameraProjection.h).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/init/world/EntityWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/world/WorldWiring.h"
#include "camera/CameraFocus.h"
#include "camera/CameraSystem.h"
#include "protocol/LocalPlayer.h"
#include "protocol/ProtocolClient.h"
#include "scene/actors/Actor.h"
#include "settings/GraphicsSettings.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "tests/app/CameraProjection.h"
#include "tests/app/ClientWorldFrame.h"
#include "tests/app/WorldShot.h"
#include "tests/app/GroundTexture.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/RoofRemovalSetting.h"
#include "tests/app/WorldCameraMoves.h"
#include "world/update/World.h"

namespace hlx {
namespace {

class HostCensusWorldBuildings : public HostCensus {
 protected:
  static void SetUpTestSuite() { StartClient(test::TestWorldMotion::kMoving, test::kSmallTestWindow); }
};

using test::DrawWorldShot;
using test::WorldFrameShot;

// Square (50, 50) of the test world; its tiles square-local.
using test::kSquareTile;
using test::LookFrom;
using test::SettleCamera;
using test::TapArrowKey;
using test::TileCentre;

// The house roofed with overlay-only tiles (tiles 48-52 x 2-6), its roof's
// purple overlay on level 1.
constexpr int32_t kOverlayHouseX0 = 48, kOverlayHouseX1 = 52, kOverlayHouseZ0 = 2, kOverlayHouseZ1 = 6;
// The building standing on level 1 (tiles 58-59 x 8-9): a floor on level 1,
// four level-2 tiles of stone and the green roof overlay, one purple
// overlay-only level-3 tile over (58, 8).
constexpr int32_t kUpperX0 = 58, kUpperZ0 = 8;

// How purple a pixel is: the lesser of red and blue over green. The roof
// overlay's purple scores high; the ground's ochre and red (no blue), the
// sky's cyan and the water's blue (little red) score below 0.
int32_t Purple(const WorldFrameShot& shot, int32_t x, int32_t y) {
  return std::min(shot.At(x, y, 0), shot.At(x, y, 2)) - shot.At(x, y, 1);
}
// How green: green over the greater of red and blue.
int32_t Green(const WorldFrameShot& shot, int32_t x, int32_t y) {
  return shot.At(x, y, 1) - std::max(shot.At(x, y, 0), shot.At(x, y, 2));
}

// The mean of `score` over the 11 x 11 pixels round (x, y).
template <class Score>
std::optional<int32_t> MeanAround(const WorldFrameShot& shot, int32_t x, int32_t y, Score score) {
  int64_t sum = 0, n = 0;
  for (int32_t yy = y - 5; yy <= y + 5; ++yy) {
    for (int32_t xx = x - 5; xx <= x + 5; ++xx) {
      if (!shot.Inside(xx, yy)) continue;
      sum += score(shot, xx, yy);
      ++n;
    }
  }
  if (n == 0) return std::nullopt;
  return static_cast<int32_t>(sum / n);
}

TEST_F(HostCensusWorldBuildings, TheOverlayRoofedHouseIsHiddenWhileThePlayerStandsUnderIt) {
  CameraSystem* cameras = Members().cameraSystem.get();
  ASSERT_NE(cameras, nullptr);
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr);
  test::TurnTexturingOn(App(), Client());
  cameras->Reset(false);
  ASSERT_TRUE(test::ChooseRemoveRoof(App(), 2));
  const SharedRef<PlayerActor>& player =
      Members().entities->players.Find(Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex);
  ASSERT_TRUE(player);
  const float startX = player->tickPosition[0], startZ = player->tickPosition[2];
  Client().RunFor(1000);
  // Looking down on the roof rather than along it.
  for (int i = 0; i < 3; ++i) TapArrowKey(Client(), SDLK_UP, SDL_SCANCODE_UP);
  test::CameraProjection camera;
  ASSERT_TRUE(camera.From(App()));
  const double level = std::sqrt(camera.forward[0] * camera.forward[0] + camera.forward[2] * camera.forward[2]);
  ASSERT_GT(level, 0.1) << "the camera looks straight down";
  // Beside the house: four tiles from its middle toward the camera, so
  // that the camera looks past the player at the roof and its line to the
  // player crosses no roof. The roof's point looked at: a tile from its
  // middle toward the player.
  const int32_t midX = TileCentre((kOverlayHouseX0 + kOverlayHouseX1) / 2);
  const int32_t midZ = TileCentre((kOverlayHouseZ0 + kOverlayHouseZ1) / 2);
  const double backX = -camera.forward[0] / level, backZ = -camera.forward[2] / level;
  const float besideX = static_cast<float>(midX + backX * 4 * 512), besideZ = static_cast<float>(midZ + backZ * 4 * 512);
  const double roofX = midX + backX * 512, roofZ = midZ + backZ * 512;
  int32_t ground = 0;
  ASSERT_TRUE(Members().world->Get()->GroundHeightAt(0, midX, midZ, ground));
  // The roof: level 1 over the house, a level's height over the ground.
  const double roofY = ground + 960.0;
  struct Case {
    const char* name;
    float x, z;
  };
  const Case cases[] = {{"beside the house", besideX, besideZ},
                        {"under its roof", static_cast<float>(midX), static_cast<float>(midZ)},
                        {"beside it again", besideX, besideZ}};
  int32_t purple[3] = {0, 0, 0};
  for (size_t i = 0; i < 3; ++i) {
    player->MoveTo(Step{player->level, cases[i].x, 0.0f, cases[i].z, &MoveKind::None}, true);
    Client().RunFor(3000);
    ASSERT_TRUE(SettleCamera(Client(), *cameras, *holder)) << cases[i].name << ": the camera never came to rest";
    ASSERT_TRUE(camera.From(App()));
    int32_t x = 0, y = 0;
    ASSERT_TRUE(camera.Window(roofX, roofY, roofZ, x, y)) << cases[i].name << ": the roof is out of view";
    const WorldFrameShot shot = DrawWorldShot(App(), i == 1 ? "overlay-roof-under" : "overlay-roof-beside");
    const std::optional<int32_t> seen = MeanAround(shot, x, y, Purple);
    ASSERT_TRUE(seen.has_value()) << cases[i].name;
    purple[i] = *seen;
  }
  // The roof's purple; the ground, the player and the floor under the roof
  // have none.
  EXPECT_GE(purple[0], 60) << "the overlay-only roof drawn beside the house (purple " << purple[0] << ")";
  EXPECT_GT(purple[0], purple[1] + 40) << "the roof shown beside the house (" << purple[0] << "), hidden under it ("
                                       << purple[1] << ")";
  EXPECT_GT(purple[2], purple[1] + 40) << "and shown again beside it (" << purple[2] << ")";
  player->MoveTo(Step{player->level, startX, 0.0f, startZ, &MoveKind::None}, true);
  for (int i = 0; i < 3; ++i) TapArrowKey(Client(), SDLK_DOWN, SDL_SCANCODE_DOWN);
  cameras->Reset(false);
  Client().RunFor(1000);
}

// The window box round the projections of the corners of tiles x0-x1 x
// z0-z1 at a height; false when a corner is out of the view.
bool TileBox(const test::CameraProjection& camera, int32_t x0, int32_t x1, int32_t z0, int32_t z1, double height,
             int32_t box[4]) {
  box[0] = box[1] = INT32_MAX;
  box[2] = box[3] = INT32_MIN;
  for (int32_t tx : {x0, x1 + 1}) {
    for (int32_t tz : {z0, z1 + 1}) {
      int32_t x = 0, y = 0;
      if (!camera.Window((kSquareTile + tx) * 512.0, height, (kSquareTile + tz) * 512.0, x, y)) {
        return false;
      }
      box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
      box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
    }
  }
  return true;
}

// Pixels of the box that `score` finds above `threshold`.
template <class Score>
int32_t CountIn(const WorldFrameShot& shot, const int32_t box[4], Score score, int32_t threshold) {
  int32_t n = 0;
  for (int32_t y = box[1]; y <= box[3]; ++y) {
    for (int32_t x = box[0]; x <= box[2]; ++x) n += shot.Inside(x, y) && score(shot, x, y) > threshold ? 1 : 0;
  }
  return n;
}

// The building standing on level 1, seen from outside with the player far
// from it and roofs hidden round the player: its level-2 tiles (the green
// roof overlay over stone) and its level-3 tile (purple) are drawn where
// they stand, from afar and from near and above.
TEST_F(HostCensusWorldBuildings, EveryLevelOfTheBuildingOnLevelOneIsDrawnFromOutside) {
  CameraSystem* cameras = Members().cameraSystem.get();
  ASSERT_NE(cameras, nullptr);
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  test::TurnTexturingOn(App(), Client());
  ASSERT_TRUE(test::ChooseRemoveRoof(App(), 2));
  const int32_t midX = (kSquareTile + kUpperX0 + 1) * 512, midZ = (kSquareTile + kUpperZ0 + 1) * 512;
  int32_t ground = 0;
  ASSERT_TRUE(Members().world->Get()->GroundHeightAt(0, midX, midZ, ground));
  // Level 1 a level's height over the ground, level 2 two height steps over
  // level 1, level 3 a level over that.
  const double level2 = ground + 960.0 + 64.0, level3 = level2 + 960.0;
  struct View {
    const char* name;
    int32_t dx, dz, height;  // the eye, from the building's middle and over the ground
  };
  const View views[] = {{"from afar", -2048, -5120, 3600}, {"from near and above", -768, -1536, 3400},
                        {"from the other side", 2560, 3584, 3000}};
  for (const View& v : views) {
    LookFrom(Client(), *cameras, midX + v.dx, midZ + v.dz, ground + v.height, midX, midZ,
             static_cast<int32_t>(level2) - ground);
    test::CameraProjection camera;
    ASSERT_TRUE(camera.From(App())) << v.name;
    int32_t box2[4], box3[4];
    ASSERT_TRUE(TileBox(camera, kUpperX0, kUpperX0 + 1, kUpperZ0, kUpperZ0 + 1, level2, box2))
        << v.name << ": level 2 is out of the view";
    ASSERT_TRUE(TileBox(camera, kUpperX0, kUpperX0, kUpperZ0, kUpperZ0, level3, box3))
        << v.name << ": level 3 is out of the view";
    const WorldFrameShot shot = DrawWorldShot(App(), (std::string("upper-building-") + v.name).c_str());
    ASSERT_FALSE(shot.pixels.empty());
    const int32_t area2 = (box2[2] - box2[0] + 1) * (box2[3] - box2[1] + 1);
    const int32_t area3 = (box3[2] - box3[0] + 1) * (box3[3] - box3[1] + 1);
    // The level-2 tiles rise from their own height to the bare cells'
    // round them, a level over level 1 (the corner-height rule), and are
    // seen as slopes; from the side they face away from only the nearer
    // slopes show. Three of the four are half overlay or more: a part of
    // the box is green.
    EXPECT_GE(CountIn(shot, box2, Green, 40), area2 / 20)
        << v.name << ": level 2 drawn in " << box2[0] << "," << box2[1] << " - " << box2[2] << "," << box2[3];
    EXPECT_GE(CountIn(shot, box3, Purple, 40), area3 / 5)
        << v.name << ": level 3 drawn in " << box3[0] << "," << box3[1] << " - " << box3[2] << "," << box3[3];
  }
  cameras->Reset(false);
  Client().RunFor(1000);
}

// The squares' shared edge (x = 64 tiles of square 50) and the ground
// round it, looked at from several places: below the horizon every pixel
// is the world's; the background (the clear colour and the sky, which show
// where no ground is drawn) is not seen there: no hole, no crack.
TEST_F(HostCensusWorldBuildings, NoViewOfTheTestWorldShowsTheClearColourBelowTheHorizon) {
  CameraSystem* cameras = Members().cameraSystem.get();
  ASSERT_NE(cameras, nullptr);
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World& world = *Members().world->Get();
  test::TurnTexturingOn(App(), Client());
  ASSERT_TRUE(test::ChooseRemoveRoof(App(), 0));
  const int32_t edgeX = 51 * 64 * 512;
  // The background: what the window shows where no ground is drawn at all,
  // seen past the world's south edge (no square lies south of square 50)
  // round the middle of the view. The frame's exposure follows what it
  // shows, so its hue is what is compared: green and blue alike, both well
  // over red (a cyan no ground, water or location of the world has).
  const int32_t southEdge = kSquareTile * 512;
  int32_t near = 0;
  ASSERT_TRUE(world.GroundHeightAt(0, TileCentre(30), southEdge + 256, near));
  LookFrom(Client(), *cameras, TileCentre(30), southEdge + 512, near + 2000, TileCentre(30), southEdge - 8 * 512, 0);
  const WorldFrameShot past = DrawWorldShot(App(), "background");
  ASSERT_FALSE(past.pixels.empty());
  const int32_t bg[3] = {past.At(past.width / 2, past.height / 2, 0), past.At(past.width / 2, past.height / 2, 1),
                         past.At(past.width / 2, past.height / 2, 2)};
  ASSERT_GE(std::min(bg[1], bg[2]) - bg[0], 40) << "the background is " << bg[0] << ", " << bg[1] << ", " << bg[2];
  const auto isBackground = [&](const WorldFrameShot& shot, int32_t x, int32_t y) {
    const int32_t r = shot.At(x, y, 0), g = shot.At(x, y, 1), b = shot.At(x, y, 2);
    return (g - r) * 10 >= (bg[1] - bg[0]) * 6 && (b - r) * 10 >= (bg[2] - bg[0]) * 6 && std::abs(g - b) <= 24;
  };
  // The world's squares in world units: (50, 50) and (51, 50).
  const double worldX0 = kSquareTile * 512.0, worldX1 = (kSquareTile + 128) * 512.0;
  const double worldZ0 = kSquareTile * 512.0, worldZ1 = (kSquareTile + 64) * 512.0;
  struct View {
    const char* name;
    int32_t eyeX, eyeZ, height, atX, atZ;  // heights over the ground at the eye
  };
  const View views[] = {
      {"along the edge", edgeX - 256, TileCentre(20), 1800, edgeX, TileCentre(34)},
      {"across it from the west", edgeX - 6 * 512, TileCentre(30), 2400, edgeX + 2 * 512, TileCentre(30)},
      {"across it from the east", edgeX + 6 * 512, TileCentre(40), 2400, edgeX - 2 * 512, TileCentre(38)},
      {"down on it", edgeX - 512, TileCentre(44) - 1024, 4200, edgeX, TileCentre(44)},
      {"over the lowland", TileCentre(36), TileCentre(24), 2000, TileCentre(40), TileCentre(36)},
      {"at the hill", TileCentre(24), TileCentre(4), 2600, TileCentre(12), TileCentre(7)},
  };
  for (const View& v : views) {
    int32_t eyeGround = 0, atGround = 0;
    ASSERT_TRUE(world.GroundHeightAt(0, v.eyeX, v.eyeZ, eyeGround)) << v.name;
    ASSERT_TRUE(world.GroundHeightAt(0, v.atX, v.atZ, atGround)) << v.name;
    LookFrom(Client(), *cameras, v.eyeX, v.eyeZ, eyeGround + v.height, v.atX, v.atZ, 0);
    test::CameraProjection camera;
    ASSERT_TRUE(camera.From(App())) << v.name;
    double horizon = 0.0;
    ASSERT_TRUE(camera.HorizonRow(horizon)) << v.name;
    const WorldFrameShot shot = DrawWorldShot(App(), (std::string("horizon-") + v.name).c_str());
    ASSERT_FALSE(shot.pixels.empty());
    // Every pixel below the horizon whose line of sight meets the ground's
    // level two tiles or more inside the world, within 40 tiles of the eye
    // (past that the fog takes the ground's colours away).
    const double plane = std::min(eyeGround, atGround);
    int32_t holes = 0, pinholes = 0, checked = 0, firstX = -1, firstY = -1;
    for (int32_t y = std::max(camera.viewY, static_cast<int32_t>(horizon) + 1); y < camera.viewY + camera.viewHeight;
         ++y) {
      for (int32_t x = camera.viewX; x < camera.viewX + camera.viewWidth; ++x) {
        double hx = 0.0, hz = 0.0;
        if (!shot.Inside(x, y) || !camera.Ground(x, y, plane, hx, hz)) continue;
        if (hx < worldX0 + 1024 || hx > worldX1 - 1024 || hz < worldZ0 + 1024 || hz > worldZ1 - 1024) continue;
        const double ex = hx - camera.eye[0], ez = hz - camera.eye[2];
        if (ex * ex + ez * ez > 40.0 * 512 * 40.0 * 512) continue;
        ++checked;
        if (!isBackground(shot, x, y)) continue;
        // A crack or a hole shows the background over a run of pixels; a
        // pixel alone where triangle corners meet is counted apart.
        bool joined = false;
        for (int32_t dy = -1; dy <= 1 && !joined; ++dy) {
          for (int32_t dx = -1; dx <= 1 && !joined; ++dx) {
            joined = (dx != 0 || dy != 0) && shot.Inside(x + dx, y + dy) && isBackground(shot, x + dx, y + dy);
          }
        }
        if (!joined) {
          ++pinholes;
          continue;
        }
        if (holes++ == 0) firstX = x, firstY = y;
      }
    }
    EXPECT_GT(checked, camera.viewWidth * 20) << v.name << ": little of the world below the horizon (row " << horizon
                                              << ")";
    EXPECT_EQ(holes, 0) << v.name << ": " << holes << " pixels of the background below the horizon (row " << horizon
                        << "), the first at " << firstX << ", " << firstY << " (and " << pinholes
                        << " single pixels)";
    if (pinholes > 0) std::printf("%s: %d single pixels of the background below the horizon\n", v.name, pinholes);
  }
  cameras->Reset(false);
  Client().RunFor(1000);
}

}  // namespace
}  // namespace hlx
