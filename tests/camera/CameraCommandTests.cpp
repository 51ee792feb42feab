/*
 * Runs scripted camera commands against a whole camera system with a motionless player, flat
 * ground that ends at a tile border and a clock that stands still. The commands refuse to act
 * until the system has followed the player and updated one frame, so most tests check the refusal
 * first and then call FollowPlayer. After that they read the eye and focus objects directly,
 * casting them by their type numbers. Other tests cover how keys become path segments, how such
 * segments are played on the main camera, and which camera states limit roof hiding. World
 * positions use 512 units to a tile, so tile 50 has its centre at 50 * 512 + 256 = 25856.
 */
#include <gtest/gtest.h>

#include <memory>

#include "camera/CameraPathTracks.h"
#include "camera/CameraSystem.h"

namespace hlx {
namespace {

// The position is fixed and the orientation is the identity, so any camera movement comes from the
// commands and not from the player.
struct StandingPlayer : CameraEntity {
  Vector3d at{1000, 0, 1000};
  Vector3d CameraPosition() const override { return at; }
  Quaterniond CameraOrientation() const override { return {}; }
  int32_t DrawnLevel() const override { return 0; }
  int32_t Plane() const override { return 0; }
};

// Flat ground at height 100 on tiles with x below 100; unknown beyond.
struct HalfLoadedGround : CameraGround {
  // The shift by 9 divides by 512: x = 25856 falls on tile 50 and has ground, while x = 102656
  // falls on tile 200 and has none. On failure the height is left untouched.
  bool GetGroundHeight(int32_t, int32_t x, int32_t, bool, int32_t& height) const override {
    if ((x >> 9) >= 100) return false;
    height = 100;
    return true;
  }
  bool IsBridgeTile(int32_t, int32_t) const override { return false; }
};

// The system keeps the address of the ground, and its clock callback captures this, so a Cameras
// object must stay where it was built. The system is the last member and is destroyed before the
// ground and player it uses. The entity lookup finds nothing for any id.
struct Cameras {
  Cameras() : system([](int32_t, int32_t) { return std::shared_ptr<CameraEntity>(); }, [this] { return now; }) {
    system.ground = &ground;
  }
  void FollowPlayer() {
    system.FollowLocalPlayer(player);
    // Following alone is not the whole preparation; one frame is run as well, so that the commands
    // start from a settled view.
    system.UpdateFrame(nullptr, 600, 800, 0.02f, nullptr);
  }
  uint64_t now = 1000;
  HalfLoadedGround ground;
  std::shared_ptr<StandingPlayer> player = std::make_shared<StandingPlayer>();
  CameraSystem system;
};

TEST(CameraSystemCommands, EyeAndFocusGoToTileCentresOnTheGround) {
  Cameras c;
  // Not ready yet: nothing acts.
  EXPECT_FALSE(c.system.MoveTo(50 * 512 + 256, 10 * 512 + 256, 40, 5, 100));
  c.FollowPlayer();
  ASSERT_TRUE(c.system.mainCamera.IsReady());
  ASSERT_TRUE(c.system.MoveTo(50 * 512 + 256, 10 * 512 + 256, 40, 5, 100));
  EXPECT_EQ(c.system.mainCamera.GetMode(), 2);
  // The type must be confirmed before the cast below, which does no check of its own.
  ASSERT_EQ(c.system.mainCamera.eye->type, 0);
  const auto& eye = static_cast<FixedCameraEye&>(*c.system.mainCamera.eye);
  EXPECT_EQ(eye.target.x, 50 * 512 + 256);
  EXPECT_EQ(eye.target.y, 140);  // ground 100 + 40
  EXPECT_EQ(eye.target.z, 10 * 512 + 256);
  EXPECT_EQ(c.system.mainCamera.eyeStep, 5);
  // The follow view is parked for the return.
  EXPECT_TRUE(c.system.mainCamera.savedEye);

  ASSERT_TRUE(c.system.LookAt(20 * 512 + 256, 30 * 512 + 256, 0, 7, 100, 1));
  // Type 0 is the fixed focus, and the cast on the next line relies on it.
  ASSERT_EQ(c.system.mainCamera.focus->type, 0);
  const auto& focus = static_cast<FixedCameraFocus&>(*c.system.mainCamera.focus);
  EXPECT_EQ(focus.target.x, 20 * 512 + 256);
  EXPECT_EQ(focus.target.y, 100);
  EXPECT_EQ(focus.approach.x, focus.target.x);  // approach 100 jumps
  EXPECT_EQ(c.system.mainCamera.focusTurnRate, 7);

  // Ground not loaded there: refused, and the world is asked to load around it.
  EXPECT_FALSE(c.system.MoveTo(200 * 512 + 256, 10 * 512 + 256, 0, 1, 1));
  EXPECT_EQ(c.system.focusPosition.x, 200 * 512 + 256);
  EXPECT_EQ(c.system.focusPosition.z, 10 * 512 + 256);

  // The reset follows the player again.
  c.system.Reset(false);
  // Mode 1 with eye type 1 is the follow view, so the reset leaves both the scripted mode and the
  // fixed eye behind.
  EXPECT_EQ(c.system.mainCamera.GetMode(), 1);
  EXPECT_EQ(c.system.mainCamera.eye->type, 1);
}

TEST(CameraSystemCommands, ServerModeStartsTheCutsceneWhereTheViewIs) {
  Cameras c;
  EXPECT_FALSE(c.system.EnterServerMode());
  c.FollowPlayer();
  Vector3d eyeBefore;
  // The eye point is taken before the switch, because afterwards the cutscene camera is the active
  // one and must be shown to start from this point.
  ASSERT_TRUE(c.system.mainCamera.GetEyePoint3d(eyeBefore));
  ASSERT_TRUE(c.system.EnterServerMode());
  EXPECT_EQ(c.system.mainCamera.GetMode(), CameraSystem::kCutsceneMode);
  EXPECT_EQ(&c.system.Active(), &c.system.cutsceneCamera);
  Vector3d eyeAfter;
  ASSERT_TRUE(c.system.cutsceneCamera.GetEyePoint3d(eyeAfter));
  EXPECT_NEAR(eyeAfter.x, eyeBefore.x, 1e-9);
  EXPECT_NEAR(eyeAfter.y, eyeBefore.y, 1e-9);
  EXPECT_TRUE(c.system.EnterServerMode());  // already there
}

TEST(PlayerCameraController, PlayPathsAlwaysReplacesBothObjects) {
  PlayerCameraController camera;
  // Both objects exist before the paths are played, so the new types below prove a replacement and
  // not a first creation.
  camera.SetFocusType(0, true);
  camera.SetEyeType(0, true);
  // The first two rates belong to the eye and the last two to the focus, each as start and end.
  // Mixing up the pairs would show in the four rate checks at the end.
  camera.PlayPaths(CameraPath(), CameraPath(), 0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_EQ(camera.GetMode(), 3);
  EXPECT_EQ(camera.eyeType, 4);
  EXPECT_EQ(camera.focusType, 6);
  auto& eye = static_cast<PathCameraEye&>(*camera.eye);
  auto& focus = static_cast<PathCameraFocus&>(*camera.focus);
  ASSERT_EQ(eye.pathSet.paths.size(), 1u);
  ASSERT_EQ(focus.pathSet.paths.size(), 1u);
  EXPECT_EQ(eye.pathSet.mode, 3);
  EXPECT_FLOAT_EQ(static_cast<float>(eye.pathSet.rateStart[0]), 0.1f);
  EXPECT_FLOAT_EQ(static_cast<float>(eye.pathSet.rateEnd[0]), 0.2f);
  EXPECT_FLOAT_EQ(static_cast<float>(focus.pathSet.rateStart[0]), 0.3f);
  EXPECT_FLOAT_EQ(static_cast<float>(focus.pathSet.rateEnd[0]), 0.4f);
}

TEST(CameraPathTracks, KeysBuildSegmentsAndPiecesPlay) {
  CameraPathTracks tracks;
  const Vector3d a{0, 0, 0}, b{512, 0, 0}, c{1024, 0, 0};
  // With a key count of 0 even index 0 is out of range, so the key is dropped and nothing becomes
  // pending.
  tracks.AddKey(0, 0, a, a, 0.5);  // no reset yet: key count 0
  EXPECT_EQ(tracks.Get(0)->hasPending, false);
  tracks.Reset(0, 1);  // a count of 1 resets nothing
  EXPECT_EQ(tracks.KeyCount(0), 0);
  tracks.Reset(0, 3);
  tracks.Reset(5, 3);  // no such track
  EXPECT_EQ(tracks.KeyCount(0), 3);
  EXPECT_EQ(tracks.KeyCount(5), 0);
  // A segment needs two keys, so the first one is merely held as pending and the path stays empty.
  tracks.AddKey(0, 0, a, Vector3d{100, 0, 0}, 0.7);
  EXPECT_TRUE(tracks.Get(0)->hasPending);
  EXPECT_TRUE(tracks.Get(0)->path.segments.empty());
  // The second key closes a segment from x 0 to x 512. Its control points are 100, the first key's
  // own handle, and 2 * 512 - 600 = 424, the mirrored handle of the second key.
  tracks.AddKey(0, 1, b, Vector3d{600, 0, 0}, 0.25);
  ASSERT_EQ(tracks.Get(0)->path.segments.size(), 1u);
  const CameraPathSegment& first = tracks.Get(0)->path.segments[0];
  EXPECT_EQ(first.p1.x, 100);
  EXPECT_EQ(first.p2.x, 2 * 512 - 600);  // the control point mirrored through the key
  // The list starts at 1.0 and not at the first key's 0.7; the second key's 0.25 is then added
  // behind it.
  EXPECT_EQ(tracks.Get(0)->path.nodeValues, (std::vector<double>{1.0, 0.25}));
  tracks.AddKey(0, 3, c, c, 0.0);  // index beyond the count: ignored
  tracks.AddKey(0, 2, c, Vector3d{1100, 0, 0}, 0.5);
  ASSERT_EQ(tracks.Get(0)->path.segments.size(), 2u);
  EXPECT_EQ(tracks.Get(0)->path.segments[1].p1.x, 600);  // continues the previous handle

  CameraPath piece;
  // A piece is one segment taken out as a path of its own; index 1 is the stretch from the second
  // key to the third.
  ASSERT_TRUE(tracks.Piece(0, 1, piece));
  ASSERT_EQ(piece.segments.size(), 1u);
  EXPECT_EQ(piece.segments[0].p0.x, 512);
  EXPECT_EQ(piece.segments[0].p3.x, 1024);
  // Track 1 was not given any keys, so there is no segment to take.
  EXPECT_FALSE(tracks.Piece(1, 0, piece));

  // The packed value holds the x tile from bit 14 upwards and the z tile below it, here 3 and 5.
  // Adding 0.5 aims at the tile centre, and the height argument is multiplied by 4, so 10 gives
  // 40.
  EXPECT_EQ(CameraPathTracks::KeyPoint((3 << 14) | 5, 10).x, 3.5 * 512);
  EXPECT_EQ(CameraPathTracks::KeyPoint((3 << 14) | 5, 10).y, 40);
  EXPECT_EQ(CameraPathTracks::KeyPoint((3 << 14) | 5, 10).z, 5.5 * 512);
  // A full turn is 16384 units, so 4096 is a quarter turn in either direction and -16384 folds to
  // exactly 0.
  EXPECT_NEAR(CameraPathTracks::KeyAngle(-4096), -1.5707963, 1e-6);
  EXPECT_EQ(CameraPathTracks::KeyAngle(-16384), 0.0);
  EXPECT_NEAR(CameraPathTracks::KeyAngle(4096), 1.5707963, 1e-6);
}

TEST(CameraSystemCommands, TrackPiecesPlayOnTheMainCamera) {
  Cameras c;
  c.system.pathTracks.Reset(0, 2);
  c.system.pathTracks.Reset(1, 2);
  // The tracks have no segments yet either, so this result shows that readiness is tested first.
  EXPECT_EQ(c.system.PlayTrackPieces(0, 0, 6553, 6553, 1, 0), CameraSystem::PathResult::kNotReady);
  c.FollowPlayer();
  EXPECT_EQ(c.system.PlayTrackPieces(0, 0, 6553, 6553, 1, 0), CameraSystem::PathResult::kNoSegments);
  // Tracks 0 and 1 both need a segment, since one drives the eye and the other the focus.
  for (int32_t track : {0, 1}) {
    c.system.pathTracks.AddKey(track, 0, {0, 0, 0}, {10, 0, 0}, 0.0);
    c.system.pathTracks.AddKey(track, 1, {1000, 0, 0}, {1010, 0, 0}, 0.0);
  }
  ASSERT_EQ(c.system.PlayTrackPieces(0, 0, 6553, 65535, 1, 0), CameraSystem::PathResult::kPlayed);
  EXPECT_EQ(c.system.mainCamera.GetMode(), 3);
  auto& eye = static_cast<PathCameraEye&>(*c.system.mainCamera.eye);
  // Rates arrive as fractions of 65535: 6553 becomes about 0.1 and 65535 becomes 1.
  EXPECT_NEAR(eye.pathSet.rateStart[0], 6553.0 / 65535.0, 1e-6);
  auto& focus = static_cast<PathCameraFocus&>(*c.system.mainCamera.focus);
  EXPECT_NEAR(focus.pathSet.rateEnd[0], 1.0, 1e-6);
  // Ten frames of a tenth of a segment per step: the eye reaches the end.
  for (int i = 0; i < 12; ++i) c.system.UpdateFrame(nullptr, 600, 800, 0.02f, nullptr);
  Vector3d at;
  ASSERT_TRUE(c.system.mainCamera.GetEyePoint3d(at));
  // The end of the path is the second key's point at 1000, not its handle at 1010.
  EXPECT_NEAR(at.x, 1000, 1e-6);
}

// Roof hiding marks only the first roof on the camera line while the camera
// is away from the player: scripted, on paths, or the alternative camera on a
// path (eye) or looking along one (focus kinds 2, 4, 5, 6).
TEST(CameraSystemCommands, RoofHidingStopsAtTheFirstRoofWhileTheCameraIsAway) {
  struct Case {
    const char* name;
    int32_t mode;
    int32_t cutsceneEye;    // -1: leave as made
    int32_t cutsceneFocus;  // -1: leave as made
    bool stop;
  };
  // Modes 2 and 3 stop at the first roof, and modes 1 and 5 do not. In mode 6 the cutscene
  // camera's types decide: eye type 2 is enough with focus 0, focus 4 is enough with eye 0, and
  // focus 3 with eye 0 is not.
  const Case cases[] = {{"following", 1, -1, -1, false},
                        {"scripted", 2, -1, -1, true},
                        {"paths", 3, -1, -1, true},
                        {"returning", 5, -1, -1, false},
                        {"alternative, fixed", 6, 0, 0, false},
                        {"alternative, entity look-at", 6, 0, 1, false},
                        {"alternative, eye on a path", 6, 2, 0, true},
                        {"alternative, look-at on a path", 6, 0, 4, true},
                        {"alternative, linked look-at", 6, 1, 5, true},
                        {"alternative, free look-at", 6, 0, 3, false}};
  for (const Case& k : cases) {
    Cameras c;
    c.FollowPlayer();
    if (k.cutsceneEye >= 0) c.system.cutsceneCamera.SetEyeType(k.cutsceneEye, true);
    if (k.cutsceneFocus >= 0) c.system.cutsceneCamera.SetFocusType(k.cutsceneFocus, true);
    // The mode is set directly, so each row tests the decision without depending on the command
    // that would normally lead there.
    c.system.mainCamera.SetMode(k.mode);
    EXPECT_EQ(c.system.RoofStopsAtFirst(), k.stop) << k.name;
  }
  // The commands themselves put the camera away.
  Cameras c;
  c.FollowPlayer();
  EXPECT_FALSE(c.system.RoofStopsAtFirst());
  ASSERT_TRUE(c.system.MoveTo(50 * 512 + 256, 10 * 512 + 256, 40, 5, 100));
  EXPECT_TRUE(c.system.RoofStopsAtFirst());
}

}  // namespace
}  // namespace hlx
