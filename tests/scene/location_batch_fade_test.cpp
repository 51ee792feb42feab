// The merged model of a location batch fades in from -1 to 0 over 300 ms of
// the frame clock when the world asks for the fade-in, else it shows whole.
#include <gtest/gtest.h>

#include "scene/locations/LocationBatch.h"
#include "scene/node/ModelHandle.h"

namespace hlx {
namespace {

TEST(LocationBatchFade, MergedModelFadesInOrShowsWhole) {
  struct Case {
    bool fadeIn;
    float atStart, halfWay, atEnd;
  };
  for (const Case& c : {Case{true, -1.0f, -0.5f, 0.0f}, Case{false, 0.0f, 0.0f, 0.0f}}) {
    SharedRef<RenderModel> merged = MakePooledModel();
    ASSERT_TRUE(merged);
    auto batch = MakeShared<LocationBatch>(TransformNode::Create(8), SharedRef<SceneOwner>(), 0, 0, merged,
                                           std::vector<BatchedLocation>{}, c.fadeIn, 2000);
    EXPECT_EQ(merged->animated.current, c.atStart) << c.fadeIn;
    EXPECT_EQ(merged->drawFields.fade, c.atStart) << c.fadeIn;
    EXPECT_FLOAT_EQ(merged->animated.ValueAt(2150), c.halfWay) << c.fadeIn;
    EXPECT_TRUE(merged->animated.IsAtZero(2300)) << c.fadeIn;
    merged->UpdateAnimation(1, 2150);
    EXPECT_FLOAT_EQ(merged->drawFields.fade, c.halfWay) << c.fadeIn;
  }
}

}  // namespace
}  // namespace hlx
