// The movement animation an actor shows after a step: chosen from its
// animation-set definition (decoded from definition bytes) by the step's
// speed, the direction against the facing, turning and standing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "definitions/bulk/DefinitionPool.h"
#include "definitions/types/AnimationSetDefinition.h"
#include "scene/actors/MovementAnimationChoice.h"
#include "tests/support/CacheGen.h"

namespace hlx {
namespace {

constexpr float kTestPi = 3.1415927f;

void PutSmallSmart32(std::vector<uint8_t>& out, int32_t id) {
  const uint16_t v = id < 0 ? 32767 : static_cast<uint16_t>(id);
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// A set whose ids tell their role: opcode 1 stand 100 and normal forward 101,
// normal 40-42 / 50-51, fast 6-9 / 48-49, slow 2-5 / 46-47, turning in place 38-39.
std::vector<uint8_t> FullSetBytes() {
  std::vector<uint8_t> b;
  b.push_back(1);
  PutSmallSmart32(b, 100);
  PutSmallSmart32(b, 101);
  for (uint8_t op : {2, 3, 4, 5, 6, 7, 8, 9, 38, 39, 40, 41, 42, 46, 47, 48, 49, 50, 51}) {
    b.push_back(op);
    PutSmallSmart32(b, 1000 + op);
  }
  b.push_back(0);
  return b;
}

DefinitionRef<AnimationSetDefinition> Decode(const std::vector<uint8_t>& bytes) {
  DefinitionRef<AnimationSetDefinition> d = MakePooledDefinition<AnimationSetDefinition>(nullptr, 5);
  ByteBuffer buffer = test::ToBuffer(bytes);
  EXPECT_TRUE(IsDone(d->Decode(buffer)));
  return d;
}

MovementAnimationInput Moving(const MoveKind* kind, float direction) {
  MovementAnimationInput in;
  in.kind = kind;
  in.direction = direction;
  return in;
}

TEST(MovementAnimationChoice, HeadingAndWrap) {
  EXPECT_FLOAT_EQ(MovementHeading(Quat{}), 0.0f);
  EXPECT_NEAR(MovementHeading(Quat::FromYaw(1.0f)), 1.0f, 1e-5f);
  EXPECT_NEAR(MovementHeading(Quat::FromYaw(-2.5f)), -2.5f, 1e-5f);
  EXPECT_NEAR(WrapMovementAngle(3.0f * kTestPi), kTestPi, 1e-5f);
  EXPECT_NEAR(WrapMovementAngle(-kTestPi), kTestPi, 1e-5f);
}

TEST(MovementAnimationChoice, DirectionalChoiceBySpeed) {
  const auto d = Decode(FullSetBytes());
  const MovementAnimationSet set = MovementAnimationSet::FromDefinition(*d);
  EXPECT_EQ(set.standAnimation, 100);
  EXPECT_EQ(set.normalForward, 101);
  struct Case {
    const MoveKind* kind;
    float direction;
    int32_t id;
  } cases[] = {
      {&MoveKind::Run, 0.0f, 1006},          {&MoveKind::Run, kTestPi, 1007},
      {&MoveKind::Run, 0.7853982f, 1009},    {&MoveKind::Run, -0.7853982f, 1008},
      {&MoveKind::Walk, 0.0f, 101},          {&MoveKind::Walk, kTestPi, 1040},
      {&MoveKind::Walk, 1.5f, 1042},         {&MoveKind::Walk, -1.5f, 1041},
      {&MoveKind::Crawl, 0.0f, 1002},        {&MoveKind::Crawl, -3.0f, 1003},
      {&MoveKind::Teleport, 0.0f, 101},
  };
  for (const Case& c : cases) {
    const MovementAnimationPick p = ChooseMovementAnimation(set, Moving(c.kind, c.direction));
    EXPECT_EQ(p.effect, MovementAnimationPick::Effect::Play);
    EXPECT_EQ(p.id, c.id) << c.kind->value << " " << c.direction;
    EXPECT_EQ(p.value, 0);
    EXPECT_FALSE(p.force);
  }
  // Without its backward id the fast set runs forward; without fast forward the normal set serves.
  MovementAnimationSet partial = set;
  partial.fastBackward = -1;
  EXPECT_EQ(ChooseMovementAnimation(partial, Moving(&MoveKind::Run, kTestPi)).id, 1006);
  partial.fastForward = -1;
  EXPECT_EQ(ChooseMovementAnimation(partial, Moving(&MoveKind::Run, kTestPi)).id, 1040);
}

TEST(MovementAnimationChoice, LockAndTurning) {
  const auto d = Decode(FullSetBytes());
  const MovementAnimationSet set = MovementAnimationSet::FromDefinition(*d);
  MovementAnimationInput in = Moving(&MoveKind::Walk, kTestPi);
  in.lock = 1;
  EXPECT_EQ(ChooseMovementAnimation(set, in).id, 101);  // no directional choice
  in.lock = 0;
  in.targetRotation = Quat::FromYaw(1.5f);  // turning more than a quarter pi
  in.turnValue = 3.0f;
  in.turnThreshold = 1;
  in.turnDirection = true;
  EXPECT_EQ(ChooseMovementAnimation(set, in).id, 1050);
  in.turnDirection = false;
  EXPECT_EQ(ChooseMovementAnimation(set, in).id, 1051);
  in.kind = &MoveKind::Run;
  EXPECT_EQ(ChooseMovementAnimation(set, in).id, 1049);
  in.turnValue = 0.0f;  // facing differs but not turning: plain forward of the speed
  EXPECT_EQ(ChooseMovementAnimation(set, in).id, 1006);
}

TEST(MovementAnimationChoice, Standing) {
  // Stand -1, idle entries 300 and 301 (each followed by the other).
  std::vector<uint8_t> bytes = {52, 2};
  PutSmallSmart32(bytes, 300);
  bytes.insert(bytes.end(), {10, 1, 1});
  PutSmallSmart32(bytes, 301);
  bytes.insert(bytes.end(), {10, 1, 0});
  bytes.push_back(38);
  PutSmallSmart32(bytes, 77);
  bytes.push_back(0);
  const auto d = Decode(bytes);
  const MovementAnimationSet set = MovementAnimationSet::FromDefinition(*d);

  MovementAnimationInput in;
  in.turnValue = 2.0f;
  in.turnDirection = true;
  EXPECT_EQ(ChooseMovementAnimation(set, in).id, 77);  // turning in place
  in.turnDirection = false;                            // B is -1: go on standing
  in.secondaryHasInstance = true;
  in.secondaryId = 300;
  in.secondaryCount = 0;
  EXPECT_EQ(ChooseMovementAnimation(set, in).effect, MovementAnimationPick::Effect::None);
  in.secondaryCount = 2;
  const MovementAnimationPick next = ChooseMovementAnimation(set, in);
  EXPECT_EQ(next.id, 301);  // the only successor of 300
  EXPECT_TRUE(next.force);
  EXPECT_EQ(next.value, 1);
  EXPECT_TRUE(next.resetCount);

  // No stand and no idle choice, empty action slot: both slots cleared.
  MovementAnimationSet bare;
  MovementAnimationInput still;
  EXPECT_EQ(ChooseMovementAnimation(bare, still).effect, MovementAnimationPick::Effect::Clear);
  still.actionId = 9;
  EXPECT_EQ(ChooseMovementAnimation(bare, still).effect, MovementAnimationPick::Effect::None);
  // A stand already shown is left alone.
  bare.standAnimation = 55;
  still.secondaryHasInstance = still.secondaryHasModel = true;
  still.secondarySequenceId = 55;
  EXPECT_EQ(ChooseMovementAnimation(bare, still).effect, MovementAnimationPick::Effect::None);
  still.secondarySequenceId = 54;
  EXPECT_EQ(ChooseMovementAnimation(bare, still).id, 55);
}

}  // namespace
}  // namespace hlx
