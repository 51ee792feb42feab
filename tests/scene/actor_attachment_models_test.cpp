// Attachment models of an actor's model set: one copy per source model, an
// empty override empties the place, a missing definition asks nothing.
#include <gtest/gtest.h>

#include "scene/actors/ActorModelSet.h"

namespace hlx {
namespace {

class FakeAttachmentOwner final : public AttachmentModelOwner {
 public:
  bool HasOverrideDefinition(int32_t id) override { return id != kMissing; }
  SceneStatus GetOverriddenPrimaryModel(int32_t, ModelHandle& out) override {
    ++primaryCalls;
    out.model = primary;
    return status;
  }
  void RefreshAppearance() override { ++refreshes; }
  SharedRef<RenderModel> CloneModel(const SharedRef<RenderModel>&) override {
    ++copies;
    return MakePooledModel();
  }
  static constexpr int32_t kMissing = 99;
  SharedRef<RenderModel> primary;
  SceneStatus status = SceneStatus::Done;
  int primaryCalls = 0, refreshes = 0, copies = 0;
};

TEST(ActorAttachmentModels, SameSourceIsCopiedOnce) {
  FakeAttachmentOwner owner;
  ActorModelSet set(owner);
  owner.primary = MakePooledModel();
  ModelHandle first, second;
  EXPECT_EQ(set.GetAttachmentModelA(first, 5), 1);
  EXPECT_EQ(set.GetAttachmentModelA(second, 5), 1);
  EXPECT_EQ(owner.copies, 1);
  EXPECT_EQ(first.model.get(), second.model.get());
  EXPECT_NE(first.model.get(), owner.primary.get());  // a private copy
  EXPECT_EQ(owner.refreshes, 2);
  // Place B is separate from place A.
  ModelHandle b;
  EXPECT_TRUE(set.GetAttachmentModelB(b, 5));
  EXPECT_EQ(owner.copies, 2);
  // A new source model makes a new copy.
  owner.primary = MakePooledModel();
  EXPECT_EQ(set.GetAttachmentModelA(second, 5), 1);
  EXPECT_EQ(owner.copies, 3);
  EXPECT_NE(first.model.get(), second.model.get());
}

TEST(ActorAttachmentModels, EmptyOverrideEmptiesThePlaceAndMissingOrPendingAnswersFalse) {
  FakeAttachmentOwner owner;
  ActorModelSet set(owner);
  owner.primary = MakePooledModel();
  ModelHandle out;
  ASSERT_TRUE(set.GetAttachmentModelB(out, 5));
  ASSERT_TRUE(set.placeB.copy);
  owner.primary = SharedRef<RenderModel>{};
  EXPECT_TRUE(set.GetAttachmentModelB(out, 6));
  EXPECT_FALSE(set.placeB.copy);
  EXPECT_FALSE(set.placeB.source.model);
  // No definition: nothing else is asked.
  const int calls = owner.primaryCalls, refreshes = owner.refreshes;
  EXPECT_EQ(set.GetAttachmentModelA(out, FakeAttachmentOwner::kMissing), 0);
  EXPECT_EQ(owner.primaryCalls, calls);
  EXPECT_EQ(owner.refreshes, refreshes);
  // Not ready yet: false, but the appearance is still put back.
  owner.status = SceneStatus::Pending;
  EXPECT_EQ(set.GetAttachmentModelA(out, 5), 0);
  EXPECT_EQ(owner.refreshes, refreshes + 1);
}

}  // namespace
}  // namespace hlx
