/*
 * Checks the heading taken from an orientation, in signed radians, and its conversion to whole
 * units at 2048 and 16384 to a turn.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "camera/EntityHeading.h"

namespace hlx {
namespace {

// A quaternion holds half the angle, hence the division by 2.
Quaternion AboutY(float radians) { return {0.0f, std::sin(radians / 2), 0.0f, std::cos(radians / 2)}; }

TEST(EntityHeading, OrientationsGiveTheirHeadings) {
  struct Case {
    Quaternion q;
    float heading;
  } cases[] = {
      {Quaternion(), 0.0f},                        // facing -z
      {{0.0f, 1.0f, 0.0f, 0.0f}, 3.1415927f},      // half a turn: facing +z
      {AboutY(1.5707964f), 1.5707964f},            // a quarter turn
      {AboutY(-1.5707964f), -1.5707964f},
  };
  for (const Case& c : cases) EXPECT_NEAR(GetHeading(c.q), c.heading, 1e-5f);
  // The identity heads exactly 0.
  EXPECT_EQ(GetHeading(Quaternion()), 0.0f);
}

// Negative headings wrap to the positive side: a quarter turn back is three quarters of a turn,
// 1536 of 2048 or 12288 of 16384. NaN gives 0.
TEST(EntityHeading, ScriptUnitsAreEighthsOfTheFineTurn) {
  EXPECT_EQ(HeadingToTurnUnits(0.0f), 0);
  EXPECT_EQ(HeadingToTurnUnits(3.1415927f), 1024);
  EXPECT_EQ(HeadingToTurnUnits(-1.5707964f), 1536);
  EXPECT_EQ(HeadingToTurnUnits(1.5707964f), 512);
  EXPECT_EQ(HeadingToFineTurnUnits(3.1415927f), 8192);
  EXPECT_EQ(HeadingToFineTurnUnits(-1.5707964f), 12288);
  EXPECT_EQ(HeadingToFineTurnUnits(1.5707964f), 4096);
  EXPECT_EQ(HeadingToFineTurnUnits(std::nanf("")), 0);
}

}  // namespace
}  // namespace hlx
