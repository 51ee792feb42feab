// An NPC actor with its definition applied: the bounds while the model is
// missing and once it shows, the outline of its category, and what a
// changed definition takes away.
#include <gtest/gtest.h>

#include "model/node/TransformNode.h"
#include "scene/actors/Actor.h"
#include "tests/scene/FlatSceneOwner.h"

namespace hlx {
namespace {

using NpcDefinitionWorld = test::FlatSceneOwner;

TEST(NpcActorDefinition, BoundsFromTheDefinitionTheModelOrTheDefaultBox) {
  SharedRef<NpcDefinitionWorld> world = MakeShared<NpcDefinitionWorld>();
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(world), 2);
  NpcDefinitionView view;
  npc->ApplyDefinition(view);
  npc->size = 2;
  // No model yet: the box of size 2, asked again next time.
  npc->UpdateBounds(true);
  EXPECT_EQ(npc->boundsDirty, 1);
  EXPECT_EQ(npc->transform->localBounds.min.x, -512.0f);
  EXPECT_EQ(npc->transform->localBounds.max.y, 1024.0f);
  // A model that holds nothing yet gives no box: still the default one.
  npc->model.model = MakePooledModel();
  ASSERT_TRUE(npc->model.model->bounds.IsEmpty());
  npc->UpdateBounds(true);
  EXPECT_EQ(npc->boundsDirty, 1);
  EXPECT_FALSE(npc->transform->localBounds.IsEmpty());
  EXPECT_EQ(npc->transform->localBounds.max.y, 1024.0f);
  // The model shows: its bounds.
  npc->model.model->bounds = Aabb(Vector3{-10, 0, -20}, Vector3{10, 300, 20});
  npc->UpdateBounds(false);  // its animation not ready: still the default box
  EXPECT_EQ(npc->boundsDirty, 1);
  npc->UpdateBounds(true);
  EXPECT_EQ(npc->boundsDirty, 0);
  EXPECT_EQ(npc->transform->localBounds.max.y, 300.0f);
  // A definition with its own box wins over the model's.
  view.hasFixedBounds = true;
  view.fixedBounds = Aabb(Vector3{1, -8, 2}, Vector3{4, 0, 16});
  npc->ApplyDefinition(view);
  npc->UpdateBounds(true);
  EXPECT_EQ(npc->transform->localBounds.min.y, -8.0f);
  // Another definition id: the definition and the model go, the bounds are due.
  npc->SetDefinitionId(44);
  EXPECT_FALSE(npc->hasDefinition);
  EXPECT_FALSE(npc->model.model);
  EXPECT_EQ(npc->boundsDirty, 1);
  EXPECT_FALSE(npc->hasFixedBounds);
}

// The height is the top of the bounds; bounds that were never filled (the
// empty box's top is minus the largest float) give none.
TEST(NpcActorDefinition, HeightIsTheTopOfTheBoundsAndNoneForEmptyBounds) {
  SharedRef<NpcDefinitionWorld> world = MakeShared<NpcDefinitionWorld>();
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(world), 3);
  EXPECT_EQ(npc->GetHeight(), 0) << "no bounds yet";
  TransformNode::SetLocalBounds(npc->transform, Aabb(Vector3{-1, 0, -1}, Vector3{1, 300.75f, 1}));
  npc->transform->SetFlags(static_cast<uint8_t>(npc->transform->Flags() | 0x08));
  EXPECT_EQ(npc->GetHeight(), 300);
  TransformNode::SetLocalBounds(npc->transform, Aabb());
  npc->transform->SetFlags(static_cast<uint8_t>(npc->transform->Flags() | 0x08));
  EXPECT_EQ(npc->GetHeight(), 0) << "an empty box";
}

TEST(NpcActorDefinition, OutlineOfTheCategoryStyle) {
  SharedRef<NpcDefinitionWorld> world = MakeShared<NpcDefinitionWorld>();
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(world), 2);
  npc->model.model = MakePooledModel();
  HighlightView view;
  for (bool& s : view.switches) s = true;
  view.styles[0].mode = 2;
  view.styles[0].width = 2.0f;
  view.styles[0].colour[0] = 0.25f;
  view.styles[3].mode = 2;
  view.styles[3].width = 0.0f;
  view.styles[3].colour[1] = 0.5f;
  view.distances.maximum = 1e9f;
  struct Case {
    int32_t category;
    float width, green, alpha;
  };
  // The stamped NPC's fade rises by 20 per second: 0.2 after 10 ms.
  npc->highlight.lastHighlightCycle = 70;
  for (const Case c : {Case{3, 0.0f, 0.5f, 0.5f * 0.2f}, Case{9, 2.0f, 0.0f, 0.83f * 0.4f}}) {
    npc->highlight.category = c.category;
    npc->UpdateTint(view, 70, 0.01f);
    EXPECT_FLOAT_EQ(npc->outlineValue, c.width) << c.category;
    EXPECT_FLOAT_EQ(npc->outlineColour[1], c.green) << c.category;
    EXPECT_NEAR(npc->outlineStrength, c.alpha, 1e-5f) << c.category;
  }
  // The special "none" style only advances the fade while no pulse runs.
  npc->highlight.category = 8;
  npc->UpdateTint(view, 71, 0.01f);
  EXPECT_EQ(npc->outlineStrength, 0.0f);
  EXPECT_NEAR(npc->highlight.fadeLength, 0.6f, 1e-5f);
  // Two ticks after the last stamp the fade falls (8 per second).
  npc->highlight.category = 3;
  npc->UpdateTint(view, 72, 0.01f);
  EXPECT_NEAR(npc->highlight.fadeLength, 0.52f, 1e-5f);
  EXPECT_NEAR(npc->outlineStrength, 0.5f * 0.52f, 1e-5f);
  EXPECT_GT(npc->outlineStrength, 0.0f);
  // The model shows the outline: colour and strength, the width as its mode.
  const RenderModel& shown = *npc->model.model;
  EXPECT_EQ(shown.highlightColour[3], npc->outlineStrength);
  EXPECT_EQ(shown.highlightColour[1], 0.5f);
  EXPECT_EQ(shown.highlightMode, 0.0f);
  view.switches[1] = false;
  npc->UpdateTint(view, 72, 0.01f);
  EXPECT_EQ(npc->outlineStrength, 0.0f);
  EXPECT_EQ(npc->outlineColour[1], 0.0f);
  // ...and is cleared with it.
  EXPECT_EQ(shown.highlightColour[3], 0.0f);
  EXPECT_EQ(shown.highlightColour[1], 0.0f);
}

}  // namespace
}  // namespace hlx
