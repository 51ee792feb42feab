// Level and pan of positional voices from distance and camera direction.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/actors/PositionalVoice.h"

namespace hlx {
namespace {

TEST(PositionalVoiceTest, LevelByDistance) {
  struct Case {
    float distance, inner, outer, expected;
  };
  const Case cases[] = {{100, 200, 1000, 0.9f}, {500, 0, 1000, 0.45f}, {0, 200, 1000, 0.9f}, {1000, 0, 1000, 0.0f}};
  for (const Case& c : cases) {
    PositionalVoice v;
    v.baseVolume = 1.0f;
    v.innerRadius = c.inner;
    v.outerRadius = c.outer;
    v.position[0] = c.distance;
    VoiceListener l;
    PositionalVoice::UpdateLevelAndPan(&v, l);
    EXPECT_NEAR(v.volume, c.expected, 1e-5) << c.distance;
  }
  // A null voice must be accepted; the test passes this call simply by returning from it.
  PositionalVoice::UpdateLevelAndPan(nullptr, VoiceListener{});
}

TEST(PositionalVoiceTest, PanOnTheListenerStaysNearTheMiddle) {
  for (float yaw : {0.0f, 1.0f, 2.0f, 3.0f, 4.5f, 6.0f}) {
    PositionalVoice v;
    v.baseVolume = 1.0f;
    v.outerRadius = 1000;
    VoiceListener l;
    l.hasCamera = true;
    l.hasOrientation = true;
    l.cameraYaw = yaw;
    PositionalVoice::UpdateLevelAndPan(&v, l);
    EXPECT_NEAR(v.volume, 0.9f, 1e-6);
    // A source on the listener has no direction, so pan has to stay within 0.52 of the middle
    // whatever the camera yaw is.
    EXPECT_LE(std::fabs(v.pan), 0.52f) << yaw;
  }
}

TEST(PositionalVoiceTest, FarSourcesUseTheFullRangeAndVolumeOnlyKeepsPan) {
  PositionalVoice v;
  v.baseVolume = 1.0f;
  v.innerRadius = 10000;
  v.outerRadius = 20000;
  v.position[0] = 5000;  // to the side of a camera with yaw 0
  VoiceListener l;
  l.hasCamera = true;
  l.hasOrientation = true;
  PositionalVoice::UpdateLevelAndPan(&v, l);
  EXPECT_NEAR(std::fabs(v.pan), 1.0f, 1e-3);
  v.positionMode = PositionalVoice::kVolumeOnly;
  v.pan = 0.25f;
  PositionalVoice::UpdateLevelAndPan(&v, l);
  EXPECT_EQ(v.pan, 0.25f);
  // Without a camera the pan is written as 0, which replaces the 0.25 that the volume-only update
  // left alone.
  l.hasCamera = false;
  v.positionMode = 0;
  PositionalVoice::UpdateLevelAndPan(&v, l);
  EXPECT_EQ(v.pan, 0.0f);
}

}  // namespace
}  // namespace hlx
