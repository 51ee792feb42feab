/*
 * Checks the camera controllers and their motion arithmetic with small inputs whose results can be
 * worked out by hand. A controller gets its eye and focus objects by type number, and the tests
 * then cast those objects and write their fields to place the camera exactly. The view matrix,
 * angles and distances are read back from that state, and effects are tested both alone and as
 * stored in the controller. The player controller adds field of view limits, nudges, following,
 * and moving to fixed points and back. The cast must match the type set before it, because
 * static_cast checks nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "camera/CameraController.h"
#include "camera/CameraMotion.h"
#include "camera/PlayerCameraController.h"
#include "world/update/TransformUtilities.h"

namespace hlx {
namespace {

// Stands for an acceleration that has not been set, which makes the spring step jump straight to
// its target.
constexpr double kInf = std::numeric_limits<double>::infinity();

struct StandingEntity : CameraEntity {
  Vector3d at;
  Vector3d CameraPosition() const override { return at; }
  Quaterniond CameraOrientation() const override { return {}; }
  int32_t DrawnLevel() const override { return 0; }
  int32_t Plane() const override { return 0; }
};

TEST(SpringFollowStep, TableOfCases) {
  struct Case {
    Vector3d target;
    Vector3d acceleration;
    int32_t maxDistance;
    int32_t minDistance;
    double damping;
    Vector3d wantPoint;
    Vector3d wantVelocity;
  };
  // The plain pull gives a velocity of 100 * 1 * 0.02 = 2 and then a move of 2 * 0.02 = 0.04. With
  // an acceleration of 1e6 the same sum would move 40000 units past a target 100 away, so the
  // point lands on the target and the velocity is cleared. In the first row one infinite axis is
  // enough to cause the jump.
  const Case cases[] = {
      {{100, 0, 0}, {kInf, 0, 0}, 0, 0, 0.0, {100, 0, 0}, {0, 0, 0}},          // acceleration not set: jump
      {{6000, 0, 0}, {1, 1, 1}, 5120, 0, 0.0, {6000, 0, 0}, {0, 0, 0}},        // too far: snap
      {{5, 0, 0}, {1, 1, 1}, 0, 10, 0.0, {5, 0, 0}, {0, 0, 0}},                // too close: settle
      {{100, 0, 0}, {1, 1, 1}, 0, 0, 0.0, {0.04, 0, 0}, {2, 0, 0}},            // plain pull
      {{100, 0, 0}, {1, 1, 1}, 0, 0, 2.0, {0.02, 0, 0}, {1, 0, 0}},            // damping halves
      {{100, 0, 0}, {1e6, 1, 1}, 0, 0, 0.0, {100, 0, 0}, {0, 0, 0}},           // overshoot snaps
  };
  for (const Case& c : cases) {
    // Point and velocity start at zero for each row, so no motion carries over from the case
    // before.
    Vector3d p, v;
    SpringFollowStep(p, Quaterniond(), c.target, v, c.acceleration, c.maxDistance, 0.02f, c.damping, c.minDistance);
    EXPECT_NEAR(p.x, c.wantPoint.x, 1e-6);
    EXPECT_NEAR(v.x, c.wantVelocity.x, 1e-6);
  }
}

TEST(Quaterniond, MultiplyAndNormalize) {
  Quaterniond id;
  // The squared length is 0.95, not 1, so getting 0.9 back for w also shows that Multiply does not
  // normalize its result.
  const Quaterniond q(0.1, 0.2, 0.3, 0.9);
  id.Multiply(q);
  EXPECT_DOUBLE_EQ(id.x, 0.1);
  EXPECT_DOUBLE_EQ(id.w, 0.9);
  Quaterniond two(0, 0, 0, 2);
  two.Normalize();
  EXPECT_DOUBLE_EQ(two.w, 1.0);
  // i * j = k.
  Quaterniond i(1, 0, 0, 0);
  i.Multiply(Quaterniond(0, 1, 0, 0));
  EXPECT_DOUBLE_EQ(i.z, 1.0);
}

TEST(AngleUnits, FoldsIntoHalfTurns) {
  EXPECT_FLOAT_EQ(AngleUnitsToRadians(4096), 1.5707963f);
  EXPECT_FLOAT_EQ(AngleUnitsToRadians(-16384), 0.0f);
  // 12288 units are three quarters of the 16384 in a turn, so the result is the shorter way round:
  // 12288 - 16384 = -4096.
  EXPECT_FLOAT_EQ(AngleUnitsToRadians(12288), -4096 * 0.0003834952f);
}

TEST(CameraController, NewControllerIsNotReady) {
  CameraController c;
  EXPECT_FALSE(c.IsReady());
  EXPECT_EQ(c.GetEyeHeading(), 0.0);
  // The outputs start with values that a reset would change. Without a view the quaternion is
  // overwritten with the identity, while the pitch keeps its 7.
  Quaterniond q(1, 1, 1, 1);
  int32_t p = 7, y = 8;
  EXPECT_FALSE(c.GetViewAngles(q, p, y));
  EXPECT_EQ(q.w, 1.0);
  EXPECT_EQ(q.x, 0.0);
  EXPECT_EQ(p, 7);
  DrawDistanceView world;
  // The index picks one of the presets, and the far distance is that preset plus 1024.
  world.drawDistanceIndex = 4;
  world.presets[4] = 65536;
  EXPECT_EQ(c.GetFarDistance(world), 65536.0 + 1024.0);
  // Zero selects the default near distance of 460 and is not used as a distance itself.
  c.SetNearDistance(0);
  EXPECT_EQ(c.GetNearDistance(), 460.0);
  EXPECT_TRUE(c.farDistanceDirty);
  c.SetNearDistance(204);
  EXPECT_EQ(c.GetNearDistance(), 204.0);
}

TEST(CameraController, TypesOutsideTheTables) {
  CameraController c;
  c.SetFocusType(0, true);
  auto before = c.focus;
  // An unknown focus type is recorded although the old object stays, so number and object no
  // longer match. An unknown eye type, tried further down, changes neither.
  c.SetFocusType(9, true);
  EXPECT_EQ(c.focusType, 9);
  EXPECT_EQ(c.focus, before);
  c.SetEyeType(1, true);
  auto eye = c.eye;
  c.SetEyeType(9, true);
  EXPECT_EQ(c.eyeType, 1);
  EXPECT_EQ(c.eye, eye);
  c.enabled = false;
  // While the controller is disabled, a change without the force flag is ignored, so the 9 from
  // before remains.
  c.SetFocusType(1, false);
  EXPECT_EQ(c.focusType, 9);
}

// Builds a controller with fixed focus and eye at the given points.
void PlaceFixed(CameraController& c, const Vector3d& eyeAt, const Vector3d& focusAt) {
  // Setting the types comes first, because that creates the objects the casts below refer to.
  c.SetFocusType(0, true);
  c.SetEyeType(0, true);
  auto& f = static_cast<FixedCameraFocus&>(*c.focus);
  auto& e = static_cast<FixedCameraEye&>(*c.eye);
  // Current and target are made equal and both objects marked as set, so the view can be read at
  // once, without an update to move anything.
  f.set = e.set = true;
  f.current = f.target = focusAt;
  e.current = e.target = eyeAt;
}

TEST(CameraController, ViewMatrixRows) {
  struct Case {
    Vector3d focus;
    float row0[3], row1[3], row2[3];
  };
  // Looking along z gives the identity. Looking straight along y is the edge case in which the
  // view is parallel to the vertical axis, and the rows must still be unit vectors and not zeros.
  const Case cases[] = {
      {{0, 0, 10}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 10, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
  };
  for (const Case& k : cases) {
    CameraController c;
    PlaceFixed(c, {0, 0, 0}, k.focus);
    Matrix m;
    ASSERT_TRUE(c.GetViewMatrix(m));
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(m.m[i * 4], k.row0[i], 1e-6);
      EXPECT_NEAR(m.m[i * 4 + 1], k.row1[i], 1e-6);
      EXPECT_NEAR(m.m[i * 4 + 2], k.row2[i], 1e-6);
    }
    EXPECT_EQ(m.m[12], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
  }
}

TEST(CameraController, CoincidentEyeAndFocusGiveZeros) {
  CameraController c;
  PlaceFixed(c, {5, 5, 5}, {5, 5, 5});
  Matrix m;
  // Two equal points give no direction to normalize. The call still succeeds and writes zeros
  // instead of NaN, so a caller cannot recognize this case from the return value.
  ASSERT_TRUE(c.GetViewMatrix(m));
  for (int i = 0; i < 15; ++i) EXPECT_EQ(m.m[i], 0.0f);
  EXPECT_EQ(m.m[15], 1.0f);
}

TEST(CameraEffects, AppliedInIdOrderAndJitter) {
  CameraController c;
  PlaceFixed(c, {0, 0, 0}, {0, 0, 10});
  // The random source is passed in and returns a constant, which makes the jitter repeatable.
  auto shift = std::make_shared<JitterCameraEffect>(2, 0.0f, 0.0f, 0.0f, 0.0f, [] { return 0; });
  auto turn = std::make_shared<JitterCameraEffect>(0, 0.0f, 0.0f, 0.0f, 0.0f, [] { return 0; });
  // Id 2 is stored before id 0, yet id 0 has to come out first, because the effects are kept in id
  // order.
  c.StoreEffect(shift);
  c.StoreEffect(turn);
  ASSERT_EQ(c.effects.size(), 2u);
  EXPECT_EQ(c.effects[0].id, 0);
  // Jitter 0 still adds the random term: r = 2^31 - 1 gives almost 1.
  auto high = std::make_shared<JitterCameraEffect>(1, 0.0f, 0.0f, 0.0f, 0.0f, [] { return 2147483647; });
  high->Update(0.02f);
  EXPECT_GE(high->value, 0.99f);
  EXPECT_LT(high->value, 1.01f);
  // Id 3 at 4096.7 turns a quarter turn about Y.
  JitterCameraEffect yaw(3, 0.0f, 0.0f, 0.0f, 0.0f);
  // The fraction has to be dropped: turning by the remaining 0.7 units, about 0.00027 radians,
  // would already exceed the tolerance of 1e-6.
  yaw.value = 4096.7f;
  Matrix m;
  yaw.Apply(m);
  EXPECT_NEAR(m.m[0], 0.0f, 1e-6);
  EXPECT_NEAR(std::fabs(m.m[2]), 1.0f, 1e-6);
}

TEST(CameraEffects, PitchLimit) {
  // A view direction 0.2 radians below horizontal, limit 0: a = 0.2 - pi/8.
  Matrix m;
  // Everything but two elements is zero, so the limit has just the pitch of the view direction to
  // work from.
  for (float& v : m.m) v = 0.0f;
  m.m[2] = 0.0f;
  m.m[6] = std::sin(0.2f);
  m.m[10] = std::cos(0.2f);
  JitterCameraEffect limit(4, 0.0f, 0.0f, 0.0f, 0.0f);
  limit.value = 0.0f;
  Matrix expect = m;
  // The expected correction is 0.2 - 0.3927 = -0.1927 radians about X, applied to a copy taken
  // before the effect changes the matrix.
  Matrix4::MultiplyMatrix3(expect, Matrix3::RotationX(0.2f - 0.3926991f));
  limit.Apply(m);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], expect.m[i], 1e-5);
}

TEST(PlayerCameraController, ViewportFieldOfView) {
  PlayerCameraController c;
  c.SetFieldOfViewRange(60.0f, 100.0f);
  struct Case {
    int32_t height;
    // The range of 60 to 100 is spread over heights 334 to 434. Height 384 is halfway and gives 60
    // + 40 * 50 / 100 = 80, and 1000 is held at the upper end.
    float want;
  } cases[] = {{334, 60.0f}, {434, 100.0f}, {384, 80.0f}, {1000, 100.0f}};
  for (const Case& k : cases) {
    c.SetViewportSize(k.height, 1000);
    EXPECT_FLOAT_EQ(c.currentFieldOfView, k.want);
  }
}

TEST(PlayerCameraController, ZeroHeightAndZeroLimitsNeverDivide) {
  PlayerCameraController c;
  // A height of zero would be the divisor of the aspect ratio, so the ratio falls back to 1.
  c.SetViewportSize(0, 800);
  EXPECT_EQ(c.GetAspectRatio(), 1.0f);
  EXPECT_TRUE(std::isfinite(c.currentFieldOfView));
  // Zero limits would be divisors too. The results have to stay finite, or a NaN would spread into
  // later frames.
  c.SetFieldOfViewLimits(1.0f, 0.0f, 0.0f, 0.0f);
  c.SetViewportSize(600, 800);
  EXPECT_TRUE(std::isfinite(c.currentFieldOfView));
  EXPECT_TRUE(std::isfinite(c.currentHorizontalExtent));
  EXPECT_GE(c.viewportWidth, 0);
}

TEST(PlayerCameraController, MinimumExtentShrinksHeightEvenly) {
  PlayerCameraController c;
  // Limits: 90 at the widest, 60 at the narrowest, extents 80..200.
  c.SetFieldOfViewLimits(90.0f, 60.0f, 80.0f, 200.0f);
  c.SetViewportSize(600, 400);  // extent 90 * 400 / 600 = 60, below 80
  // The extent is raised to its minimum and the field of view lowered to 60, which leaves the
  // height to give way: 60 * 400 / 300 = 80 meets both limits.
  EXPECT_FLOAT_EQ(c.currentHorizontalExtent, 80.0f);
  EXPECT_FLOAT_EQ(c.currentFieldOfView, 60.0f);
  EXPECT_EQ(c.viewportHeight, 300);  // 60 * 400 / 80
}

TEST(PlayerCameraController, NudgesCountOncePerFrame) {
  PlayerCameraController c;
  auto player = std::make_shared<StandingEntity>();
  c.Follow(player, false);
  ASSERT_EQ(c.GetMode(), 1);
  // The flag is cleared by hand, so the first nudge below counts in full and gives 12.
  c.yawNudgeFresh = false;
  c.NudgeYawPositive();
  c.NudgeYawPositive();
  // The second call within the frame adds nothing, otherwise the value would be 24. After an
  // update one more nudge counts again and brings it to 18.
  EXPECT_DOUBLE_EQ(c.yawNudge, 12.0);
  c.Update(nullptr, 600, 800, 0.02f);
  c.NudgeYawPositive();
  EXPECT_DOUBLE_EQ(c.yawNudge, 18.0);
  c.ResetNudges();
  EXPECT_TRUE(c.yawNudgeFresh);
  // Nudges belong to the follow view in mode 1, so in mode 2 the call leaves the pitch at 0.
  c.mode = 2;
  c.NudgePitchPositive();
  EXPECT_EQ(c.pitchNudge, 0.0);
}

TEST(PlayerCameraController, FollowMakesItReadyAndSmooths) {
  PlayerCameraController c;
  auto player = std::make_shared<StandingEntity>();
  player->at = {1000, 0, 1000};
  c.Follow(player, false);
  // Following creates both eye and focus, so the controller is ready before the first update.
  EXPECT_TRUE(c.IsReady());
  c.Update(nullptr, 600, 800, 0.02f);
  Vector3d focusAt;
  ASSERT_TRUE(c.GetFocusPosition3d(focusAt));
  // The first update puts the focus straight on the player instead of easing in from the origin,
  // and 400 above the player's own height of 0.
  EXPECT_DOUBLE_EQ(focusAt.x, 1000.0);
  EXPECT_DOUBLE_EQ(focusAt.y, 400.0);
  Matrix m;
  EXPECT_TRUE(c.GetViewMatrix(m));
  Vector3d dir;
  ASSERT_TRUE(c.GetViewDirection(dir));
  EXPECT_LT(dir.y, 0.0);  // looks down at the player
}

TEST(CameraController, ViewAnglesReadBackWhilePinned) {
  CameraController c;
  auto player = std::make_shared<StandingEntity>();
  c.SetFocusType(1, true);
  c.SetEyeType(1, true);
  static_cast<EntityCameraFocus&>(*c.focus).SetTarget(player, {}, false);
  static_cast<EntityCameraEye&>(*c.eye).SetTarget(player, {0, 0, -100}, {}, 0);
  const Quaterniond q = QuaterniondFromPitchYaw(800, 1600);
  const AngleUnits units = OrientationToAngleUnits(q);
  // Both numbers are moved one step away from what the quaternion converts to. Reading them back
  // unchanged proves that the given values are returned and not recomputed from the orientation.
  const int32_t pitch = (units.pitch >> 3) + 1, yaw = (units.yaw >> 3) - 1;
  c.SetViewAngles(q, pitch, yaw);
  Quaterniond out;
  int32_t p = 0, y = 0;
  ASSERT_TRUE(c.GetViewAngles(out, p, y));
  EXPECT_EQ(p, pitch);
  EXPECT_EQ(y, yaw);
}

}  // namespace
}  // namespace hlx

#include <cstring>

#include "core/buffer/ByteBuffer.h"

namespace hlx {
namespace {

ByteBuffer BufferOf(const std::vector<uint8_t>& bytes) {
  ByteBuffer b;
  b.Resize(bytes.size());
  b.SetPosition(0);
  b.WriteBytes(bytes.data(), bytes.size());
  // Writing leaves the position at the end, so it goes back to 0 for the decoder to start at the
  // first byte.
  b.SetPosition(0);
  return b;
}

// Appends the bits of the float with the highest byte first, so 0.5 becomes 3F 00 00 00. The shift
// counter must be signed, because the loop ends when it reaches -8.
void PutFloat(std::vector<uint8_t>& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(bits >> s));
}

TEST(CameraEffects, PacketEntriesMakeRemoveAndRedecode) {
  CameraController c;
  // The first byte is the number of entries. Each entry then starts with 1 to make or 0 to remove,
  // followed by the id; a new effect goes on with its kind and that kind's own data.
  std::vector<uint8_t> bytes = {3, 1, 5, 0, 2};  // oscillation id 5, kind byte 2
  PutFloat(bytes, 10.0f);
  PutFloat(bytes, 3.0f);
  bytes.insert(bytes.end(), {1, 7, 1});  // roll id 7
  PutFloat(bytes, 0.5f);
  bytes.insert(bytes.end(), {1, 9, 4});  // unknown kind: nothing
  ByteBuffer buffer = BufferOf(bytes);
  // The unknown kind in the last entry adds no effect but does not make the decoding fail, so two
  // effects result from three entries.
  ASSERT_TRUE(c.DecodeEffects(buffer));
  ASSERT_EQ(c.effects.size(), 2u);
  auto& osc = static_cast<OscillationCameraEffect&>(*c.effects[0].effect);
  EXPECT_EQ(osc.kind, 2);
  EXPECT_EQ(osc.amplitude, 10.0f);
  EXPECT_EQ(c.effects[1].effect->tag, 1);
  osc.Update(0.5f);
  // The second float, 3, is the speed: half a second gives an angle of 1.5, and the amplitude of
  // 10 scales its sine.
  EXPECT_FLOAT_EQ(osc.value, std::sin(1.5f) * 10.0f);
  ByteBuffer removal = BufferOf({1, 0, 5});
  ASSERT_TRUE(c.DecodeEffects(removal));
  ASSERT_EQ(c.effects.size(), 1u);
  EXPECT_EQ(c.effects[0].id, 7);
  // The entry for id 8 ends before its two floats, so the decoding fails and no half-read effect
  // is stored.
  ByteBuffer shortData = BufferOf({1, 1, 8, 0, 1});
  EXPECT_FALSE(c.DecodeEffects(shortData));
  EXPECT_EQ(c.effects.size(), 1u);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

TEST(PlayerCameraController, FixedPointsSaveTheFollowViewAndReturn) {
  PlayerCameraController c;
  auto player = std::make_shared<StandingEntity>();
  c.Follow(player, false);
  // The pointers are kept to show that the return brings back the very same objects, with their
  // state, and not new ones of the same type.
  auto followFocus = c.focus;
  auto followEye = c.eye;
  c.MoveFocusToPoint(100, 300, 200, 0, 100, true, {});
  EXPECT_EQ(c.GetMode(), 2);
  EXPECT_EQ(c.focusType, 0);
  EXPECT_EQ(c.savedFocus, followFocus);
  // Back to mode 1 by hand, so the second command also starts from the follow mode and not from
  // the fixed view left by the first.
  c.SetMode(1);
  c.LookAtPoint(0, 0, 1000, 0, 50, false, {1, 2, 3});
  auto& eye = static_cast<FixedCameraEye&>(*c.eye);
  // The third argument is the height, so 1000 ends up in y.
  EXPECT_EQ(eye.target.y, 1000.0);
  EXPECT_EQ(eye.current.x, 1.0);  // not forced: starts at the given point
  EXPECT_EQ(c.savedEye, followEye);
  c.ReturnToFollow(player, 0);
  // Mode 5 is the way back to the player. The saved objects are already in place while the blend
  // is still running.
  EXPECT_EQ(c.GetMode(), 5);
  EXPECT_EQ(c.focus, followFocus);
  EXPECT_EQ(c.eye, followEye);
  EXPECT_TRUE(c.blendActive);
}

}  // namespace
}  // namespace hlx
