// Gentle ends of sounds: a category fade reaches the sounds of every
// category below it, leaves running fades alone and stops sounds that are
// not playing; the current track ends with a fade or at once and reports
// its id.
#include <gtest/gtest.h>

#include <vector>

#include "audio/SoundManager.h"

namespace hlx {
namespace {

struct FadeSetup {
  FadeSetup() {
    manager.categories = {{20, -1}, {21, 20}, {22, 21}, {30, -1}, {40, 41}, {41, 40}};
  }
  ~FadeSetup() {
    for (SoundInstance* s : made) s->channel = nullptr;  // the test's channel is not the mixer's
    manager.Reset();
  }
  SoundInstance* Make(int32_t category, int32_t state, bool playing) {
    SoundInstance* s = manager.CreateInstance();
    s->category = category;
    s->state = state;
    s->volume = 0.8f;
    s->channel = playing ? &channel : nullptr;
    made.push_back(s);
    return s;
  }
  SoundManager manager;
  MixerChannel channel;
  std::vector<SoundInstance*> made;
};

TEST(SoundFade, CategoryFadeReachesDescendants) {
  FadeSetup s;
  SoundInstance* grandchild = s.Make(22, kInstancePlaying, true);
  SoundInstance* other = s.Make(30, kInstancePlaying, true);
  SoundInstance* fading = s.Make(21, kInstanceFadingOut, true);
  fading->fadeLeft = 2.0f;
  SoundInstance* setUp = s.Make(20, kInstanceSetUp, true);
  SoundInstance* silent = s.Make(21, kInstanceWaiting, false);
  SoundInstance* looped = s.Make(40, kInstancePlaying, true);  // a parent loop that never names 20
  SoundInstance* unlisted = s.Make(99, kInstancePlaying, true);  // no default category: skipped
  s.manager.FadeOutCategory(20);
  EXPECT_EQ(grandchild->state, kInstanceFadingOut);
  EXPECT_FLOAT_EQ(grandchild->fadeFrom, 0.8f);
  EXPECT_FLOAT_EQ(grandchild->fadeLeft, 0.15f);
  EXPECT_FLOAT_EQ(grandchild->targetVolume, 0.0f);
  EXPECT_EQ(other->state, kInstancePlaying);
  EXPECT_FLOAT_EQ(fading->fadeLeft, 2.0f);
  EXPECT_EQ(setUp->state, kInstanceSetUp);
  EXPECT_EQ(silent->state, kInstanceStopRequested);
  EXPECT_EQ(looped->state, kInstancePlaying);
  EXPECT_EQ(unlisted->state, kInstancePlaying);
  // With a default category of 20, unlisted ids fade too.
  s.manager.defaultCategory = SoundCategory{20, -1};
  s.manager.FadeOutCategory(20);
  EXPECT_EQ(unlisted->state, kInstanceFadingOut);
}

TEST(SoundFade, CurrentTrackEnds) {
  FadeSetup s;
  std::vector<int32_t> ended;
  s.manager.trackEnded = [&](int32_t id) { ended.push_back(id); };
  // Without a track: the id is reset and nobody is told.
  s.manager.currentTrackId = 5;
  EXPECT_EQ(s.manager.StopCurrentTrack(true, 1.0f), nullptr);
  EXPECT_EQ(s.manager.currentTrackId, -1);
  EXPECT_TRUE(ended.empty());

  struct Case {
    int32_t state;
    bool playing;
    float fade;
    int32_t after;
  };
  const Case cases[] = {
      {kInstancePlaying, true, 0.0f, kInstanceStopRequested},
      {kInstancePlaying, true, 2.0f, kInstanceFadingOut},
      {kInstanceFadingOut, true, 2.0f, kInstanceFadingOut},
      {kInstanceFadingOut, true, 0.0f, kInstanceStopRequested},
      {kInstanceSetUp, true, 0.0f, kInstanceSetUp},
      {kInstanceWaiting, false, 2.0f, kInstanceStopRequested},
  };
  for (const Case& c : cases) {
    SoundInstance* track = s.Make(kCategoryMusic, c.state, c.playing);
    s.manager.currentTrack = track;
    s.manager.currentTrackId = 77;
    EXPECT_EQ(s.manager.StopCurrentTrack(true, c.fade), track);
    EXPECT_EQ(track->state, c.after) << c.state << " " << c.fade;
    EXPECT_EQ(track->endReason, 12);
    EXPECT_EQ(s.manager.currentTrack, nullptr);
  }
  EXPECT_EQ(ended.size(), 6u);
  EXPECT_EQ(ended[0], 77);
  // A track of category 3 ends without telling.
  SoundInstance* quiet = s.Make(3, kInstancePlaying, true);
  s.manager.currentTrack = quiet;
  s.manager.StopCurrentTrack(true, 0.0f);
  EXPECT_EQ(ended.size(), 6u);
}

}  // namespace
}  // namespace hlx
