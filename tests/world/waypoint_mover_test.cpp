// The waypoint mover: speed targets, the speed factor, jumps, straight runs
// handed over halfway, corners, arrival and facing.
#include <gtest/gtest.h>

#include <cmath>

#include "world/mapsquare/WaypointMover.h"

namespace hlx {
namespace {

Waypoint At(float x, float z, const WaypointMoveKind& kind = MoveKindNormal, uint32_t level = 0) {
  Waypoint w;
  w.level = level;
  w.x = x;
  w.y = 0.0f;
  w.z = z;
  w.kind = &kind;
  return w;
}

TEST(WaypointMover, SpeedTargets) {
  const struct {
    int32_t queued;
    const WaypointMoveKind* kind;
    int32_t boost;
    float target;
  } cases[] = {
      {3, &MoveKindNormal, 0, 16.0f},  // w = 1
      {1, &MoveKindNormal, 0, 12.8f},  // w = 0.8
      {6, &MoveKindFast, 5, 64.0f},    // w = min(2 x 1.3, 2)
      {3, &MoveKindSlow, 0, 8.8f},     // slow keeps the extra waypoint: w = 1.1
  };
  for (const auto& c : cases) {
    WaypointMover mover;
    mover.boostTicks = c.boost;
    mover.origin = At(512, 512);
    for (int32_t i = 1; i <= c.queued; ++i) mover.AddWaypoint(At(512 + 512.0f * i, 512, *c.kind));
    WaypointStepResult result;
    float factor = 0.0f;
    mover.Step(result, At(512, 512), factor, 0, 1000);
    EXPECT_FLOAT_EQ(mover.ramp.endValue, c.target);
    EXPECT_EQ(mover.ramp.endTime, 1200);
  }
}

TEST(WaypointMover, SettledSpeedMovesAlongAStraightRun) {
  WaypointMover mover;
  mover.origin = At(512, 512);
  for (int32_t i = 1; i <= 3; ++i) mover.AddWaypoint(At(512 + 512.0f * i, 512));
  WaypointStepResult result;
  float factor = 0.0f;
  mover.Step(result, At(512, 512), factor, 0, 0);  // sets the ramp, no speed yet
  EXPECT_EQ(result.state, 0);
  mover.Step(result, At(512, 512), factor, 0, 1000);  // settled: v = 16 / 512
  EXPECT_FLOAT_EQ(factor, 1.5f);
  EXPECT_EQ(result.state, 1);
  // Straight: towards the second waypoint, progress 0.03125 of 1024 units.
  EXPECT_FLOAT_EQ(result.x, 512.0f + 0.03125f * 1024.0f);
  EXPECT_FLOAT_EQ(result.z, 512.0f);
  EXPECT_EQ(result.kind, &MoveKindNormal);
  // Walking +x: atan2(dx, 0) = pi/2, facing pi/2 - pi.
  EXPECT_NEAR(result.angle, -1.5707963f, 1e-5);
  // Mode 2 and above: factor 1.
  mover.Step(result, At(result.x, result.z), factor, 2, 1100);
  EXPECT_FLOAT_EQ(factor, 1.0f);
}

TEST(WaypointMover, FarWaypointJumpsToThePathsEnd) {
  WaypointMover mover;
  mover.origin = At(512, 512);
  mover.AddWaypoint(At(512 + 1025, 512));
  mover.AddWaypoint(At(4000, 600));
  WaypointStepResult result;
  float factor = 0.0f;
  mover.Step(result, At(512, 512), factor, 0, 0);
  EXPECT_EQ(result.state, 2);
  EXPECT_FLOAT_EQ(result.x, 4000.0f);
  EXPECT_FLOAT_EQ(result.z, 600.0f);
  // Another level jumps too.
  WaypointMover other;
  other.origin = At(512, 512);
  other.AddWaypoint(At(1024, 512, MoveKindNormal, 1));
  other.Step(result, At(512, 512), factor, 0, 0);
  EXPECT_EQ(result.state, 2);
}

TEST(WaypointMover, ArrivalAdvancesAndCornersCurve) {
  WaypointMover mover;
  mover.origin = At(512, 512);
  mover.AddWaypoint(At(1024, 512));
  mover.AddWaypoint(At(1024, 1024));  // a corner
  EXPECT_FALSE(mover.StraightContinuation());
  WaypointStepResult result;
  float factor = 0.0f;
  mover.Step(result, At(512, 512), factor, 0, 0);
  mover.Step(result, At(512, 512), factor, 0, 1000);
  ASSERT_EQ(result.state, 1);
  // Two queued: w = 0.9, so p = v = 14.4 / 512; x = 512 p^2 + 2 * 512 (1 - p) p, z = 512 p^2.
  const float p = 14.4f / 512.0f;
  EXPECT_NEAR(result.x, 512.0f + 512.0f * p * p + 1024.0f * (1 - p) * p, 1e-3);
  EXPECT_NEAR(result.z, 512.0f + 512.0f * p * p, 1e-3);
  // Standing on the front waypoint consumes it.
  WaypointMover arrive;
  arrive.origin = At(512, 512);
  arrive.AddWaypoint(At(1024, 512));
  arrive.AddWaypoint(At(1536, 512));
  arrive.Step(result, At(1024, 512), factor, 0, 0);
  EXPECT_EQ(result.state, 0);
  EXPECT_EQ(arrive.Count(), 1u);
  EXPECT_FLOAT_EQ(arrive.origin.x, 1024.0f);
  EXPECT_FLOAT_EQ(arrive.segmentLength, 0.5f);
}

TEST(WaypointMover, InvalidStateStopsTheRamp) {
  WaypointMover mover;
  mover.ramp.endValue = 9.0f;
  mover.ramp.endTime = 50;
  WaypointStepResult result;
  float factor = 0.0f;
  mover.Step(result, At(512, 512), factor, 0, 0);  // no waypoints
  EXPECT_EQ(result.state, 0);
  EXPECT_FLOAT_EQ(mover.ramp.endValue, 0.0f);
  EXPECT_TRUE(mover.origin.Valid());
  mover.AddWaypoint(At(-5, 512));
  mover.Step(result, At(512, 512), factor, 0, 0);
  EXPECT_EQ(result.state, 0);
}

TEST(WaypointMover, SpeedRampValues) {
  SpeedRamp ramp;
  ramp.SetTarget(10.0f, 200, 1000);
  EXPECT_FLOAT_EQ(ramp.ValueAt(900), 0.0f);
  EXPECT_FLOAT_EQ(ramp.ValueAt(1100), 5.0f);
  EXPECT_FLOAT_EQ(ramp.ValueAt(1300), 10.0f);
  ramp.SetTarget(20.0f, 100, 1100);  // starts from the value at 1100
  EXPECT_FLOAT_EQ(ramp.startValue, 5.0f);
}

}  // namespace
}  // namespace hlx
