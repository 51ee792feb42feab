/*
 * Checks the pure calculations behind a world frame, then whole frames drawn through CameraSystem.
 * FrameHost stands in for the client: it answers with fixed or settable values and logs the calls
 * made to it, while RecordingRenderer keeps a copy of each frame handed over. The frame tests
 * change the host between calls to DrawFrame and compare the logs, so their steps depend on the
 * state left by earlier ones.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "camera/CameraSystem.h"
#include "camera/WorldViewFrame.h"

namespace hlx {
namespace {

// Tiles without an entry answer -1, which differs from a loaded tile with flags 0. The ground has
// one height everywhere.
class TableTiles final : public VisibleLevelTiles {
 public:
  int32_t TileFlags(int32_t level, int32_t x, int32_t z) override {
    auto it = flags.find({level, x, z});
    return it == flags.end() ? -1 : it->second;
  }
  bool GroundHeight(int32_t, int32_t, int32_t, int32_t& h) override {
    h = ground;
    return true;
  }
  std::map<std::tuple<int32_t, int32_t, int32_t>, int32_t> flags;
  int32_t ground = 0;
};

TEST(WorldViewLevels, VisibleLevelLimitTable) {
  TableTiles tiles;
  tiles.flags[{1, 10, 10}] = 4;  // target tile under a roof
  tiles.flags[{1, 20, 20}] = 0;  // eye tile, plain
  tiles.flags[{1, 21, 20}] = 2;  // eye tile, height test
  tiles.flags[{1, 22, 20}] = 4;  // eye tile, angle test
  tiles.ground = 1000;
  struct Case {
    int32_t removeRoof;
    bool free, pinned;
    float eyeX, eyeY, targetX, dirY;
    int32_t limit;
  };
  // One unit inside the tile's edge, so dividing by 512 gives the intended tile. Tile 900 has no
  // entry in the table.
  const float t10 = 10 * 512 + 1, t20 = 20 * 512 + 1, t21 = 21 * 512 + 1, t22 = 22 * 512 + 1, out = 900 * 512;
  const Case cases[] = {
      {0, false, false, t20, 0, t10, 0, 4},      // roofs stay
      {1, false, false, t20, 0, out, 0, 1},      // always the player's level
      {2, false, false, t20, 0, out, 0, 4},      // the marker hides instead
      {7, false, false, t20, 0, out, 0, 4},      // unknown setting
      {3, true, false, t10, 0, out, 0, 1},       // free camera under a roof
      {3, true, false, t20, 0, out, 0, 4},       // free camera in the open
      {3, false, true, out, 0, out, 0, 1},       // pinned
      {3, false, false, out, 0, t10, 0, 1},      // target under a roof
      {3, false, false, out, 0, out, 0, 3},      // target outside, eye outside: 3
      {3, false, false, t20, 0, out, 0, 3},      // eye tile without bits
      {3, false, false, t21, 500, out, 0, 1},    // ground above the eye
      {3, false, false, t21, 1500, out, 0, 3},   // eye above the ground
      {3, false, false, t22, 0, out, -0.5f, 1},  // looking down steeply... acos(0.5) > pi/8
      {3, false, false, t22, 0, out, -1.0f, 3},  // straight down: acos(1) = 0
      // Points on no map: their tiles have no flags.
      {3, false, false, -1.29e27f, 0, -1.29e27f, 0, 3},
      {3, false, false, 1.0e30f, 0, std::numeric_limits<float>::quiet_NaN(), 0, 3},
      {3, true, false, std::numeric_limits<float>::infinity(), 0, out, 0, 4},
  };
  for (const Case& c : cases) {
    VisibleLevelInputs in;
    in.removeRoof = c.removeRoof;
    // The player is on level 1, so a limit of 1 hides what is above the player, while 3 and 4 come
    // from the other rules.
    in.playerLevel = 1;
    in.freeCamera = c.free;
    in.levelPinned = c.pinned;
    in.eye[0] = c.eyeX;
    in.eye[1] = c.eyeY;
    // Tiles 21 and 22 have their entries at z 20, so those eyes need their own z; other eyes use
    // the same number for x and z.
    in.eye[2] = c.eyeX == t21 || c.eyeX == t22 ? t20 : c.eyeX;
    in.target[0] = c.targetX;
    in.target[2] = c.targetX;
    in.directionY = c.dirY;
    EXPECT_EQ(WorldViewFrame::ChooseVisibleLevel(in, tiles), c.limit)
        << "mode " << c.removeRoof << " eye " << c.eyeX << " target " << c.targetX;
  }
}

TEST(WorldViewMath, ProjectionProximityNearPlaneAndOrigin) {
  // A right-angle field of view gives a scale of 1, halved across by the aspect of 2. Depth uses
  // (110 + 10) / 100 = 1.2 and -2 * 110 * 10 / 100 = -22, which maps the near distance to -1 and
  // the far one to 1.
  const Matrix p = WorldViewFrame::Perspective(1.5707964f, 2.0f, 10.0f, 110.0f);
  EXPECT_NEAR(p.m[0], 0.5f, 1e-6f);
  EXPECT_NEAR(p.m[5], 1.0f, 1e-6f);
  EXPECT_NEAR(p.m[10], 1.2f, 1e-6f);
  EXPECT_FLOAT_EQ(p.m[11], 1.0f);
  EXPECT_NEAR(p.m[14], -22.0f, 1e-5f);
  EXPECT_FLOAT_EQ(p.m[15], 0.0f);

  // Full up to 1860 and zero from 7600, falling evenly over the 5740 between: 4730 is the middle
  // and gives 0.5.
  const float proximity[][2] = {{0, 1}, {1860, 1}, {1861, 5739.0f / 5740.0f}, {4730, 0.5f}, {7600, 0}, {20000, 0}};
  for (const auto& c : proximity) EXPECT_NEAR(WorldViewFrame::ProximityFactor(c[0]), c[1], 1e-6f) << c[0];

  // Each row is flag, present distance, expected distance. The flag turns 460 into 204 and its
  // absence turns 204 into 460; another value such as 300 is kept.
  const double nearCases[][3] = {{1, 460, 204}, {0, 204, 460}, {1, 204, 204}, {0, 460, 460}, {1, 300, 300}, {0, 300, 300}};
  for (const auto& c : nearCases) EXPECT_EQ(WorldViewFrame::NearDistanceFor(c[0] != 0, c[1]), c[2]) << c[1];

  struct Origin {
    float x, z;
    int32_t size, ox, oz;
  };
  // The rows fit taking half the size off, 256 per tile of size, then dividing by 512 and dropping
  // the fraction toward zero. For -1000 and size 1 that is -1256 / 512 = -2.45, so -2; and -1
  // gives 0, not -1.
  const Origin origins[] = {{-1, -1, 0, 0, 0}, {1000, -1000, 1, 1, -2}, {512, 511, 0, 1, 0}, {-600, 3000, 2, -2, 4}};
  for (const Origin& o : origins) {
    // Starts at 99, which no row expects, so an output left unwritten is noticed.
    int32_t ox = 99, oz = 99;
    WorldViewFrame::PlayerTileOrigin(o.x, o.z, o.size, ox, oz);
    EXPECT_EQ(ox, o.ox) << o.x;
    EXPECT_EQ(oz, o.oz) << o.z;
  }
  // Equal pairs land on the middle cell of a grid 641 wide, leaving 320 cells on either side.
  EXPECT_EQ(WorldViewFrame::TallyIndex(5, 7, 5, 7), 320 + 320 * 641);
  EXPECT_FLOAT_EQ(WorldViewFrame::WaterWave(0), 0.0f);
  EXPECT_NEAR(WorldViewFrame::WaterWave(565), 25.0f * std::sin(565.0f / 360.0f), 1e-4f);
}

struct FramePlayer : CameraEntity {
  Vector3d at{3000, 0, 3000};
  Vector3d CameraPosition() const override { return at; }
  Quaterniond CameraOrientation() const override { return {}; }
  int32_t DrawnLevel() const override { return 0; }
  int32_t Plane() const override { return 0; }
};

// Stores copies, so a frame can be inspected after later ones are drawn.
class RecordingRenderer final : public SceneRendererEntry {
 public:
  void DrawWorldFrame(const WorldFrameDraw& frame) override { frames.push_back(frame); }
  std::vector<WorldFrameDraw> frames;
};

class FrameHost final : public WorldViewHost {
 public:
  World* CurrentWorld() override { return nullptr; }
  const CameraGround* Ground() override { return nullptr; }
  bool LocalPlayer(Vector3& position, int32_t& level, int32_t& size) override {
    position = {3000, 0, 3000};
    level = 0;
    size = 1;
    return true;
  }
  uint64_t FrameClockMs() override { return now; }
  double DeltaSeconds() override { return 0.02; }
  int32_t GameTick() override { return 7; }
  void ViewportSize(int32_t& w, int32_t& h) override { w = width, h = height; }
  int32_t TargetHeight() override { return 720; }
  int32_t RemoveRoof() override { return removeRoof; }
  int32_t GroundDecor() override { return 1; }
  int32_t GroundBlending() override { return 1; }
  void RunHookScript(int32_t event, int32_t id, int32_t) override { hooks.push_back({event, id}); }
  void SendMapLoadReport(uint32_t ms) override { reports.push_back(ms); }
  // Hands out the very gate the test updates, so a change to it shows in the next frame.
  LoadGate& Loading() override { return gate; }
  LoadGate gate;
  void RefreshRoofMarker(int32_t tick, const float*, const float*) override { roofTicks.push_back(tick); }
  void SyncEntities(int32_t tick) override { syncTicks.push_back(tick); }
  void ViewportChanged() override { ++viewportChanges; }
  SceneRendererEntry* Renderer() override { return renderer; }
  void Debug(const char* text) override { debug.emplace_back(text); }

  uint64_t now = 5000;
  int32_t width = 800, height = 600;
  int32_t viewportChanges = 0;
  int32_t removeRoof = 0;
  // Not owned; null until a test sets it, which is the case of a frame without a renderer.
  SceneRendererEntry* renderer = nullptr;
  std::vector<std::pair<int32_t, int32_t>> hooks;
  std::vector<uint32_t> reports;
  std::vector<int32_t> roofTicks, syncTicks;
  std::vector<std::string> debug;
};

TEST(WorldViewFrameDraw, PathEventsOfUnequalListsKeepTheirOrder) {
  FrameHost host;
  WorldViewFrame::RaisePathEvents({1, 2, 3}, {9}, host);
  // The lists are taken in turns, one event from each, and the longer one simply runs on when the
  // other is used up.
  const std::vector<std::pair<int32_t, int32_t>> want = {{76, 1}, {76, 9}, {76, 2}, {76, 3}};
  EXPECT_EQ(host.hooks, want);
}

TEST(WorldViewFrameDraw, UnreadyCameraDrawsNothingThenTheFrameReachesTheRenderer) {
  CameraSystem cameras([](int32_t, int32_t) { return std::shared_ptr<CameraEntity>(); }, [] { return uint64_t{5000}; });
  FrameHost host;
  RecordingRenderer renderer;
  host.renderer = &renderer;
  cameras.frame.reportPending = true;
  // The host's clock stands at 5000, so the report sent with the first drawn frame must say 4000.
  cameras.frame.reportStamp = 1000;

  cameras.frame.hover.kind = 3;
  cameras.frame.hover.tile[0] = 12;
  cameras.DrawFrame(ViewRect{10, 20, 300, 200}, host);
  EXPECT_TRUE(renderer.frames.empty());
  EXPECT_TRUE(host.reports.empty());  // the report waits for a drawn frame
  // The hover is forgotten and the entities synced also in a frame that draws nothing.
  EXPECT_EQ(cameras.frame.hover.kind, 0);
  EXPECT_EQ(cameras.frame.hover.tile[0], -1);
  EXPECT_EQ(host.syncTicks, std::vector<int32_t>{7});
  EXPECT_TRUE(host.roofTicks.empty());

  cameras.FollowLocalPlayer(std::make_shared<FramePlayer>());
  host.removeRoof = 2;  // the roof marker is refreshed with the tick
  cameras.DrawFrame(ViewRect{10, 20, 300, 200}, host);
  EXPECT_EQ(host.roofTicks, std::vector<int32_t>{7});
  host.removeRoof = 0;
  ASSERT_EQ(renderer.frames.size(), 1u);
  const WorldFrameDraw& f = renderer.frames[0];
  EXPECT_EQ(f.output.x, 10);
  // The rectangle is measured from the top and the output from the bottom: 720 - 20 - 200 = 500.
  EXPECT_EQ(f.output.y, 720 - 20 - 200);
  EXPECT_EQ(f.output.width, 300);
  EXPECT_TRUE(f.hasProjection);
  EXPECT_FALSE(f.frozen);
  EXPECT_EQ(f.gameTick, 7);
  EXPECT_NE(f.focus.x, 0.0f);  // the eye's position
  ASSERT_EQ(host.reports.size(), 1u);
  EXPECT_EQ(host.reports[0], 4000u);
  EXPECT_FALSE(cameras.frame.reportPending);

  // While loading the frame is frozen and the report waits.
  // The gate is the client's: the game tick's progress below 20 enters it,
  // 90 or more ends it, and the frame follows.
  host.gate.Update(10, true);
  cameras.frame.reportPending = true;
  cameras.DrawFrame(ViewRect{0, 0, 300, 200}, host);
  ASSERT_EQ(renderer.frames.size(), 2u);
  EXPECT_TRUE(renderer.frames[1].frozen);
  EXPECT_EQ(host.reports.size(), 1u);
  host.gate.Update(89, true);
  cameras.DrawFrame(ViewRect{0, 0, 300, 200}, host);
  EXPECT_TRUE(renderer.frames[2].frozen);
  // The report left pending during loading goes out with this first unfrozen frame, bringing the
  // count to 2.
  host.gate.Update(90, true);
  cameras.DrawFrame(ViewRect{0, 0, 300, 200}, host);
  EXPECT_FALSE(renderer.frames[3].frozen);
  EXPECT_EQ(host.reports.size(), 2u);

  // Without a renderer the frame says so once.
  host.renderer = nullptr;
  cameras.DrawFrame(ViewRect{0, 0, 300, 200}, host);
  cameras.DrawFrame(ViewRect{0, 0, 300, 200}, host);
  EXPECT_EQ(host.debug.size(), 1u);
  EXPECT_EQ(cameras.frame.framesWithoutRenderer, 2);
}

// A frame whose viewport differs in size from the last frame's (the first
// frame's included) tells the host once; in the cutscene camera's mode the
// change waits for the first frame outside it.
TEST(WorldViewFrameDraw, AViewportOfAnotherSizeTellsTheHostOutsideTheCutsceneMode) {
  CameraSystem cameras([](int32_t, int32_t) { return std::shared_ptr<CameraEntity>(); }, [] { return uint64_t{5000}; });
  FrameHost host;
  // The count is a running total. The change to 768 high arrives in the cutscene mode and stays
  // pending through two frames, so the total remains 2 until the sixth row, where the size is the
  // same but the mode is not.
  const struct {
    int32_t width, height, mode;
    int32_t told;  // calls so far
  } frames[] = {
      {800, 600, 0, 1},  {800, 600, 0, 1},   {1024, 600, 0, 2},  {1024, 768, CameraSystem::kCutsceneMode, 2},
      {1024, 768, CameraSystem::kCutsceneMode, 2}, {1024, 768, 0, 3}, {1024, 768, 0, 3}, {800, 600, 0, 4},
  };
  int32_t index = 0;
  for (const auto& f : frames) {
    SCOPED_TRACE(index++);
    host.width = f.width;
    host.height = f.height;
    // Set before drawing, because the frame decides by the mode whether to tell the host or leave
    // viewportChanged set.
    cameras.mainCamera.SetMode(f.mode);
    cameras.DrawFrame(ViewRect{0, 0, f.width, f.height}, host);
    EXPECT_EQ(host.viewportChanges, f.told);
    EXPECT_EQ(cameras.frame.viewportChanged, f.mode == CameraSystem::kCutsceneMode);
  }
}

}  // namespace
}  // namespace hlx
