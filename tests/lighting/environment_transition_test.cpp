// The weighted environment blend and its scalar tweens.
#include <gtest/gtest.h>

#include "lighting/state/EnvironmentTransition.h"

namespace hlx {
namespace {

EnvironmentTransition Window(EnvironmentSet from, EnvironmentSet to) {
  EnvironmentTransition t;
  t.from = from;
  t.to = to;
  t.start = 1000;
  t.end = 2000;
  return t;
}

TEST(EnvironmentTransition, HalfwayBetweenTwoIdsSharesTheWeight) {
  EnvironmentTransition t = Window({{{1, 1.0f}}}, {{{2, 1.0f}}});
  t.Evaluate(1500);
  EXPECT_EQ(t.current[0], (EnvironmentWeight{1, 0.5f}));
  EXPECT_EQ(t.current[1], (EnvironmentWeight{2, 0.5f}));
  EXPECT_EQ(t.current[2], EnvironmentWeight{});
  // At the end time still blended with t = 1; a millisecond later the to set.
  t.Evaluate(2000);
  EXPECT_EQ(t.current[0], (EnvironmentWeight{1, 0.0f}));
  EXPECT_EQ(t.current[1], (EnvironmentWeight{2, 1.0f}));
  t.Evaluate(2001);
  EXPECT_EQ(t.current[0], (EnvironmentWeight{2, 1.0f}));
  EXPECT_EQ(t.current[1], EnvironmentWeight{});
}

TEST(EnvironmentTransition, SharedIdsMergeAndSixIdsKeepTheHeaviestThree) {
  EnvironmentTransition shared = Window({{{1, 1.0f}, {2, 0.5f}}}, {{{2, 1.0f}}});
  shared.Evaluate(1500);
  EXPECT_EQ(shared.current[0], (EnvironmentWeight{1, 0.5f}));
  EXPECT_EQ(shared.current[1], (EnvironmentWeight{2, 0.75f}));
  EXPECT_EQ(shared.current[2], EnvironmentWeight{});
  EnvironmentTransition six = Window({{{1, 1.0f}, {2, 1.0f}, {3, 1.0f}}}, {{{4, 1.0f}, {5, 1.0f}, {6, 1.0f}}});
  six.Evaluate(1500);
  EXPECT_EQ(six.current[0], (EnvironmentWeight{1, 1.0f}));
  EXPECT_EQ(six.current[1], (EnvironmentWeight{2, 1.0f}));
  EXPECT_EQ(six.current[2], (EnvironmentWeight{3, 1.0f}));
  // Later the incoming ids weigh more and take the places.
  six.Evaluate(1750);
  EXPECT_EQ(six.current[0].id, 4);
  EXPECT_FLOAT_EQ(six.current[0].weight + six.current[1].weight + six.current[2].weight, 3.0f);
}

TEST(EnvironmentTransition, TakingOneSideScalesItAlone) {
  EnvironmentTransition from = Window({{{1, 1.0f}, {2, 0.5f}}}, {{{3, 1.0f}}});
  from.takeFromSet = 1;
  from.Evaluate(1250);
  EXPECT_EQ(from.current[0], (EnvironmentWeight{1, 0.75f}));
  EXPECT_EQ(from.current[1], (EnvironmentWeight{2, 0.375f}));
  EnvironmentTransition to = Window({{{1, 1.0f}}}, {{{3, 1.0f}}});
  to.takeToSet = 1;
  to.Evaluate(1250);
  EXPECT_EQ(to.current[0], (EnvironmentWeight{3, 0.25f}));
}

TEST(EnvironmentTransition, TweensHoldBeforeTheirStartAndAfterTheirEnd) {
  EnvironmentTransition t = Window({}, {});
  t.tweens[0] = ScalarTween{100, 2.0f, 200, 4.0f, 0.0f};
  t.tweens[1] = ScalarTween{0, 1.0f, 0, 9.0f, 0.0f};
  t.Evaluate(50);
  EXPECT_FLOAT_EQ(t.tweens[0].output, 2.0f);
  EXPECT_FLOAT_EQ(t.tweens[1].output, 9.0f);
  t.Evaluate(150);
  EXPECT_FLOAT_EQ(t.tweens[0].output, 3.0f);
  t.Evaluate(200);
  EXPECT_FLOAT_EQ(t.tweens[0].output, 4.0f);
}

}  // namespace
}  // namespace hlx
