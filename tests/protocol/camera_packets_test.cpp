#include <gtest/gtest.h>

#include "scene/camera/CameraAngles.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "camera/CameraSystem.h"
#include "net/IsaacRandom.h"
#include "protocol/CameraPackets.h"
#include "protocol/EntityPackets.h"
#include "protocol/ServerRequests.h"
#include "scene/node/RoofMask.h"
#include "tests/net/TestPeer.h"
#include "tests/protocol/GameStateTestSupport.h"
#include "tests/protocol/WorldPacketTestSupport.h"
#include "tests/scene/TiledSceneOwner.h"

namespace hlx {
namespace {

using test::GameStateFixture;

struct Player : CameraEntity {
  Vector3d CameraPosition() const override { return {25856, 0, 5376}; }
  Quaterniond CameraOrientation() const override { return {}; }
  int32_t DrawnLevel() const override { return 0; }
  int32_t Plane() const override { return 0; }
};

struct FlatGround : CameraGround {
  bool GetGroundHeight(int32_t, int32_t, int32_t, bool, int32_t& height) const override {
    if (!loaded) return false;
    height = 64;
    return true;
  }
  bool IsBridgeTile(int32_t, int32_t) const override { return false; }
  bool loaded = true;
};

struct CameraPacketsFixture : GameStateFixture {
  CameraPacketsFixture() {
    cameras.ground = &ground;
    client.entities.mapBaseX = 50;  // the map area the camera packets' tiles start from
    client.entities.mapBaseY = 10;
    CameraPacketHost host;
    host.cameras = [this] { return &cameras; };
    host.resetFlag = [] { return false; };
    host.target = &target;
    RegisterCameraPackets(decoders, client, host);
  }
  void Follow() {
    cameras.FollowLocalPlayer(player);
    cameras.UpdateFrame(nullptr, 600, 800, 0.02f, nullptr);
  }
  FlatGround ground;
  CameraSystem cameras{[](int32_t, int32_t) { return std::shared_ptr<CameraEntity>(); }, [] { return uint64_t{5000}; }};
  std::shared_ptr<Player> player = std::make_shared<Player>();
  CameraTargetRecord target;
};

TEST(CameraPackets, TargetRecordsTilesOrRawValues) {
  CameraPacketsFixture f;
  // ax 255: no target tile, whatever ay holds; value in 2301 order.
  ASSERT_EQ(f.Run(95, {255, 130, 128, 77, 0x34, 0x12, 0x78, 0x56, 131, 9}), test::kHandled);
  EXPECT_EQ(f.target.ax, -1);
  EXPECT_EQ(f.target.ay, -1);
  EXPECT_EQ(f.target.mode, 0);
  EXPECT_EQ(f.target.value, 0x78563412);
  EXPECT_EQ(f.target.bx, (3 + 50) * 512);
  EXPECT_EQ(f.target.by, (2 + 10) * 512);
  EXPECT_EQ(f.target.last, 9);
  const ComponentPropertyEntry* entry = f.State().properties.Find(14, 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->valid, 1);
  // Mode byte 129: b values as read, mode -1.
  ASSERT_EQ(f.Run(95, {4, 130, 129, 133, 0, 0, 0, 1, 131, 0}), test::kHandled);
  EXPECT_EQ(f.target.ax, (4 + 50) * 512);
  EXPECT_EQ(f.target.ay, (5 + 10) * 512);
  EXPECT_EQ(f.target.mode, -1);
  EXPECT_EQ(f.target.bx, 3);
  EXPECT_EQ(f.target.by, 2);
  EXPECT_EQ(f.target.value, 0x00010000);
  // One byte short: dropped whole.
  EXPECT_EQ(f.Run(95, {4, 130, 129, 133, 0, 0, 0, 1, 131}), test::kFailed);
}

TEST(CameraPackets, MoveWaitsForTheCameraThenPlacesTheEye) {
  CameraPacketsFixture f;
  // x byte 128: offset 0 from base x 50; y byte 126: offset 2; height 10 (x4); p 128-125; q 140-128.
  const std::vector<uint8_t> move = {128, 126, 125, 0, 10, 140};
  const int32_t changes = f.State().properties.changeCount;
  EXPECT_EQ(f.Run(66, move), test::kRetry);  // nothing to follow yet
  f.Follow();
  f.ground.loaded = false;
  EXPECT_EQ(f.Run(66, move), test::kRetry);  // the ground there is not loaded
  EXPECT_EQ(f.cameras.focusPosition.x, 50 * 512 + 256);
  f.ground.loaded = true;
  ASSERT_EQ(f.Run(66, move), test::kHandled);
  EXPECT_EQ(f.State().properties.changeCount, changes + 1);
  const auto& eye = static_cast<FixedCameraEye&>(*f.cameras.mainCamera.eye);
  EXPECT_EQ(eye.target.x, 50 * 512 + 256);
  EXPECT_EQ(eye.target.z, 12 * 512 + 256);
  EXPECT_EQ(eye.target.y, 64 + 40);
  EXPECT_EQ(f.cameras.mainCamera.eyeStep, 3);
  EXPECT_EQ(f.cameras.mainCamera.eyeApproach, 12);
  EXPECT_EQ(f.Run(66, {128, 126, 125, 0, 10}), test::kFailed);
}

TEST(CameraPackets, LookAngleResetAndServerMode) {
  CameraPacketsFixture f;
  EXPECT_EQ(f.Run(49, {}), test::kRetry);
  f.Follow();
  // q 128-100; y byte 0xFF negated is 1; x byte 128; height 0x0102 LE; p 9.
  ASSERT_EQ(f.Run(5, {100, 0xFF, 128, 0x02, 0x01, 9}), test::kHandled);
  const auto& focus = static_cast<FixedCameraFocus&>(*f.cameras.mainCamera.focus);
  EXPECT_EQ(focus.target.x, 50 * 512 + 256);
  EXPECT_EQ(focus.target.z, 11 * 512 + 256);
  EXPECT_EQ(focus.target.y, 64 + 0x0102 * 4);
  EXPECT_EQ(f.cameras.mainCamera.focusTurnRate, 9);
  EXPECT_EQ(f.cameras.mainCamera.focusApproach, 28);

  // The resets follow the player again; 111 leaves the registry alone.
  int32_t changes = f.State().properties.changeCount;
  ASSERT_EQ(f.Run(111, {0}), test::kHandled);
  EXPECT_EQ(f.cameras.mainCamera.GetMode(), 1);
  EXPECT_EQ(f.State().properties.changeCount, changes);
  ASSERT_EQ(f.Run(61, {}), test::kHandled);
  EXPECT_EQ(f.State().properties.changeCount, changes + 1);

  // Angles: yaw 16-bit LE+ (low byte +128), pitch 16-bit BE.
  changes = f.State().properties.changeCount;
  ASSERT_EQ(f.Run(117, {128 + 0x10, 0x02, 0x01, 0x00}), test::kHandled);
  EXPECT_EQ(f.State().properties.changeCount, changes + 1);
  const auto& eye = static_cast<EntityCameraEye&>(*f.cameras.mainCamera.eye);
  // The look-at keeps the turned yaw (1024 - yaw).
  const Quaterniond want = OrientationFromAngles(256 << 3, (1024 - 0x210) << 3);
  EXPECT_NEAR(eye.rotationTransition.endValue.x, want.x, 1e-12);
  EXPECT_NEAR(eye.rotationTransition.endValue.y, want.y, 1e-12);
  EXPECT_NEAR(eye.rotationTransition.endValue.w, want.w, 1e-12);
  EXPECT_EQ(eye.pinnedAngles[0], 256);
  EXPECT_EQ(eye.pinnedAngles[1], 1024 - 0x210);
  // Out of range: the pitch is clamped, the yaw wrapped (2560 to 512).
  ASSERT_EQ(f.Run(117, {128, 0x08 + 0x02, 0x03, 0x00}), test::kHandled);
  EXPECT_EQ(eye.pinnedAngles[0], 384);
  EXPECT_EQ(eye.pinnedAngles[1], 1024 - 0x200);

  ASSERT_EQ(f.Run(49, {}), test::kHandled);
  EXPECT_EQ(f.cameras.mainCamera.GetMode(), CameraSystem::kCutsceneMode);
}

// The camera packets over a world fixture's region decoders, after the
// region packet that entered the world: the map area they place from is the
// one the region packets set.
struct EnteredCameraWorld {
  EnteredCameraWorld() {
    cameras.ground = &ground;
    CameraPacketHost host;
    host.cameras = [this] { return &cameras; };
    host.resetFlag = [] { return false; };
    RegisterCameraPackets(world.d.decoders, world.d.client, host);
    world.d.decoders.enteredGame = true;
  }
  test::WorldFixture world;
  FlatGround ground;
  CameraSystem cameras{[](int32_t, int32_t) { return std::shared_ptr<CameraEntity>(); }, [] { return uint64_t{5000}; }};
};

// The eye and focus tiles are offsets from the map area the last region
// rebuild set, read when each packet arrives: a rebuild elsewhere moves
// where the same bytes place the camera.
TEST(CameraPackets, MoveAndLookPlaceTheirTilesFromTheMapBaseTheRegionRebuildSet) {
  EnteredCameraWorld f;
  test::WorldFixture& world = f.world;
  CameraSystem& cameras = f.cameras;
  ASSERT_EQ(world.Call(48, test::EnterWorldPacket()), test::kHandled);
  ASSERT_EQ(world.World().mapBaseX, 32);  // centre chunk 10 of a 104-tile region
  ASSERT_EQ(world.World().mapBaseY, 40);
  cameras.FollowLocalPlayer(std::make_shared<Player>());
  cameras.UpdateFrame(nullptr, 600, 800, 0.02f, nullptr);
  // Eye: x byte 128 is offset 0, y byte 126 offset 2. Focus: x byte 127 is offset 1, y byte 0xFE (negated) 2.
  ASSERT_EQ(world.Call(66, {128, 126, 125, 0, 10, 140}), test::kHandled);
  ASSERT_EQ(world.Call(5, {100, 0xFE, 127, 0x02, 0x01, 9}), test::kHandled);
  const auto& eye = static_cast<FixedCameraEye&>(*cameras.mainCamera.eye);
  const auto& focus = static_cast<FixedCameraFocus&>(*cameras.mainCamera.focus);
  EXPECT_EQ(eye.target.x, 32 * 512 + 256);
  EXPECT_EQ(eye.target.z, 42 * 512 + 256);
  EXPECT_EQ(focus.target.x, 33 * 512 + 256);
  EXPECT_EQ(focus.target.z, 42 * 512 + 256);
}

// Big-endian bytes of a float.
void PutCameraFloat(std::vector<uint8_t>& out, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(bits >> shift));
}

TEST(CameraPackets, ControlPacketSetsTheCutsceneCamera) {
  CameraPacketsFixture f;
  CameraController& c = f.cameras.cutsceneCamera;
  // Hold set, extended: zoom pair (300, 10), pair P, mode parameter, skipped
  // word, switches, effects added with keys 5, 2, 9, then 5 removed.
  std::vector<uint8_t> p = {0x81, 0x03, 0xF0};
  PutCameraFloat(p, 300.0f);
  PutCameraFloat(p, 10.0f);
  PutCameraFloat(p, 0.5f);  // the first read goes to the second field of view
  PutCameraFloat(p, 1.25f);
  p.push_back(3);
  for (int i = 0; i < 4; ++i) p.push_back(0xEE);
  p.push_back(0x02);  // S1 clear, S2 set
  p.push_back(4);
  for (uint8_t key : {5, 2, 9}) {
    p.insert(p.end(), {1, key, 1});
    PutCameraFloat(p, static_cast<float>(key));
  }
  p.insert(p.end(), {0, 5});
  ASSERT_EQ(f.Run(18, p), test::kHandled);
  EXPECT_TRUE(c.enabled);
  EXPECT_EQ(c.nearDistance, 460.0);
  EXPECT_EQ(c.farDistance, 10.0);
  EXPECT_FLOAT_EQ(c.secondFieldOfView, 0.5f);
  EXPECT_FLOAT_EQ(c.fieldOfView, 1.25f);
  EXPECT_EQ(c.projectionMode, 3);
  EXPECT_FALSE(c.groundQueryOption);
  EXPECT_TRUE(c.terrainAvoidance);
  ASSERT_EQ(c.effects.size(), 2u);
  EXPECT_EQ(c.effects[0].id, 2);
  EXPECT_EQ(c.effects[1].id, 9);

  // Motion vectors, scale, smoothing, springs and rates; zoom (500, 10) kept.
  std::vector<uint8_t> q = {0x81, 0x7C, 0x13};
  for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}) PutCameraFloat(q, v);
  PutCameraFloat(q, 500.0f);
  PutCameraFloat(q, 10.0f);
  q.insert(q.end(), {0x01, 0x00});
  PutCameraFloat(q, 2.5f);
  q.push_back(2);
  for (float v : {1.0f, 1.0f, 1.0f, 2.0f, 2.0f, 2.0f, 0.25f, 0.75f, 0.125f, 0.5f}) PutCameraFloat(q, v);
  ASSERT_EQ(f.Run(18, q), test::kHandled);
  EXPECT_EQ(c.focusMaxSpeed.z, 3.0);
  EXPECT_EQ(c.eyeMaxSpeed.x, 4.0);
  EXPECT_EQ(c.nearDistance, 500.0);
  EXPECT_EQ(c.accelerationScaleDistance, 256);
  EXPECT_EQ(c.accelerationScale, 2.5);
  EXPECT_EQ(c.smoothingMode, 2);
  EXPECT_EQ(c.eyeSpringAcceleration.y, 2.0);
  EXPECT_EQ(c.eyeSpringDamping, 0.75);
  EXPECT_EQ(c.focusRate, 0.125);
  EXPECT_EQ(c.eyeRate, 0.5);

  // One byte short, or a float that is not finite: dropped, nothing applied.
  q.pop_back();
  EXPECT_EQ(f.Run(18, q), PacketStatus::Failed.code);
  std::vector<uint8_t> nan = {0x81, 0x00, 0x10, 0x7F, 0xC0, 0x00, 0x00, 0x44, 0, 0, 0};
  EXPECT_EQ(f.Run(18, nan), PacketStatus::Failed.code);
  EXPECT_EQ(c.nearDistance, 500.0);
  EXPECT_EQ(c.smoothingMode, 2);

  // A single 0x01 keeps everything; 0x00 disables and resets the nudges.
  f.cameras.mainCamera.pitchNudge = 3.0;
  ASSERT_EQ(f.Run(18, {0x01}), test::kHandled);
  EXPECT_EQ(f.cameras.mainCamera.pitchNudge, 3.0);
  EXPECT_TRUE(c.enabled);
  ASSERT_EQ(f.Run(18, {0x00}), test::kHandled);
  EXPECT_FALSE(c.enabled);
  EXPECT_EQ(f.cameras.mainCamera.pitchNudge, 0.0);
  EXPECT_EQ(f.Run(18, {}), PacketStatus::Failed.code);
}

// Focus and eye points beyond every map are refused where the control
// packet reads them, the camera keeping the points it had; points it keeps
// (negative ones or ones at the bound included) reach the roof line walk of
// the frame, which reads only the tiles round the window its fill reaches.
TEST(CameraPackets, ControlPacketRefusesPointsOffEveryMap) {
  struct Case {
    const char* name;
    float focusX, eyeX;
    bool handled;
  };
  const float limit = static_cast<float>(kCameraCoordinateLimit);
  const Case cases[] = {
      {"in the map", 51456.0f, 56576.0f, true},
      {"huge negative focus", -1.29e27f, 56576.0f, false},
      {"huge eye", 51456.0f, 1.29e27f, false},
      {"far focus", 1.0e9f, 56576.0f, false},
      {"just past the bound", 51456.0f, limit * 1.0001f, false},
      {"at the bound", 51456.0f, limit, true},
      {"negative focus", -70000.0f, 56576.0f, true},
      {"infinite focus", std::numeric_limits<float>::infinity(), 56576.0f, false},
      {"eye not a number", 51456.0f, std::numeric_limits<float>::quiet_NaN(), false},
  };
  CameraPacketsFixture f;
  CameraController& c = f.cameras.cutsceneCamera;
  Vector3 keptFocus, keptEye;
  for (const Case& k : cases) {
    // Hold set; a fixed focus and a fixed eye, each with its point.
    std::vector<uint8_t> p = {0x01 | 0x08 | 0x10 | 0x20 | 0x40, 0, 0};
    for (float v : {k.focusX, 0.0f, 51456.0f}) PutCameraFloat(p, v);
    for (float v : {k.eyeX, 2000.0f, 51456.0f}) PutCameraFloat(p, v);
    EXPECT_EQ(f.Run(18, p), k.handled ? test::kHandled : PacketStatus::Failed.code) << k.name;
    for (int i = 0; i < 50; ++i) c.Update(&f.ground, 600, 800, 0.02f);
    Vector3 focus, eye;
    ASSERT_TRUE(c.GetFocusPosition3f(focus)) << k.name;
    ASSERT_TRUE(c.GetEyePoint3f(eye)) << k.name;
    // The focus decoder acts as it reads: a refused eye leaves the focus
    // the packet gave before it.
    if (!k.handled) {
      if (k.focusX != 51456.0f) { EXPECT_EQ(focus.x, keptFocus.x) << k.name; }
      EXPECT_EQ(eye.x, keptEye.x) << k.name;
    }
    keptFocus = focus;
    keptEye = eye;
    // The frame's roof hiding with the player at the map point and the
    // camera's look-at point and eye.
    test::TiledSceneOwner tiles;
    RoofMask mask;
    mask.centreSquareX = 1;
    mask.centreSquareZ = 1;
    RoofHiding::MarkCameraLine(mask, tiles, false, 0, 51456.0f, 51456.0f, focus.x, focus.z, eye.x, eye.z, 3);
    EXPECT_LE(tiles.reads, 4 * 260 + 64) << k.name;
  }
}

// The fixed focus and eye points of a control packet are kept on the map
// area the region packets loaded, as it stands when the packet arrives:
// across the ground they stop at its edges, the height stays as given.
TEST(CameraPackets, ControlPacketKeepsItsPointsOnTheAreaTheRegionPacketsLoaded) {
  EnteredCameraWorld f;
  test::WorldFixture& world = f.world;
  CameraSystem& cameras = f.cameras;
  ASSERT_EQ(world.Call(48, test::EnterWorldPacket()), test::kHandled);
  // Hold set; a fixed focus west and north of the area, a fixed eye east of it.
  std::vector<uint8_t> p = {0x01 | 0x08 | 0x10 | 0x20 | 0x40, 0, 0};
  for (float v : {-1.0e6f, 500.0f, 1.0e6f}) PutCameraFloat(p, v);
  for (float v : {5.0e6f, 2000.0f, 30000.0f}) PutCameraFloat(p, v);
  struct Case {
    const char* name;
    std::vector<uint8_t> region;  // a later region rebuild (none: the first area)
    int32_t baseX, baseZ;
  };
  const Case cases[] = {
      {"the area entered", {}, 32, 40},
      {"a rebuild at chunk (100, 200)", {5, 5, 100 + 128, 0, (200 + 128) & 0xFF, 0, 0, 1, 0, 0, 0, 0, 0, 0}, 752, 1552},
  };
  for (const Case& c : cases) {
    if (!c.region.empty()) { ASSERT_EQ(world.Call(48, c.region), test::kHandled) << c.name; }
    ASSERT_EQ(world.World().mapBaseX, c.baseX) << c.name;
    ASSERT_EQ(world.World().mapBaseY, c.baseZ) << c.name;
    ASSERT_EQ(world.Call(18, p), test::kHandled) << c.name;
    const auto& focus = static_cast<FixedCameraFocus&>(*cameras.cutsceneCamera.focus);
    const auto& eye = static_cast<FixedCameraEye&>(*cameras.cutsceneCamera.eye);
    const double west = c.baseX * 512.0, east = (c.baseX + 104) * 512.0 - 1.0;
    const double north = (c.baseZ + 104) * 512.0 - 1.0;
    EXPECT_EQ(focus.target.x, west) << c.name;
    EXPECT_EQ(focus.target.y, 500.0) << c.name;
    EXPECT_EQ(focus.target.z, north) << c.name;
    EXPECT_EQ(eye.target.x, east) << c.name;
    EXPECT_EQ(eye.target.y, 2000.0) << c.name;
    EXPECT_EQ(eye.target.z, std::max(30000.0, c.baseZ * 512.0)) << c.name;
  }
}

// Each camera control packet applied whole takes the change sequence into
// its receipt stamp, even one that changes nothing else; one dropped leaves
// the stamp where it was.
TEST(CameraPackets, ControlPacketMarksItsReceiptStamp) {
  struct Case {
    std::vector<uint8_t> payload;
    bool handled;
  };
  const Case cases[] = {
      {{0x01}, true},              // hold set: nothing but the stamp
      {{0x00}, true},              // hold clear: resets and stamps
      {{0x81, 0x00, 0x80, 1, 2, 3, 4}, true},  // the skipped word only
      {{0x81, 0x00, 0x80, 1, 2, 3}, false},    // one byte short
      {{0x81, 0x00}, false},                   // the mask word cut
      {{}, false},
  };
  CameraPacketsFixture f;
  uint32_t sequence = 10;
  for (const Case& c : cases) {
    uint32_t& stamp = f.client.gameState.marks.stamps[ChangeMarks::kCameraControlStamp];
    const uint32_t before = stamp;
    f.client.gameState.marks.sequence = ++sequence;
    const int32_t code = f.Run(18, c.payload);
    EXPECT_EQ(code, c.handled ? test::kHandled : PacketStatus::Failed.code) << c.payload.size();
    EXPECT_EQ(stamp, c.handled ? sequence : before) << c.payload.size();
  }
  // The other stamps are not the camera's.
  for (int32_t i = 0; i < ChangeMarks::kCameraControlStamp; ++i) EXPECT_EQ(f.client.gameState.marks.stamps[i], 0u) << i;
}

struct RecordedUrls : ServerUrlTarget {
  void OpenServerUrl(const std::string& url) override { urls.push_back(url); }
  std::vector<std::string> urls;
};

// The game peer sends the camera packets and an open-address packet after a
// world login, enciphered with its stream; they reach the camera and the
// address opener through the read loop.
TEST(CameraPacketsPeer, CameraAndAddressPacketsArriveThroughTheReadLoop) {
  test::TestPeer peer;
  ASSERT_TRUE(peer.Start("gamepeer/gamepeer.py", {"--scenario", "camera", "--session", "11,22,33,44"}));
  CameraPacketsFixture f;
  RecordedUrls urls;
  f.State().urls = &urls;
  f.Follow();
  f.host.state = ClientStates::kInGame;
  f.game.Connect("127.0.0.1", static_cast<uint16_t>(peer.Port("port_a")));
  ASSERT_TRUE(f.game.IsConnected());
  auto out = std::make_unique<IsaacRandom>();
  out->Seed(11, 22, 33, 44);
  auto in = std::make_unique<IsaacRandom>();
  in->Seed(61, 72, 83, 94);
  f.game.SetCiphers(std::move(out), std::move(in));
  test::ReadUntilCompleted(f.decoders, 8);
  ASSERT_EQ(f.decoders.TotalCompleted(), 8u) << f.decoders.DebugDump();
  EXPECT_EQ(f.target.ax, (4 + 50) * 512);
  EXPECT_EQ(f.target.value, 0x12345678);
  EXPECT_EQ(f.cameras.cutsceneCamera.nearDistance, 460.0);
  EXPECT_EQ(f.cameras.cutsceneCamera.farDistance, 9000.0);
  EXPECT_EQ(f.cameras.cutsceneCamera.projectionMode, 2);
  ASSERT_EQ(f.cameras.cutsceneCamera.effects.size(), 1u);
  EXPECT_EQ(f.cameras.cutsceneCamera.effects[0].id, 4);
  EXPECT_EQ(urls.urls, (std::vector<std::string>{"https://www.tamberlot.com/news?id=5"}));
  // The reset with flag 1 follows the player and hands the view to the cutscene camera.
  EXPECT_EQ(f.cameras.mainCamera.GetMode(), CameraSystem::kCutsceneMode);
}

}  // namespace
}  // namespace hlx
