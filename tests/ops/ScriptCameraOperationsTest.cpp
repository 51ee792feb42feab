/*
 * Drives the script camera's opcodes through a real opcode table and then checks the
 * CameraController they act on. A fixture binds a CameraSystem as the operations' target, so an
 * operation run by name changes the same cutsceneCamera that the tests inspect directly. The order
 * inside a test matters: a position or look-at kind has to be chosen before the operations that
 * belong to it, which otherwise answer Error. The clock stands still at 1000, which makes the end
 * times of transitions exact numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "tests/script/NeutralEventEntity.h"
#include "camera/CameraSystem.h"
#include "camera/PlayerCameraController.h"
#include "ops/CameraModeOperations.h"
#include "ops/CameraOperations.h"
#include "ops/ScriptCameraOperations.h"
#include "scene/camera/CameraAngles.h"
#include "tests/ops/OpsTestSupport.h"

namespace hlx::test {
namespace {

// A camera entity that stands still at a given point, so distances and headings depend on the
// camera alone.
struct ScriptCamEntity : CameraEntity {
  explicit ScriptCamEntity(Vector3d at) : at(at) {}
  Vector3d at;
  Vector3d CameraPosition() const override { return at; }
  Quaterniond CameraOrientation() const override { return {}; }
  int32_t DrawnLevel() const override { return 0; }
  int32_t Plane() const override { return 0; }
};

// The event's kind 1 and index 42 are the pair that the fixture's entity lookup accepts, so
// following the event entity ends at the npc.
struct ScriptCamEvent : test::NeutralEventEntity {
  int32_t Kind() const override { return 1; }
  int32_t Index() const override { return 42; }
  VariableStorage* Variables() override { return nullptr; }
};

// The cast drops the const that Table() adds; the table itself is a non-const member of the
// machine, so registering into it is allowed. The destructor unbinds the camera system before the
// members go, so the operations are not left holding a pointer to a destroyed one.
struct ScriptCamOps {
  ScriptCamOps() {
    auto& table = const_cast<ScriptOpcodeTable&>(ops.Table());
    RegisterCameraOperations(table);
    RegisterCameraModeOperations(table);
    RegisterScriptCameraOperations(table);
    BindCameraOperations(&cameras);
  }
  ~ScriptCamOps() { BindCameraOperations(nullptr); }
  CameraController& ScriptCam() { return cameras.cutsceneCamera; }
  ScriptStatus RunPosition(const char* name, const std::vector<int32_t>& ints, const ValuePoint& p) {
    // The position goes on the string stack below the ints' run: push it by hand.
    ops.State().stringStackSize = 0;
    // RunWith empties both stacks again and pushes the position itself, so this call adds nothing
    // to it but a name for operations that take a point.
    return RunWith(name, ints, p);
  }
  // Run() accepts ints and plain strings and clears the stacks first, so a position could not be
  // handed over through it. This repeats its steps with PushPosition, and likewise turns a stack
  // fault into Error even if the operation itself returned Continue.
  ScriptStatus RunWith(const char* name, const std::vector<int32_t>& ints, const ValuePoint& p) {
    const int32_t opcode = ScriptOpcodeTable::FindByName(name);
    auto script = std::make_shared<hlx::Script>();
    script->opcodes = {static_cast<uint16_t>(opcode)};
    script->intOperands = {0};
    ScriptState& s = ops.State();
    s.SetCurrentScript(script);
    s.pc = 0;
    s.intStackSize = s.stringStackSize = 0;
    s.stackFault = false;
    s.PushPosition(p);
    for (int32_t v : ints) s.PushInt(v);
    const ScriptStatus status = ops.Table().Get(static_cast<uint16_t>(opcode))(ops.context, s);
    return s.stackFault ? ScriptStatus::Error : status;
  }
  OpsMachine ops;
  std::shared_ptr<ScriptCamEntity> npc = std::make_shared<ScriptCamEntity>(Vector3d{5000, 0, 5000});
  // The lookup knows one entity, kind 1 with id 42, and gives null for others. The lambda reads
  // npc through this at call time, and npc is declared before cameras, so it outlives the system
  // that may ask for it.
  CameraSystem cameras{[this](int32_t kind, int32_t id) {
                         return kind == 1 && id == 42 ? std::shared_ptr<CameraEntity>(npc) : nullptr;
                       },
                       [] { return uint64_t{1000}; }};
};

TEST(ScriptCameraOperationsTest, KindsAndFixedPoints) {
  ScriptCamOps f;
  EXPECT_EQ(f.ops.Int("IsScriptCameraEnabled", {}), 1);
  ASSERT_EQ(f.ops.Run("SetScriptCameraPositionKind", {0}), ScriptStatus::Continue);
  ASSERT_EQ(f.ops.Run("SetScriptCameraLookAtKind", {0}), ScriptStatus::Continue);
  EXPECT_EQ(f.ops.Int("GetScriptCameraPositionKind", {}), 0);
  EXPECT_EQ(f.ops.Int("GetScriptCameraLookAtKind", {}), 0);
  // Kind 0 is the fixed kind, which has no source to commit, so both commits fail here. The end of
  // the test shows the position commit succeeding once kind 2 is selected.
  EXPECT_EQ(f.ops.Run("CommitScriptCameraPositionSource", {}), ScriptStatus::Error);
  EXPECT_EQ(f.ops.Run("CommitScriptCameraLookAtTarget", {}), ScriptStatus::Error);

  // The first setting moves the camera there at once; the second only its target.
  ASSERT_EQ(f.RunPosition("SetScriptCameraFixedPosition", {}, {0, 100, 200, 300}), ScriptStatus::Continue);
  // The cast is valid because position kind 0 was set above. The reference is used just until the
  // kind changes again further down.
  auto& eye = static_cast<FixedCameraEye&>(*f.ScriptCam().eye);
  EXPECT_EQ(eye.current.x, 100);
  ASSERT_EQ(f.RunPosition("SetScriptCameraFixedPosition", {}, {0, 400, 200, 300}), ScriptStatus::Continue);
  EXPECT_EQ(eye.current.x, 100);
  EXPECT_EQ(eye.target.x, 400);
  ASSERT_EQ(f.ops.Run("GetScriptCameraFixedPosition", {}), ScriptStatus::Continue);
  // The position is returned on the string stack, not the int stack. The pointer refers to a stack
  // slot that the next operation reuses, so it is fetched again after the second read.
  const ValuePoint* read = f.ops.State().stringStack[0].Get<ValuePoint>();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->w, 0);
  EXPECT_EQ(read->x, 400.0f);
  ASSERT_EQ(f.RunPosition("SetScriptCameraFixedLookAt", {}, {0, 1, 2, 3}), ScriptStatus::Continue);
  EXPECT_TRUE(f.ScriptCam().IsReady());

  ASSERT_EQ(f.ops.Run("SetScriptCameraPositionKind", {1}), ScriptStatus::Continue);
  ASSERT_EQ(f.ops.Run("GetScriptCameraFixedPosition", {}), ScriptStatus::Continue);
  read = f.ops.State().stringStack[0].Get<ValuePoint>();
  ASSERT_NE(read, nullptr);
  // With the entity follower selected there is no fixed position to report, so the getter still
  // succeeds but pushes a placeholder: -1 in w and zeros.
  EXPECT_EQ(read->w, -1);
  EXPECT_EQ(read->x, 0.0f);
  ASSERT_EQ(f.ops.Run("SetScriptCameraPositionKind", {2}), ScriptStatus::Continue);
  EXPECT_EQ(f.ops.Run("CommitScriptCameraPositionSource", {}), ScriptStatus::Continue);
}

TEST(ScriptCameraOperationsTest, FollowAndLookAtEntities) {
  ScriptCamOps f;
  // Entity operations need the entity follower.
  EXPECT_EQ(f.ops.Run("FollowLocalPlayerWithScriptCamera", {0, 0, 0, 0, 0, 0, 0, 0}), ScriptStatus::Error);
  // Kind 1 installs the entity follower, which turns the same call from Error into Continue and
  // makes the EntityCameraEye cast below valid.
  ASSERT_EQ(f.ops.Run("SetScriptCameraPositionKind", {1}), ScriptStatus::Continue);
  // No local player: the operands go and nothing else happens.
  ASSERT_EQ(f.ops.Run("FollowLocalPlayerWithScriptCamera", {0, 100, -500, 0, 0, 0, 0, 0}), ScriptStatus::Continue);
  EXPECT_TRUE(f.ops.Ints().empty());
  EXPECT_FALSE(f.ScriptCam().eye->IsActive());

  f.ops.State().eventEntity = std::make_shared<ScriptCamEvent>();
  // offsetX, offsetY, offsetZ, pitch, yaw, flag, p7, time (top last here).
  ASSERT_EQ(f.ops.Run("FollowEventEntityWithScriptCamera", {0, 100, -500, 0, 0, 1, 7, 0}), ScriptStatus::Continue);
  auto& eye = static_cast<EntityCameraEye&>(*f.ScriptCam().eye);
  EXPECT_TRUE(eye.IsActive());
  EXPECT_EQ(eye.entityId, 42);
  EXPECT_EQ(eye.offsetTransition.ValueAt(1000).z, -500) << "time < 1 takes effect at once";
  ASSERT_EQ(f.ops.Run("FollowEventEntityWithScriptCamera", {0, 100, 500, 0, 0, 1, 7, 200}), ScriptStatus::Continue);
  // The second call starts from where the first one left the offset, -500, and runs for 200 from
  // the clock's 1000, hence the end time 1200. A start from zero or from the new value would make
  // the camera jump.
  EXPECT_EQ(eye.offsetTransition.startValue.z, -500);
  EXPECT_EQ(eye.offsetTransition.endTime, 1200u);

  ASSERT_EQ(f.ops.Run("LookAtEventEntityWithScriptCamera", {0, 50, 0, 1}), ScriptStatus::Continue);
  EXPECT_EQ(f.ScriptCam().focusType, 1);
  EXPECT_TRUE(f.ScriptCam().IsReady());
  // The distance and heading are read after one update, with both ends of the camera ready. The
  // heading has to lie in 0..16383, one full turn in 16384ths.
  f.ScriptCam().Update(nullptr, 600, 800, 0.02f);
  EXPECT_GT(f.ops.Int("GetScriptCameraDistance", {}), 0);
  const int32_t heading = f.ops.Int("GetScriptCameraHeading", {});
  EXPECT_GE(heading, 0);
  EXPECT_LT(heading, 16384);
  ASSERT_EQ(f.ops.Run("GetScriptCameraAngles", {}), ScriptStatus::Continue);
  EXPECT_EQ(f.ops.Ints().size(), 2u);
  ASSERT_EQ(f.ops.Run("GetScriptCameraHeadingToSphere", {0}), ScriptStatus::Continue);
  ASSERT_EQ(f.ops.Ints().size(), 2u);
  EXPECT_EQ(f.ops.Ints()[0], 0);
}

TEST(ScriptCameraOperationsTest, EntityFollowOrientationMatchesTheAngleRule) {
  // Pitch and yaw in 16384ths of a turn, oriented as the packet commands do
  // (a positive pitch tilts the opposite way from the older pitch-yaw rule).
  struct Case {
    int32_t pitch, yaw;
  };
  // The cases cover no rotation, a mixed pitch and yaw, a half turn of pitch (8192), and a
  // negative pitch of 45 degrees with a quarter turn of yaw (4096). A new fixture per case keeps
  // an earlier follow from influencing the next.
  for (const Case c : {Case{0, 0}, Case{1000, 3000}, Case{8192, 0}, Case{-2048, 4096}}) {
    ScriptCamOps f;
    ASSERT_EQ(f.ops.Run("SetScriptCameraPositionKind", {1}), ScriptStatus::Continue);
    f.ops.State().eventEntity = std::make_shared<ScriptCamEvent>();
    ASSERT_EQ(f.ops.Run("FollowEventEntityWithScriptCamera", {0, 100, -500, c.pitch, c.yaw, 1, 7, 0}),
              ScriptStatus::Continue);
    const auto& eye = static_cast<EntityCameraEye&>(*f.ScriptCam().eye);
    const Quaterniond want = OrientationFromAngles(c.pitch, c.yaw);
    const Quaterniond got = eye.rotationTransition.endValue;
    EXPECT_NEAR(got.x, want.x, 1e-12) << c.pitch << "," << c.yaw;
    EXPECT_NEAR(got.y, want.y, 1e-12);
    EXPECT_NEAR(got.z, want.z, 1e-12);
    EXPECT_NEAR(got.w, want.w, 1e-12);
    // The raw angles are kept beside the quaternion in the units the script passed, without
    // rounding or wrapping.
    EXPECT_EQ(eye.pinnedAngles[0], c.pitch);
    EXPECT_EQ(eye.pinnedAngles[1], c.yaw);
  }
  // The two rules differ for a tilted camera: the pitch sign.
  const Quaterniond old = QuaterniondFromPitchYaw(1000, 0);
  const Quaterniond now = OrientationFromAngles(1000, 0);
  EXPECT_NEAR(old.x, -now.x, 1e-12);
}

TEST(ScriptCameraOperationsTest, MotionParameters) {
  ScriptCamOps f;
  CameraController& c = f.ScriptCam();
  // Modes outside the accepted values fall back to 1 instead of failing; 3 and -1 test both sides.
  for (int32_t mode : {3, -1}) {
    ASSERT_EQ(f.ops.Run("SetScriptCameraMotionMode", {mode}), ScriptStatus::Continue);
    EXPECT_EQ(c.smoothingMode, 1);
  }
  ASSERT_EQ(f.ops.Run("SetScriptCameraMotionMode", {2}), ScriptStatus::Continue);
  EXPECT_EQ(c.smoothingMode, 2);
  // An acceleration of -1 means no limit and is stored as infinity. The last operand is in
  // thousandths: 250 becomes a rate of 0.25.
  ASSERT_EQ(f.ops.Run("SetScriptCameraPositionAcceleration", {-1, 5, 5, 250}), ScriptStatus::Continue);
  EXPECT_EQ(c.eyeAcceleration.x, std::numeric_limits<double>::infinity());
  EXPECT_EQ(c.eyeAcceleration.y, 5.0);
  EXPECT_DOUBLE_EQ(c.eyeRate, 0.25);
  // A maximum speed of 0 is refused, while -1 is accepted and stored as -1.0, unlike the
  // acceleration, where -1 turns into infinity.
  EXPECT_EQ(f.ops.Run("SetScriptCameraPositionMaxSpeedAll", {0, 9}), ScriptStatus::Error);
  ASSERT_EQ(f.ops.Run("SetScriptCameraPositionMaxSpeedAll", {-1, 9}), ScriptStatus::Continue);
  EXPECT_EQ(c.eyeMaxSpeed.z, -1.0);
  ASSERT_EQ(f.ops.Run("SetScriptCameraLookAtMaxSpeed", {1, 2, 3, 99}), ScriptStatus::Continue);
  EXPECT_EQ(c.focusMaxSpeed.y, 2.0);
  // One call sets spring values of both ends: the third operand reaches the focus acceleration,
  // and 500 thousandths become an eye damping of 0.5.
  ASSERT_EQ(f.ops.Run("SetScriptCameraMode2", {1, 2, 3, 500}), ScriptStatus::Continue);
  EXPECT_EQ(c.focusSpringAcceleration.z, 3.0);
  EXPECT_EQ(c.eyeSpringDamping, 0.5);
  ASSERT_EQ(f.ops.Run("SetScriptCameraSnapDistances", {1, 2, 3}), ScriptStatus::Continue);
  EXPECT_EQ(c.snapDistance, 1);
  ASSERT_EQ(f.ops.Run("ResetScriptCameraSnapDistances", {}), ScriptStatus::Continue);
  EXPECT_EQ(c.snapDistance, 5120);
  EXPECT_EQ(c.settleDistance, 10);
  ASSERT_EQ(f.ops.Run("SetScriptCameraZoom", {0}), ScriptStatus::Continue);
  EXPECT_EQ(c.nearDistance, 460.0);
  // The aspect ratio is 1920 / 1080 = 1.7778, and the expected field of view is about 1.8546
  // radians. A last operand of 0 is rejected as an error below.
  ASSERT_EQ(f.ops.Run("SetScriptCameraFieldOfView", {1920, 1080, 540}), ScriptStatus::Continue);
  EXPECT_NEAR(c.fieldOfView, 4 * std::atan(0.5), 1e-5);
  EXPECT_NEAR(c.aspectRatio, 1.7778, 1e-4);
  EXPECT_NEAR(c.zoomFactor, 1.0, 1e-6);
  EXPECT_EQ(f.ops.Run("SetScriptCameraFieldOfView", {1920, 1080, 0}), ScriptStatus::Error);
  // Free look operations need a free look target.
  EXPECT_EQ(f.ops.Run("SetScriptCameraLookForwardMove", {5}), ScriptStatus::Error);
  ASSERT_EQ(f.ops.Run("SetScriptCameraLookAtKind", {3}), ScriptStatus::Continue);
  ASSERT_EQ(f.ops.Run("SetScriptCameraLookForwardMove", {5}), ScriptStatus::Continue);
  // The bounds are built around the point's x of 1000: the low side is 1000 - 512 = 488 and the
  // high side 1000 + 1024 = 2024. The -1 is stored unchanged and not subtracted from z 2000.
  ASSERT_EQ(f.RunPosition("SetScriptCameraLookBounds", {1, 2, -1, 4, 5, 6}, {0, 1000, 0, 2000}),
            ScriptStatus::Continue);
  auto& free = static_cast<FreeCameraFocus&>(*c.focus);
  EXPECT_EQ(free.forwardMove, 5.0f);
  EXPECT_EQ(free.bounds[0], 1000 - 512);  // x - xDown
  EXPECT_EQ(free.bounds[3], 1000 + 1024);
  EXPECT_EQ(free.bounds[2], -1.0);  // zDown -1: unbounded
}

TEST(ScriptCameraOperationsTest, EffectsTakeIdsInTurn) {
  ScriptCamOps f;
  // Angles are 16384ths of a turn. A roll keeps its sign, so -4096 is -π/2, but whole turns drop
  // out, so -16384 below gives 0. The oscillation instead wraps its amplitude to a positive angle:
  // -4096 becomes 12288, which is 3π/2.
  EXPECT_EQ(f.ops.Int("AddCameraRollEffect", {-4096}), 1);
  auto roll = std::dynamic_pointer_cast<RollCameraEffect>(f.ScriptCam().FindEffect(1));
  ASSERT_TRUE(roll);
  EXPECT_NEAR(roll->angle, -M_PI / 2, 1e-5);
  EXPECT_EQ(f.ops.Int("AddCameraOscillationEffect", {4, -4096, 1500}), 2);
  auto wave = std::dynamic_pointer_cast<OscillationCameraEffect>(f.ScriptCam().FindEffect(2));
  ASSERT_TRUE(wave);
  EXPECT_NEAR(wave->amplitude, 3 * M_PI / 2, 1e-5);
  EXPECT_NEAR(wave->speed, 1.5, 1e-6);
  EXPECT_EQ(f.ops.Run("SetCameraRollEffectAngle", {2, 100}), ScriptStatus::Error) << "not a roll";
  EXPECT_EQ(f.ops.Run("SetCameraRollEffectAngle", {9, 100}), ScriptStatus::Error) << "absent";
  ASSERT_EQ(f.ops.Run("SetCameraRollEffectAngle", {1, -16384}), ScriptStatus::Continue);
  EXPECT_EQ(roll->angle, 0.0f);
  // Removing an id that is not there is no error and leaves both effects in place, whereas
  // changing the angle of an absent roll fails.
  ASSERT_EQ(f.ops.Run("RemoveCameraEffect", {77}), ScriptStatus::Continue);
  EXPECT_EQ(f.ScriptCam().effects.size(), 2u);
  // Ids 3..125, then 0, then 1 replaces the roll still there.
  for (int32_t id = 3; id <= 125; ++id) EXPECT_EQ(f.ops.Int("AddCameraRollEffect", {0}), id);
  EXPECT_EQ(f.ops.Int("AddCameraRollEffect", {0}), 0);
  EXPECT_EQ(f.ops.Int("AddCameraOscillationEffect", {0, 1, 1}), 1);
  EXPECT_EQ(f.ScriptCam().effects.size(), 126u);
  EXPECT_TRUE(std::dynamic_pointer_cast<OscillationCameraEffect>(f.ScriptCam().FindEffect(1)));
  ASSERT_EQ(f.ops.Run("RemoveCameraEffect", {1}), ScriptStatus::Continue);
  EXPECT_EQ(f.ScriptCam().effects.size(), 125u);
  ASSERT_EQ(f.ops.Run("ClearCameraEffects", {}), ScriptStatus::Continue);
  EXPECT_TRUE(f.ScriptCam().effects.empty());
  EXPECT_EQ(f.ops.Int("AddCameraRollEffect", {0}), 2) << "the counter keeps its value";
}

}  // namespace
}  // namespace hlx::test
