// The scene renderer's small value types: binding slots, worker counts,
// interface scale, camera defaults and the shared object pool.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "renderer/core/BindingSlotRegistry.h"
#include "renderer/core/CameraParams.h"
#include "renderer/core/InterfaceScaleController.h"
#include "renderer/core/SceneRenderer.h"

namespace hlx {
namespace {

TEST(BindingSlotRegistry, KnownIdsShareTheirSlotAndAFullRegistryAnswersNoSlot) {
  BindingSlotRegistry registry;
  registry.Init(16);
  // Slots go out from 0 upwards, so id 100 gets slot 0 and id 115 gets slot 15, which uses up all
  // sixteen.
  for (uint32_t id = 100; id < 116; ++id) EXPECT_EQ(registry.Acquire(id), id - 100) << id;
  EXPECT_EQ(registry.Acquire(103), 3u) << "a known id keeps its unit";
  EXPECT_TRUE(registry.FreeSlots().empty());
  EXPECT_EQ(registry.Acquire(200), BindingSlotRegistry::kNoSlot) << "the seventeenth id";
  ASSERT_EQ(registry.Assignments().size(), 16u);
  // The pairs stay in strictly ascending id order, so the second Acquire of 103 has not added
  // another entry.
  for (size_t i = 1; i < registry.Assignments().size(); ++i) {
    EXPECT_LT(registry.Assignments()[i - 1].first, registry.Assignments()[i].first);
  }
  BindingSlotRegistry empty;
  // A negative count behaves like zero slots: the first id already gets kNoSlot.
  empty.Init(-3);
  EXPECT_EQ(empty.Acquire(1), BindingSlotRegistry::kNoSlot);
}

TEST(SceneRendererWorkers, HalfTheHardwareThreadsAndAtLeastTwo) {
  struct Case {
    uint32_t hardware;
    // Half is an integer division with a floor of two, so 5 still gives 2 and 6 is the first count
    // to give 3. A hardware count of 0 is what the standard library reports when it cannot tell.
    uint32_t workers;
  } cases[] = {{0, 2}, {1, 2}, {2, 2}, {5, 2}, {6, 3}, {16, 8}, {2000, 1000}};
  for (const Case& c : cases) EXPECT_EQ(SceneRenderer::WorkerCountFor(c.hardware), c.workers) << c.hardware;
}

TEST(InterfaceScale, RequestsBelowTheMinimumSizeAndSmallReductions) {
  struct Case {
    float width, height, requested, maxScale, scale;
  } cases[] = {
      {1600, 1200, 0.5f, 1.0f, 0.5f},
      {1920, 1080, 0.25f, 1.0f, 1067.0f / 1920.0f},
      {1920, 1080, 0.95f, 1.0f, 1.0f},  // a 5 % reduction is ignored
      {1920, 1080, 0.0f, 1.0f, 1.0f},
      {1920, 1080, 0.0f, 0.75f, 0.75f},
      {3840, 2160, 0.5f, 0.75f, 0.5f},
      {3840, 2160, 0.8f, 0.75f, 0.75f},
  };
  for (const Case& c : cases) {
    InterfaceScaleController controller(nullptr);
    controller.maxScale = c.maxScale;
    controller.requestedScale = c.requested;
    controller.RecomputeFor(c.width, c.height);
    EXPECT_FLOAT_EQ(controller.scale, c.scale) << c.width << "x" << c.height << " at " << c.requested;
    EXPECT_FLOAT_EQ(controller.inverseScale, 1.0f / c.scale);
  }
}

TEST(InterfaceScale, LayoutScaleFollowsTheReferenceRectangle) {
  InterfaceScaleController controller(nullptr);
  // Cleared by hand so that the flag seen below can only come from RecomputeFor.
  controller.changed = false;
  controller.referenceWidth = 800;
  controller.referenceHeight = 600;
  controller.RecomputeFor(1600, 1200);
  EXPECT_TRUE(controller.changed);
  // 1600 / 800 and 1200 / 600 both give 2, so this case does not depend on which axis decides.
  EXPECT_FLOAT_EQ(controller.layoutScale, 2.0f);
  EXPECT_FLOAT_EQ(controller.inverseLayoutScale, 0.5f);
  EXPECT_FLOAT_EQ(controller.layoutOverScale, 2.0f);
  controller.changed = false;
  controller.RecomputeFor(1600, 1200);
  EXPECT_FALSE(controller.changed) << "nothing changed";
  controller.referenceHeight = 0;  // no division by a zero height
  controller.RecomputeFor(1600, 1200);
  EXPECT_FLOAT_EQ(controller.layoutScale, 1.0f);
}

TEST(InterfaceScale, PendingPercentIsConsumedInEveryCase) {
  struct Case {
    int32_t percent;
    float requested;
  } cases[] = {{150, 100.0f / 150.0f}, {100, 0.0f}, {50, 0.0f}, {500, 0.25f}, {399, 100.0f / 399.0f}};
  for (const Case& c : cases) {
    InterfaceScaleController controller(nullptr);
    // A starting value other than 0 shows that percentages of 100 and less overwrite an earlier
    // request.
    controller.requestedScale = 0.9f;
    controller.pendingPercent = c.percent;
    controller.ApplyPendingPercent();
    EXPECT_FLOAT_EQ(controller.requestedScale, c.requested) << c.percent;
    EXPECT_EQ(controller.pendingPercent, 0);
  }
}

TEST(CameraParams, DefaultsGiveTheSixtyDegreeFourToThreePerspective) {
  CameraParams camera;
  CameraMatrices matrices;
  camera.ToMatrices(matrices);
  // The vertical term is 1 / tan(30 degrees) = 1.7320508; dividing it by the 4:3 aspect gives the
  // horizontal 1.2990381.
  EXPECT_FLOAT_EQ(matrices.projection.At(1, 1), 1.7320508f);
  EXPECT_FLOAT_EQ(matrices.projection.At(0, 0), 1.2990381f);
  // Row 2, column 3 copies the view depth into clip w, which makes the later divide a perspective
  // one.
  EXPECT_FLOAT_EQ(matrices.projection.At(2, 3), 1.0f);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(matrices.view.m[i], Matrix::kIdentity.m[i]) << i;
  camera.orthographic = 1;
  camera.left = -10.0f;
  camera.right = 10.0f;
  camera.bottom = -5.0f;
  camera.top = 5.0f;
  camera.ToMatrices(matrices);
  // The orthographic terms are 2 / (right - left) = 2 / 20 and 2 / (top - bottom) = 2 / 10.
  EXPECT_FLOAT_EQ(matrices.projection.At(0, 0), 0.1f);
  EXPECT_FLOAT_EQ(matrices.projection.At(1, 1), 0.2f);
  EXPECT_FLOAT_EQ(matrices.projection.At(3, 3), 1.0f);
  struct GameCamera : CameraParams {};
  std::unique_ptr<CameraParams> derived = std::make_unique<GameCamera>();
  EXPECT_FLOAT_EQ(derived->farPlane, 10000.0f);
  EXPECT_FLOAT_EQ(derived->nearPlane, 0.1f);
}

TEST(SsaoParams, CreationAndResetSetRadiusScaleAndBlur) {
  SsaoParams params;
  // A new object starts with 1 here, whereas Reset writes 250, so the two are not interchangeable.
  EXPECT_FLOAT_EQ(params.values[0], 1.0f);
  params.values[0] = 3.0f;
  params.values[5] = 9.0f;
  params.values[11] = 9.0f;
  params.Reset();
  EXPECT_FLOAT_EQ(params.values[0], 250.0f);
  EXPECT_FLOAT_EQ(params.values[5], 2.75f);
  EXPECT_FLOAT_EQ(params.values[11], 0.1f);
  EXPECT_FLOAT_EQ(params.values[1], 0.1f);
}

}  // namespace
}  // namespace hlx
namespace hlx {
namespace {

// The frame pass's reading of the pending submissions: active queued work
// that is not complete wins over everything, then a list of completes (or
// none) reads 0, and anything else incomplete reads 2.
TEST(PendingSubmitState, ActiveWorkThenAllCompleteThenIncomplete) {
  // The fields in order are whether a status is present, the status itself (1 is complete), the
  // queued items and the active flag.
  const PendingSubmission complete{true, 1, {7}, true};
  const PendingSubmission activeNoStatus{false, 0, {7}, true};
  const PendingSubmission activeOtherStatus{true, 2, {7, 8}, true};
  const PendingSubmission idleIncomplete{true, 0, {7}, false};
  // Flagged active but with nothing queued, so it does not count as active work and reads as
  // incomplete.
  const PendingSubmission emptyActive{false, 0, {}, true};
  const struct {
    std::vector<PendingSubmission> list;
    int32_t state;
  } cases[] = {
      {{}, 0},
      {{complete, complete}, 0},
      {{activeNoStatus}, 1},
      {{complete, activeOtherStatus}, 1},
      {{idleIncomplete, activeNoStatus}, 1},  // the scan for active work covers the whole list first
      {{idleIncomplete}, 2},
      {{emptyActive, complete}, 2},
      {{complete, PendingSubmission{true, 1, {}, false}}, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(PendingSubmitStateOf(cases[i].list), cases[i].state) << "case " << i;
  }
}

}  // namespace
}  // namespace hlx
