// The weighted environment blend and its scalar tweens, and how a new
// environment record starts the blend of its colour-grading tables.
#include <gtest/gtest.h>

#include <vector>

#include "lighting/state/EnvironmentTransition.h"
#include "lighting/state/SceneEnvironment.h"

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

TEST(EnvironmentTransition, WeightsAcrossTheWindow) {
  struct Row {
    EnvironmentSet from;
    EnvironmentSet to;
    uint64_t now;
    EnvironmentSet expected;
  };
  const EnvironmentSet a{{{1, 1.0f}}};
  const EnvironmentSet b{{{2, 1.0f}}};
  const EnvironmentSet two{{{1, 1.0f}, {2, 1.0f}}};
  const EnvironmentSet three{{{3, 1.0f}, {4, 1.0f}, {5, 1.0f}}};
  const float third = 2.5f / 1.5f * 0.5f;        // five ids at 0.5: the first three keep the total 2.5
  const float late = 2.75f / 2.25f * 0.75f;      // at 3/4 the incoming three weigh 0.75 each
  const std::vector<Row> rows = {
      {a, b, 500, {{{1, 1.0f}, {2, 0.0f}}}},     // before the start: held at the from side
      {a, b, 1000, {{{1, 1.0f}, {2, 0.0f}}}},    // start
      {a, b, 1250, {{{1, 0.75f}, {2, 0.25f}}}},
      {a, b, 1500, {{{1, 0.5f}, {2, 0.5f}}}},    // middle
      {a, b, 2000, {{{1, 0.0f}, {2, 1.0f}}}},    // end: still blended, t = 1
      {a, b, 2001, b},                           // after the end: the to set as it is
      {two, three, 1000, {{{1, 1.0f}, {2, 1.0f}, {3, 0.0f}}}},
      {two, three, 1500, {{{1, third}, {2, third}, {3, third}}}},
      {two, three, 1750, {{{3, late}, {4, late}, {5, late}}}},
      {two, three, 2000, three},
      {two, three, 2001, three},
  };
  for (const Row& row : rows) {
    EnvironmentTransition t = Window(row.from, row.to);
    t.Evaluate(row.now);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(t.current[i].id, row.expected[i].id) << "at " << row.now << ", pair " << i;
      EXPECT_NEAR(t.current[i].weight, row.expected[i].weight, 1e-5f) << "at " << row.now << ", pair " << i;
    }
  }
}

EnvironmentRecord Graded(std::initializer_list<EnvironmentPair> pairs, float second = 0.6f, float third = 0.9f) {
  EnvironmentRecord record;
  size_t i = 0;
  for (const EnvironmentPair& pair : pairs) record.pairList[i++] = pair;
  record.triple[0] = 0.25f;
  record.triple[1] = second;
  record.triple[2] = third;
  return record;
}

TEST(EnvironmentGrading, TablesFadeInAndOverFromWhereTheBlendStands) {
  EnvironmentTransition grading;
  // From no table: the new one alone fades in.
  SceneEnvironment::StartGrading(grading, Graded({{7, 0.8f}}), 5000, 1000);
  EXPECT_EQ(grading.takeToSet, 1);
  EXPECT_EQ(grading.takeFromSet, 0);
  grading.Evaluate(3500);
  EXPECT_EQ(grading.current[0].id, 7);
  EXPECT_NEAR(grading.current[0].weight, 0.4f, 1e-6f);
  // Halfway another table: the blend starts from the 0.4 reached.
  SceneEnvironment::StartGrading(grading, Graded({{9, 1.0f}}), 5000, 3500);
  EXPECT_EQ(grading.start, 3500u);
  EXPECT_EQ(grading.end, 8500u);
  EXPECT_EQ(grading.from[0], (EnvironmentWeight{7, 0.4f}));
  grading.Evaluate(6000);
  EXPECT_EQ(grading.current[0].id, 7);
  EXPECT_NEAR(grading.current[0].weight, 0.2f, 1e-6f);
  EXPECT_EQ(grading.current[1].id, 9);
  EXPECT_NEAR(grading.current[1].weight, 0.5f, 1e-6f);
  // The same tables again do not restart the blend.
  SceneEnvironment::StartGrading(grading, Graded({{9, 1.0f}}), 5000, 7000);
  EXPECT_EQ(grading.start, 3500u);
  // No table at all: what is there fades out alone.
  SceneEnvironment::StartGrading(grading, Graded({}), 1000, 9000);
  EXPECT_EQ(grading.takeFromSet, 1);
  grading.Evaluate(9500);
  EXPECT_EQ(grading.current[0], (EnvironmentWeight{9, 0.5f}));
  grading.Evaluate(10001);
  EXPECT_EQ(grading.current[0], EnvironmentWeight{});
  // At once: the record's tables from this frame on.
  SceneEnvironment::StartGrading(grading, Graded({{4, 0.3f}, {5, 0.7f}}), 0, 11000);
  EXPECT_EQ(grading.current[0], (EnvironmentWeight{4, 0.3f}));
  EXPECT_EQ(grading.current[1], (EnvironmentWeight{5, 0.7f}));
}

TEST(EnvironmentGrading, ToneValuesMoveFromTheirCurrentValue) {
  EnvironmentTransition grading;
  SceneEnvironment::StartGrading(grading, Graded({}, 0.3f, 0.9f), 0, 100);
  EXPECT_FLOAT_EQ(grading.tweens[0].output, 0.25f);
  EXPECT_FLOAT_EQ(grading.tweens[2].output, 1.1f) << "a low second value lifts the third to 1.1";
  SceneEnvironment::StartGrading(grading, Graded({}, 0.6f, 0.9f), 4000, 1000);
  EXPECT_FLOAT_EQ(grading.tweens[2].to, 0.9f) << "a second value of 0.5 or more keeps the third";
  grading.Evaluate(3000);
  EXPECT_NEAR(grading.tweens[1].output, 0.45f, 1e-6f);
  // Restarted halfway: from the value reached, over the whole new window.
  SceneEnvironment::StartGrading(grading, Graded({}, 0.3f, 0.2f), 4000, 3000);
  EXPECT_NEAR(grading.tweens[1].from, 0.45f, 1e-6f);
  EXPECT_NEAR(grading.tweens[2].from, 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(grading.tweens[2].to, 1.1f);
  grading.Evaluate(7000);
  EXPECT_FLOAT_EQ(grading.tweens[1].output, 0.3f);
}

}  // namespace
}  // namespace hlx
