// The highlight stamp the pointer picking's workers give actors: the
// category an NPC or a player gets, whether its mode lets the stamp be
// recorded, and which candidates the worker's filter stamps.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/RenderModel.h"
#include "scene/actors/Actor.h"
#include "scene/picking/PointerPicking.h"
#include "tests/scene/DecodedTestModel.h"
#include "tests/scene/TiledSceneOwner.h"

namespace hlx {
namespace {

using StampTestOwner = test::TiledSceneOwner;

// The model is set before UpdateBounds so that the bounds can follow it, and level 0 is the pick
// level of the test frame, without which CollectPick would not offer the NPC. The definition flag
// matters as well: an NPC without one gets category 8 and is never stamped.
SharedRef<NpcActor> StampTestNpc(const SharedRef<SceneOwner>& owner, int32_t index) {
  SharedRef<NpcActor> npc = NpcActor::Create(owner, index);
  npc->level = 0;
  npc->model.model = test::DecodedTestModel(1);
  npc->hasDefinition = true;
  npc->UpdateBounds(true);
  return npc;
}

// The answer and the record are separate results. UpdateHighlight answers true whenever there is a
// category, even if its mode is off; the mode then decides the record: 2 always, 1 only with a
// world state of 1, and 0 or the unknown 5 not at all.
TEST(ActorPickStamp, TheNpcsCategoryAndModeDecideWhetherTheStampIsRecorded) {
  struct Case {
    const char* name;
    int32_t definitionCategory;
    bool fixed;
    bool categoryOverride;
    bool hasDefinition;
    int32_t category;  // the mode set for it
    int32_t mode;
    int32_t worldState;
    bool answer;
    int32_t expectedCategory;
    bool recorded;
  };
  // Definition category 9 is not used as it stands: the fixed flag turns it into 7, and without
  // the flag the default stages give 3. Category 11 is kept as the result, but has no slot of its
  // own and reads the mode of slot 0.
  const Case cases[] = {
      {"always", 3, false, false, true, 3, 2, 0, true, 3, true},
      {"only while the world asks, it does not", 3, false, false, true, 3, 1, 0, true, 3, false},
      {"only while the world asks, it does", 3, false, false, true, 3, 1, 1, true, 3, true},
      {"off", 3, false, false, true, 3, 0, 1, true, 3, false},
      {"an unknown mode is off", 3, false, false, true, 3, 5, 1, true, 3, false},
      {"no category", 8, false, false, true, 8, 2, 1, false, 8, false},
      {"the override", 3, false, true, true, 7, 2, 0, true, 7, true},
      {"the fixed flag", 9, true, false, true, 7, 2, 0, true, 7, true},
      {"stages: later stages missing", 9, false, false, true, 3, 2, 0, true, 3, true},
      {"above the table: category 0's mode", 11, false, false, true, 0, 2, 0, true, 11, true},
      {"no definition", 3, false, false, false, 3, 2, 1, false, 8, false},
  };
  SharedRef<SceneOwner> owner = MakeShared<StampTestOwner>();
  for (const Case& c : cases) {
    // A new NPC for each row, so neither a cached category nor an earlier stamp carries over, and
    // an unrecorded stamp reads as 0.
    SharedRef<NpcActor> npc = StampTestNpc(owner, 3);
    npc->hasDefinition = c.hasDefinition;
    npc->highlightDefinition.category = c.definitionCategory;
    npc->highlightDefinition.fixed = c.fixed;
    npc->categoryOverride = c.categoryOverride ? 1 : 0;
    HighlightStyleTable styles;
    // Slot 0 is switched off first because it is on by default; a category wrongly read from it
    // would otherwise still be recorded.
    styles.styles[0].mode = 0;
    // Category 8 lies outside slots 0 to 7, so its row sets slot 0 to mode 2. That the row still
    // records nothing shows that 8 does not fall back to slot 0 the way 11 does.
    styles.styles[c.category >= 0 && c.category < 8 ? c.category : 0].mode = c.mode;
    EXPECT_EQ(npc->UpdateHighlight(40, true, 2500.0f, styles, c.worldState), c.answer) << c.name;
    EXPECT_EQ(npc->highlight.category, c.expectedCategory) << c.name;
    EXPECT_EQ(npc->highlight.lastHighlightCycle, c.recorded ? 40 : 0) << c.name;
    EXPECT_EQ(npc->highlight.highlightIntensity, c.recorded ? 2500.0f : 0.0f) << c.name;
  }
}

// Unlike an NPC, a player in mode 2 is still not recorded while the world state is 0. The local
// player, and any player while there is no local one, get category 8 and the answer false.
TEST(ActorPickStamp, APlayersStampNeedsTheWorldToAskAndNeverMarksTheLocalPlayer) {
  struct Case {
    const char* name;
    bool hasLocalPlayer;
    bool isLocal;
    bool friendFlag;
    int32_t mode;  // of the expected category
    int32_t worldState;
    bool answer;
    int32_t expectedCategory;
    bool recorded;
  };
  const Case cases[] = {
      {"a friend while the world asks", true, false, true, 2, 1, true, 1, true},
      {"another player while the world asks", true, false, false, 1, 1, true, 2, true},
      {"the world does not ask", true, false, false, 2, 0, true, 2, false},
      {"mode off", true, false, false, 0, 1, true, 2, false},
      {"the local player itself", true, true, false, 2, 1, false, 8, false},
      {"no local player", false, false, false, 2, 1, false, 8, false},
  };
  SharedRef<SceneOwner> owner = MakeShared<StampTestOwner>();
  for (const Case& c : cases) {
    SharedRef<PlayerActor> player = PlayerActor::Create(owner, 5);
    player->isLocal = c.isLocal;
    PlayerHighlightView view;
    view.hasLocalPlayer = c.hasLocalPlayer;
    view.friendFlag = c.friendFlag;
    HighlightStyleTable styles;
    styles.styles[0].mode = 0;
    // The local player's row switches slot 2 on as well, so its refusal comes from the category
    // and not from a mode that is off.
    styles.styles[c.friendFlag ? 1 : 2].mode = c.mode;
    EXPECT_EQ(player->UpdateHighlight(12, true, 9.0f, styles, c.worldState, view), c.answer) << c.name;
    EXPECT_EQ(player->highlight.category, c.expectedCategory) << c.name;
    EXPECT_EQ(player->highlight.lastHighlightCycle, c.recorded ? 12 : 0) << c.name;
  }
}

TEST(ActorPickStamp, WithoutForceOnlyTheNextFrameMovesTheStamp) {
  SharedRef<SceneOwner> owner = MakeShared<StampTestOwner>();
  SharedRef<NpcActor> npc = StampTestNpc(owner, 3);
  npc->highlightDefinition.category = 0;
  const HighlightStyleTable styles;  // category 0 always
  ASSERT_TRUE(npc->UpdateHighlight(10, true, 1.0f, styles, 0));
  // Cycle 12 is two past the stamp at 10, so the answer is true but the stamp stays. Since it
  // still holds 10, the later call with 11 is the next cycle and moves it.
  EXPECT_TRUE(npc->UpdateHighlight(12, false, -1.0f, styles, 0));
  EXPECT_EQ(npc->highlight.lastHighlightCycle, 10);
  EXPECT_EQ(npc->highlight.highlightIntensity, 1.0f);  // a negative intensity keeps it
  EXPECT_TRUE(npc->UpdateHighlight(11, false, 4.0f, styles, 0));
  EXPECT_EQ(npc->highlight.lastHighlightCycle, 11);
  EXPECT_EQ(npc->highlight.highlightIntensity, 4.0f);
}

TEST(ActorPickStamp, TheWorkerStampsEveryCandidateInReachWhereverThePointerIs) {
  SharedRef<SceneOwner> owner = MakeShared<StampTestOwner>();
  PickFrame f = test::FrontViewPickFrame();
  SharedRef<NpcActor> npc = StampTestNpc(owner, 3);
  npc->highlightDefinition.category = 0;
  // Fills the frame's candidate list and shapes the NPC; the task below only points to that list,
  // so the frame must outlive it.
  ASSERT_TRUE(npc->CollectPick(f));
  ASSERT_EQ(f.candidates.size(), 1u);
  const HighlightStyleTable styles;
  PickTask task;
  task.candidates = &f.candidates;
  task.end = f.candidates.size();
  task.frameNumber = 77;
  task.referenceX = 300.0f;  // the NPC stands at the origin
  // The cast holds because the NPC is the only candidate. The styles are captured by reference and
  // must outlive the task and its copies. Force is on, so whether a stamp lands depends only on
  // the filter making this call.
  task.stampHighlight = [&](SceneNode& node, uint32_t frame, int64_t d2) {
    static_cast<NpcActor&>(node).UpdateHighlight(frame, true, static_cast<float>(d2), styles, 0);
  };
  // The pointer on empty ground far from it: stamped all the same.
  task.pointerX = 10;
  task.pointerY = 10;
  FilterPickCandidates(task);
  EXPECT_EQ(task.hits, 0);
  EXPECT_EQ(npc->highlight.lastHighlightCycle, 77);
  // The intensity is the squared distance handed to the callback: 300 * 300 = 90000.
  EXPECT_EQ(npc->highlight.highlightIntensity, 90000.0f);

  // Out of reach (13312 units plus its shape's radius): no stamp.
  PickTask far = task;
  far.hits = 0;
  far.frameNumber = 78;
  // The copy keeps the candidates, the pointer and the callback, so only the distance differs:
  // 20000 is beyond 13312 plus the cube's radius of about 111. As the callback forces the stamp, a
  // cycle still at 77 means it was not called for frame 78.
  far.referenceX = 20000.0f;
  FilterPickCandidates(far);
  EXPECT_EQ(npc->highlight.lastHighlightCycle, 77);
}

}  // namespace
}  // namespace hlx
