// Sounds at scene nodes and the voice fields of a start.
#include <gtest/gtest.h>

#include <vector>

#include "scene/node/SceneNode.h"
#include "scene/sound/SceneSounds.h"

namespace hlx {
namespace {

// A scene node with a fresh transform and no scene owner, so a test sets only kind and level.
class SoundNode : public SceneNode {
 public:
  SoundNode(int32_t kind, int32_t level) : SceneNode(TransformNode::Create(2), SharedRef<SceneOwner>(), kind, level) {
    // No test destroys the transform created in the initializer, so the node is flagged as its
    // owner.
    ownsTransform = true;
  }
};

// Answers each question from a public field, so a test can change one condition at a time. The
// three vectors grow together, so their back() entries describe the same start.
class TestSoundHost : public NodeSoundHost {
 public:
  int32_t ListenerLevel() override { return 0; }
  float CategoryVolume(int32_t category) override { return category == silentCategory ? 0.0f : 1.0f; }
  bool SelectedEntity(uint32_t) override { return selected; }
  bool ExemptEntity(uint32_t) override { return exempt; }
  bool IsAudible(SceneNode&) override { return audible; }
  void PlaySound(SceneNode&, const SceneSoundStart& start, int32_t group, int32_t category) override {
    starts.push_back(start);
    groups.push_back(group);
    categories.push_back(category);
  }
  bool selected = false, exempt = false, audible = true;
  int32_t silentCategory = -1;
  std::vector<SceneSoundStart> starts;
  std::vector<int32_t> groups, categories;
};

TEST(SceneSoundsTest, NodeSoundModesVolumesAndRefusals) {
  TestSoundHost host;
  SoundNode npc(1, 0);
  // The volume is 50 percent of 200, and 1536 is 512 times the range 3.
  ASSERT_TRUE(PlayNodeSound(&host, npc, 42, 0, 200, 50, 3, 0));
  EXPECT_EQ(host.starts.back().mode, 0);
  EXPECT_EQ(host.starts.back().valueB, 1536);
  EXPECT_EQ(host.starts.back().mixerCategory, 4);
  EXPECT_EQ(host.starts.back().volume, 100);
  EXPECT_EQ(host.groups.back(), 10);
  EXPECT_EQ(host.categories.back(), 5);
  // A percentage of -1 leaves the volume at 200.
  PlayNodeSound(&host, npc, 42, 0, 200, -1, 3, 0);
  EXPECT_EQ(host.starts.back().volume, 200);
  host.selected = true;
  // For a selected entity the start goes through even with range 0, and the 50 percent is not
  // applied.
  PlayNodeSound(&host, npc, 42, 0, 200, 50, 0, 0);
  EXPECT_EQ(host.starts.back().mode, 4);
  EXPECT_EQ(host.starts.back().mixerCategory, 1);
  EXPECT_EQ(host.starts.back().volume, 200);
  // Of the calls from here to the size check only the one for anyLevel may add a start.
  const size_t before = host.starts.size();
  host.selected = false;
  EXPECT_FALSE(PlayNodeSound(&host, npc, 42, 0, 200, 50, 0, 0));  // no range
  // The listener is on level 0: a node on level 2 is refused, while level -1 matches.
  SoundNode upstairs(1, 2);
  EXPECT_FALSE(PlayNodeSound(&host, upstairs, 42, 0, 200, 50, 3, 0));
  SoundNode anyLevel(1, -1);
  EXPECT_TRUE(PlayNodeSound(&host, anyLevel, 42, 0, 200, 50, 3, 0));
  // Category 4 is the start's mixerCategory, not the 5 handed to PlaySound, so the volume is asked
  // for the mixer category.
  host.silentCategory = 4;
  EXPECT_FALSE(PlayNodeSound(&host, npc, 42, 0, 200, 50, 3, 0));
  host.silentCategory = -1;
  host.audible = false;
  EXPECT_FALSE(PlayNodeSound(&host, npc, 42, 0, 200, 50, 3, 0));
  host.audible = true;
  EXPECT_FALSE(PlayNodeSound(nullptr, npc, 42, 0, 200, 50, 3, 0));
  EXPECT_EQ(host.starts.size(), before + 1);
  // A node's play-sound callback goes through the bound host, and nowhere unbound.
  BindNodeSoundHost(&host);
  EXPECT_TRUE(PlaySoundAtNode(npc, 43, 0, 200, -1, 3, 256));
  EXPECT_EQ(host.starts.back().soundId, 43);
  // Unbinding also keeps the binding from outliving the local host.
  BindNodeSoundHost(nullptr);
  EXPECT_FALSE(PlaySoundAtNode(npc, 44, 0, 200, -1, 3, 256));
  EXPECT_EQ(host.starts.back().soundId, 43);
}

TEST(SceneSoundsTest, VoiceFieldsOfAStart) {
  struct Case {
    int32_t volume, loops, valueC;
    float outVolume;
    int32_t outLoops, outC;
  };
  // Volume is divided by 255 with negatives raised to 0, so 128 gives 0.50196. Loops count repeats
  // after the first play: 3 becomes 2, 1 and 0 both become 0, and -1 stays. A valueC of 0 or below
  // becomes 256.
  const Case cases[] = {{255, 1, 0, 1.0f, 0, 256}, {128, 0, 5, 0.50196f, 0, 5}, {0, -1, 300, 0.0f, -1, 300},
                        {-5, 3, -1, 0.0f, 2, 256}};
  for (const Case& c : cases) {
    SceneSoundStart s;
    s.volume = c.volume;
    s.loopCount = c.loops;
    s.valueC = c.valueC;
    const SceneSoundVoice v = MakeSceneSoundVoice(s);
    EXPECT_NEAR(v.volume, c.outVolume, 1e-5);
    EXPECT_EQ(v.loopCount, c.outLoops);
    EXPECT_EQ(v.valueC, c.outC);
  }
  // Refused before any voice is taken: another level, or not running.
  SceneSoundStarter starter(nullptr);
  SceneSoundStart s;
  s.level = 2;
  EXPECT_EQ(starter.StartSoundInRange(s, 10, 0), nullptr);
  starter.running = false;
  // Level -1 names no particular level, so this refusal comes from running being false.
  s.level = -1;
  EXPECT_EQ(starter.StartSoundInRange(s, 10, 0), nullptr);
}

}  // namespace
}  // namespace hlx
